# The plug-in itself: only the format wrappers and the factory entry are compiled here; the rest
# comes from the core library.

# JUCE writes the LV2 bundle's TTL files at build time with a helper that runs the plug-in's
# factory. The factory builds the controller, which opens its settings and log in the user's
# configuration folder: this helper runs it in a temporary home, so a build leaves the builder's
# home alone, and then mends what JUCE's text gets wrong of the LV2 vocabularies
# (tools/lv2helper/TurtleMending.h). JUCE takes a target of this name when one exists.
add_executable(juce_lv2_helper "${CMAKE_SOURCE_DIR}/tools/lv2helper/Lv2TurtleHelper.cpp"
    "${CMAKE_SOURCE_DIR}/tools/lv2helper/TurtleMending.cpp")
target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS})

# What the plug-in is, in each format's words: the VST3 categories and the LV2 class (lv2core's
# Analyser, a utility plug-in) that the helper gives the effect instead of JUCE's bare lv2:Plugin.
set(PELVANORE_VST3_CATEGORIES Fx Analyzer)
set(PELVANORE_LV2_EFFECT_CLASS "lv2:AnalyserPlugin")
target_compile_definitions(juce_lv2_helper PRIVATE "PELVANORE_LV2_EFFECT_CLASS=\"${PELVANORE_LV2_EFFECT_CLASS}\"")

set(PELVANORE_LV2_URI "https://pelvanore.example/plugins/${PELVANORE_PRODUCT_NAME}")

# The maker's website, which hosts show as the plug-in's (the VST3 factory's URL, the LV2
# maintainer's homepage), is the host name the program's texts link to.
file(READ "${CMAKE_SOURCE_DIR}/src/ui/toolkit/MakerWebsite.h" PELVANORE_MAKER_WEBSITE_HEADER)
string(REGEX MATCH "makerWebHost { \"([^\"]+)\" }" _ "${PELVANORE_MAKER_WEBSITE_HEADER}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "src/ui/toolkit/MakerWebsite.h names no makerWebHost")
endif()
set(PELVANORE_MAKER_WEBSITE "https://${CMAKE_MATCH_1}")

juce_add_plugin(Pelvanore
    PRODUCT_NAME "${PELVANORE_PRODUCT_NAME}"
    COMPANY_NAME "Pelvanore"
    COMPANY_WEBSITE "${PELVANORE_MAKER_WEBSITE}"
    VERSION "${PROJECT_VERSION}"
    BUNDLE_ID "com.pelvanore.${PELVANORE_PRODUCT_NAME}"
    PLUGIN_MANUFACTURER_CODE Plvn
    PLUGIN_CODE ${PELVANORE_PLUGIN_CODE}
    FORMATS VST3 LV2 Standalone
    LV2URI "${PELVANORE_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES ${PELVANORE_VST3_CATEGORIES}
    MICROPHONE_PERMISSION_ENABLED TRUE)

file(GLOB PELVANORE_PLUGIN_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/shell/plugin/*.cpp")
target_sources(Pelvanore PRIVATE ${PELVANORE_PLUGIN_SOURCES})
target_link_libraries(Pelvanore PRIVATE pelvanore_core)

# The Standalone runs the program's own application (its settings beside the plug-in's, the input
# heard from the first start) instead of JUCE's, and its own entry point: started by the plug-in
# scanner with "version" or "scan" it answers as a scanner child without opening a window
# (src/rack/scanner/ScannerChild.h).
file(GLOB PELVANORE_STANDALONE_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/shell/plugin/standalone/*.cpp")
target_sources(Pelvanore_Standalone PRIVATE ${PELVANORE_STANDALONE_SOURCES})
target_compile_definitions(Pelvanore_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
target_link_libraries(Pelvanore_Standalone PRIVATE pelvanore_core)

# Each binary exports only what its host must find (the VST3 and LV2 entry points; nothing from
# the Standalone, which is no library), so that no library loaded into the same process (a hosted
# plug-in, another copy of the program's own) reaches the program's code or data by a shared name,
# and the library's own references stay bound inside it. The crash log's backtrace names the
# program's functions from the binary's full symbol table instead (platform/OwnFunctionNames.h).
target_link_options(Pelvanore_VST3 PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/Vst3Exports.map")
target_link_options(Pelvanore_LV2 PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/Lv2Exports.map")
set_property(TARGET Pelvanore_VST3 APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/Vst3Exports.map")
set_property(TARGET Pelvanore_LV2 APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/Lv2Exports.map")

# The TTL files are written after each link of the LV2 library: a changed helper links it again.
set_property(TARGET Pelvanore_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:juce_lv2_helper>")

# There is no VST2 edition to replace, and the VST2 headers are not available. The LV2 client
# reads its URI before it includes the generated header, so the URI is defined here as well.
target_compile_definitions(Pelvanore PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    "JucePlugin_LV2URI=\"${PELVANORE_LV2_URI}\"")
