# The build's time goes into parsing the JUCE module headers and into generating the same inline
# functions in every file. Two levers cut both, for the targets that compile many of the program's
# own files (the core, the test programs, the tools and the benchmarks):
#  - unity batches: a target's sources are compiled a few files of a folder at a time in one
#    translation unit (CMake's unity build), so each batch parses the headers and emits the shared
#    inline code once. Files of a batch share one scope: names of a file's own (anonymous
#    namespace, static) must not repeat another file's of its folder, and a file must include what
#    it uses (a build with PELVANORE_UNITY_BATCH 0 shows what it forgot);
#  - precompiled headers: the JUCE module headers (and, for tests, GoogleTest) parsed once per
#    target.
# PELVANORE_UNITY_BATCH sets the files per batch (0 compiles every file on its own, as a developer
# may prefer while editing one file). The test programs' batches are two and a half times as large:
# their files are compiled without optimisation, and most of a batch's time goes into what every
# test file instantiates alike (GoogleTest's assertions, JUCE's strings), so that a test program
# compiles in a fifth less time.

set(PELVANORE_UNITY_BATCH 12 CACHE STRING "Source files compiled together per unity batch (0: each file alone)")
# clang reads a precompiled header lazily; gcc maps the whole of it (hundreds of megabytes) into
# every batch, which costs about what it saves once the batches parse the headers once anyway.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pelvanore_precompile_default ON)
else()
    set(pelvanore_precompile_default OFF)
endif()
option(PELVANORE_PRECOMPILE_HEADERS "Precompile the JUCE module headers for the program's own targets"
    ${pelvanore_precompile_default})

set(PELVANORE_PRECOMPILED_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>)

# A file's batch is fixed by its folder alone: the folder's .cpp files, in name order, are cut into
# batches of the target's size, named after the folder. So a target that compiles only some of a
# folder's files (the ThreadSanitizer program takes the threaded suites) batches each of them with
# a subset of the same companions, and a file added to one folder moves no other folder's batches.
function(pelvanore_unity_group variable source batchSize)
    get_filename_component(path "${source}" ABSOLUTE)
    get_filename_component(folder "${path}" DIRECTORY)
    file(GLOB siblings "${folder}/*.cpp")
    list(SORT siblings)
    list(FIND siblings "${path}" index)
    if(index LESS 0)
        set(index 0)
    endif()
    math(EXPR batch "${index} / ${batchSize}")
    file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${folder}")
    string(MAKE_C_IDENTIFIER "${name}_${batch}" group)
    set(${variable} "${group}" PARENT_SCOPE)
endfunction()

# pelvanore_compile_together(target [TESTS]): unity batches and precompiled JUCE headers for the
# target; TESTS adds GoogleTest's headers to what is precompiled.
function(pelvanore_compile_together target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})

    if(PELVANORE_UNITY_BATCH GREATER 0)
        if(ARG_TESTS)
            math(EXPR batchSize "${PELVANORE_UNITY_BATCH} * 5 / 2")
        else()
            set(batchSize ${PELVANORE_UNITY_BATCH})
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
        get_target_property(sources ${target} SOURCES)
        get_target_property(sourceDir ${target} SOURCE_DIR)

        foreach(source ${sources})
            if(NOT source MATCHES "\\.cpp$")
                continue()
            endif()
            if(NOT IS_ABSOLUTE "${source}")
                set(source "${sourceDir}/${source}")
            endif()
            pelvanore_unity_group(group "${source}" ${batchSize})
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}")
        endforeach()
    endif()

    if(PELVANORE_PRECOMPILE_HEADERS)
        set(headers ${PELVANORE_PRECOMPILED_JUCE_HEADERS})
        if(ARG_TESTS)
            list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
        endif()
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()
