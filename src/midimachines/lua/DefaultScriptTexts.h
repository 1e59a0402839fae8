#pragma once

// The texts of the default MIDI machine scripts (DefaultScripts), as the user reads them in the
// "MIDIMachines" folder: examples that show the script functions at work.
//
// Constant data: any thread.

namespace DefaultScriptTexts
{
/** The web page about MIDI machines each example names as its link. */
extern const char* const machinesPage;

extern const char* const autoModWheel;
extern const char* const autoVibrato;
extern const char* const addBassNote;
extern const char* const harmonizer;
extern const char* const machineGun;
extern const char* const palmMuteDynamics;
extern const char* const dynamics;
extern const char* const scaleFilter;
extern const char* const chords;
extern const char* const scales;
extern const char* const channelSelect;
extern const char* const channelSplit;
extern const char* const lowestNoteInBassRange;
extern const char* const fixedVelocity;
} // namespace DefaultScriptTexts
