#include "rack/ModuleCatalogue.h"

void ModuleCatalogue::rebuild()
{
    // The module families enter their modules here as they are built; until then the lists stay
    // as they are.
}

void ModuleCatalogue::rebuildMidiMachineList (juce::KnownPluginList&)
{
    // The MIDI machines describe the built-in machines and the user's scripts here; until they
    // are in place the list stays as it is.
}
