#pragma once

// The controls a MIDI machine script declares with Knob, List, Text and File. Each widget is one
// parameter of the machine (its index in the machine's widget list) and names the script global
// that holds its value: a knob's number, a list's 1-based item index, a file widget's chosen path.
// A text widget is a label whose name is its text. Widgets keep no value of their own.
//
// The ranges are made sound when a widget is made (makeKnobRange, makeListItems): a knob whose
// minimum lies above its maximum has them swapped, a step that is not above 0 becomes 0.01, a
// bound that is not finite takes its default; what was changed is described for the script
// console.
//
// Threads: made on the message thread, inside a script callback under the script lock. The
// machine's widget list changes only then; the render thread reads it only while it holds the
// script lock, to mirror the widgets' numbers (mirroredValue), which any thread reads without it.

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <vector>

class ScriptWidget
{
public:
    /** The kinds, as the generic parameter editor knows them. */
    enum Kind
    {
        number = 0,
        text = 1,
        file = 2
    };

    ScriptWidget (std::string widgetName, int widgetGroup)
        : name (std::move (widgetName)),
          group (widgetGroup)
    {
    }

    virtual ~ScriptWidget() = default;

    virtual int getKind() const noexcept = 0;

    /** Minimum, maximum and step; all 0 for text and file widgets. */
    virtual void getRange (double& minimum, double& maximum, double& step) const noexcept = 0;

    /** A number widget's value as it may be stored: within its range (NaN refused). */
    double limit (double value) const noexcept;

    /** The script global's name (a text widget's text), as the script's bytes. */
    const std::string name;

    /** The widget call's second argument; read by nothing in the system. */
    const int group;

    /** The number in the widget's global as the machine last read it, 0 when it holds anything
        else. Written under the script lock (the render thread after a block's callbacks, the
        message thread after its own); read from any thread without a lock. */
    mutable std::atomic<double> mirroredValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptWidget)
};

class ScriptKnob : public ScriptWidget
{
public:
    static constexpr double defaultMinimum = 0.0;
    static constexpr double defaultMaximum = 1.0;
    static constexpr double defaultStep = 0.01;

    /** A knob over a sound range: see makeKnobRange(). */
    ScriptKnob (std::string knobName, int knobGroup, double minimumValue, double maximumValue, double stepSize)
        : ScriptWidget (std::move (knobName), knobGroup),
          minimum (minimumValue),
          maximum (maximumValue),
          step (stepSize)
    {
    }

    int getKind() const noexcept override { return number; }

    void getRange (double& low, double& high, double& size) const noexcept override
    {
        low = minimum;
        high = maximum;
        size = step;
    }

    /** Makes a knob range sound (see the file comment); answers what was changed, or empty. */
    static juce::String makeKnobRange (double& minimum, double& maximum, double& step);

    const double minimum, maximum, step;
};

class ScriptList : public ScriptWidget
{
public:
    ScriptList (std::string listName, int listGroup, std::vector<std::string> listItems)
        : ScriptWidget (std::move (listName), listGroup),
          items (std::move (listItems))
    {
    }

    int getKind() const noexcept override { return number; }

    /** 1 to the number of items in steps of 1 (1 to 1 for a list without items). */
    void getRange (double& low, double& high, double& size) const noexcept override
    {
        low = 1.0;
        high = (double) juce::jmax<size_t> (1, items.size());
        size = 1.0;
    }

    /** Item n (1-based) as the user reads it; empty outside the items. */
    juce::String itemText (int n) const;

    const std::vector<std::string> items;
};

class ScriptTextWidget : public ScriptWidget
{
public:
    using ScriptWidget::ScriptWidget;

    int getKind() const noexcept override { return text; }
    void getRange (double& low, double& high, double& size) const noexcept override { low = high = size = 0.0; }
};

class ScriptFileWidget : public ScriptWidget
{
public:
    using ScriptWidget::ScriptWidget;

    int getKind() const noexcept override { return file; }
    void getRange (double& low, double& high, double& size) const noexcept override { low = high = size = 0.0; }

    /** The string in the widget's global as the message thread last read or set it (the chosen
        path), empty when it holds anything else. Message thread. */
    mutable std::string path;
};

namespace ScriptWidgetLayout
{
/** The generic editor's display order for `count` parameters in `columns` columns: groups of
    consecutive indices (count / columns each when that divides evenly, else count / columns + 1,
    the last group shorter) with a group break between groups, padded with group breaks to at
    least three entries. Fewer than one column counts as one; no parameters add nothing. */
void append (int count, int columns, std::vector<int>& order);
} // namespace ScriptWidgetLayout
