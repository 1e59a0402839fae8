/*
 * Clamps widget values, repairs knob ranges, looks up list items and lays out widgets in groups.
 */
#include "midimachines/lua/ScriptWidgets.h"

#include "midimachines/lua/ScriptText.h"
#include "model/Parameterized.h"

#include <cmath>

double ScriptWidget::limit (double value) const noexcept
{
    double low = 0.0, high = 0.0, size = 0.0;
    getRange (low, high, size);

    // Only number widgets are clamped; NaN passes through unchanged.
    if (getKind() != number || std::isnan (value))
        return value;

    return juce::jlimit (low, high, value);
}

juce::String ScriptKnob::makeKnobRange (double& minimum, double& maximum, double& step)
{
    juce::StringArray changes;

    if (! std::isfinite (minimum))
    {
        minimum = defaultMinimum;
        changes.add ("a minimum that is not a number became " + juce::String (defaultMinimum));
    }

    if (! std::isfinite (maximum))
    {
        maximum = defaultMaximum;
        changes.add ("a maximum that is not a number became " + juce::String (defaultMaximum));
    }

    // Compared only once both ends are finite, because a default put in above may itself lie on
    // the wrong side of the other end.
    if (minimum > maximum)
    {
        std::swap (minimum, maximum);
        changes.add ("the minimum was above the maximum: they were swapped");
    }

    // The negated test also catches NaN, which fails every comparison; infinity needs the second
    // test.
    if (! (step > 0.0) || ! std::isfinite (step))
    {
        step = defaultStep;
        changes.add ("a step that is not above 0 became " + juce::String (defaultStep));
    }

    return changes.joinIntoString ("; ");
}

juce::String ScriptList::itemText (int n) const
{
    // Items count from 1, so n = 1 reads items[0], and 0 must stop here before n - 1 wraps around.
    if (n < 1 || (size_t) n > items.size())
        return {};

    return ScriptText::toDisplayString (items[(size_t) n - 1]);
}

void ScriptWidgetLayout::append (int count, int columns, std::vector<int>& order)
{
    if (count <= 0)
        return;

    columns = juce::jmax (1, columns);
    // Rounded up so that at most columns groups result: 7 in 3 columns gives groups of 3, 3 and 1.
    const int perGroup = count % columns == 0 ? count / columns : count / columns + 1;
    const auto start = order.size();

    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && i % perGroup == 0)
            order.push_back (Parameterized::layoutGroupBreak);

        order.push_back (i);
    }

    // Counts only this call's entries: a single widget becomes its index and two breaks.
    while (order.size() - start < 3)
        order.push_back (Parameterized::layoutGroupBreak);
}
