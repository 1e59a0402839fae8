#pragma once

// The kinds of editor a rack module asks for: which component the editor registry (ui/bridge)
// builds for the module in a slot. Each module class answers its kind
// (VSTHostProcessor::getEditorKind()).
//
// The numbers are the modules' editor-type codes (0 to 19), fixed since the first release: patches
// and states may store them, so every enumerator's number is written out and none may change. Code
// that stores or reads a code converts at that one place (editorCode(), editorKindFromCode()).
//
// Plain values: any thread.

#include <optional>

enum class EditorKind : int
{
    unassigned = 0,         // no code: the player's velocity stage, which no slot shows
    parameters = 1,         // one widget per parameter (a module's own editor is never shown for it)
    hostedPlugin = 2,       // a hosted plug-in's own editor
    sustain = 3,            // the sustain pedal's settings (the "Sustain" machine, the legato stage)
    transposer = 4,         // the transposer's shift, velocity and pedal
    bassline = 5,           // the bass-line machine's notes, channel, octave and pedal
    cabinet = 6,            // a cabinet's impulse response
    reverb = 7,             // the reverb's room
    padSynth = 8,           // the pad synthesiser's envelopes
    none = 9,               // no editor
    sampler = 10,           // the SFZ sampler's instrument file
    waveform = 11,          // "Waveform"
    polyTuner = 12,         // "Poly Tuner"
    chordWheel = 13,        // "Chord Wheel"
    oscilloscope = 14,      // "Oscilloscope"
    keyboard = 15,          // "Keyboard"
    midiMonitor = 16,       // "MIDI Monitor"
    spectrogram = 17,       // "Spectrogram"
    frequencyResponse = 18, // "Deep Tone Editor": the frequency response
    scriptedEffect = 19     // a scripted effect's widgets
};

/** How many codes there are: 0 to numEditorKinds - 1. */
inline constexpr int numEditorKinds = 20;

/** The code a patch or state stores for the kind. */
constexpr int editorCode (EditorKind kind) noexcept
{
    return static_cast<int> (kind);
}

/** The kind a stored code names; nothing for a code outside 0 to 19. */
constexpr std::optional<EditorKind> editorKindFromCode (int code) noexcept
{
    if (code < 0 || code >= numEditorKinds)
        return std::nullopt;

    return static_cast<EditorKind> (code);
}
