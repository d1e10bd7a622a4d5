# SEModuleSDK: the framework modules are written on, and the functions that
# build each module in every format (se_add_module, se_add_module_folders)
# and check it (se_add_module_checks; SEModuleSDK::testing for a test of
# one's own). Found where it was installed or moved to: every path is taken
# from this file's own folder.
get_filename_component(SE_SDK_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(SE_SDK_ROOT ${SE_SDK_PREFIX}/share/se-module-sdk)
if(NOT TARGET se_sdk)
  set(SE_MODULE_KIND module)
  include(${SE_SDK_ROOT}/cmake/SEModuleSDK.cmake)
endif()
set(SEModuleSDK_ROOT ${SE_SDK_ROOT})
message(STATUS "Module SDK ${SEModuleSDK_VERSION} from ${SE_SDK_PREFIX}")
# A cross build's toolchain came from an SDK found the same way before the
# project's languages were set up; a different one would mix two SDKs.
if(SE_TOOLCHAIN_SDK)
  get_filename_component(_se_found "${SE_SDK_PREFIX}" REALPATH)
  if(NOT _se_found STREQUAL SE_TOOLCHAIN_SDK)
    message(FATAL_ERROR "The toolchain is the module SDK's in ${SE_TOOLCHAIN_SDK}, but find_package found the "
                        "SDK in ${SE_SDK_PREFIX}: name one SDK in CMAKE_PREFIX_PATH")
  endif()
endif()
# Ninja runs as many compile and link jobs at a time as the machine has
# cores, never more (its own default is more, and make's -j has no limit).
cmake_host_system_information(RESULT _se_cores QUERY NUMBER_OF_LOGICAL_CORES)
set_property(GLOBAL APPEND PROPERTY JOB_POOLS se_cores=${_se_cores})
set(CMAKE_JOB_POOL_COMPILE se_cores)
set(CMAKE_JOB_POOL_LINK se_cores)
# The SDK's own sehost, which validates what it builds (sehost.exe a .sep, under Wine).
if(EXISTS ${SE_SDK_PREFIX}/bin/sehost)
  set(SE_SEHOST ${SE_SDK_PREFIX}/bin/sehost)
endif()
if(EXISTS ${SE_SDK_PREFIX}/bin/sehost.exe)
  set(SE_SEHOST_EXE ${SE_SDK_PREFIX}/bin/sehost.exe)
endif()
# The modules' tests need GoogleTest's sources; a project may go without.
option(SE_MODULE_TESTS "Build the modules' tests and checks (se_add_module_checks)" ON)
if(SE_MODULE_TESTS)
  include(${SE_SDK_ROOT}/cmake/SEModuleTesting.cmake)
else()
  macro(se_add_module_checks)
  endmacro()
endif()
