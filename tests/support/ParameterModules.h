#pragma once

// For tests of the parameter grid and the editors that hold one: a module whose parameters (names,
// kinds, values, texts, ranges), layout list and programs are the test's, and which records every
// value and text it is sent, so a test can count the writes a widget made.
//
// Message thread only (the test's thread).

#include "support/RackFixtures.h"

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace fixtures
{
class ParameterModule : public NamedModule
{
public:
    struct Parameter
    {
        juce::String name;
        int kind = Parameterized::valueParameter;
        double value = 0.0;
        juce::String text; // the value's text when not empty; a text or file parameter's text
    };

    ParameterModule (std::vector<Parameter> parametersToUse, juce::StringArray programsToUse = { "only" },
                     std::atomic<int>* liveCounter = nullptr)
        : NamedModule ("Generic", EditorKind::parameters, std::move (programsToUse), liveCounter),
          params (std::move (parametersToUse))
    {
    }

    int getNumParameters() override { return (int) params.size(); }
    juce::String getParameterName (int i) override { return params[(size_t) i].name; }
    double getParameter (int i) override { return params[(size_t) i].value; }
    int getParameterKind (int i) override { return params[(size_t) i].kind; }

    juce::String getParameterText (int i) override
    {
        const auto& p = params[(size_t) i];
        return p.text.isNotEmpty() || p.kind != Parameterized::valueParameter ? p.text : juce::String (p.value, 3);
    }

    void setParameter (int i, double v) override
    {
        params[(size_t) i].value = v;
        writes.emplace_back (i, v);
    }

    void setParameterText (int i, const juce::String& text) override
    {
        params[(size_t) i].text = text;
        texts.emplace_back (i, text);
    }

    void getParameterLayout (int groups, std::vector<int>& layout) override
    {
        groupsAsked.push_back (groups);

        if (ownLayout.has_value())
            layout.insert (layout.end(), ownLayout->begin(), ownLayout->end());
        else
            NamedModule::getParameterLayout (groups, layout);
    }

    void getParameterRange (int, double& minimum, double& maximum, double& step, bool&) override
    {
        if (! range.has_value())
            return;

        minimum = std::get<0> (*range);
        maximum = std::get<1> (*range);
        step = std::get<2> (*range);
    }

    /** A program change that puts new values into every numeric parameter and new texts into the
        others, as a module's program would. */
    void setCurrentProgram (int index) override
    {
        NamedModule::setCurrentProgram (index);

        for (auto& p : params)
        {
            if (p.kind == Parameterized::valueParameter)
                p.value = (index + 1) * 0.1;
            else
                p.text = "program " + juce::String (index);
        }
    }

    std::vector<Parameter> params;
    std::optional<std::vector<int>> ownLayout;               // the default layout when empty
    std::optional<std::tuple<double, double, double>> range; // minimum, maximum, step
    std::vector<std::pair<int, double>> writes;              // every value sent, in order
    std::vector<std::pair<int, juce::String>> texts;         // every text sent, in order
    std::vector<int> groupsAsked;                            // the groups each layout was asked for
};

/** n numeric parameters named "P0", "P1", ... at 0.5. */
inline std::vector<ParameterModule::Parameter> numericParameters (int n)
{
    std::vector<ParameterModule::Parameter> result;

    for (int i = 0; i < n; ++i)
        result.push_back ({ "P" + juce::String (i), Parameterized::valueParameter, 0.5, {} });

    return result;
}
} // namespace fixtures
