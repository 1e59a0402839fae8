#pragma once

// The control panel's "MIDI Interface" section, in the set-up column: where the plug-in's MIDI
// output goes (in the Standalone "MIDI output is sent to:" and the open port's name in quotes, or
// "No MIDI output!"; in a plug-in host "MIDI output is sent to host" and the name of an ALSA port
// that is open too), the channel of incoming MIDI it keeps ("Any / Omni" or "Channel 1" to
// "Channel 16", the setting "midiinputchannel", 0 for every channel) and the "MIDI Learn" button,
// which opens the learn overlay over the panel (MIDILearnComponent). The output lines are written
// once; the channel list follows the setting on every refresh.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

class CorvButton;
class MainWindow;

class MIDIRoutingComponent : public SectionComponent,
                             public ControlPanelSection,
                             public CorvListListener,
                             public juce::Button::Listener
{
public:
    static constexpr int helpPage = 53;
    static constexpr int omniId = 17; // "Any / Omni": every channel
    static constexpr int numChannels = 16;

    /** The window and the context's collaborators outlive the section. */
    MIDIRoutingComponent (MainWindow& main, const UiContext& context);
    ~MIDIRoutingComponent() override;

    /** Shows the stored input channel, without notification. */
    void refresh();

    void refreshSection (bool) override { refresh(); }
    void resized() override;
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    int getNumRows() override { return 5; }
    void listChanged (CorvList& list) override;
    void buttonClicked (juce::Button* button) override;

    juce::Label& getOutputLine() const noexcept { return *outputLine; }
    juce::Label& getOutputName() const noexcept { return *outputName; }
    juce::Label& getReceivingLabel() const noexcept { return *receivingLabel; }
    juce::Label& getChannelCaption() const noexcept { return *channelCaption; }
    CorvList& getChannelList() const noexcept { return *channelList; }
    CorvButton& getLearnButton() const noexcept { return *learnButton; }

private:
    MainWindow& main;
    UiContext context;
    juce::Label* outputLine = nullptr;
    juce::Label* outputName = nullptr;
    juce::Label* receivingLabel = nullptr;
    juce::Label* channelCaption = nullptr;
    CorvList* channelList = nullptr;
    juce::Label* spacer = nullptr;
    CorvButton* learnButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRoutingComponent)
};
