// The tool drives plug-ins through our host's library (host/): its names
// are the tool's to use as its own.
#pragma once

#include "host_instance.h"
#include "patch.h"
#include "patch_wiring.h"
#include "paths.h"
#include "plugin_file.h"
#include "plugin_library.h"
#include "ports.h"

namespace sehost {
using namespace ::host;
}  // namespace sehost
