#pragma once

// Describes a native module file for the catalogue without loading it: the file passes the same
// checks as before a load (NativeLibrary::checkFile), its exported entry points are read from the
// file (ElfExports), the kind rule decides what it is, and the effect a load would make describes
// itself over a stand-in module that only knows which entries exist. Nothing of the module's code
// runs, so a module that would crash, hang or reset shared settings when loaded is listed safely.
//
// A file whose exports cannot be read without loading it (a library without a section table)
// comes back as needsLoading: the caller may load it to learn its description.
//
// Message thread.

#include "effects/native/NativeModuleTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

enum class NativeModuleDescribing
{
    described,   // description filled as the loaded effect would fill it
    refused,     // no module this build makes; errorMessage says why
    needsLoading // its exports cannot be read from the file
};

NativeModuleDescribing describeNativeModuleFile (uint8_t instrumentMode, const juce::File& file,
                                                 juce::PluginDescription& description, juce::String& errorMessage);
