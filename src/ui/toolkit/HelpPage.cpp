#include "ui/toolkit/HelpPage.h"

const HelpPageTable& getHelpPages()
{
    static const HelpPageTable table = buildHelpPages();
    return table;
}

juce::String HelpWords::instrumentWord() const
{
    const auto word = instrumentName.toLowerCase();
    return word == "bass" ? word + " guitar" : word;
}

juce::String HelpWords::substitute (const juce::String& text) const
{
    return text.replace ("%product%", productName)
        .replace ("%instrument%", instrumentWord())
        .replace ("%Instrument%", instrumentName);
}
