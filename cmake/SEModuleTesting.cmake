# What a module's tests build on, in this repository and in a project of a
# developer's own alike:
#   SEModuleSDK::testing        our host (loads and drives a module as the
#                               host application does), the test support
#                               headers (TestHost, ModuleDriver, ...) and
#                               GoogleTest with GoogleMock and gtest_main;
#   se_add_module_tests(<module> [SOURCES <files>...])
#                               <module>_tests: the module compiled in, its
#                               own module_test.cpp, the tests every formula
#                               module shares, and its LV2 and VST3 bundles
#                               loaded as their hosts load them.
# GoogleTest is built from Debian's sources (/usr/src/googletest, package
# googletest) unless the project has its targets already.

set(SE_MODULE_TESTS_DIR ${SE_SDK_ROOT}/tests/modules)

if(NOT TARGET GTest::gtest_main)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing from /usr/src/googletest: install Debian's googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
if(NOT TARGET se_host)
  add_subdirectory(${SE_SDK_ROOT}/host ${CMAKE_BINARY_DIR}/se-sdk/host)
endif()
if(NOT TARGET se_module_testing)
  add_library(se_module_testing INTERFACE)
  target_include_directories(se_module_testing INTERFACE ${SE_TEST_SUPPORT_DIR})
  target_link_libraries(se_module_testing INTERFACE se_host GTest::gmock GTest::gtest_main)
  if(WIN32)
    # Test programs run under Wine with no MinGW runtime DLL beside them.
    target_link_options(se_module_testing INTERFACE -static-libgcc -static-libstdc++ -static)
  endif()
  add_library(SEModuleSDK::testing ALIAS se_module_testing)
endif()

function(se_add_module_tests module)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "se_add_module_tests(${module}): no argument ${ARG_UNPARSED_ARGUMENTS}; it takes SOURCES <files>...")
  endif()
  get_property(module_dir GLOBAL PROPERTY SE_MODULE_${module}_DIR)
  get_property(formula GLOBAL PROPERTY SE_MODULE_${module}_FORMULA)
  set(name ${module}_tests)
  set(sources ${ARG_SOURCES})
  if(EXISTS ${module_dir}/module_test.cpp)
    list(APPEND sources ${module_dir}/module_test.cpp)
  endif()
  if(formula)
    list(APPEND sources ${SE_MODULE_TESTS_DIR}/module_behaviour_test.cpp)
  endif()
  if(SE_LV2)
    list(APPEND sources ${SE_MODULE_TESTS_DIR}/lv2_bundle_test.cpp)
  endif()
  if(SE_VST3)
    list(APPEND sources ${SE_MODULE_TESTS_DIR}/vst3_bundle_test.cpp)
  endif()
  if(SE_CLAP)
    list(APPEND sources ${SE_MODULE_TESTS_DIR}/clap_plugin_test.cpp)
  endif()
  add_executable(${name} ${sources})
  se_module_sources(${name} ${module})
  se_module_main(${name} ${module})
  target_include_directories(${name} PRIVATE ${SE_MODULE_TESTS_DIR})
  target_link_libraries(${name} PRIVATE se_sdk SEModuleSDK::testing)
  if(SE_LV2)
    # The module's LV2 plug-in, loaded as an LV2 host loads it.
    get_property(lv2_include GLOBAL PROPERTY SE_MODULE_${module}_LV2_INCLUDE)
    get_property(lv2_binary GLOBAL PROPERTY SE_MODULE_${module}_LV2_BINARY)
    target_include_directories(${name} PRIVATE ${lv2_include} ${SE_FACE_DIR} ${SE_LV2_FACE_DIR})
    target_compile_definitions(${name} PRIVATE SE_LV2_BINARY="${lv2_binary}")
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    add_dependencies(${name} ${module}_lv2)
  endif()
  if(SE_VST3)
    # The module's VST3 plug-in, loaded as a VST3 host loads it.
    get_property(vst3_bundle GLOBAL PROPERTY SE_MODULE_${module}_VST3_BUNDLE)
    get_property(vst3_include GLOBAL PROPERTY SE_MODULE_${module}_VST3_INCLUDE)
    target_include_directories(${name} PRIVATE ${vst3_include} ${SE_FACE_DIR} ${SE_VST3_FACE_DIR} ${SE_VST3_HEADER_DIR})
    se_vst3_binary(vst3_binary ${vst3_bundle} ${module})
    target_compile_definitions(${name} PRIVATE SE_VST3_BINARY="${vst3_binary}")
    add_dependencies(${name} ${module}_vst3)
  endif()
  if(SE_CLAP)
    # The module's CLAP plug-in, loaded as a CLAP host loads it.
    target_include_directories(${name} PRIVATE ${SE_FACE_DIR} ${SE_CLAP_HEADER_DIR})
    target_compile_definitions(${name} PRIVATE SE_CLAP_BINARY="${SE_CLAP_DIR}/${module}.clap")
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    add_dependencies(${name} ${module}_clap)
  endif()
  se_module_file(file ${module})
  target_compile_definitions(${name} PRIVATE SE_MODULE_FILE="${file}" SE_PLUGIN_SUFFIX="${SE_PLUGIN_SUFFIX}")
  add_dependencies(${name} ${module})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# se_add_module_checks()
# Called once in a project's top CMakeLists.txt, after its modules: for
# every module, its tests (se_add_module_tests), `sehost validate` on its
# plug-in file (a 32-bit .sep by the SDK's sehost.exe under Wine, where the
# SDK has it) and, where LV2, VST3 and CLAP plug-ins are built, Debian's LV2
# hosts on its LV2 bundle, the VST3 SDK's validator on its VST3 bundle and
# the CLAP community's validator on its CLAP plug-in (which exits non-zero
# when a test fails). `ctest` runs them all.
# The LV2 hosts check (lv2_validate, lv2info, lv2apply against `sehost
# render` bit for bit, ecasound, lv2bench) where Debian's LV2 hosts are
# installed (lilv-utils, sordi, ecasound).
find_program(SE_LV2APPLY lv2apply)
find_program(SE_ECASOUND ecasound)
if(SE_LV2APPLY AND SE_ECASOUND AND EXISTS /usr/bin/python3 AND EXISTS ${SE_SDK_ROOT}/tests/scripts/check_lv2.py)
  set(SE_LV2_HOSTS_CHECK ${SE_SDK_ROOT}/tests/scripts/check_lv2.py)
endif()
# (A macro: enable_testing() only counts in the caller's own scope.)
macro(se_add_module_checks)
  enable_testing()
  get_property(_se_modules GLOBAL PROPERTY SE_MODULES)
  foreach(_se_module IN LISTS _se_modules)
    se_add_module_tests(${_se_module})
    se_module_file(_se_file ${_se_module})
    if(SE_SEHOST AND NOT CMAKE_CROSSCOMPILING)
      add_test(NAME validate_${_se_module} COMMAND ${SE_SEHOST} validate ${_se_file})
    elseif(SE_SEHOST_EXE AND WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME validate_${_se_module} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${SE_SEHOST_EXE} validate ${_se_file})
    endif()
    if(SE_LV2 AND SE_SEHOST AND SE_LV2_HOSTS_CHECK)
      add_test(NAME lv2_hosts_${_se_module} COMMAND ${CMAKE_COMMAND} -E env SEHOST=${SE_SEHOST}
        /usr/bin/python3 ${SE_LV2_HOSTS_CHECK} ${CMAKE_BINARY_DIR} ${_se_module})
    endif()
    if(SE_VST3)
      get_property(_se_bundle GLOBAL PROPERTY SE_MODULE_${_se_module}_VST3_BUNDLE)
      add_test(NAME vst3_validator_${_se_module} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${SE_VST3_VALIDATOR} -e ${_se_bundle})
      set_tests_properties(vst3_validator_${_se_module} PROPERTIES
        FAIL_REGULAR_EXPRESSION "Result: [0-9]+ tests passed, [1-9][0-9]* tests failed")
    endif()
    if(SE_CLAP AND SE_CLAP_VALIDATOR)
      add_test(NAME clap_validator_${_se_module} COMMAND ${SE_CLAP_VALIDATOR} validate ${SE_CLAP_DIR}/${_se_module}.clap)
    endif()
  endforeach()
endmacro()
