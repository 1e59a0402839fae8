/*
 * Supplies the default answers for modules that override only the pure virtual calls. The list
 * builders append to the caller's container without clearing it and go through the virtual
 * getters, so a module's own counts and names show up in them. The remaining defaults describe a
 * continuous 0 to 1 value with no unit.
 */
#include "model/Parameterized.h"

#include <locale>
#include <sstream>

juce::String Parameterized::getTypeName()
{
    return {};
}

juce::String Parameterized::getCurrentProgramName()
{
    return "Default";
}

void Parameterized::getProgramNames (juce::StringArray& names)
{
    const int numPrograms = getNumPrograms();

    for (int i = 0; i < numPrograms; ++i)
        names.add (getProgramName (i));
}

void Parameterized::getParameterLayout (int slots, std::vector<int>& layout)
{
    const int numParameters = getNumParameters();

    // Two parameters and four slots give 0, -2, 1, -2, -2: a break between the parameters, then
    // one for each spare slot.
    for (int i = 0; i < numParameters; ++i)
    {
        if (i > 0)
            layout.push_back (layoutGroupBreak);

        layout.push_back (i);
    }

    for (int i = numParameters; i < slots; ++i)
        layout.push_back (layoutGroupBreak);
}

void Parameterized::setParameterText (int, const juce::String&)
{
}

void Parameterized::getParameterNames (juce::StringArray& names)
{
    const int numParameters = getNumParameters();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto name = getParameterName (i);
        names.add (name.isEmpty() ? juce::String ("Unnamed") : name);
    }
}

int Parameterized::getParameterKind (int)
{
    return valueParameter;
}

void Parameterized::getParameterRange (int, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    step = 0.01;
    discrete = false;
}

juce::String Parameterized::getParameterText (int index)
{
    // The general number format (like %g) with the decimal point of the C locale, whatever the
    // user's locale says.
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Six significant digits without trailing zeros: 0.12345678 reads "0.123457" and 0.5 stays
    // "0.5".
    text.precision (6);
    text << getParameter (index);
    return text.str();
}

juce::String Parameterized::getParameterUnit (int)
{
    return {};
}
