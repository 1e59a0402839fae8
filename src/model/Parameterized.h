#pragma once

// The program and parameter interface shared by every rack module and the engine actors: a name,
// numbered programs, and numbered parameters carried as doubles normalised to 0..1 with the hints
// the generic editor needs (kind, range, display text, unit, layout). Reference-counted: modules
// are shared between a rack slot, its editor and the module catalogue.
//
// These calls come from the message thread (controls, editors, patch loading, the catalogue);
// a module that also reads its parameters on the render thread hands them over itself.

#include <juce_core/juce_core.h>

#include <vector>

class Parameterized : public juce::ReferenceCountedObject
{
public:
    /** Parameter kinds: which widget the generic editor builds for a parameter. */
    enum ParameterKind
    {
        valueParameter = 0, // a slider over the parameter's range
        textParameter = 1,  // a text label
        fileParameter = 2   // a file browser
    };

    /** Entries of a parameter layout besides parameter indices. */
    static constexpr int layoutSeparator = -1;  // a separator inside a group; takes no widget place
    static constexpr int layoutGroupBreak = -2; // starts a new group

    Parameterized() = default;
    ~Parameterized() override = default;

    virtual juce::String getName() = 0;

    /** The module's kind as the catalogue describes it. Empty by default. */
    virtual juce::String getTypeName();

    //==============================================================================
    virtual int getNumPrograms() = 0;
    virtual juce::String getProgramName (int index) = 0;

    /** "Default" unless the module keeps named programs. */
    virtual juce::String getCurrentProgramName();

    virtual void setCurrentProgram (int index) = 0;

    /** Appends the name of every program in order. */
    virtual void getProgramNames (juce::StringArray& names);

    //==============================================================================
    virtual int getNumParameters() = 0;
    virtual juce::String getParameterName (int index) = 0;

    /** The parameter's value, normalised to 0..1. */
    virtual double getParameter (int index) = 0;

    /** Appends the parameters in display order for an editor with room for `slots` groups:
        parameter indices, layoutGroupBreak between groups and layoutSeparator inside a group.
        By default every index in order with a group break between each two, then one more group
        break for every slot beyond the parameter count. */
    virtual void getParameterLayout (int slots, std::vector<int>& layout);

    virtual void setParameter (int index, double value) = 0;

    /** Hands a text or file parameter its new text (for example a path). Ignored by default. */
    virtual void setParameterText (int index, const juce::String& text);

    /** Appends every parameter's name; an empty name is given as "Unnamed". */
    virtual void getParameterNames (juce::StringArray& names);

    /** One of ParameterKind; valueParameter by default. */
    virtual int getParameterKind (int index);

    /** The parameter's range as the editor shows it: 0, 1, step 0.01, continuous by default. */
    virtual void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete);

    /** The value as display text: by default getParameter() with at most 6 significant digits. */
    virtual juce::String getParameterText (int index);

    /** The unit shown after the value. Empty by default. */
    virtual juce::String getParameterUnit (int index);

private:
    JUCE_DECLARE_NON_COPYABLE (Parameterized)
};
