# SEModuleSDK: the framework modules are written on, and the functions that
# build each module in every format (se_add_module, se_add_module_folders).
# Found where it was installed or moved to: every path is taken from this
# file's own folder.
get_filename_component(SE_SDK_ROOT "${CMAKE_CURRENT_LIST_DIR}/../../../share/se-module-sdk" ABSOLUTE)
if(NOT TARGET se_sdk)
  set(SE_MODULE_KIND module)
  include(${SE_SDK_ROOT}/cmake/SEModuleSDK.cmake)
endif()
set(SEModuleSDK_ROOT ${SE_SDK_ROOT})
