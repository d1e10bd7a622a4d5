// What the LV2 adapter needs of a module besides its pin table: the
// plug-in's URI, its binary's name and its LV2 class. The build writes them
// into a small source of each module's own (se_lv2_declarations.cpp), so the
// adapter itself is compiled once and linked into every module's bundle.
#pragma once

extern const char seLv2Uri[];
extern const char seLv2Name[];
extern const char seLv2Class[];
