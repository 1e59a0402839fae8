/*
 * Builds one rack slot's panel around an editor from the registry and keeps title, header and
 * editor in step as the width changes. A row first asks getPreferredWidth(), hands the answer back
 * through setNaturalWidth(), then sets the bounds; resized() shows or hides the editor and
 * placeEditor() scales it, so the natural width has to be set before the bounds. Header presses
 * change the main window's open-module state, and the refresh that follows acts on it.
 */
#include "ui/main/PluginDetailsModule.h"

#include "model/RackSlot.h"
#include "ui/bridge/SlotModuleNames.h"
#include "ui/editors/DescriptionEditor.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/main/PluginDetailsComponent.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
/** The editor lies this many pixels inside the panel on each side. */
constexpr int editorInset = 1;

// The description slot is answered before the rack is asked, so its title never depends on a
// module; any other empty slot gets an empty title.
juce::String titleForSlot (UiContext& context, int slot)
{
    if (slot == slotIndex (RackSlot::description))
        return DescriptionEditor::editorName;

    const auto module = context.getRack().getModule (slot);
    return module != nullptr ? SlotModuleNames::titleOf (*module) : juce::String();
}
} // namespace

juce::Colour PluginDetailsModule::headerColourForSlot (const UiStyle& style, int slot)
{
    return style.shaded (style.palette[(size_t) CorvSelectionSlider::groupPaletteIndex (slot)]);
}

PluginDetailsModule::PluginDetailsModule (UiContext& context, MainWindow& mainToUse, int slotToShow,
                                          const EditorRegistry& table)
    : SectionComponent (context.getStyle(), headerColourForSlot (context.getStyle(), slotToShow),
                        titleForSlot (context, slotToShow), juce::Colours::black, ProcessorEditor::headerBandUnits),
      main (mainToUse),
      slot (slotToShow),
      module (context.getRack().getModule (slotToShow))
{
    // May be null, which leaves a panel with just its header; the methods below test for that.
    editor = makeModuleEditor (context, main, slot, table);

    if (editor != nullptr)
        addChildComponent (*editor); // shown by the first layout that gives it room
}

PluginDetailsModule::~PluginDetailsModule()
{
    // The editor goes while the panel's own members, its module reference among them, still exist.
    editor.reset();
}

void PluginDetailsModule::paint (juce::Graphics& g)
{
    if (editor != nullptr && editor->getName() != getName())
    {
        setName (editor->getName());

        if (auto* header = getHeader())
            header->repaint();
    }

    SectionComponent::paint (g);
}

void PluginDetailsModule::resized()
{
    SectionComponent::resized();

    if (editor == nullptr || getWidth() * getHeight() == 0)
        return;

    // With a unit of 40 the limit is 100 pixels: a panel 100 wide hides its editor, one 101 wide
    // shows it.
    const bool wideEnough = (float) getWidth() > minEditorUnits * (float) getStyle().unitSize;
    editor->setVisible (wideEnough);

    if (wideEnough)
        placeEditor();

    if (auto* header = getHeader())
    {
        // getTitleEnd() counts in the editor's unscaled pixels, so this must follow placeEditor(),
        // which sets the scale. An end of 200 at scale 0.5 lands at 1 + 100 = 101 in the panel,
        // then the header's x is taken off. A negative end passes on as -1, no limit.
        const int end = wideEnough && ! header->isVertical() ? editor->getTitleEnd() : -1;
        const int endInPanel = editorInset + (int) ((float) end * editorScale);
        header->setTitleEnd (end >= 0 ? endInPanel - header->getX() : -1);
    }
}

void PluginDetailsModule::placeEditor()
{
    const int width = getWidth() - 2 * editorInset;
    const int height = getHeight() - 2 * editorInset;
    // The default natural width of 0 gives -2 here, which sends the layout into the unscaled
    // branch.
    const int natural = naturalWidth - 2 * editorInset;

    if (natural <= width || editor->fitsAnyWidth())
    {
        // An earlier, narrower layout may have left a transform on the editor, so scale and
        // transform are both reset.
        editorScale = 1.0f;
        editor->setTransform ({});
        editor->setBounds (editorInset, editorInset, width, height);
        return;
    }

    // The editor's band (as thick as the header's) ends where the header's does; its body fills
    // the rest of the panel.
    editorScale = (float) width / (float) natural;
    // Example: band 40, height 400, scale 0.5. The drop is 20 and the editor's height (400 - 20) /
    // 0.5 = 760, shown as 380. It runs from y 21 to 401, and its halved band ends at 41, just
    // where a full-size one would.
    const auto band = (float) (int) ((float) getStyle().unitSize * ProcessorEditor::headerBandUnits);
    const auto drop = band * (1.0f - editorScale);
    editor->setBounds (0, 0, natural, (int) (((float) height - drop) / editorScale));
    editor->setTransform (
        juce::AffineTransform::scale (editorScale).translated ((float) editorInset, (float) editorInset + drop));
}

int PluginDetailsModule::getPreferredWidth (int height) const
{
    if (editor == nullptr)
        return 0;

    // The editor lies a pixel inside the panel on either side.
    const int own = editor->getPreferredWidth (height);
    const auto* header = getHeader();
    // getWidthForTitle() works inside the insets, so two pixels come off before the call and go
    // back on after it: 402 is passed as 400.
    return header != nullptr
               ? editor->getWidthForTitle (header->getTitleWidthAlongTop(), own - 2 * editorInset) + 2 * editorInset
               : own;
}

void PluginDetailsModule::headerClicked (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // Outside a rack row the lookup gives null and a right press does nothing; either way the
        // open state is left alone.
        if (auto* row = findParentComponentOfClass<PluginDetailsComponent>())
            row->openSlotList (slot);

        return;
    }

    auto& open = main.getOpenModules();
    open.setSelectedSlot (slot);

    if (open.areSeveralVisible())
    {
        open.setExpanded (slot, ! open.isExpanded (slot));
    }
    else
    {
        // Closing all panels first and then opening this one means that a second press on an open
        // panel keeps it open.
        open.collapseAll();
        open.setExpanded (slot, true);
    }

    main.refresh();
}

VSTHostProcessor* PluginDetailsModule::getModule() const noexcept
{
    // The editor's processor comes first because the stored reference lags behind a replacement
    // until the next update().
    if (editor != nullptr && editor->getProcessor() != nullptr)
        return editor->getProcessor();

    return module.get();
}

void PluginDetailsModule::update()
{
    // Lets go of a module the editor replaced.
    if (editor != nullptr && editor->getProcessor() != nullptr && editor->getProcessor() != module.get())
        module = editor->getProcessor();

    if (editor == nullptr)
        return;

    if (auto* programs = editor->getProgramList())
        programs->showCurrentProgram();

    editor->update();
}
