# cmake -DCOMPILER= -DOPTIONS=a|b -DWORK_DIR= -P warning_case.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPLACE "|" ";" options "${OPTIONS}")
# The sanitizers' options need their runtime only when linking.
set(args -std=c++20 -c ${options})

function(compile name body)
  file(WRITE ${WORK_DIR}/${name}.cpp "int Planted() {\n${body}  return 0;\n}\n")
  execute_process(COMMAND ${COMPILER} ${args} -o ${WORK_DIR}/${name}.o ${WORK_DIR}/${name}.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(result ${result} PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

compile(clean "")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A file without a warning should compile with these options:\n${errors}")
endif()
compile(warning "  int unused = 1;\n")
if(result EQUAL 0)
  message(FATAL_ERROR "A file with an unused variable compiled: warnings do not fail this build\n${errors}")
endif()
if(NOT errors MATCHES "unused variable.*Werror")
  message(FATAL_ERROR "The file with the warning failed for another reason:\n${errors}")
endif()
