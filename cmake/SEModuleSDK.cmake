# The module SDK's build: what every plug-in is compiled from, the tools the
# bundles are made with, and the functions that build a module in every
# format (SEPlugin.cmake). This repository's top CMakeLists.txt includes it
# with SE_SDK_ROOT set to the repository; an installed SDK's
# SEModuleSDKConfig.cmake includes it with SE_SDK_ROOT set to the installed
# tree, which holds the same folders.

set(SE_MODULE_SDK_VERSION 1.2.0)
if(NOT SE_SDK_ROOT)
  message(FATAL_ERROR "SE_SDK_ROOT must name the folder holding the SDK's protocol/ and sdk/")
endif()

set(SE_SDK_DIR ${SE_SDK_ROOT}/sdk)
set(SE_PROTOCOL_DIR ${SE_SDK_ROOT}/protocol)
# The faces: the driver every face stands on, and each format's own.
set(SE_FACE_DIR ${SE_SDK_ROOT}/adapters/common)
set(SE_LV2_FACE_DIR ${SE_SDK_ROOT}/adapters/lv2)
set(SE_LV2_FACE_SOURCES ${SE_LV2_FACE_DIR}/SELv2Plugin.cpp)
set(SE_VST3_FACE_DIR ${SE_SDK_ROOT}/adapters/vst3)
set(SE_VST3_HEADER_DIR ${SE_SDK_ROOT}/third_party/vst3_c_api)
set(SE_VST3_FACE_SOURCES ${SE_VST3_FACE_DIR}/SEVst3Plugin.cpp ${SE_VST3_FACE_DIR}/SEVst3Component.cpp
  ${SE_VST3_FACE_DIR}/SEVst3Controller.cpp)
set(SE_CLAP_FACE_DIR ${SE_SDK_ROOT}/adapters/clap)
set(SE_CLAP_HEADER_DIR ${SE_SDK_ROOT}/third_party/clap/include)
set(SE_CLAP_FACE_SOURCES ${SE_CLAP_FACE_DIR}/SEClapPlugin.cpp)
set(SE_TEST_SUPPORT_DIR ${SE_SDK_ROOT}/tests/support)
set(SE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# What every plug-in is compiled with. The same bits on every target: no
# contraction into fused multiply-adds, and SSE2 arithmetic instead of
# x87's extended precision on 32-bit x86. C++17, position-independent code,
# and a section per function, so that what nothing calls is dropped.
if(NOT TARGET se_plugin_flags)
  add_library(se_plugin_flags INTERFACE)
  target_compile_features(se_plugin_flags INTERFACE cxx_std_17)
  target_compile_options(se_plugin_flags INTERFACE -ffp-contract=off -fno-fast-math -ffunction-sections -fdata-sections)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(se_plugin_flags INTERFACE -msse2 -mfpmath=sse)
  endif()
  # A .sep carries its C++ runtime inside: it imports system DLLs only.
  if(WIN32)
    target_link_options(se_plugin_flags INTERFACE -static-libgcc -static-libstdc++ -static)
  endif()
endif()

# Every module is also an LV2 plug-in on x86_64 Linux: a bundle per module
# in <build>/lv2/ (not for the fuzz targets).
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT SE_FUZZ)
  set(SE_LV2 ON)
  set(SE_LV2_DIR ${CMAKE_BINARY_DIR}/lv2)
  if(NOT EXISTS /usr/include/lv2/core/lv2.h)
    message(FATAL_ERROR "LV2's headers are missing: install Debian's lv2-dev (this repository's scripts/setup.sh does)")
  endif()
endif()

# And a VST3 plug-in (a bundle per module in <build>/vst3/), written on the
# format owner's C header (third_party/vst3_c_api). The bundles'
# moduleinfo.json is written by the VST3 SDK's moduleinfotool, a test tool
# built once from its sources in SE_VST3_TOOLS_DIR (never linked into
# anything; the environment variable of that name gives the default); a
# folder that holds them already is used as it is.
#
# On 64-bit Windows too, with the CLAP plug-ins (Windows DAWs load no LV2):
# there the tools are Windows programs built with the same toolchain, run
# under Wine (the toolchain's emulator).
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT SE_FUZZ)
  set(SE_WIN64 ON)
endif()
if((SE_LV2 OR SE_WIN64) AND NOT SE_TSAN)
  set(SE_VST3 ON)
  set(SE_VST3_DIR ${CMAKE_BINARY_DIR}/vst3)
  set(tools_default ${CMAKE_BINARY_DIR}/vst3-tools)
  if(SE_WIN64)
    set(SE_TOOL_SUFFIX .exe)
    set(tools_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      "-DCMAKE_EXE_LINKER_FLAGS=-static-libgcc -static-libstdc++ -static")
    # The environment may name a folder of them every project on the machine shares.
    if(DEFINED ENV{SE_VST3_WIN64_TOOLS_DIR})
      set(tools_default $ENV{SE_VST3_WIN64_TOOLS_DIR})
    endif()
  else()
    set(SE_TOOL_SUFFIX "")
    set(tools_args -DCMAKE_CXX_COMPILER=g++)
    if(DEFINED ENV{SE_VST3_TOOLS_DIR})
      set(tools_default $ENV{SE_VST3_TOOLS_DIR})
    endif()
  endif()
  set(SE_VST3_TOOLS_DIR ${tools_default} CACHE PATH "Where the VST3 validator and moduleinfotool are built")
  set(SE_VST3_VALIDATOR ${SE_VST3_TOOLS_DIR}/validator${SE_TOOL_SUFFIX})
  set(SE_VST3_MODULEINFOTOOL ${SE_VST3_TOOLS_DIR}/moduleinfotool${SE_TOOL_SUFFIX})
  if(EXISTS ${SE_VST3_VALIDATOR} AND EXISTS ${SE_VST3_MODULEINFOTOOL})
    add_custom_target(se_vst3_tools)  # built already, by an earlier build or whoever gave the folder
  else()
    include(ExternalProject)
    cmake_host_system_information(RESULT SE_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
    ExternalProject_Add(se_vst3_tools
      SOURCE_DIR ${SE_SDK_ROOT}/tests/third_party/vst3-validator
      BINARY_DIR ${SE_VST3_TOOLS_DIR}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${tools_args}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${SE_VST3_TOOLS_DIR} --target validator moduleinfotool -j ${SE_JOBS}
      INSTALL_COMMAND ""
      BUILD_ALWAYS OFF
      BUILD_BYPRODUCTS ${SE_VST3_VALIDATOR} ${SE_VST3_MODULEINFOTOOL})
  endif()
endif()

# And a CLAP plug-in (<build>/clap/<name>.clap), on the CLAP headers
# (third_party/clap), wherever VST3 is built.
if(SE_VST3)
  set(SE_CLAP ON)
  set(SE_CLAP_DIR ${CMAKE_BINARY_DIR}/clap)
endif()

# The CLAP community's validator, a test tool built once from the sources
# the SDK carries (tests/third_party/clap-validator, Rust) into
# SE_CLAP_VALIDATOR_DIR, for the modules' checks; where no Rust toolchain is
# found, the checks go without it. The environment variable of that name
# gives the default; a folder that holds it already is used as it is. (A
# Linux program: a win64 build's plug-ins are checked by our own tests.)
if(SE_CLAP AND NOT SE_WIN64)
  set(clap_validator_default ${CMAKE_BINARY_DIR}/clap-validator)
  if(DEFINED ENV{SE_CLAP_VALIDATOR_DIR})
    set(clap_validator_default $ENV{SE_CLAP_VALIDATOR_DIR})
  endif()
  set(SE_CLAP_VALIDATOR_DIR ${clap_validator_default} CACHE PATH "Where the CLAP validator is built")
  find_program(SE_CARGO cargo HINTS $ENV{HOME}/.cargo/bin)
  if(EXISTS ${SE_CLAP_VALIDATOR_DIR}/clap-validator)
    set(SE_CLAP_VALIDATOR ${SE_CLAP_VALIDATOR_DIR}/clap-validator)
    add_custom_target(se_clap_validator)
  elseif(SE_CARGO AND EXISTS ${SE_SDK_ROOT}/tests/third_party/clap-validator/build.sh)
    set(SE_CLAP_VALIDATOR ${SE_CLAP_VALIDATOR_DIR}/clap-validator)
    add_custom_command(OUTPUT ${SE_CLAP_VALIDATOR}
      COMMAND ${CMAKE_COMMAND} -E env PATH=$ENV{PATH}:$ENV{HOME}/.cargo/bin
        bash ${SE_SDK_ROOT}/tests/third_party/clap-validator/build.sh ${SE_CLAP_VALIDATOR_DIR}
      COMMENT "Building the CLAP validator (a test tool)" VERBATIM)
    add_custom_target(se_clap_validator ALL DEPENDS ${SE_CLAP_VALIDATOR})
  endif()
endif()

# Deliverables, example modules and the tests' own plug-ins, each in a folder of their own.
set(SE_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
set(SE_EXAMPLE_DIR ${CMAKE_BINARY_DIR}/examples)
set(SE_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test-plugins)
if(WIN32)
  set(SE_PLUGIN_SUFFIX .sep)
else()
  set(SE_PLUGIN_SUFFIX .so)
endif()

add_custom_target(se_deliverables)
add_custom_target(se_examples)
add_custom_target(se_lv2_bundles)   # every module's LV2 bundle, where LV2 is built
add_custom_target(se_vst3_bundles)  # every module's VST3 bundle, where VST3 is built
add_custom_target(se_clap_plugins)  # every module's CLAP plug-in, where CLAP is built

# The format's rules, the framework, and the LV2 bundles' Turtle writer.
add_subdirectory(${SE_PROTOCOL_DIR} ${CMAKE_BINARY_DIR}/se-sdk/protocol)
add_subdirectory(${SE_SDK_DIR} ${CMAKE_BINARY_DIR}/se-sdk/sdk)
target_link_libraries(se_sdk PUBLIC se_plugin_flags)
set_target_properties(se_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(SE_LV2)
  add_subdirectory(${SE_SDK_ROOT}/tools/lv2ttl ${CMAKE_BINARY_DIR}/se-sdk/lv2ttl)
endif()

include(${SE_CMAKE_DIR}/SEPlugin.cmake)
