# The resource archive: a build-time tool turns the sources in resources/ (and the fonts of
# Debian's font packages) into a ZIP and a C++ file that holds its bytes; the small library
# pelvanore_resources compiles that file, and the core links it.

set(PELVANORE_RESOURCES_DIR "${CMAKE_SOURCE_DIR}/resources")
set(PELVANORE_ARCHIVE_ZIP "${CMAKE_BINARY_DIR}/resources/ResourceArchive.zip")
set(PELVANORE_ARCHIVE_SOURCE "${CMAKE_BINARY_DIR}/resources/ResourceArchive.cpp")
set(PELVANORE_SAMPLES_ZIP "${CMAKE_BINARY_DIR}/resources/InstrumentSampleArchive.zip")
set(PELVANORE_SAMPLES_SOURCE "${CMAKE_BINARY_DIR}/resources/InstrumentSampleArchive.cpp")

# A build that takes its plain JUCE objects from another build of the same sources
# (PELVANORE_PREBUILT_JUCE_BUILD) takes that build's archive files as well: the same bytes, and
# nothing of this build has to be linked before the core compiles.
if(PELVANORE_PREBUILT_JUCE_BUILD)
    set(PELVANORE_ARCHIVE_SOURCE "${PELVANORE_PREBUILT_JUCE_BUILD}/resources/ResourceArchive.cpp")
    set(PELVANORE_SAMPLES_SOURCE "${PELVANORE_PREBUILT_JUCE_BUILD}/resources/InstrumentSampleArchive.cpp")
    set_source_files_properties("${PELVANORE_ARCHIVE_SOURCE}" "${PELVANORE_SAMPLES_SOURCE}" PROPERTIES GENERATED ON)
    add_library(pelvanore_resources STATIC "${PELVANORE_ARCHIVE_SOURCE}" "${PELVANORE_SAMPLES_SOURCE}")
    target_include_directories(pelvanore_resources PRIVATE "${CMAKE_SOURCE_DIR}/src")
    set_target_properties(pelvanore_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    return()
endif()

# Linked to the JUCE library only: the core depends on what it builds.
add_executable(ResourceArchiveBuilder "${CMAKE_SOURCE_DIR}/tools/resources/ResourceArchiveBuilder.cpp")
target_link_libraries(ResourceArchiveBuilder PRIVATE pelvanore_juce)

function(pelvanore_find_font variable fileName package)
    find_file(${variable} NAMES ${fileName}
        PATHS /usr/share/fonts/opentype /usr/share/fonts/truetype
        PATH_SUFFIXES bebas-neue linux-libertine comfortaa play
        NO_DEFAULT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "The font ${fileName} is missing: install the Debian package ${package} (scripts/setup.sh does).")
    endif()
endfunction()

pelvanore_find_font(PELVANORE_FONT_BEBAS BebasNeue-Regular.otf fonts-bebas-neue)
pelvanore_find_font(PELVANORE_FONT_OPTIMA LinBiolinum_R.otf fonts-linuxlibertine)
pelvanore_find_font(PELVANORE_FONT_PROSTO Comfortaa-Bold.ttf fonts-comfortaa)
pelvanore_find_font(PELVANORE_FONT_LOGO Play-Bold.ttf fonts-play)

set(PELVANORE_WARNING_PNG_WIDTH 64)
set(PELVANORE_CLICK_HIGH_HZ 1760)
set(PELVANORE_CLICK_LOW_HZ 1175)

file(GLOB PELVANORE_DRAWABLES CONFIGURE_DEPENDS "${PELVANORE_RESOURCES_DIR}/drawables/*.svg")

set(PELVANORE_ARCHIVE_ENTRIES)
foreach(drawable ${PELVANORE_DRAWABLES})
    get_filename_component(name "${drawable}" NAME)
    list(APPEND PELVANORE_ARCHIVE_ENTRIES "svg:${name}=${drawable}")
endforeach()

list(APPEND PELVANORE_ARCHIVE_ENTRIES
    "wordmark:vnlogo.svg=${PELVANORE_FONT_LOGO},${PELVANORE_PRODUCT_NAME}"
    "png:Warning.png=${PELVANORE_RESOURCES_DIR}/images/Warning.svg,${PELVANORE_WARNING_PNG_WIDTH}"
    "click:click_high.wav=${PELVANORE_CLICK_HIGH_HZ}"
    "click:click_low.wav=${PELVANORE_CLICK_LOW_HZ}"
    "font:bebasneue.font=${PELVANORE_FONT_BEBAS},bebas"
    "font:optima.font=${PELVANORE_FONT_OPTIMA},optima"
    "font:prosto-one.font=${PELVANORE_FONT_PROSTO},prosto"
    "font:xolonium.font=${PELVANORE_FONT_LOGO},logo")

# In a fuzz build the builder is instrumented like everything else: what JUCE keeps until the
# process ends is no leak of the build's.
set(PELVANORE_ARCHIVE_BUILDER ResourceArchiveBuilder)
if(PELVANORE_FUZZ)
    set(PELVANORE_ARCHIVE_BUILDER "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
        "$<TARGET_FILE:ResourceArchiveBuilder>")
endif()

add_custom_command(
    OUTPUT "${PELVANORE_ARCHIVE_ZIP}" "${PELVANORE_ARCHIVE_SOURCE}"
    COMMAND ${PELVANORE_ARCHIVE_BUILDER} "${PELVANORE_ARCHIVE_ZIP}" "${PELVANORE_ARCHIVE_SOURCE}" ${PELVANORE_ARCHIVE_ENTRIES}
    DEPENDS ResourceArchiveBuilder
            ${PELVANORE_DRAWABLES}
            "${PELVANORE_RESOURCES_DIR}/images/Warning.svg"
            "${PELVANORE_FONT_BEBAS}" "${PELVANORE_FONT_OPTIMA}" "${PELVANORE_FONT_PROSTO}" "${PELVANORE_FONT_LOGO}"
    COMMENT "Building the resource archive"
    VERBATIM)

add_library(pelvanore_resources STATIC "${PELVANORE_ARCHIVE_SOURCE}")
target_include_directories(pelvanore_resources PRIVATE "${CMAKE_SOURCE_DIR}/src")
set_target_properties(pelvanore_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The instruments' recordings: the FLAC files of resources/instruments/ (made once by
# tools/samples/make-sample-tables.sh and committed) in an archive of their own, which the
# instruments layer reads (InstrumentSampleArchive).
set(PELVANORE_SAMPLE_TABLES
    "${PELVANORE_RESOURCES_DIR}/instruments/epiano.flac"
    "${PELVANORE_RESOURCES_DIR}/instruments/piano.flac")

set(PELVANORE_SAMPLE_ENTRIES)
foreach(table ${PELVANORE_SAMPLE_TABLES})
    get_filename_component(name "${table}" NAME)
    list(APPEND PELVANORE_SAMPLE_ENTRIES "sound:${name}=${table}")
endforeach()

add_custom_command(
    OUTPUT "${PELVANORE_SAMPLES_ZIP}" "${PELVANORE_SAMPLES_SOURCE}"
    COMMAND ResourceArchiveBuilder
            --namespace InstrumentSampleArchive --header instruments/engine/InstrumentSampleArchive.h
            "${PELVANORE_SAMPLES_ZIP}" "${PELVANORE_SAMPLES_SOURCE}" ${PELVANORE_SAMPLE_ENTRIES}
    DEPENDS ResourceArchiveBuilder ${PELVANORE_SAMPLE_TABLES}
    COMMENT "Building the instrument sample archive"
    VERBATIM)

target_sources(pelvanore_resources PRIVATE "${PELVANORE_SAMPLES_SOURCE}")
