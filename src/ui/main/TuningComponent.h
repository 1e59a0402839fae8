#pragma once

// The content of the dialog "Set your tuning": one of twelve preset tunings of six strings, or the
// open pitch of each string, each string offering a window of up to 13 semitones that keeps two
// semitones from its neighbours. Every choice goes to the player at once (UiContext::Player) and
// the lists are rebuilt from the player's tuning; the component keeps no tuning of its own.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

#include <array>
#include <vector>

class MainWindow;

class TuningComponent : public SectionComponent,
                        public CorvListListener
{
public:
    static constexpr int numStrings = 6;

    /** The window and the context's player outlive the component. */
    TuningComponent (MainWindow& main, const UiContext& context);
    ~TuningComponent() override;

    /** Re-reads the player's tuning: selects its preset ("-" when none) and refills the string
        lists around the current pitches. */
    void refresh();

    /** A pitch's name in the string lists: "E 2" for 40, "C#4" for 61, "?" outside 28 to 87. */
    static juce::String getPitchName (int pitch);

    void resized() override;
    void listChanged (CorvList& list) override;

    CorvList& getPresetList() const noexcept { return *presetList; }

    /** The list of pitch i of the tuning (0: the lowest string, string number 6). */
    CorvList& getStringList (int index) const noexcept { return *stringLists[(size_t) index]; }

private:
    MainWindow& main;
    UiContext::Player& player;
    juce::Label* presetLabel = nullptr;
    CorvList* presetList = nullptr;
    std::array<juce::Label*, numStrings> stringLabels {};
    std::array<CorvList*, numStrings> stringLists {};
    std::vector<Tuning> presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningComponent)
};
