# How a plug-in is built, and the list of modules the rest of the build
# (tests, benchmarks, scripts) reads instead of naming modules.

# se_module_sources(<target> <module>)
# Compiles module <module> into <target>: its Module.cpp, its own sources,
# and its formula's block loops once per instruction set: SSE2 (the
# baseline), AVX2 and AVX-512 (chosen at run time where the CPU runs them).
function(se_module_sources target module)
  get_property(dir GLOBAL PROPERTY SE_MODULE_${module}_DIR)
  get_property(sources GLOBAL PROPERTY SE_MODULE_${module}_SOURCES)
  get_property(formula GLOBAL PROPERTY SE_MODULE_${module}_FORMULA)
  get_property(header GLOBAL PROPERTY SE_MODULE_${module}_HEADER)
  get_property(unroll GLOBAL PROPERTY SE_MODULE_${module}_UNROLL)
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PRIVATE ${dir})
  if(formula)
    set(flags_sse2 "")
    set(flags_avx2 "-mavx2")
    set(flags_avx512 "-mavx512f;-mavx512vl;-mavx512bw;-mavx512dq;-mprefer-vector-width=512")
    foreach(isa sse2 avx2 avx512)
      set(variant ${CMAKE_CURRENT_BINARY_DIR}/${target}_${module}_loop_${isa}.cpp)
      set(content "#define SE_KERNEL_ISA ${isa}\n")
      if(unroll)
        string(APPEND content "#define SE_KERNEL_UNROLL ${unroll}\n")
      endif()
      string(APPEND content "#include \"SEKernelLoop.h\"\n#include \"${dir}/${header}\"\nSE_KERNEL_INSTANTIATE(${formula});\n")
      file(CONFIGURE OUTPUT ${variant} CONTENT "${content}")
      target_sources(${target} PRIVATE ${variant})
      set_source_files_properties(${variant} PROPERTIES COMPILE_OPTIONS "-O3;${flags_${isa}}")
    endforeach()
  endif()
endfunction()

# se_add_plugin(<name> OUTPUT_DIR <dir> [MODULE <module>] [SOURCES <files>...])
# Builds plug-in <name> as <dir>/<name>.sep (Windows) or <name>.so (Linux)
# exporting getModuleProperties and makeModule only, from a registered
# module or from the given sources (whose folder holds Module.h).
function(se_add_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;MODULE" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES} ${SE_SDK_DIR}/SEModuleMain.cpp)
  if(ARG_MODULE)
    se_module_sources(${name} ${ARG_MODULE})
  else()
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
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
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

# se_add_lv2_bundle(<module>)
# Builds <module>'s LV2 bundle, SE_LV2_DIR/<module>.lv2/: the module with
# the framework's LV2 adapter as <module>.so (exporting lv2_descriptor
# only), and manifest.ttl and <module>.ttl written by se_lv2_ttl from the
# module's plug-in file and what the folder declares for LV2.
function(se_add_lv2_bundle module)
  get_property(class GLOBAL PROPERTY SE_MODULE_${module}_LV2_CLASS)
  get_property(controls GLOBAL PROPERTY SE_MODULE_${module}_LV2_CONTROLS)
  get_property(ranges GLOBAL PROPERTY SE_MODULE_${module}_LV2_RANGES)
  get_property(duplicates GLOBAL PROPERTY SE_MODULE_${module}_LV2_DUPLICATES)
  if(NOT duplicates)
    set(duplicates 2)
  endif()
  set(uri "urn:se-modules:${module}")
  set(bundle ${SE_LV2_DIR}/${module}.lv2)
  set(target ${module}_lv2)
  # What the adapter needs to lay out the same ports as the Turtle files.
  set(declarations ${CMAKE_CURRENT_BINARY_DIR}/${target}_include/se_lv2_declarations.h)
  set(control_list "")
  foreach(control IN LISTS controls)
    string(APPEND control_list "\"${control}\", ")
  endforeach()
  set(range_list "")
  set(range_args "")
  foreach(range IN LISTS ranges)
    string(APPEND range_list "\"${range}\", ")
    list(APPEND range_args --range "${range}")
  endforeach()
  set(control_args "")
  foreach(control IN LISTS controls)
    list(APPEND control_args --control "${control}")
  endforeach()
  file(CONFIGURE OUTPUT ${declarations} CONTENT
"// Generated by the build from ${module}'s folder: what LV2 needs besides the module's description.
#pragma once
#define SE_LV2_URI \"${uri}\"
#define SE_LV2_DUPLICATES ${duplicates}
static const char* const se_lv2_controls[] = {${control_list}nullptr};
static const char* const se_lv2_ranges[] = {${range_list}nullptr};
")
  add_library(${target} MODULE ${SE_SDK_DIR}/lv2/SELv2Plugin.cpp ${SE_SDK_DIR}/SEModuleMain.cpp)
  se_module_sources(${target} ${module})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_include ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(${target} PRIVATE se_sdk)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${module} SUFFIX .so
    LIBRARY_OUTPUT_DIRECTORY ${bundle}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--version-script=${SE_SDK_DIR}/lv2/lv2.map)
  se_module_file(plugin_file ${module})
  if(class)
    set(class_args --class ${class})
  else()
    set(class_args "")
  endif()
  add_custom_command(OUTPUT ${bundle}/manifest.ttl ${bundle}/${module}.ttl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND se_lv2_ttl ${plugin_file} ${bundle} --name ${module} --uri ${uri} ${class_args} ${control_args}
      ${range_args} --duplicates ${duplicates}
    DEPENDS se_lv2_ttl ${module}
    VERBATIM)
  add_custom_target(${target}_ttl ALL DEPENDS ${bundle}/manifest.ttl ${bundle}/${module}.ttl)
  add_dependencies(${target} ${target}_ttl)
  set_property(GLOBAL APPEND PROPERTY SE_LV2_BUNDLES ${module})
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_LV2_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/${target}_include)
  set_property(GLOBAL PROPERTY SE_MODULE_${module}_LV2_BINARY ${bundle}/${module}.so)
endfunction()

# se_add_module(<name> [FORMULA <struct> <header>] [UNROLL <n>] [SOURCES <files>...]
#               [LV2_CLASS <class>] [LV2_CONTROLS <pin>...] [LV2_RANGES <pin=low,high>...]
#               [LV2_DUPLICATES <n>])
# Called from a module's own folder: registers the module (Module.cpp and
# any further sources; for a formula module, the struct with the per-sample
# `apply` and the header declaring it) and builds its plug-in. Folders under
# modules/ are the deliverables (SE_PLUGIN_DIR); folders under examples/ are
# built and tested the same way but not shipped (SE_EXAMPLE_DIR). The LV2_
# arguments say what an LV2 host needs besides the module's description:
# a plug-in class (e.g. AmplifierPlugin), the audio inputs a user sets as
# controls (every value pin is one), ranges for controls whose description
# gives none, and how many ports an auto-duplicated input gets (2 unless said).
function(se_add_module name)
  cmake_parse_arguments(ARG "" "UNROLL;LV2_CLASS;LV2_DUPLICATES" "FORMULA;SOURCES;LV2_CONTROLS;LV2_RANGES" ${ARGN})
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
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_LV2_CONTROLS ${ARG_LV2_CONTROLS})
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_LV2_RANGES ${ARG_LV2_RANGES})
  set_property(GLOBAL PROPERTY SE_MODULE_${name}_LV2_DUPLICATES ${ARG_LV2_DUPLICATES})
  if(SE_LV2)
    se_add_lv2_bundle(${name})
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
