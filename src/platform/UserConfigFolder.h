#pragma once

// The per-user configuration folder of the XDG base-directory convention: $XDG_CONFIG_HOME when
// it holds an absolute path, else ~/.config. The program keeps its settings and user folders in
// the maker's folder inside it ("Pelvanore").
//
// Any thread; read from the environment on every call.

#include <juce_core/juce_core.h>

juce::File getUserConfigFolder();

/** The maker's folder inside the user configuration folder: the settings file, the log and
    every user folder live here. */
juce::File getMakerFolder();

/** The maker's folder name. */
inline constexpr const char* makerFolderName = "Pelvanore";
