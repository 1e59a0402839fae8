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

set(content "# Written by ListTestSuites.cmake from ${PROGRAM} --gtest_list_tests\n")
foreach(suite ${suites})
    set(name "${PREFIX}${suite}")
    set(suite_filter "${suite}.*")
    if(EXCLUDE)
        set(suite_filter "${suite_filter}-${EXCLUDE}")
    endif()

    set(labels ${LABELS})
    if(suite MATCHES "Long$")
        list(APPEND labels long)
    endif()

    set(cost "${count_${suite}}")
    if(DEFINED cost_${PREFIX}${suite})
        set(cost "${cost_${PREFIX}${suite}}")
    elseif(DEFINED cost_${suite})
        set(cost "${cost_${suite}}")
    endif()

    string(APPEND content "add_test([=[${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite_filter}]=])\n")
    string(APPEND content "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
                          " TIMEOUT ${TIMEOUT} COST ${cost}")
    if(ENVIRONMENT)
        string(APPEND content " ENVIRONMENT [=[${ENVIRONMENT}]=]")
    endif()
    if(labels)
        string(APPEND content " LABELS [=[${labels}]=]")
    endif()
    string(APPEND content ")\n")
endforeach()

file(WRITE "${OUTPUT}.new" "${content}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
