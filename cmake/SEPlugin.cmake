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

# se_add_module(<name> [FORMULA <struct> <header>] [UNROLL <n>] [SOURCES <files>...])
# Called from a module's own folder: registers the module (Module.cpp and
# any further sources; for a formula module, the struct with the per-sample
# `apply` and the header declaring it) and builds its plug-in. Folders under
# modules/ are the deliverables (SE_PLUGIN_DIR); folders under examples/ are
# built and tested the same way but not shipped (SE_EXAMPLE_DIR).
function(se_add_module name)
  cmake_parse_arguments(ARG "" "UNROLL" "FORMULA;SOURCES" ${ARGN})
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
