// libFuzzer target for MIDI machine scripts: the input is a script file's bytes. They are read as
// the loader reads a file (byte-order marks, UTF-16, the text up to its first zero byte), loaded
// into a binding over a frame as the machine's output frame, and, when the script loads, driven
// as the machine drives it: OnStart, a few blocks of note starts, bends, pressure, controllers and
// frames (the edits of message-thread callbacks applied at each block's start, the frame's and
// a voice's description read after each block), a file callback, and OnEnd when the binding goes.
// An input of an even length plays as an offline render does (the work between blocks at each
// block's start, the instruction budget, and the processor time past it), one of an odd length as
// live play does: each block bounded by its share of time as well, the work between blocks done
// after it (as the collector's thread does, which may also do it meanwhile). Loading, OnStart, the
// file callback and OnEnd are bounded by their instruction budget and the processor time past it.
//
// Checked on every input: no memory or undefined-behaviour fault, no abort (Lua's panic handler is
// never reached), no exception out of the binding; after every call the interpreter's stack is
// empty; the note list holds at most 32 notes, each on a channel 1..16 with a MIDI key and a
// finite pitch within the bend limit of its key; the MIDI added is control changes of MIDI values;
// the console never holds more than 299 lines; the interpreter stays within its memory limit and,
// in live play, readies no memory during a block; a voice description sets up only slots it
// creates, with finite values, and mixers of earlier slots only.
//
// Build and run with the harness: scripts/fuzz.sh --target lua-script [--seconds N].

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptFunctions.h"
#include "midimachines/lua/ScriptText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int blocks = 6;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "lua-script-fuzz: %s\n", what);
        std::abort();
    }
}

void checkFrame (const TarvexFrame& frame)
{
    check (frame.notes.size() <= (size_t) TarvexFrame::maxNotes, "more than 32 notes");

    for (const auto& note : frame.notes)
    {
        check (note.channel >= 1 && note.channel <= 16, "a note outside the MIDI channels");
        check (note.pitch >= 0 && note.pitch <= 127, "a note outside the MIDI keys");
        const float pitch = note.pitchHistory.latest();
        check (std::isfinite (pitch) && std::abs (pitch - (float) note.pitch) <= ScriptFunctions::maxBendSemitones,
               "a note pitch beyond the bend limit");
        check (std::isfinite (note.levelHistory.latest()), "a note level that is not finite");
    }

    for (const auto event : frame.midi)
        check (event.numBytes == 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] < 128 && event.data[2] < 128,
               "MIDI that is no control change");
}

void checkStack (LuaAPI& api)
{
    if (auto* L = api.getState())
        check (lua_gettop (L) == 0, "the interpreter's stack is not balanced");
}

void checkVoice (const VoiceDescription& voice)
{
    for (int k = 1; k <= VoiceDescription::numSlots; ++k)
    {
        const auto& slot = voice.slots[(size_t) k - 1];
        check (slot.make != VoiceDescription::Make::nothing || slot.setup == VoiceDescription::Setup::none,
               "a voice slot set up but not made");
        check (std::isfinite (slot.frequency) && std::isfinite (slot.quality) && std::isfinite (slot.gain),
               "a voice value that is not finite");

        if (slot.setup == VoiceDescription::Setup::filter)
            check (slot.inputSlot >= 0 && slot.inputSlot < k, "a voice filter whose input is not an earlier slot");

        if (slot.setup == VoiceDescription::Setup::mixerInputs)
            for (const int input : slot.mixerInputs)
                check (input >= 0 && input < k, "a mixer of a slot that is not earlier");
    }
}

void drainConsole (LuaAPI& api)
{
    juce::String line;
    int lines = 0;

    while (api.popConsoleLine (line))
        ++lines;

    check (lines <= ScriptConsole::slots - 1, "the console held more lines than it has room for");
}

TrackedNote makeNote (int channel, int pitch, int age, float level, float bend)
{
    auto note = TrackedNote::create (channel, pitch, level);
    note.frames = age;
    note.pitchHistory.push ((float) pitch + bend);
    note.harmonics[0].amplitude = level / 127.0f;
    note.brightness = 0.5f;
    note.loudness = level;
    return note;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = ScriptText::fromBytes (data, size);

    LuaLimits limits;
    limits.memoryBytes = 16u << 20;
    limits.blockInstructions = 20000;
    limits.callInstructions = 200000;
    limits.callProcessorMs = 100.0; // in step with the smaller budget (the machine's: 10 s for 20 000 000)

    const bool live = size % 2 == 1;
    TarvexFrame frame;
    {
        LuaAPI api (juce::File::getSpecialLocation (juce::File::tempDirectory), &frame, limits);
        api.setRenderingOffline (! live);
        juce::String error;

        if (! api.runScript (text, error))
            return 0;

        checkStack (api);

        juce::String description, link;
        api.callStart (description, link, 0.0);
        checkStack (api);

        double clock = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            if (live)
                api.collectBetweenBlocks();

            const auto readyBefore = api.getInterpreter().getPool().readyBytes();
            frame.midi.clear();
            api.beginBlock (5.8);
            api.applyPendingEdits (frame);

            const int channel = 1 + block % 3;
            const int pitch = 40 + 7 * block;
            api.callNote (channel, pitch, block % 2 == 0 ? 100 : 0, clock);
            api.callAfterTouch (channel, pitch, 64, clock);
            api.callBend (channel, pitch, clock, 0.25 * block);
            api.callControl (channel, 64, block % 2 == 0 ? 127 : 0, clock);

            TarvexAPI::FrameValues values;
            values.frameDuration = 5.8f;
            VoiceDescription voice;
            api.callFrame (values, clock, &voice);
            checkStack (api);
            checkVoice (voice);

            if (! frame.notes.empty())
            {
                auto played = frame.notes.front();
                api.callVoiceFrame (played, values.frameDuration, voice);
                checkStack (api);
                checkVoice (voice);
            }

            checkFrame (frame);
            drainConsole (api);

            if (live)
                check (api.getInterpreter().getPool().readyBytes() == readyBefore,
                       "memory was readied during a block of live play");

            for (auto& note : frame.notes)
                ++note.frames;
            clock += values.frameDuration;

            if (frame.notes.empty())
                frame.notes.push_back (makeNote (channel, pitch, 1, 90.0f, 0.1f));
        }

        api.callFileLoaded ("notes.txt", { "40", "fuzz", "" });
        checkStack (api);
        frame.midi.clear();
        api.applyPendingEdits (frame);
        checkFrame (frame);

        api.callEnd (clock);
        checkStack (api);
        drainConsole (api);
        check (api.getInterpreter().getPool().footprintBytes() <= limits.memoryBytes,
               "the interpreter grew beyond its memory limit");
    }

    return 0;
}
