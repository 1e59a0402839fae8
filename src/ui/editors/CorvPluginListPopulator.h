#pragma once

// What fills a rack slot's list (CorvPluginList) and acts on its choices: a populator appends its
// entries' texts on every refresh, answers the choice of one of its own entries, and hears when an
// entry of another populator was chosen. Two kinds fill every slot list:
//  - the module filler (CorvPluginListPopulatorPlugin): the names of the slot's catalogue list
//    (SlotModuleNames::listedIn()); a choice loads the module into the slot, "None" or another populator's module choice empties it;
//  - the help entry (CorvPluginListPopulatorHelp): "Create custom MIDI effects..." for the MIDI
//    machine slots (the main window acts on it), "Where to get more <category> ?" for the slots
//    from the instrument to the reverb, which opens the maker's page about plug-ins and leaves the slot's module where it is.
//
// processorDisplayName() gives the name under which the slot's module is listed
// (SlotModuleNames).
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvList;
class CorvProgramList;

/** The display name of the module in the rack slot; empty when the slot is empty. */
juce::String processorDisplayName (UiContext::Rack& rack, int slot);

class CorvPluginListPopulator
{
public:
    virtual ~CorvPluginListPopulator() = default;

    /** Appends its entries' texts; the position among them of the current one, or -1. */
    virtual int populate (juce::StringArray& names) = 0;

    /** One of its entries was chosen (an empty text stands for "None"); an error text, empty on
        success. */
    virtual juce::String choose (CorvList& list, const juce::String& text) = 0;

    /** An entry of another populator was chosen; an error text, empty on success. */
    virtual juce::String clear (CorvList& list, int index) = 0;

    /** Whether choosing one of its entries replaces the slot's module, so that the other
        populators are cleared; an entry that only shows a page leaves the module alone. */
    virtual bool replacesModule() const { return true; }
};

class CorvPluginListPopulatorPlugin : public CorvPluginListPopulator
{
public:
    /** The companion (shown only while the slot holds a module with an editor) and the program
        list may be null; neither is owned, both must outlive the populator. */
    CorvPluginListPopulatorPlugin (const UiContext& context, int slot, juce::Component* companion,
                                   CorvProgramList* programList);

    int populate (juce::StringArray& names) override;
    juce::String choose (CorvList& list, const juce::String& text) override;
    juce::String clear (CorvList& list, int index) override;

private:
    void showCompanion();

    UiContext context;
    const int slot;
    juce::Component* companion;
    CorvProgramList* programList;
};

class CorvPluginListPopulatorHelp : public CorvPluginListPopulator
{
public:
    /** The page the "Where to get more" entries open, on the maker's host. */
    static const juce::String pluginsPagePath;

    CorvPluginListPopulatorHelp (const UiContext& context, int slot);

    /** The slot's help text; empty for a slot without one (the tool slot). */
    static juce::String helpTextOf (int slot);

    int populate (juce::StringArray& names) override;
    juce::String choose (CorvList& list, const juce::String& text) override;
    juce::String clear (CorvList&, int) override { return {}; }

    /** Only the MIDI machines' entry, which leads to a new script, replaces the module. */
    bool replacesModule() const override;

private:
    UiContext context;
    const int slot;
};
