# The Windows zip of the tool, made by CPack and unpacked elsewhere, holds tally-table.exe, the eleven
# tables, the README and the copyright file and nothing else (the program is linked whole, so it needs
# no DLL beside it), and the tool run from another folder under Wine finds its tables beside itself.
# Run by CTest as `cmake -DBUILD=... -DCPACK=... -DRUN=... -DTABLES=... -P ZipTest.cmake`.
set(work ${BUILD}/zip-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/unpacked ${work}/elsewhere)
execute_process(COMMAND ${CPACK} -G ZIP -B ${work}/out WORKING_DIRECTORY ${BUILD}
  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB zip ${work}/out/*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip, found: ${zip}")
endif()
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${work}/unpacked)

get_filename_component(top ${zip} NAME)
string(REGEX REPLACE "\\.zip$" "" top "${top}")
file(GLOB_RECURSE files RELATIVE ${work}/unpacked ${work}/unpacked/*)
list(SORT files)
set(expected tally-table.exe README.txt COPYRIGHT.txt)
foreach(t IN LISTS TABLES)
  list(APPEND expected ${t}.dat)
endforeach()
list(TRANSFORM expected PREPEND "${top}/")
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${files}\nbut should hold\n  ${expected}")
endif()

# Started from a folder without tables, by its full name: the tables come from beside the program.
execute_process(COMMAND ${RUN} Z:${work}/unpacked/${top}/tally-table.exe lookup 10001
  WORKING_DIRECTORY ${work}/elsewhere RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unpacked tool failed (${rc}):\n${out}${err}")
endif()
foreach(want "ZIP code 10001: New York" "zips.dat: New York,NY,10001")
  string(FIND "${out}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unpacked tool's lookup lacks \"${want}\":\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
