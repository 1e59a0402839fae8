#pragma once

// The scanner's side of the standalone edition: the two child modes the plug-in scanner starts it
// in, and the check that an executable is one.
//   "version": prints "VERSION " + product name + " " + version + " 64" and ends.
//   "screen-lv2" FOLDER: lists the LV2 plug-ins of the standard LV2 folders and of FOLDER's search
//   path (PluginScreening's lv2ScreeningFileName), bundle by bundle, naming each in
//   lv2ProgressFileName before it reads it, so that the LV2 bundles of a whole system (any of
//   which may be damaged) are read in this child, never in the plug-in's process, and a bundle
//   that ends the child is known;
//   "describe-lv2" BUNDLE FOLDER and "describe-vst3" BUNDLE FOLDER: examine every plug-in of the LV2
//   or VST3 bundle, write the cache file of each one made into FOLDER and list the others with why
//   ("Scan one file", SinglePluginFile);
//   "scan" [FOLDER]: examines the next entry of FOLDER's "screening.txt" whose marker file is still
//   missing (PluginExaminer), and the following ones until batchBudgetMs have passed, and ends;
//   without FOLDER, the staging folder of the plug-in cache.
// The standalone edition's main() hands its arguments here before it starts its window, so these
// modes open no window, no audio device and no settings. A child ends with the program that started
// it (the system kills it then), so that one hanging in a plug-in never outlives the program.
//
// The scan and the describe modes take a temporary directory inside their FOLDER
// (temporaryFolderName, as TMPDIR): JUCE's LV2 format writes its resource bundles into the
// temporary directory and removes them only when it is deleted, which a child that ends itself at
// once, crashes or is killed never does. The child removes that folder when it ends itself; the
// program removes it with FOLDER, or before FOLDER becomes the plug-in cache.
//
// Threads: the child modes run on the child's main thread, which they make JUCE's message thread;
// isValidStandaloneExecutable() on any thread.

#include <juce_core/juce_core.h>

namespace ScannerChild
{
inline constexpr const char* versionArgument = "version";
inline constexpr const char* scanArgument = "scan";
inline constexpr const char* screenLv2Argument = "screen-lv2";
inline constexpr const char* describeLv2Argument = "describe-lv2";
inline constexpr const char* describeVst3Argument = "describe-vst3";
inline constexpr const char* versionWord = "VERSION ";
inline constexpr const char* bitness = "64";

/** How long the version check waits for the child before it gives up and kills it. */
inline constexpr int versionTimeoutMs = 10000;

/** After this long a scanning child takes no further entry. */
inline constexpr int batchBudgetMs = 1000;

/** The child's temporary directory, inside its FOLDER. */
inline constexpr const char* temporaryFolderName = ".child-temporary";

/** Exit codes of the scan mode. */
inline constexpr int exitScanned = 0;
inline constexpr int exitNothingToScan = 3;
inline constexpr int exitBadArguments = 2;

/** The text the version mode prints, and the check looks for. */
juce::String getVersionText();

/** True when the arguments (without the program's name) ask for a child mode. */
bool isChildMode (const juce::StringArray& arguments);

/** Runs a child mode; its exit code. The scan and the describe modes end the process themselves once
    their results are written. */
int run (const juce::StringArray& arguments);

/** True when the path names an existing executable file that, started with "version", prints the
    version text within timeoutMs; a child that has not answered by then is killed. */
bool isValidStandaloneExecutable (const juce::String& path, int timeoutMs = versionTimeoutMs);
} // namespace ScannerChild
