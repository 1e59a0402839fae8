#pragma once

// A download collaborator (UiContext::Downloads) that records what the update poller and the
// sound-bank download row ask of the program: the instruments texts stored, and how often a
// bank was installed (module lists rebuilt, patch reloaded). Its machine identifier is fixed.
//
// Message thread only (the test's thread).

#include "ui/bridge/UiContext.h"

namespace fixtures
{
class FakeDownloads : public UiContext::Downloads
{
public:
    static constexpr const char* machineIdentifier = "M01-23-45-67-89-ab";

    juce::String getMachineIdentifier() override { return machineIdentifier; }
    void setInstrumentsSetting (const juce::String& text) override { instruments.add (text); }
    void sampleBankInstalled() override { ++installs; }

    juce::StringArray instruments; // every text stored, in order
    int installs = 0;
};
} // namespace fixtures
