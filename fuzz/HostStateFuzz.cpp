// libFuzzer target for the state a host hands the plug-in (setStateInformation) once its start-up
// has restored the rack: the blob's frame, the patch text's XML and the patch restored from it
// (controls, MIDI learn, rack slots). The first input byte chooses how the rest arrives: with an
// odd byte it is the blob itself; with an even one it is the patch text, framed in a blob whose
// length field is right, so that most of the effort goes into the XML.
//
// Checked on every input: no memory or undefined-behaviour fault, no crash, hang or runaway
// allocation in the parser or the restore; every control the host sees stays a finite number;
// the state the plug-in gives back is one it reads again, and handing it back changes nothing
// (get, set, get gives the same bytes).
//
// Run it through scripts/fuzz.sh (--target host-state); fuzz/README.md says more.

#include "support/FuzzPlugin.h"

#include <cstdint>
#include <cstdio>
#include <limits>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::getPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > (size_t) std::numeric_limits<int>::max() / 2)
        return 0;

    auto& plugin = fuzzing::getPlugin();
    juce::MemoryBlock blob;

    if ((data[0] & 1) != 0)
    {
        blob.append (data + 1, size - 1);
    }
    else
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt ((int) MCPlugin::stateMagic);
        out.writeInt ((int) (size - 1));
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }

    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    fuzzing::require (! plugin.isStateWaiting(), "a state after the start-up is applied at once");
    fuzzing::require (fuzzing::controlsAreFinite(), "every control the host sees is finite");

    const auto saved = fuzzing::getState();
    fuzzing::require (MCPlugin::readStateBlob (saved.getData(), (int) saved.getSize()) != nullptr,
                      "the plug-in reads its own state");

    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = fuzzing::getState();

    if (again != saved)
        std::fprintf (stderr, "given back:\n%s\nthen:\n%s\n", saved.toString().toRawUTF8() + MCPlugin::stateHeaderBytes,
                      again.toString().toRawUTF8() + MCPlugin::stateHeaderBytes);

    fuzzing::require (again == saved, "handing the plug-in its own state changes nothing");

    fuzzing::keepLogShort();
    return 0;
}
