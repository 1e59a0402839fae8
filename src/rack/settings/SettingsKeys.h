#pragma once

// The keys of the settings file, each named once. Every reader and writer of a setting uses
// these names; the texts are what the file holds, so they never change.

namespace SettingsKeys
{
inline constexpr const char* patch = "patch"; // the name of the patch the next start loads
inline constexpr const char* patchesFolder = "patchesFolder";
inline constexpr const char* inputGain = "inputgain";
inline constexpr const char* midiInputChannel = "midiinputchannel";
inline constexpr const char* midiOutput = "midioutput";
inline constexpr const char* record = "record";
inline constexpr const char* eulaPlugin = "eula-plugin"; // the version whose terms were accepted
inline constexpr const char* instruments = "instruments";
inline constexpr const char* serverSlot = "serverslot"; // the download ticket, set by hand; never written
inline constexpr const char* sfzFolder = "sfzs";
inline constexpr const char* cabinetFolder = "cabinets";
inline constexpr const char* reverbFolder = "reverbs";
inline constexpr const char* pluginFolders = "pluginFolders64";       // the user's plug-in folders, joined with ";"
inline constexpr const char* standalonePath = "standalonepath64";     // the standalone edition's executable
inline constexpr const char* numLines = "numlines";                   // rows of the editor's layout grid
inline constexpr const char* contrast = "contrast";                   // how little panels darken their colours
inline constexpr const char* labelStyle = "style";                    // 1 "Modern" (bebas labels), 2 "Old School"
inline constexpr const char* pluginVisibility = "pluginvisibility";   // 1 one module editor open at a time, 2 several
inline constexpr const char* helpVisited = "help-visited";            // 2 once the help tour was opened from the footer
inline constexpr const char* developer = "developer";                 // text; anything but "0" shows developer tools
inline constexpr const char* cabinetSearchTime = "cabinetSearchTime"; // whole seconds a "Similar" search runs
} // namespace SettingsKeys
