#include "ui/main/TuningComponent.h"

#include "ui/main/ControlPanelSection.h"
#include "ui/main/SectionRowGrid.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::Colour tuningGround { 0xff3c3c3c };
constexpr int lowestNamedPitch = 28;
constexpr int highestNamedPitch = 87;
constexpr int lowestOfferedPitch = 38; // the lowest string's window starts at D 2
constexpr int windowStep = 4;          // each further string's window starts this much higher
constexpr int windowSize = 13;
constexpr int neighbourGap = 2;

/** A six-string record with these pitches, no capo, flag 0. */
Tuning sixStrings (std::array<uint8_t, Tuning::maxStrings> pitches)
{
    return { TuningComponent::numStrings, pitches, 0, 0 };
}

struct Preset
{
    const char* name;
    Tuning tuning;
};

std::vector<Preset> makePresets()
{
    const auto standard = Tuning::guitar();
    const auto shifted = [&standard] (int semitones) {
        auto tuning = standard;
        for (int i = 0; i < TuningComponent::numStrings; ++i)
            tuning.pitches[(size_t) i] = (uint8_t) (tuning.pitches[(size_t) i] + semitones);
        return tuning;
    };
    const auto dropped = [&standard] (int semitones) {
        auto tuning = standard;
        tuning.pitches[0] = (uint8_t) (tuning.pitches[0] - semitones);
        return tuning;
    };

    return {
        { "-", standard },
        { "Standard tuning", standard },
        { "Drop D tuning", dropped (2) },
        { "Drop D# tuning", dropped (1) },
        { "D# tuning (1 semitone down)", shifted (-1) },
        { "D tuning (2 semitones down)", shifted (-2) },
        { "F tuning (1 semitone up)", shifted (1) },
        { "F# tuning (2 semitones up)", shifted (2) },
        { "Open D tuning", sixStrings ({ 38, 45, 50, 54, 57, 62, 67 }) },
        { "Open G tuning", sixStrings ({ 38, 43, 50, 55, 59, 62, 67 }) },
        { "Open A tuning", sixStrings ({ 40, 45, 49, 52, 57, 64, 69 }) },
        { "Fifths tuning", sixStrings ({ 40, 45, 50, 55, 60, 65, 70 }) },
    };
}

/** Same count, capo, a clear flag and the same sounding strings. */
bool matchesPreset (const Tuning& preset, const Tuning& tuning)
{
    if (preset.stringCount != tuning.stringCount || preset.capo != tuning.capo || tuning.spare != 0)
        return false;

    for (int i = 0; i < tuning.numStrings(); ++i)
        if (preset.pitches[(size_t) i] != tuning.pitches[(size_t) i])
            return false;

    return true;
}
} // namespace

TuningComponent::TuningComponent (MainWindow& mainToUse, const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[0], {}, tuningGround, sectionHeaderFactor),
      main (mainToUse),
      player (context.getPlayer())
{
    presetLabel = own (addLabel ("   Preset", {}));
    addAndMakeVisible (presetLabel);
    presetList = own (std::make_unique<CorvList> (main, "Common tunings", true, false));
    presetList->addListener (this);
    presetList->setRepaintsOnMouseActivity (false);
    presetList->setTooltip ("Shortcut to select commonly used tunings");
    addAndMakeVisible (presetList);

    for (int number = numStrings; number >= 1; --number)
    {
        const auto index = (size_t) (numStrings - number);
        stringLabels[index] = own (addLabel ("   String " + juce::String (number), {}));
        addAndMakeVisible (stringLabels[index]);
        auto* list = own (std::make_unique<CorvList> (main, "Select pitch", true, false));
        list->addListener (this);
        list->setRepaintsOnMouseActivity (false);
        list->setTooltip ("Set the pitch of string " + juce::String (number));
        addAndMakeVisible (list);
        stringLists[index] = list;
    }

    int id = 1;
    for (const auto& preset : makePresets())
    {
        presetList->addItem (preset.name, id++);
        presets.push_back (preset.tuning);
    }

    refresh();
}

TuningComponent::~TuningComponent()
{
    presetList->removeListener (this);
    for (auto* list : stringLists)
        list->removeListener (this);
}

juce::String TuningComponent::getPitchName (int pitch)
{
    if (pitch < lowestNamedPitch || pitch > highestNamedPitch)
        return "?";

    static const char* const letters[] = { "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B " };
    return juce::String (letters[pitch % 12]) + juce::String (pitch / 12 - 1);
}

void TuningComponent::refresh()
{
    const auto tuning = player.getTuning();
    const int n = tuning.numStrings();

    int presetIndex = 0;
    for (int i = 0; i < (int) presets.size(); ++i)
        if (matchesPreset (presets[(size_t) i], tuning))
            presetIndex = i;

    presetList->setSelectedIndex (presetIndex, false);

    for (int i = 0; i < numStrings; ++i)
    {
        auto& list = *stringLists[(size_t) i];
        int lo = lowestOfferedPitch + windowStep * i;
        int hi = lo + windowSize;

        if (i >= 1)
            lo = juce::jmax (lo, tuning.pitches[(size_t) i - 1] + neighbourGap);
        if (i + 1 < n)
            hi = juce::jmin (hi, tuning.pitches[(size_t) i + 1] - 1);

        list.clearItems();
        list.setSelectedIndex (-1, false);
        list.setDisplayedText ({});
        for (int q = lo; q < hi; ++q)
            list.addItem (getPitchName (q) + "   (" + juce::String (q) + ")", q);

        list.selectItemWithId (tuning.pitches[(size_t) i], false);
    }
}

void TuningComponent::resized()
{
    SectionComponent::resized();

    const int u = main.getRowHeight();
    const SectionRowGrid grid (u, getWidth());
    const int b = grid.c;
    int y = b;

    if (getHeight() >= 7 * (u + b))
    {
        presetLabel->setBounds (grid.label (y));
        presetList->setBounds (grid.widget (y));
        y = u + u / 4 + 3 * b;
    }

    for (int i = numStrings; --i >= 0;)
    {
        stringLabels[(size_t) i]->setBounds (grid.label (y));
        stringLists[(size_t) i]->setBounds (grid.widget (y));
        y += u + b;
    }
}

void TuningComponent::listChanged (CorvList& list)
{
    const int index = list.getSelectedIndex();

    if (&list == presetList)
    {
        if (index >= 0 && index < (int) presets.size())
            player.setTuning (presets[(size_t) index]);
    }
    else
    {
        for (int i = 0; i < numStrings; ++i)
        {
            if (&list != stringLists[(size_t) i] || index < 0 || index >= list.getNumItems())
                continue;

            auto tuning = player.getTuning();
            tuning.pitches[(size_t) i] = (uint8_t) list.getItem (index).id;
            player.setTuning (tuning);
        }
    }

    refresh();
}
