# CTest runs a GoogleTest program a few suites per process: starting a process of a sanitized test
# program costs more than most tests' own work, and a suite's tests share nothing a test could leak
# into the next (each builds what it uses; the tests find any order dependence when run shuffled,
# see the README). After each build of the program a script lists its tests and writes the CTest
# tests: one per suite whose time tests/suite-costs.txt names, named PREFIX + suite
# ("tsan.TarvexClientTest"), and one per group of up to eight of the other, quicker suites, named
# PREFIX + their names joined with "+"; each runs its suites' tests with --gtest_filter.
#
# pelvanore_add_test_suites(target [PREFIX text] [EXCLUDE filter] [ENVIRONMENT vars...]
#                           [LABELS labels...] [TIMEOUT seconds])
#   EXCLUDE      tests left out, as the negative part of a --gtest_filter ("A.*:B.C*")
#   ENVIRONMENT  NAME=VALUE entries for the suite's process
#   LABELS       CTest labels of every suite; a suite whose name ends in "Long" (the full form of
#                tests that also have a shorter one) gets the label "long" as well, which the test
#                script leaves out (ctest -L long runs them)
#   TIMEOUT      seconds a suite may run (default 600), so a hang fails fast
# A test's COST (CTest starts the costly ones first) is its suite's measured seconds, or the number
# of its tests.
#
# Slots: a test that keeps a core busy (a GoogleTest program, a fuzz target, the renderer's checks)
# holds PELVANORE_BUSY_TEST_SLOTS of CTest's parallel slots (its PROCESSORS), an end-to-end check
# that mostly waits for a window, a host or a child program holds one. The test script runs CTest
# with twice the slots of the tests it would have run at once, so that while checks wait, more of
# them run beside the busy tests, which never run more at once than before.
set(PELVANORE_BUSY_TEST_SLOTS 2)

set(PELVANORE_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake")

function(pelvanore_add_test_suites target)
    cmake_parse_arguments(ARG "" "PREFIX;EXCLUDE;TIMEOUT" "ENVIRONMENT;LABELS" ${ARGN})

    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()

    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # The arguments travel to the script through a file, so that lists and quotes arrive whole.
    set(arguments "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_arguments.cmake")
    file(GENERATE OUTPUT "${arguments}" CONTENT "
set(PROGRAM \"$<TARGET_FILE:${target}>\")
set(OUTPUT \"${output}\")
set(PREFIX \"${ARG_PREFIX}\")
set(EXCLUDE \"${ARG_EXCLUDE}\")
set(ENVIRONMENT \"${ARG_ENVIRONMENT}\")
set(LABELS \"${ARG_LABELS}\")
set(TIMEOUT \"${ARG_TIMEOUT}\")
set(SLOTS \"${PELVANORE_BUSY_TEST_SLOTS}\")
set(COSTS \"${CMAKE_SOURCE_DIR}/tests/suite-costs.txt\")
set(WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
")

    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -D "ARGUMENTS=${arguments}" -P "${PELVANORE_TEST_SUITES_SCRIPT}"
        VERBATIM)
    # New arguments (an environment, a time-out) link the program again, which lists them anew.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${arguments}")

    # Before the first build the file does not exist yet; CTest then finds no suites of the target.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${output}")
endfunction()

# pelvanore_apply_test_costs(): gives the tests of the calling folder that tests/suite-costs.txt
# names (the end-to-end scripts, the renderer's checks) their measured seconds as COST, so that the
# longest start first.
function(pelvanore_apply_test_costs)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/suite-costs.txt")
    file(STRINGS "${CMAKE_SOURCE_DIR}/tests/suite-costs.txt" lines REGEX "^[^#]")
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(line ${lines})
        if(line MATCHES "^([^ ]+) +([0-9.]+)" AND CMAKE_MATCH_1 IN_LIST tests)
            set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endfunction()

# pelvanore_tests_keep_a_core_busy([REGEX pattern]): the tests of the calling folder (those whose
# name matches the pattern, when one is given) hold PELVANORE_BUSY_TEST_SLOTS slots.
function(pelvanore_tests_keep_a_core_busy)
    cmake_parse_arguments(ARG "" "REGEX" "" ${ARGN})
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(ARG_REGEX)
        list(FILTER tests INCLUDE REGEX "${ARG_REGEX}")
    endif()
    if(tests)
        set_tests_properties(${tests} PROPERTIES PROCESSORS ${PELVANORE_BUSY_TEST_SLOTS})
    endif()
endfunction()
