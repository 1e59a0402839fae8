#pragma once

// The names a patch document is made of, each named once: the document's root tag (also the type
// of the controller's patch tree), the children that are not rack slots, and the patch file's
// extension. The texts are what patch files and host states hold, so they never change.

namespace PatchKeys
{
inline constexpr const char* documentTag = "patch";
inline constexpr const char* midiLearn = "midilearn"; // the learned controllers, one child a control
inline constexpr const char* description = "description";
inline constexpr const char* fileExtension = ".opatch";

// The root's attribute in a host's saved state only: the name of the patch the rack came from.
inline constexpr const char* stateName = "name";

// Items of older documents, turned into MIDI machines when a patch is restored, then set to 0.
inline constexpr const char* pitchShift = "pitch-shift"; // semitones: a Transposer
inline constexpr const char* sustain = "sustain";        // percent: a Sustain machine
} // namespace PatchKeys
