# Runs nalotalk-script on one test case folder and compares what it printed and how it ended.
# CASE/script.txt is the script (a missing one tests the unopenable file), CASE/input.txt
# the standard input (optional), CASE/output.txt, CASE/error.txt and CASE/status.txt the
# expected standard output, standard error and exit status.
set(input /dev/null)
if(EXISTS ${CASE}/input.txt)
  set(input ${CASE}/input.txt)
endif()
execute_process(COMMAND ${TOOL} ${CASE}/script.txt
                INPUT_FILE ${input}
                OUTPUT_VARIABLE output
                ERROR_VARIABLE error
                RESULT_VARIABLE status)

file(READ ${CASE}/status.txt expected_status)
string(STRIP "${expected_status}" expected_status)
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "exit status ${status}, expected ${expected_status}\nstderr: ${error}")
endif()
foreach(stream output error)
  if(EXISTS ${CASE}/${stream}.txt)
    file(READ ${CASE}/${stream}.txt expected)
    if(NOT "${${stream}}" STREQUAL "${expected}")
      message(FATAL_ERROR "${stream} differs\n--- got\n${${stream}}--- expected\n${expected}")
    endif()
  endif()
endforeach()
