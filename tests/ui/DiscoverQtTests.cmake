# Writes OUT: one ctest entry PREFIX.<function> for each test function the
# Qt Test program EXE lists (its -functions), run with ENVIRONMENT (its
# entries joined by "|"), the way GoogleTest's tests are listed once built.
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
# Listing starts the program offscreen whatever it is tested on; a leak
# check at its exit (a sanitizer build) is no failure of the list.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${EXE} -functions
    OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} -functions failed (${status}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(entries "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
        set(name "${PREFIX}.${CMAKE_MATCH_1}")
        string(APPEND entries
            "add_test([=[${name}]=] [=[${EXE}]=] [=[${CMAKE_MATCH_1}]=])\n"
            "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT [=[${environment}]=]"
            " TIMEOUT 120 LABELS ui)\n")
    endif()
endforeach()
if(entries STREQUAL "")
    message(FATAL_ERROR "${EXE} -functions listed no test function")
endif()
file(WRITE "${OUT}" "${entries}")
