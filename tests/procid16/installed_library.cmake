# Installs the library into a fresh prefix, builds the consumer against it the way the README
# tells a program to (pkg-config), and runs that and the installed procid16-info, one on the
# host and one on an installed profile, from a folder with no profiles of its own; and the
# README's example program, which must print what it promises.
# -DBUILD_DIR=<build tree> -DWORK=<scratch folder> -DCONSUMER=<procid16_info.c> -DCC=<compiler>
# -DREADME=<README.md>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed:\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE pc_files ${prefix}/*/procid16.pc)
list(LENGTH pc_files found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "procid16.pc installed ${found} times")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)

set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs procid16)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${CC} -std=c11 -o ${WORK}/info ${CONSUMER} ${flags} -Wl,-rpath,${lib_dir})

run(${WORK}/info)
if(NOT out MATCHES "\nGETVERSION=0215h\n" OR NOT out MATCHES "^CPU_TYPE=[^\n]+\n")
  message(FATAL_ERROR "the consumer built from the installed files printed:\n${out}")
endif()

set(ENV{VELOXTAR_MACHINE} pc-at)
run(${prefix}/bin/procid16-info)
if(NOT out MATCHES "^CPU_TYPE=Intel 80286\n")
  message(FATAL_ERROR "the installed procid16-info on pc-at printed:\n${out}")
endif()

file(READ ${README} readme)
string(REGEX MATCH "\n```c\n([^`]*)\n```\n" example "${readme}")
if(NOT example)
  message(FATAL_ERROR "the README shows no C example")
endif()
file(WRITE ${WORK}/example.c "${CMAKE_MATCH_1}\n")
run(${CC} -std=c11 -Wall -Werror -o ${WORK}/example ${WORK}/example.c ${flags}
    -Wl,-rpath,${lib_dir})
set(ENV{VELOXTAR_MACHINE} 486dx2-66)
run(${WORK}/example)
if(NOT out STREQUAL "Intel i486DX2 at 66 MHz, coprocessor: Internal\n")
  message(FATAL_ERROR "the README's example on 486dx2-66 printed:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
