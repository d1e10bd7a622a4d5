# Packages made by cpack: on 32-bit Windows a ZIP for users of the host (the
# deliverables, sehost.exe and a user's README with Windows line ends), on
# 64-bit Windows a ZIP for DAW users (the deliverables' VST3 bundles and
# CLAP plug-ins, and a README of its own), on Linux a tar.gz of the sehost
# tool and, on x86_64, the deliverables' LV2 and VST3 bundles and CLAP
# plug-ins, under one top folder. The file list is checked by
# tests/scripts/check-package.sh. `se_package` builds what goes in and
# nothing more: cpack does not build every target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(se_package)
# Converts a text for the Windows packages: Notepad of old shows a README
# with Unix line ends as one long line.
function(se_windows_readme source destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/package-readme/README.txt "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/package-readme/README.txt DESTINATION ${destination})
endfunction()
if(SE_WIN64)
  # For 64-bit Windows DAWs: the deliverables' VST3 bundles and CLAP
  # plug-ins (stripped, as cpack installs them), in the folders a README
  # names with the places DAWs look.
  get_property(modules GLOBAL PROPERTY SE_MODULES)
  foreach(module IN LISTS modules)
    get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
    if(kind STREQUAL "module")
      install(TARGETS ${module}_vst3 LIBRARY DESTINATION vst3/${module}.vst3/Contents/x86_64-win)
      install(FILES ${SE_VST3_DIR}/${module}.vst3/Contents/Resources/moduleinfo.json
        DESTINATION vst3/${module}.vst3/Contents/Resources)
      install(TARGETS ${module}_clap LIBRARY DESTINATION clap)
      add_dependencies(se_package ${module}_vst3 ${module}_clap)
    endif()
  endforeach()
  se_windows_readme(${PROJECT_SOURCE_DIR}/docs/daw-readme-windows.txt .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SYSTEM_NAME windows-x64)
elseif(WIN32)
  add_dependencies(se_package sehost se_deliverables)
  get_property(modules GLOBAL PROPERTY SE_MODULES)
  foreach(module IN LISTS modules)
    get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
    if(kind STREQUAL "module")
      install(FILES $<TARGET_FILE:${module}> DESTINATION .)
    endif()
  endforeach()
  install(TARGETS sehost RUNTIME DESTINATION .)
  install(FILES ${SE_SNDFILE_DLL} DESTINATION .)
  se_windows_readme(${PROJECT_SOURCE_DIR}/docs/user-readme.txt .)
  set(CPACK_GENERATOR ZIP)
  # The ZIP is the folder a user copies from: the files at its top, as README.txt lists them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SYSTEM_NAME windows-x86)
else()
  add_dependencies(se_package sehost se_deliverables)
  install(TARGETS sehost RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/user-readme.txt DESTINATION share/doc/sehost RENAME README.txt)
  # The deliverables' LV2 bundles, for ~/.lv2 or /usr/lib/lv2.
  if(SE_LV2)
    get_property(bundles GLOBAL PROPERTY SE_LV2_BUNDLES)
    foreach(module IN LISTS bundles)
      get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
      if(kind STREQUAL "module")
        install(DIRECTORY ${SE_LV2_DIR}/${module}.lv2 DESTINATION lib/lv2)
        add_dependencies(se_package ${module}_lv2)
      endif()
    endforeach()
  endif()
  # And their VST3 bundles, for ~/.vst3 or /usr/lib/vst3.
  if(SE_VST3)
    get_property(bundles GLOBAL PROPERTY SE_VST3_BUNDLES)
    foreach(module IN LISTS bundles)
      get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
      if(kind STREQUAL "module")
        install(DIRECTORY ${SE_VST3_DIR}/${module}.vst3 DESTINATION lib/vst3)
        add_dependencies(se_package ${module}_vst3)
      endif()
    endforeach()
  endif()
  # And their CLAP plug-ins, for ~/.clap or /usr/lib/clap.
  if(SE_CLAP)
    get_property(plugins GLOBAL PROPERTY SE_CLAP_PLUGINS)
    foreach(module IN LISTS plugins)
      get_property(kind GLOBAL PROPERTY SE_MODULE_${module}_KIND)
      if(kind STREQUAL "module")
        install(FILES ${SE_CLAP_DIR}/${module}.clap DESTINATION lib/clap)
        add_dependencies(se_package ${module}_clap)
      endif()
    endforeach()
  endif()
  set(CPACK_GENERATOR TGZ)
  # Unpacked, a tar.gz makes one folder named for the package, as Unix tarballs do.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
# The module SDK, for a module developer's own project: `cmake --install
# <build> --component sdk --prefix DIR`. Not in the packages above (nothing
# of it is installed without the component named).
if(NOT WIN32)
  set(sdk_share share/se-module-sdk)
  foreach(folder protocol sdk examples adapters/common adapters/lv2 adapters/vst3 adapters/clap third_party/vst3_c_api third_party/clap
                 tools/lv2ttl host tests/support
                 tests/third_party/vst3-validator tests/third_party/clap-validator cmake/toolchains)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${sdk_share}/${folder} COMPONENT sdk EXCLUDE_FROM_ALL)
  endforeach()
  # The tests every module shares (the tool's render tests stay here: they need the whole tool).
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tests/scripts/check_lv2.py DESTINATION ${sdk_share}/tests/scripts
          COMPONENT sdk EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/tests/modules/module_under_test.h
                ${PROJECT_SOURCE_DIR}/tests/modules/module_behaviour_test.cpp
                ${PROJECT_SOURCE_DIR}/tests/modules/lv2_bundle_test.cpp
                ${PROJECT_SOURCE_DIR}/tests/modules/vst3_bundle_test.cpp
                ${PROJECT_SOURCE_DIR}/tests/modules/clap_plugin_test.cpp
          DESTINATION ${sdk_share}/tests/modules COMPONENT sdk EXCLUDE_FROM_ALL)
  # Runs the Windows tests under Wine (the mingw toolchain file names it).
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/run-wine.sh ${PROJECT_SOURCE_DIR}/scripts/run-wine64.sh
    DESTINATION ${sdk_share}/scripts COMPONENT sdk EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/SEModuleSDK.cmake ${PROJECT_SOURCE_DIR}/cmake/SEPlugin.cmake
                ${PROJECT_SOURCE_DIR}/cmake/SEModuleTesting.cmake ${PROJECT_SOURCE_DIR}/cmake/version.rc.in
          DESTINATION ${sdk_share}/cmake COMPONENT sdk EXCLUDE_FROM_ALL)
  # The guide, and the reference of the sehost beside it (the guide links to it).
  # The guide as the SDK holds it: this repository's own passages (between
  # <!-- repository --> lines) left out, and the sources it names where they
  # lie in the SDK (share/se-module-sdk/...).
  set(guide ${PROJECT_SOURCE_DIR}/docs/writing-a-module.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
  file(READ ${guide} text)
  set(open_mark "<!-- repository -->\n")
  set(close_mark "<!-- /repository -->\n")
  string(LENGTH "${close_mark}" close_length)
  while(TRUE)
    string(FIND "${text}" "${open_mark}" start)
    if(start EQUAL -1)
      break()
    endif()
    string(FIND "${text}" "${close_mark}" end)
    if(end LESS start)
      message(FATAL_ERROR "${guide}: a repository passage is not closed, or closed before it opens")
    endif()
    math(EXPR after "${end} + ${close_length}")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  string(REGEX REPLACE "`(examples|sdk|protocol|adapters|tests|host)/" "`share/se-module-sdk/\\1/" text "${text}")
  string(REPLACE "`cmake/SEPlugin.cmake`" "`share/se-module-sdk/cmake/SEPlugin.cmake`" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/sdk-package/writing-a-module.md "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/sdk-package/writing-a-module.md ${PROJECT_SOURCE_DIR}/docs/sehost.md
          DESTINATION share/doc/se-module-sdk COMPONENT sdk EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION share/doc/se-module-sdk COMPONENT sdk EXCLUDE_FROM_ALL)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk-package/SEModuleSDKConfigVersion.cmake
    VERSION ${SE_MODULE_SDK_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/sdk/SEModuleSDKConfig.cmake
                ${CMAKE_BINARY_DIR}/sdk-package/SEModuleSDKConfigVersion.cmake
          DESTINATION lib/cmake/SEModuleSDK COMPONENT sdk EXCLUDE_FROM_ALL)
  # The tool that checks and runs what the SDK builds, beside it; and the
  # Windows tool of a win32 build (with the DLLs beside it), which checks a
  # .sep under Wine, when this build is told where it is.
  install(TARGETS sehost RUNTIME DESTINATION bin COMPONENT sdk EXCLUDE_FROM_ALL)
  set(SE_SDK_WINDOWS_SEHOST "" CACHE FILEPATH "sehost.exe of a win32 build, for the SDK's bin/")
  if(SE_SDK_WINDOWS_SEHOST)
    get_filename_component(windows_tool_dir ${SE_SDK_WINDOWS_SEHOST} DIRECTORY)
    install(PROGRAMS ${SE_SDK_WINDOWS_SEHOST} DESTINATION bin COMPONENT sdk EXCLUDE_FROM_ALL)
    # The DLLs only: the build's own folders (CMakeFiles) would arrive empty.
    install(DIRECTORY ${windows_tool_dir}/ DESTINATION bin COMPONENT sdk EXCLUDE_FROM_ALL
      FILES_MATCHING PATTERN "*.dll" PATTERN "CMakeFiles" EXCLUDE)
  endif()
endif()

set(CPACK_PACKAGE_NAME se-modules)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "the se-modules developers")
include(CPack)

# The module SDK's own packages, from the sdk component alone: a tar.gz with
# one top folder of its name (unpacked anywhere, find_package finds it
# through CMAKE_PREFIX_PATH) and a Debian package installing it under /usr
# (found with no hint). `cmake --build <build> --target se_sdk_package`
# writes both into <build>/packages.
if(NOT WIN32)
  set(sdk_file_name se-module-sdk-${SE_MODULE_SDK_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  file(WRITE ${CMAKE_BINARY_DIR}/CPackSDKConfig.cmake "include(\"${CMAKE_BINARY_DIR}/CPackConfig.cmake\")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME se-module-sdk)
set(CPACK_PACKAGE_VERSION ${SE_MODULE_SDK_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${sdk_file_name})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"Module SDK: the framework, its CMake package, the format faces and sehost\")
set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};sdk;/\")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY \"${CMAKE_BINARY_DIR}/packages\")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS \"cmake (>= 3.25), ninja-build, g++, lv2-dev, libsndfile1\")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS \"g++-mingw-w64-i686, wine, googletest, lilv-utils, sordi, ecasound\")
")
  add_custom_target(se_sdk_package
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackSDKConfig.cmake
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS sehost
    COMMENT "The module SDK's tar.gz and Debian package, in ${CMAKE_BINARY_DIR}/packages"
    VERBATIM)
endif()
