# cmake -DCOMPILER=... -DDIR=... [-DFLAGS="flag;flag"] -P check-headers-alone.cmake
# Compiles every header of DIR on its own, with DIR alone on the include
# path: the folder stands on nothing but itself and the standard library.
separate_arguments(FLAGS UNIX_COMMAND "${FLAGS}")
file(GLOB headers ${DIR}/*.h)
if(NOT headers)
  message(FATAL_ERROR "no header in ${DIR}")
endif()
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/header_alone_${name}.cpp)
  file(WRITE ${source} "#include \"${name}\"\n")
  execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Werror ${FLAGS} -I${DIR} ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${header} does not compile with only ${DIR} on the include path:\n${out}")
  endif()
endforeach()
list(LENGTH headers count)
message(STATUS "${count} headers compile alone")
