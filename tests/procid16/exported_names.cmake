# The library's dynamic symbol table defines exactly the 16 export names.
# -DLIBRARY=<file> -DNM=<nm>
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected CPU_SPEED CPU_TYPE CXCPUIDENABLE FCPU_SPEED FPU_TYPE GETCPU GETCPUFEATURES GETCPUID
             GETCPUSERIALNUMBER GETEXTRAFLAGS GETFPU GETSTEPPINGINFO GETVENDORSTRING GETVERSION
             NCPU_SPEED WEP)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
