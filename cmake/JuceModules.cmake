# The JUCE modules the program uses are compiled once into one static library that the plug-in,
# the tests and the tools all link. Its include paths and definitions travel with it. The ThreadSanitizer test
# build compiles them a second time with its own flags (pelvanore_add_juce), since the sanitizer
# must see every atomic and lock of the code it checks.
#
# pelvanore_add_juce(target [flags...]): flags given are compiled into the modules and passed on to
# everything that links them, and replace JUCE's recommended optimisation flags.

function(pelvanore_add_juce target)
    add_library(${target} STATIC)

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_basics
            juce::juce_audio_devices
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_audio_utils
            juce::juce_core
            juce::juce_data_structures
            juce::juce_dsp
            juce::juce_events
            juce::juce_graphics
            juce::juce_gui_basics
            juce::juce_gui_extra
        PUBLIC
            PkgConfig::SYSCODECS
            Threads::Threads
            ${CMAKE_DL_LIBS})

    target_compile_definitions(${target}
        PUBLIC
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            # The Standalone offers JACK beside ALSA. JUCE opens libjack at run time, so a machine
            # without JACK still starts; building needs its headers (libjack-jackd2-dev).
            JUCE_JACK=1
            JUCE_USE_FLAC=1
            JUCE_USE_OGGVORBIS=1
            JUCE_INCLUDE_OGGVORBIS_CODE=0
            JUCE_INCLUDE_FLAC_CODE=0
            JUCE_INCLUDE_ZLIB_CODE=0
            JUCE_INCLUDE_PNGLIB_CODE=0
            JUCE_INCLUDE_JPEGLIB_CODE=0
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
            JUCE_PLUGINHOST_VST=0
            JUCE_PLUGINHOST_AU=0
            JUCE_MODAL_LOOPS_PERMITTED=0
            JUCE_STRICT_REFCOUNTEDPOINTER=1
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

    # Consumers see the module headers and the same configuration the modules were built with.
    target_include_directories(${target}
        INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}
        INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    if(ARGN)
        target_compile_options(${target} PUBLIC ${ARGN})
        target_link_options(${target} PUBLIC ${ARGN})
    else()
        # Only the modules themselves: every other target takes its optimisation from the build
        # type, so the sanitized test builds can lower it.
        target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
    endif()
endfunction()

# The optimisation of the sanitized builds: -O1 keeps the sanitizers' reports exact and compiles in
# half the time of -O3. The test programs' own code (target property PELVANORE_TEST_CODE) is
# compiled at -O0, which under a sanitizer compiles in less than half the time of -O1: it checks
# what the code it links does and does little work of its own.
set(PELVANORE_SANITIZED_OPTIMISATION "$<IF:$<BOOL:$<TARGET_PROPERTY:PELVANORE_TEST_CODE>>,-O0,-O1>")

# In a fuzz build (PELVANORE_FUZZ) everything is compiled for libFuzzer: AddressSanitizer,
# UndefinedBehaviorSanitizer and coverage instrumentation (but for what cmake/coverage-ignore.txt
# names), with frames and line tables kept for the reports.
# Four habits of JUCE's own code that UBSan flags and that do no harm are left to it: left shifts
# of negative samples in its readers, channel bits of a WAV header loaded into an enum, the LV2
# libraries it bundles (serd, sord) calling their C callbacks through a pointer of another
# function type, and copies and comparisons of empty memory blocks through a null pointer.
set(PELVANORE_FUZZ_FLAGS ${PELVANORE_SANITIZED_OPTIMISATION} -gline-tables-only -fno-omit-frame-pointer -fsanitize=address,undefined
    -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link
    "-fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/cmake/coverage-ignore.txt")

# pelvanore_take_prebuilt_juce_object(variable source): the object another build's plain JUCE
# library (PELVANORE_PREBUILT_JUCE_BUILD) compiles from source, which this build then leaves
# uncompiled. That build must be configured; it may still be building (the test script configures
# this one meanwhile): the object is this build's input, which Ninja asks for only when it builds.
function(pelvanore_take_prebuilt_juce_object variable source)
    if(NOT EXISTS "${PELVANORE_PREBUILT_JUCE_BUILD}/build.ninja")
        message(FATAL_ERROR "PELVANORE_PREBUILT_JUCE_BUILD (${PELVANORE_PREBUILT_JUCE_BUILD}) is no configured Ninja build")
    endif()
    string(REGEX REPLACE "^/" "" relative "${source}")
    set(object "${PELVANORE_PREBUILT_JUCE_BUILD}/CMakeFiles/pelvanore_juce.dir/${relative}.o")
    set_source_files_properties("${object}" PROPERTIES GENERATED ON EXTERNAL_OBJECT ON)
    set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY ON)
    set(${variable} "${object}" PARENT_SCOPE)
endfunction()

if(PELVANORE_FUZZ)
    pelvanore_add_juce(pelvanore_juce ${PELVANORE_FUZZ_FLAGS})
    target_compile_options(pelvanore_juce PRIVATE -fno-sanitize=shift-base,enum,function,nonnull-attribute)

    # The modules no fuzz input reaches (windows, graphics, audio devices and utilities) are built
    # plainly: they take half the build's time, and nothing is learnt there; the tests that share
    # this build paint with them. (The DSP module stays instrumented: the analysis computes its
    # transforms with it.) The ThreadSanitizer build of the modules, made in the same folder, takes
    # them plainly as well. They are compiled here at -O1, or taken from another build's plain
    # JUCE library (PELVANORE_PREBUILT_JUCE_BUILD: the test script's sanitized build takes the
    # optimised build's, the same sources with the same configuration).
    set(PELVANORE_PLAIN_JUCE_OBJECTS)
    foreach(module juce_gui_basics juce_gui_extra juce_graphics juce_audio_utils juce_audio_devices)
        set(source "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
        if(PELVANORE_PREBUILT_JUCE_BUILD)
            pelvanore_take_prebuilt_juce_object(object "${source}")
            list(APPEND PELVANORE_PLAIN_JUCE_OBJECTS "${object}")
        else()
            set_source_files_properties("${source}" PROPERTIES
                COMPILE_OPTIONS "-O1;-fno-sanitize=all;-fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table")
        endif()
    endforeach()
    target_sources(pelvanore_juce PRIVATE ${PELVANORE_PLAIN_JUCE_OBJECTS})

    # With another build's plain library at hand, the AddressSanitizer build takes the plug-in
    # formats' hosting code from it as well (two fifths of its JUCE time: the VST3 and LV2 hosting
    # code): what the fuzz inputs reach of it is a plug-in description read from XML, attribute by
    # attribute through the instrumented core module. The LV2 libraries the module bundles (serd,
    # sord, lilv: a file of their own, compiled in seconds) stay instrumented, since the fuzz
    # targets read manifests through them. The ThreadSanitizer build still compiles both
    # instrumented, since the hosted plug-ins' threads run through them: each file once more
    # through a file of its own that includes it (a source file is compiled by every target or by
    # none).
    set(PELVANORE_TSAN_JUCE_SOURCES)
    if(PELVANORE_PREBUILT_JUCE_BUILD)
        pelvanore_take_prebuilt_juce_object(object "${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp")
        target_sources(pelvanore_juce PRIVATE "${object}")

        foreach(file juce_audio_processors juce_audio_processors_lv2_libs)
            set(source "${JUCE_MODULES_DIR}/juce_audio_processors/${file}.cpp")
            set(copy "${CMAKE_BINARY_DIR}/juce-tsan/${file}.cpp")
            file(CONFIGURE OUTPUT "${copy}" CONTENT "#include \"${source}\"\n")
            list(APPEND PELVANORE_TSAN_JUCE_SOURCES "${copy}")
        endforeach()
    endif()
else()
    pelvanore_add_juce(pelvanore_juce)
endif()
