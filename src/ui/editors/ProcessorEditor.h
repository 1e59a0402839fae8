#pragma once

// The base of every editor a rack module's panel shows: it is bound to one rack slot and to the
// module that slot held when the editor was built, is named after that module, and puts the
// module's program list on the right half of the panel's header band when the module has two or
// more programs. It paints nothing and lets clicks between its children through to the header
// below it. Subclasses add their controls (makeList() makes a plain selector this editor hears),
// say how wide they want the panel (getPreferredWidth()) and hear program changes
// (programChanged()).
//
// The editor keeps a counted reference to its module, so a slot emptied or refilled before the
// next rebuild of the rack's panels leaves the editor on a living module (the panel rebuilds its
// editor later); a subclass reads and changes the module only through its parameter and program
// calls, on this thread.
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvList.h"

#include <initializer_list>
#include <memory>
#include <utility>

class CorvProgramList;
class MainWindow;

class ProcessorEditor : public CorvComponent,
                        public CorvListListener
{
public:
    /** Tooltip and popup title of the program list. */
    static const juce::String programListName;
    static const juce::String programListTooltip;

    /** Thickness of the module panel's header band, in units: the band the editor lies over, the
        program list on its right half. */
    static constexpr float headerBandUnits = 1.4f;

    /** The margin of the band's contents: b = u / bandMarginsPerUnit. */
    static constexpr int bandMarginsPerUnit = 6;

    /** Binds the editor to the module the rack slot holds now (none: the editor stays nameless and
        without a program list). The context and the main window must outlive the editor. */
    ProcessorEditor (UiContext& context, MainWindow& main, int slot);
    ~ProcessorEditor() override;

    /** Places the program list: x = w/2 + 3b, y = b, width w/2 - 4b, height u (u the unit size,
        b = u/6). */
    void resized() override;

    /** The width the editor wants when its panel is this high; the base wants a square. */
    virtual int getPreferredWidth (int height);

    /** Where the panel's title must end on the band, in the editor's coordinates: b before the
        program list's left edge; -1 without a program list on the band (the title has the whole
        band). */
    int getTitleEnd() const noexcept;

    /** The width, from width on, at which the band shows a title this wide whole: beside the
        program list at its size where the band holds one; alone on the band, at least at the
        smallest size a title takes before it is cut (TextFit), else at its size. An editor that
        keeps its program list off the band (a hosted plug-in's, whose name may be of any length)
        keeps its width, and the header's tooltip gives a cut name whole. */
    int getWidthForTitle (float titleWidth, int width) const noexcept;

    /** Whether the program list lies on the band, where resized() of this base places it; an
        editor that places it elsewhere says no. */
    virtual bool placesProgramListOnBand() const noexcept { return true; }

    /** Whether the editor lays itself out whole in any width it is given, narrower than it asks
        for too. A panel narrower than the editor asks for gives such an editor its own width and
        shows any other scaled down (PluginDetailsModule). */
    virtual bool fitsAnyWidth() const noexcept { return false; }

    /** A choice in the editor's own program list sets the module's program to the item's id - 1,
        then programChanged() runs; other lists, a selection outside the items or an id naming no
        program change nothing. */
    void listChanged (CorvList& list) override;

    /** After the module's program changed through the editor; nothing in the base. */
    virtual void programChanged();

    int getSlot() const noexcept { return slot; }

    /** The module the slot held when the editor was built (or the one the editor put into the
        slot since: followModule()); null for an empty slot. */
    VSTHostProcessor* getProcessor() const noexcept { return processor.get(); }

    /** The program list; null without one (fewer than two programs, or no module). */
    CorvProgramList* getProgramList() const noexcept { return programList.get(); }

    UiContext& getContext() const noexcept { return context; }
    MainWindow& getMainWindow() const noexcept { return main; }

protected:
    /** A list for the main window without arrows or search, this editor listening, not repainting
        on mouse activity, with the tooltip and component id `name` and the items (name, id); no
        item selected; shown as this editor's child. */
    std::unique_ptr<CorvList> makeList (const juce::String& name,
                                        std::initializer_list<std::pair<juce::String, int>> items);

    /** The editor put this module into its slot in place of its old one: from now on the editor
        is bound to it (and the old module is released when nothing else holds it). */
    void followModule (VSTHostProcessor::Ptr module) noexcept { processor = std::move (module); }

private:
    UiContext& context;
    MainWindow& main;
    const int slot;
    VSTHostProcessor::Ptr processor;
    std::unique_ptr<CorvProgramList> programList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorEditor)
};
