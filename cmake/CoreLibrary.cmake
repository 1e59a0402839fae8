# Everything but the plug-in wrapper lives in one core library, so the tests and tools link the
# same code the plug-in runs. Sources are picked up by folder.

file(GLOB_RECURSE PELVANORE_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/*.cpp")
list(FILTER PELVANORE_CORE_SOURCES EXCLUDE REGEX "/src/shell/plugin/")

# The download client's cryptography: libsodium for seeds, keys, the key exchange and SHA-512,
# OpenSSL's libcrypto for AES.
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libsodium libcrypto)

# The pad sample bank's inverse real FFT (Debian libkissfft-dev, single precision).
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)

# Zip archives from outside (downloaded sample banks, update packages), read by libzip.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# The reader of XML that comes from outside (Debian libexpat1-dev).
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)

# Files compiled on their own, outside the unity batches (cmake/CompileTogether.cmake): each keeps
# a whole instrument's or recogniser's tuning constants under the names its siblings use too, so
# that they read alike (the recognisers, the synthesizer engines), or stands for a library of its
# own (the native modules built into the program).
set_source_files_properties(
    src/recognition/BassRecognitionProcessor7.cpp
    src/recognition/GuitarRecognitionProcessor7.cpp
    src/recognition/GuitarMonoRecognitionProcessor.cpp
    src/recognition/MonophonicFilter.cpp
    src/recognition/NonRealTimeFilter.cpp
    src/instruments/engine/DX10.cpp
    src/instruments/engine/JX10Engine.cpp
    src/instruments/engine/PianoEngine.cpp
    src/instruments/engine/mdaEPiano.cpp
    src/effects/native/DeepEQModule.cpp
    src/effects/native/DeepSustainerModule.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The files of the plug-in's X connection ask JUCE's module header for its X11 declarations, which
# only a file that includes that header first, before any precompiled or batched one, receives.
set_source_files_properties(src/shell/DisplayConnection.cpp src/shell/EmbeddedFocusGate.cpp
    src/shell/XlibFunctions.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)

# In a fuzz build the instrumented core reads XML and archives through expat and libzip compiled
# with its instrumentation (cmake/InstrumentedLibraries.cmake); every other core through the
# system's.
set(PELVANORE_SYSTEM_READERS PkgConfig::LIBZIP PkgConfig::EXPAT)
if(PELVANORE_FUZZ)
    include(cmake/InstrumentedLibraries.cmake)
    set(PELVANORE_CORE_READERS pelvanore::libzip pelvanore::expat)
else()
    set(PELVANORE_CORE_READERS ${PELVANORE_SYSTEM_READERS})
endif()

# pelvanore_add_core(target juceTarget readers...): the core on one build of the JUCE modules,
# reading XML and archives through the readers.
function(pelvanore_add_core target juceTarget)
    add_library(${target} STATIC ${PELVANORE_CORE_SOURCES})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${juceTarget} pelvanore_resources PkgConfig::LUA PkgConfig::CRYPTO PkgConfig::KISSFFT
        ${ARGN})
    target_compile_definitions(${target}
        PUBLIC
            PELVANORE_GUITAR_EDITION=$<BOOL:${PELVANORE_GUITAR_EDITION}>
            PELVANORE_PRODUCT_NAME="${PELVANORE_PRODUCT_NAME}"
            PELVANORE_VERSION_STRING="${PROJECT_VERSION}")
    # The program's own functions keep default visibility, so that the test programs, which export
    # their symbols, can be searched by name; the plug-in's binaries export only their entry points
    # (cmake/Plugin.cmake). Inline functions and the JUCE modules stay hidden, and no exported
    # function may be replaced from outside, so the compiler still inlines and binds calls within
    # the core.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -fno-semantic-interposition)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON)
    pelvanore_compile_together(${target})
endfunction()

pelvanore_add_core(pelvanore_core pelvanore_juce ${PELVANORE_CORE_READERS})

set(PELVANORE_SANITIZER_FLAGS ${PELVANORE_SANITIZED_OPTIMISATION} -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

if(PELVANORE_SANITIZE_TESTS)
    pelvanore_add_core(pelvanore_core_sanitized pelvanore_juce ${PELVANORE_SYSTEM_READERS})
    target_compile_options(pelvanore_core_sanitized PUBLIC ${PELVANORE_SANITIZER_FLAGS})
    target_link_options(pelvanore_core_sanitized PUBLIC ${PELVANORE_SANITIZER_FLAGS})
endif()

# ThreadSanitizer cannot share a build with AddressSanitizer, and it must see every atomic and lock,
# so this build compiles the JUCE modules a second time with the same flags. -g1 gives its reports
# file and line.
set(PELVANORE_TSAN_FLAGS ${PELVANORE_SANITIZED_OPTIMISATION} -g1 -fsanitize=thread -fno-omit-frame-pointer)

if(PELVANORE_TSAN_TESTS)
    pelvanore_add_juce(pelvanore_juce_tsan ${PELVANORE_TSAN_FLAGS})
    if(PELVANORE_FUZZ)
        target_sources(pelvanore_juce_tsan PRIVATE ${PELVANORE_PLAIN_JUCE_OBJECTS} ${PELVANORE_TSAN_JUCE_SOURCES})
    endif()
    pelvanore_add_core(pelvanore_core_tsan pelvanore_juce_tsan ${PELVANORE_SYSTEM_READERS})
endif()
