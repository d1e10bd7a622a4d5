# How a plug-in is built, and the list of modules the rest of the build
# (tests, benchmarks, scripts) reads instead of naming modules.

# se_plugin_objects(<name> <sources>...)
# An object library of plug-in code, compiled once and linked into every
# binary that needs it: position-independent, its symbols hidden (each
# binary exports its entry points by name), on the framework.
function(se_plugin_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PUBLIC se_sdk)
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# se_module_sources(<target> <module>)
# Compiles module <module> into <target>: its Module.cpp, its own sources,
# and its formula's block loops once per instruction set: SSE2 (the
# baseline), AVX2 and AVX-512 (chosen at run time where the CPU runs them).
# They are compiled once per build, into the object library se_code_<module>
# (position-independent, symbols hidden), which the module's plug-in, its LV2
# and VST3 binaries and its tests all link.
function(se_module_sources target module)
  set(code se_code_${module})
  if(NOT TARGET ${code})
    get_property(dir GLOBAL PROPERTY SE_MODULE_${module}_DIR)
    get_property(sources GLOBAL PROPERTY SE_MODULE_${module}_SOURCES)
    get_property(formula GLOBAL PROPERTY SE_MODULE_${module}_FORMULA)
    get_property(header GLOBAL PROPERTY SE_MODULE_${module}_HEADER)
    get_property(unroll GLOBAL PROPERTY SE_MODULE_${module}_UNROLL)
    # Made in the folder of the first target that asks, whose folder's compile
    # options it takes: se_add_module asks first, from the module's own folder.
    se_plugin_objects(${code} ${sources})
    target_include_directories(${code} PUBLIC ${dir})
    # Each of the module's loops starts on a 64-byte line: where the linker
    # puts the code in one binary or another then never splits a loop's
    # body over two fetch lines, which cost a module called on 1024 samples
    # up to a third of its time in one binary and nothing in the other.
    target_compile_options(${code} PRIVATE -falign-loops=64)
    if(formula)
      set(flags_sse2 "")
      set(flags_avx2 "-mavx2")
      set(flags_avx512 "-mavx512f;-mavx512vl;-mavx512bw;-mavx512dq;-mprefer-vector-width=512")
      foreach(isa sse2 avx2 avx512)
        set(variant ${CMAKE_CURRENT_BINARY_DIR}/${module}_loop_${isa}.cpp)
        set(content "#define SE_KERNEL_ISA ${isa}\n")
        if(unroll)
          string(APPEND content "#define SE_KERNEL_UNROLL ${unroll}\n")
        endif()
        string(APPEND content "#include \"SEKernelLoop.h\"\n#include \"${dir}/${header}\"\nSE_KERNEL_INSTANTIATE(${formula});\n")
        file(CONFIGURE OUTPUT ${variant} CONTENT "${content}")
        target_sources(${code} PRIVATE ${variant})
        set_source_files_properties(${variant} PROPERTIES COMPILE_OPTIONS "-O3;${flags_${isa}}")
      endforeach()
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${code})
endfunction()

# se_module_main(<target> <module>)
# Adds module <module>'s exports (getModuleProperties, makeModule) to
# <target>, compiled once per build into the object library se_main_<module>.
function(se_module_main target module)
  set(main se_main_${module})
  if(NOT TARGET ${main})
    se_plugin_objects(${main} ${SE_SDK_DIR}/SEModuleMain.cpp)
    get_property(dir GLOBAL PROPERTY SE_MODULE_${module}_DIR)
    target_include_directories(${main} PRIVATE ${dir})
  endif()
  target_link_libraries(${target} PRIVATE ${main})
endfunction()

# se_add_plugin(<name> OUTPUT_DIR <dir> [MODULE <module>] [SOURCES <files>...])
# Builds plug-in <name> as <dir>/<name>.sep (Windows) or <name>.so (Linux)
# exporting getModuleProperties and makeModule only, from a registered
# module or from the given sources (whose folder holds Module.h).
function(se_add_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;MODULE" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  if(ARG_MODULE)
    se_module_sources(${name} ${ARG_MODULE})
    se_module_main(${name} ${ARG_MODULE})
  else()
    target_sources(${name} PRIVATE ${SE_SDK_DIR}/SEModuleMain.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PRIVATE se_sdk)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ${SE_PLUGIN_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Sections nothing refers to are dropped at link time.
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    target_sources(${name} PRIVATE ${SE_SDK_DIR}/exports.def)
    # The version resource Explorer shows in the file's properties.
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    set(SE_RC_NAME ${name})
    set(SE_RC_FILE ${name}${SE_PLUGIN_SUFFIX})
    configure_file(${SE_CMAKE_DIR}/version.rc.in ${rc} @ONLY)
    target_sources(${name} PRIVATE ${rc})
    # The file ships without debug information; the debug information is
    # kept beside it in <file>.debug, linked by name, for our own debugging.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> $<TARGET_FILE:${name}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${name}>.debug $<TARGET_FILE:${name}>
      VERBATIM)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${SE_SDK_DIR}/exports.map)
  endif()
endfunction()

# se_project_identity(VENDOR <name> [CONTACT <url-or-email>] ID_PREFIX <prefix>)
# Who makes the project's plug-ins. ID_PREFIX and a module's name make its
# plug-in id: the LV2 URI, what the VST3 class ids are made from, the CLAP
# id. A DAW finds a plug-in in a saved project by that id: two projects
# must never share a prefix, and a released plug-in keeps its id. CONTACT
# is a web address or an e-mail address. Call it before the modules.
function(se_project_identity)
  cmake_parse_arguments(ARG "" "VENDOR;CONTACT;ID_PREFIX" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_VENDOR OR NOT ARG_ID_PREFIX)
    message(FATAL_ERROR "se_project_identity takes VENDOR <name>, CONTACT <url-or-email> and ID_PREFIX <prefix>")
  endif()
  if(NOT ARG_ID_PREFIX MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:[^ \t<>\\\"{}|^`;$]*$")
    message(FATAL_ERROR "se_project_identity: ID_PREFIX \"${ARG_ID_PREFIX}\" is not the start of a URI "
      "(a scheme, a colon, then no spaces, quotes, backslashes or angle brackets), e.g. urn:acme-audio:")
  endif()
  if(ARG_CONTACT AND NOT ARG_CONTACT MATCHES "^[^ \t<>\\\"{}|^`;$]+$")
    message(FATAL_ERROR "se_project_identity: CONTACT \"${ARG_CONTACT}\" holds spaces, quotes or angle brackets")
  endif()
  if(ARG_VENDOR MATCHES "[\"\\]")
    message(FATAL_ERROR "se_project_identity: VENDOR \"${ARG_VENDOR}\" holds a quote or a backslash")
  endif()
  set_property(GLOBAL PROPERTY SE_PROJECT_VENDOR "${ARG_VENDOR}")
  set_property(GLOBAL PROPERTY SE_PROJECT_CONTACT "${ARG_CONTACT}")
  set_property(GLOBAL PROPERTY SE_PROJECT_ID_PREFIX "${ARG_ID_PREFIX}")
endfunction()

# se_module_id(<out-var> <module>): the module's plug-in id, the project's
# prefix and its name. A project that names no identity gets a prefix of
# its own, from its name and its folder, with a warning: the id then
# changes when the project moves, and a DAW loses the plug-in.
function(se_module_id out module)
  get_property(prefix GLOBAL PROPERTY SE_PROJECT_ID_PREFIX)
  if(NOT prefix)
    string(SHA1 folder_hash "${CMAKE_SOURCE_DIR}")
    string(SUBSTRING ${folder_hash} 0 12 folder_hash)
    string(MAKE_C_IDENTIFIER "${PROJECT_NAME}" project_word)
    string(REPLACE "_" "-" project_word "${project_word}")
    string(TOLOWER "urn:${project_word}-${folder_hash}:" prefix)
    message(WARNING "No se_project_identity before the modules: their plug-in ids start ${prefix}, "
      "which changes when the project moves. Call se_project_identity(VENDOR ... ID_PREFIX ...) in the top CMakeLists.txt.")
    set_property(GLOBAL PROPERTY SE_PROJECT_ID_PREFIX "${prefix}")
    set_property(GLOBAL PROPERTY SE_PROJECT_VENDOR "${PROJECT_NAME}")
  endif()
  set(${out} "${prefix}${module}" PARENT_SCOPE)
endfunction()

# se_module_identity(<dir> URI <uri> NAME <name> [CLASS <class>] [CATEGORY <category>] [FORMULA])
# Writes <dir>/se_this_module.h, and the .cpp that defines its facts
# for a face: who the plug-in is besides its pin table. The URI (an LV2
# plug-in's URI, what its VST3 class ids and its CLAP id are made from), the
# binary's name, the version, the LV2 class, and the tail (a formula has
# no memory: no tail; any other module plays on until it sleeps, which its
# outputs' silence says).
function(se_module_identity dir)
  cmake_parse_arguments(ARG "FORMULA" "URI;NAME;CLASS;CATEGORY" "" ${ARGN})
  if(NOT ARG_CLASS)
    set(ARG_CLASS Plugin)
  endif()
  get_property(vendor GLOBAL PROPERTY SE_PROJECT_VENDOR)
  get_property(contact GLOBAL PROPERTY SE_PROJECT_CONTACT)
  if(ARG_FORMULA)
    set(tail 0)
  else()
    set(tail kSEInfiniteTail)
  endif()
  file(CONFIGURE OUTPUT ${dir}/se_this_module.h CONTENT
"// Generated by the build: who the plug-in is, besides its pin table.
#pragma once
#define SE_MODULE_URI \"${ARG_URI}\"
#define SE_MODULE_NAME \"${ARG_NAME}\"
#define SE_MODULE_VERSION \"${PROJECT_VERSION}\"
#define SE_MODULE_LV2_CLASS \"${ARG_CLASS}\"
#define SE_MODULE_VENDOR \"${vendor}\"
#define SE_MODULE_CONTACT \"${contact}\"
#define SE_MODULE_CATEGORY \"${ARG_CATEGORY}\"
#define SE_MODULE_TAIL ${tail}
")
  file(CONFIGURE OUTPUT ${dir}/se_this_module.cpp CONTENT
"// Generated by the build: the module's identity, read by its face.
#include \"se_this_module.h\"
#include \"se_module_identity.h\"
const char seModuleUri[] = SE_MODULE_URI;
const char seModuleName[] = SE_MODULE_NAME;
const char seModuleVersion[] = SE_MODULE_VERSION;
const char seModuleLv2Class[] = SE_MODULE_LV2_CLASS;
const char seModuleVendor[] = SE_MODULE_VENDOR;
const char seModuleContact[] = SE_MODULE_CONTACT;
const char seModuleCategory[] = SE_MODULE_CATEGORY;
const uint32_t seModuleTail = SE_MODULE_TAIL;
")
endfunction()

# se_face(<target> <face>)
# Links face <face> (lv2, vst3 or clap) into <target>: its sources,
# compiled once per build into the object library se_<face>_face, over the
# face driver every face shares (adapters/common). <target> also compiles
# the se_this_module.cpp of its module.
function(se_face target face)
  string(TOUPPER ${face} FACE)
  if(NOT TARGET se_${face}_face)
    se_plugin_objects(se_${face}_face ${SE_${FACE}_FACE_SOURCES})
    target_include_directories(se_${face}_face PUBLIC ${SE_FACE_DIR} ${SE_${FACE}_FACE_DIR} ${SE_${FACE}_HEADER_DIR})
  endif()
  target_link_libraries(${target} PRIVATE se_${face}_face)
endfunction()

# se_add_face_binary(<target> FACE <face> OUTPUT_NAME <name> URI <uri>
#                    [MODULE <module> | SOURCES <files>...] [CLASS <class>] [FORMULA])
# Builds <name>.so (on Windows <name>.<face>) beside the build files
# (<target>_out/): a module (registered, or from the given sources, whose
# folder holds Module.h) with face <face>, exporting only what the face's
# export list names (adapters/<face>/<face>.map, or <face>.def). Sets <target>_INCLUDE and <target>_OUT in the
# caller's scope: the folder of the generated se_this_module.h, and the
# binary's folder.
function(se_add_face_binary target)
  cmake_parse_arguments(ARG "FORMULA" "FACE;OUTPUT_NAME;URI;MODULE;CLASS;CATEGORY" "SOURCES" ${ARGN})
  string(TOUPPER ${ARG_FACE} FACE)
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_include)
  set(formula_flag "")
  if(ARG_FORMULA)
    set(formula_flag FORMULA)
  endif()
  if(ARG_MODULE AND NOT ARG_CATEGORY)
    get_property(ARG_CATEGORY GLOBAL PROPERTY SE_MODULE_${ARG_MODULE}_CATEGORY)
  endif()
  se_module_identity(${include_dir} URI ${ARG_URI} NAME ${ARG_OUTPUT_NAME} CLASS ${ARG_CLASS} CATEGORY "${ARG_CATEGORY}"
    ${formula_flag})
  add_library(${target} MODULE ${include_dir}/se_this_module.cpp ${ARG_SOURCES})
  se_face(${target} ${ARG_FACE})
  if(ARG_MODULE)
    se_module_sources(${target} ${ARG_MODULE})
    se_module_main(${target} ${ARG_MODULE})
  else()
    target_sources(${target} PRIVATE ${SE_SDK_DIR}/SEModuleMain.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${target} PRIVATE ${include_dir} ${SE_FACE_DIR} ${SE_${FACE}_FACE_DIR} ${SE_${FACE}_HEADER_DIR})
  target_link_libraries(${target} PRIVATE se_sdk)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME} SUFFIX .so
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}_out
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  # The export list: a version script for an ELF file, a .def for a DLL
  # (which would otherwise export every runtime symbol it links in).
  if(WIN32)
    set_target_properties(${target} PROPERTIES SUFFIX .${ARG_FACE})
    target_sources(${target} PRIVATE ${SE_${FACE}_FACE_DIR}/${ARG_FACE}.def)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${SE_${FACE}_FACE_DIR}/${ARG_FACE}.map)
  endif()
  set(${target}_INCLUDE ${include_dir} PARENT_SCOPE)
endfunction()

# se_add_lv2_binary(<target> OUTPUT_DIR <dir> OUTPUT_NAME <name> URI <uri>
#                   [MODULE <module> | SOURCES <files>...] [CLASS <class>])
# Builds <dir>/<name>.so with the LV2 face (se_add_face_binary), exporting
# lv2_descriptor and se_lv2_bundle_file (its own Turtle). Sets
# <target>_INCLUDE in the caller's scope.
function(se_add_lv2_binary target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
  se_add_face_binary(${target} FACE lv2 ${ARG_UNPARSED_ARGUMENTS})
  # Linked beside the build files, then copied into OUTPUT_DIR: CMake makes a
  # target's output folder when it generates the build, and an LV2 host
  # complains of every bundle folder without its files.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${ARG_OUTPUT_DIR}/
    VERBATIM)
  set(${target}_INCLUDE ${${target}_INCLUDE} PARENT_SCOPE)
endfunction()

# se_add_lv2_bundle(<module>)
# Builds <module>'s LV2 bundle, SE_LV2_DIR/<module>.lv2/: the module with
# the framework's LV2 adapter as <module>.so (se_add_lv2_binary), then
# manifest.ttl and <module>.ttl, which se_lv2_ttl asks the built binary for:
# the LV2 facts of a module live in its pin table and its folder's
# CMakeLists.txt, and nowhere else.
function(se_add_lv2_bundle module)
  get_property(class GLOBAL PROPERTY SE_MODULE_${module}_LV2_CLASS)
  se_module_id(uri ${module})
  set(bundle ${SE_LV2_DIR}/${module}.lv2)
  set(target ${module}_lv2)
  se_add_lv2_binary(${target} MODULE ${module} OUTPUT_DIR ${bundle} OUTPUT_NAME ${module} URI ${uri}
    CLASS ${class})
  add_dependencies(${target} se_lv2_ttl)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND se_lv2_ttl ${bundle}/${module}.so ${bundle}
    VERBATIM)
  add_dependencies(se_lv2_bundles ${target})
  set_property(GLOBAL APPEND PROPERTY SE_LV2_BUNDLES ${module})
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_LV2_INCLUDE ${${target}_INCLUDE})
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_LV2_BINARY ${bundle}/${module}.so)
endfunction()

# se_add_vst3_binary(<target> BUNDLE <dir> OUTPUT_NAME <name> URI <uri>
#                    [MODULE <module> | SOURCES <files>...] [FORMULA])
# Builds the bundle <dir>: the module with the VST3 face (se_add_face_binary)
# as <dir>/Contents/x86_64-linux/<name>.so, exporting GetPluginFactory,
# ModuleEntry and ModuleExit only (on 64-bit Windows
# Contents/x86_64-win/<name>.vst3, with InitDll and ExitDll), then
# Contents/Resources/moduleinfo.json,
# which the VST3 SDK's moduleinfotool writes from the built bundle. FORMULA:
# the module has no memory (it reports no tail).
function(se_add_vst3_binary target)
  cmake_parse_arguments(ARG "" "BUNDLE;OUTPUT_NAME" "" ${ARGN})
  set(bundle ${ARG_BUNDLE})
  se_add_face_binary(${target} FACE vst3 OUTPUT_NAME ${ARG_OUTPUT_NAME} ${ARG_UNPARSED_ARGUMENTS})
  se_vst3_binary(binary ${bundle} ${ARG_OUTPUT_NAME})
  get_filename_component(binary_dir ${binary} DIRECTORY)
  # A sanitizer build's binary loads into moduleinfotool only after the
  # sanitizer's runtime.
  set(preload "")
  if(SE_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload env LD_PRELOAD=${asan}:${ubsan} ASAN_OPTIONS=detect_leaks=0)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${binary_dir} ${bundle}/Contents/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${binary_dir}/
    COMMAND ${preload} ${CMAKE_CROSSCOMPILING_EMULATOR} ${SE_VST3_MODULEINFOTOOL} -create -version ${PROJECT_VERSION} -path ${bundle}
      -output ${bundle}/Contents/Resources/moduleinfo.json
    VERBATIM)
  add_dependencies(${target} se_vst3_tools)
  set(${target}_INCLUDE ${${target}_INCLUDE} PARENT_SCOPE)
endfunction()

# se_vst3_binary(<var> <bundle> <name>)
# Sets <var> to where the bundle <bundle> holds its binary <name> for this
# build's system, where a DAW looks for it.
function(se_vst3_binary var bundle name)
  if(WIN32)
    set(${var} ${bundle}/Contents/x86_64-win/${name}.vst3 PARENT_SCOPE)
  else()
    set(${var} ${bundle}/Contents/x86_64-linux/${name}.so PARENT_SCOPE)
  endif()
endfunction()

# se_add_vst3_bundle(<module>)
# Builds <module>'s VST3 bundle, SE_VST3_DIR/<module>.vst3/ (se_add_vst3_binary).
function(se_add_vst3_bundle module)
  get_property(formula GLOBAL PROPERTY SE_MODULE_${module}_FORMULA)
  set(bundle ${SE_VST3_DIR}/${module}.vst3)
  set(target ${module}_vst3)
  set(formula_flag "")
  if(formula)
    set(formula_flag FORMULA)
  endif()
  se_module_id(uri ${module})
  se_add_vst3_binary(${target} MODULE ${module} BUNDLE ${bundle} OUTPUT_NAME ${module} URI ${uri} ${formula_flag})
  add_dependencies(se_vst3_bundles ${target})
  set_property(GLOBAL APPEND PROPERTY SE_VST3_BUNDLES ${module})
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_VST3_BUNDLE ${bundle})
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_VST3_INCLUDE ${${target}_INCLUDE})
endfunction()

# se_add_clap_binary(<target> OUTPUT <file> OUTPUT_NAME <name> URI <uri>
#                    [MODULE <module> | SOURCES <files>...] [FORMULA])
# Builds the CLAP plug-in <file> (<name>.clap): the module with the CLAP
# face (se_add_face_binary), exporting clap_entry only.
function(se_add_clap_binary target)
  cmake_parse_arguments(ARG "" "OUTPUT" "" ${ARGN})
  se_add_face_binary(${target} FACE clap ${ARG_UNPARSED_ARGUMENTS})
  get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${ARG_OUTPUT}
    VERBATIM)
endfunction()

# se_add_clap_plugin(<module>)
# Builds <module>'s CLAP plug-in, SE_CLAP_DIR/<module>.clap (se_add_clap_binary).
function(se_add_clap_plugin module)
  get_property(formula GLOBAL PROPERTY SE_MODULE_${module}_FORMULA)
  set(formula_flag "")
  if(formula)
    set(formula_flag FORMULA)
  endif()
  se_module_id(uri ${module})
  se_add_clap_binary(${module}_clap MODULE ${module} OUTPUT ${SE_CLAP_DIR}/${module}.clap OUTPUT_NAME ${module}
    URI ${uri} ${formula_flag})
  add_dependencies(se_clap_plugins ${module}_clap)
  set_property(GLOBAL APPEND PROPERTY SE_CLAP_PLUGINS ${module})
endfunction()

# se_add_module(<name> [FORMULA <struct> <header>] [UNROLL <n>] [SOURCES <files>...]
#               [LV2_CLASS <class>])
# Called from a module's own folder: registers the module (Module.cpp and
# any further sources; for a formula module, the struct with the per-sample
# `apply` and the header declaring it) and builds its plug-in. Folders under
# modules/ are the deliverables (SE_PLUGIN_DIR); folders under examples/ are
# built and tested the same way but not shipped (SE_EXAMPLE_DIR). The LV2_
# argument says what an LV2 host needs besides the module's pin table: a
# plug-in class (e.g. AmplifierPlugin). Which audio inputs are controls,
# their ranges, units and symbols, and how many ports a repeating input
# gets, are in the rows (SEPinRow::asControl, inUnit, symbol, fixedCopies).
function(se_add_module name)
  cmake_parse_arguments(ARG "" "UNROLL;LV2_CLASS;CATEGORY" "FORMULA;SOURCES" ${ARGN})
  # An argument of another version (LV2_CONTROLS, say) would otherwise be
  # read as a source file or lost without a word.
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "se_add_module(${name}): no argument ${ARG_UNPARSED_ARGUMENTS} in SDK ${SE_MODULE_SDK_VERSION}; "
      "it takes FORMULA <struct> <header>, UNROLL <n>, SOURCES <files>..., CATEGORY <category> and LV2_CLASS <class> "
      "(a control, its range, unit and symbol are set in the module's pin table)")
  endif()
  if(ARG_FORMULA)
    list(LENGTH ARG_FORMULA formula_words)
    if(NOT formula_words EQUAL 2)
      message(FATAL_ERROR "se_add_module(${name}): FORMULA takes the formula's struct and the header declaring it")
    endif()
  endif()
  set(sources ${CMAKE_CURRENT_SOURCE_DIR}/Module.cpp)
  foreach(source IN LISTS ARG_SOURCES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SE_MODULES ${name})
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_KIND ${SE_MODULE_KIND})
  if(ARG_FORMULA)
    list(GET ARG_FORMULA 0 formula)
    list(GET ARG_FORMULA 1 header)
    set_property(GLOBAL PROPERTY SE_MODULE_${name}_FORMULA ${formula})
    set_property(GLOBAL PROPERTY SE_MODULE_${name}_HEADER ${header})
    set_property(GLOBAL PROPERTY SE_MODULE_${name}_UNROLL ${ARG_UNROLL})
  endif()
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_LV2_CLASS ${ARG_LV2_CLASS})
  if(ARG_CATEGORY AND NOT ARG_CATEGORY MATCHES "^(effect|generator|analyser)$")
    message(FATAL_ERROR "se_add_module(${name}): CATEGORY is effect, generator or analyser, not ${ARG_CATEGORY}")
  endif()
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_CATEGORY "${ARG_CATEGORY}")
  if(SE_LV2)
    se_add_lv2_bundle(${name})
  endif()
  if(SE_VST3)
    se_add_vst3_bundle(${name})
  endif()
  if(SE_CLAP)
    se_add_clap_plugin(${name})
  endif()
  if(SE_MODULE_KIND STREQUAL "example")
    se_add_plugin(${name} MODULE ${name} OUTPUT_DIR ${SE_EXAMPLE_DIR})
    add_dependencies(se_examples ${name})
  else()
    se_add_plugin(${name} MODULE ${name} OUTPUT_DIR ${SE_PLUGIN_DIR})
    add_dependencies(se_deliverables ${name})
  endif()
endfunction()

# se_add_module_folders(<kind>)
# Adds every sub-folder of the current folder as a module of <kind>
# (module or example).
function(se_add_module_folders kind)
  set(SE_MODULE_KIND ${kind})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()

# se_module_file(<out-var> <module>): the path of a registered module's plug-in file.
function(se_module_file out module)
  get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
  if(kind STREQUAL "example")
    set(${out} ${SE_EXAMPLE_DIR}/${module}${SE_PLUGIN_SUFFIX} PARENT_SCOPE)
  else()
    set(${out} ${SE_PLUGIN_DIR}/${module}${SE_PLUGIN_SUFFIX} PARENT_SCOPE)
  endif()
endfunction()
