# Writes the .def file of the host's DLL: every symbol the module's objects use that neither they,
# the given libraries nor the compiler's runtime define. A trial link lists them, undemangled.
#   cmake -DCOMPILER=... -DOBJECT_LIST=<file of object paths> -DLIBRARIES=<list> -DLINK_OPTIONS=<list>
#         -DDLL_NAME=... -DDEF_FILE=... -P HostImports.cmake
get_filename_component(work_dir ${DEF_FILE} DIRECTORY)
set(trial ${work_dir}/host_imports_trial.dll)
execute_process(
  COMMAND ${COMPILER} -shared -o ${trial} @${OBJECT_LIST} ${LIBRARIES} ${LINK_OPTIONS}
    -Wl,--no-demangle
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE ${trial})

string(REGEX MATCHALL "undefined reference to `[^']+'" references "${output}")
set(symbols "")
foreach(reference ${references})
  string(REGEX REPLACE "undefined reference to `([^']+)'" "\\1" symbol "${reference}")
  list(APPEND symbols ${symbol})
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
if(NOT result EQUAL 0 AND symbols STREQUAL "")
  message(FATAL_ERROR "The trial link failed for another reason than host symbols:\n${output}")
endif()

list(LENGTH symbols count)
string(REPLACE ";" "\n" lines "${symbols}")
file(WRITE ${DEF_FILE} "LIBRARY ${DLL_NAME}\nEXPORTS\n${lines}\n")
message(STATUS "The module imports ${count} host symbols from ${DLL_NAME}")
