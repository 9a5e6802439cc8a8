# Installs the build tree BUILD_DIR into the scratch prefix PREFIX and checks
# what landed there: the two programs (which must run), the two manual pages
# (which groff, when present, formats without a warning).
cmake_minimum_required(VERSION 3.22)
foreach(var BUILD_DIR PREFIX)
  if(NOT ${var})
    message(FATAL_ERROR "usage: cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(failures "")
foreach(file bin/qrvxcli bin/qrvxall share/man/man1/qrvxcli.1 share/man/man1/qrvxall.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    string(APPEND failures "missing from the install tree: ${file}\n")
  endif()
endforeach()
if(failures)
  file(GLOB_RECURSE present RELATIVE "${PREFIX}" "${PREFIX}/*")
  message(FATAL_ERROR "${failures}the tree holds: ${present}")
endif()

# The installed programs run from there: -help ends with 0 before any
# connection; qrvxall without arguments with its usage status 8.
execute_process(COMMAND "${PREFIX}/bin/qrvxcli" -help
  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Torvel Kestrana Data Zentrix CLI 2\\.0\\.0")
  message(FATAL_ERROR "installed qrvxcli -help: status ${status}, output:\n${out}${err}")
endif()
execute_process(COMMAND "${PREFIX}/bin/qrvxall"
  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 8 OR NOT err MATCHES "Usage is: qrvxall scriptfile reportfile")
  message(FATAL_ERROR "installed qrvxall: status ${status}, output:\n${out}${err}")
endif()

find_program(GROFF groff)
if(GROFF)
  foreach(page qrvxcli qrvxall)
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${PREFIX}/share/man/man1/${page}.1"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "groff on ${page}.1: status ${status}:\n${err}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${PREFIX}")
