#pragma once

// The control panel's "Articulation" section: legato with the most sustain it adds (control 8),
// polyphonic aftertouch (control 7) and, in the guitar edition, pitch bends with their range
// (controls 5 and 6). Each list shows its control by the item whose id is the value: a legato
// time or bend range no item has is shown as text ("Enabled / 37 ms") with nothing selected.
// Values the host, MIDI learn or a share code apply are shown again without applying them.
//
// Message thread only.

#include "model/Edition.h"
#include "ui/bridge/ControlBinding.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

class MainWindow;

class MIDIPitchComponent : public SectionComponent,
                           public ControlPanelSection,
                           public CorvListListener
{
public:
    static constexpr int bendsHelpPage = 42;
    static constexpr int legatoHelpPage = 45;
    static constexpr int afterTouchHelpPage = 46;
    static constexpr int bendsDisabledId = 20;
    static constexpr int bendsOnMode = 2; // the bend mode a chosen range switches on
    static constexpr int legatoDisabledId = 1;
    static constexpr int legatoInfiniteMs = 1000; // this and longer: infinite sustain

    /** The window and the context's collaborators outlive the section. */
    MIDIPitchComponent (MainWindow& main, const UiContext& context, Edition edition);
    ~MIDIPitchComponent() override;

    /** Shows one control again (5, 7 or 8; other ids change nothing). */
    void refreshControl (int id);

    void refreshSection (bool) override;
    void resized() override;
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    int getNumRows() override { return 3; }

    void listChanged (CorvList& list) override;
    void controlApplied (int id, float) { refreshControl (id); }

    CorvList* getBendsList() const noexcept { return bendsList; }
    CorvList& getLegatoList() const noexcept { return *legatoList; }
    CorvList& getAfterTouchList() const noexcept { return *afterTouchList; }

private:
    CorvList* addList (const juce::String& label, const juce::String& name, const juce::String& tooltip,
                       juce::Label*& labelOut);

    MainWindow& main;
    UiContext context;
    const Edition edition;
    juce::Label* bendsLabel = nullptr;
    juce::Label* legatoLabel = nullptr;
    juce::Label* afterTouchLabel = nullptr;
    CorvList* bendsList = nullptr;
    CorvList* legatoList = nullptr;
    CorvList* afterTouchList = nullptr;

    ControlBinding controls { context, [this] (int id, float value) { controlApplied (id, value); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPitchComponent)
};
