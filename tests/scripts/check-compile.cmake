# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE="dir;dir" -DCASE=n [-DEXPECT=regex] -P check-compile.cmake
# Compiles one case of SOURCE. Without EXPECT the case must compile; with
# it, the case must fail with a message matching EXPECT.
list(TRANSFORM INCLUDE PREPEND -I)
execute_process(
  COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${INCLUDE} -DSE_CASE=${CASE} ${SOURCE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT DEFINED EXPECT)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "case ${CASE} should compile:\n${out}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled; it must not")
elseif(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "case ${CASE} failed for another reason than '${EXPECT}':\n${out}")
endif()
