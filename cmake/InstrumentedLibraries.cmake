# In a fuzz build, the libraries the fuzz targets read outside data through, besides JUCE's own
# (expat for outside XML, libzip for archives), are compiled from Debian's own source of the
# installed versions (scripts/debian-sources.sh unpacks it into the build folder when the build is
# configured) with the fuzz build's instrumentation, and the instrumented core links them
# statically in place of the system's shared ones: a fault in their reading of a fuzzed input is
# then found as one of our own would be, and the fuzzer's coverage reaches into them. The
# ThreadSanitizer core keeps the system's libraries. (Lua, the other library that reads outside
# data, the scripts, is the system's, compiled nowhere here.)
#
# pelvanore_instrumented_library(NAME PACKAGE SUBFOLDER LIBRARY DEPENDENCIES [CONFIGURED command...]
#                                [CMAKE_ARGS args...]): builds Debian's source of the installed binary
# package PACKAGE (its CMake project in SUBFOLDER of the source, "." for its root) as the static
# library LIBRARY, running the CONFIGURED command in its build folder once it is configured, and
# defines the imported target pelvanore::NAME, which links it with DEPENDENCIES.

include(ExternalProject)

set(PELVANORE_DEBIAN_SOURCES_DIR "${CMAKE_BINARY_DIR}/debian-sources")
set(PELVANORE_INSTRUMENTED_PREFIX "${CMAKE_BINARY_DIR}/instrumented")

# The C flags of the fuzz build's own code, without the per-target choice of optimisation.
set(pelvanore_instrumented_c_flags
    -O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=fuzzer-no-link)
string(JOIN " " pelvanore_instrumented_c_flags ${pelvanore_instrumented_c_flags})

function(pelvanore_instrumented_library name package subfolder library dependencies)
    cmake_parse_arguments(ARG "" "" "CONFIGURED;CMAKE_ARGS" ${ARGN})
    execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/debian-sources.sh" "${PELVANORE_DEBIAN_SOURCES_DIR}" ${package}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "The fuzz build compiles ${package} from Debian's source, which could not be had:\n"
            "${output}${error}")
    endif()
    file(READ "${PELVANORE_DEBIAN_SOURCES_DIR}/${package}.path" source)
    string(STRIP "${source}" source)

    set(archive "${PELVANORE_INSTRUMENTED_PREFIX}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX}")
    ExternalProject_Add(pelvanore_${name}_instrumented
        SOURCE_DIR "${source}/${subfolder}"
        PREFIX "${CMAKE_BINARY_DIR}/instrumented-build/${name}"
        INSTALL_DIR "${PELVANORE_INSTRUMENTED_PREFIX}"
        CMAKE_ARGS
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
            # Release's flags, which the checks its configuration compiles leave out: they run
            # without instrumentation, in a fraction of the time.
            -DCMAKE_C_FLAGS=
            "-DCMAKE_C_FLAGS_RELEASE=${pelvanore_instrumented_c_flags}"
            -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
            -DCMAKE_INSTALL_LIBDIR=lib
            -DBUILD_SHARED_LIBS=OFF
            ${ARG_CMAKE_ARGS}
        BUILD_BYPRODUCTS "${archive}"
        USES_TERMINAL_BUILD OFF)

    if(ARG_CONFIGURED)
        ExternalProject_Add_Step(pelvanore_${name}_instrumented configured
            COMMAND ${ARG_CONFIGURED}
            WORKING_DIRECTORY <BINARY_DIR>
            DEPENDEES configure
            DEPENDERS build)
    endif()

    file(MAKE_DIRECTORY "${PELVANORE_INSTRUMENTED_PREFIX}/include")
    add_library(pelvanore::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(pelvanore::${name} PROPERTIES
        IMPORTED_LOCATION "${archive}"
        INTERFACE_INCLUDE_DIRECTORIES "${PELVANORE_INSTRUMENTED_PREFIX}/include"
        INTERFACE_LINK_LIBRARIES "${dependencies}")
    add_dependencies(pelvanore::${name} pelvanore_${name}_instrumented)
endfunction()

# As Debian builds them: expat with its default features, libzip with bzip2 and OpenSSL's
# cryptography (the system's libzip4 links those). Debian builds expat with its configure script,
# whose configuration header defines XML_DTD as 1, as Debian's patches to it expect ("#if XML_DTD
# == 1"); the header its CMake project writes defines it empty, and is given the value.
pelvanore_instrumented_library(expat libexpat1 expat expat ""
    CONFIGURED sed -i "s/^#define XML_DTD$/#define XML_DTD 1/" expat_config.h
    CMAKE_ARGS -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF)

find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pelvanore_instrumented_library(libzip libzip4 . zip "ZLIB::ZLIB;BZip2::BZip2;OpenSSL::Crypto"
    CMAKE_ARGS -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    -DENABLE_OPENSSL=ON -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=ON -DENABLE_LZMA=OFF)
