# Writes the CTest tests of one GoogleTest program, one per suite (see TestSuites.cmake). Run as
# cmake -D ARGUMENTS=<file> -P ListTestSuites.cmake after each build of the program.

include("${ARGUMENTS}")

set(listing_environment ${ENVIRONMENT} "ASAN_OPTIONS=detect_leaks=0")
set(filter "*")
if(EXCLUDE)
    set(filter "*-${EXCLUDE}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${listing_environment} "${PROGRAM}" --gtest_list_tests "--gtest_filter=${filter}"
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 120)

if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# Measured seconds per suite: lines "SUITE SECONDS".
set(costs)
if(EXISTS "${COSTS}")
    file(STRINGS "${COSTS}" cost_lines REGEX "^[^#]")
    foreach(line ${cost_lines})
        if(line MATCHES "^([^ ]+) +([0-9.]+)")
            set(cost_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
set(suite "")
foreach(line ${lines})
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND suite)
        math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
endforeach()

# A suite whose seconds are measured (tests/suite-costs.txt) runs in a process of its own; the
# others, which take less time than starting a sanitized program, run up to GROUP_SIZE at a time in
# one process, under a name that joins theirs with "+" (so ctest -R SUITE still finds each).
set(GROUP_SIZE 8)

set(content "# Written by ListTestSuites.cmake from ${PROGRAM} --gtest_list_tests\n")

# add_entry(name filter cost labels...): one CTest test.
macro(add_entry name filter cost)
    set(entry_filter "${filter}")
    if(EXCLUDE)
        set(entry_filter "${entry_filter}-${EXCLUDE}")
    endif()
    string(APPEND content "add_test([=[${PREFIX}${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${entry_filter}]=])\n")
    string(APPEND content "set_tests_properties([=[${PREFIX}${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
                          " TIMEOUT ${TIMEOUT} COST ${cost} PROCESSORS ${SLOTS}")
    if(ENVIRONMENT)
        string(APPEND content " ENVIRONMENT [=[${ENVIRONMENT}]=]")
    endif()
    if(NOT "${ARGN}" STREQUAL "")
        string(APPEND content " LABELS [=[${ARGN}]=]")
    endif()
    string(APPEND content ")\n")
endmacro()

set(group_names)
set(group_filters)
set(group_cost 0)
macro(flush_group)
    if(group_names)
        string(REPLACE ";" "+" joined_names "${group_names}")
        string(REPLACE ";" ":" joined_filters "${group_filters}")
        add_entry("${joined_names}" "${joined_filters}" ${group_cost} ${LABELS})
    endif()
    set(group_names)
    set(group_filters)
    set(group_cost 0)
endmacro()

foreach(suite ${suites})
    set(cost "")
    if(DEFINED cost_${PREFIX}${suite})
        set(cost "${cost_${PREFIX}${suite}}")
    elseif(DEFINED cost_${suite})
        set(cost "${cost_${suite}}")
    endif()

    if(suite MATCHES "Long$")
        if(cost STREQUAL "")
            set(cost "${count_${suite}}")
        endif()
        add_entry("${suite}" "${suite}.*" ${cost} ${LABELS} long)
    elseif(NOT cost STREQUAL "")
        add_entry("${suite}" "${suite}.*" ${cost} ${LABELS})
    else()
        list(APPEND group_names "${suite}")
        list(APPEND group_filters "${suite}.*")
        math(EXPR group_cost "${group_cost} + ${count_${suite}}")
        list(LENGTH group_names group_length)
        if(group_length EQUAL GROUP_SIZE)
            flush_group()
        endif()
    endif()
endforeach()
flush_group()

file(WRITE "${OUTPUT}.new" "${content}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
