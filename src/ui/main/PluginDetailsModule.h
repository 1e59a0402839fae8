#pragma once

// One module panel of the control panel's rack row (PluginDetailsComponent::Module): a titled
// section on a black ground whose header, in the colour of the slot's group shaded by the style,
// carries the module's name, and under it the editor the module's kind asks for
// (makeModuleEditor()). The description slot's panel is titled "Description" whatever the slot
// holds. The title follows the editor's name from the first paint on (a visualisation names
// itself). A press on the header opens the module (alone when one module is open at a time,
// toggling it when several may be) and refreshes the main window, which lays the rack out again.
// The rack row sets the panel's bounds and the header's orientation; a panel no wider than
// minEditorUnits units shows only its header. An open panel's title and its editor's program list
// share the header band side by side: the panel asks for the width that shows both. Without a
// program list on the band, the title shows smaller where the panel is narrow (TextFit), and the
// panel asks for the width that shows it at its size only where it would be cut.
//
// The row gives an open panel the width it asks for where it has room (setNaturalWidth()); where
// it has less, an editor that fits any width (ProcessorEditor::fitsAnyWidth()) takes the panel's
// width, and any other is laid out at the width it asked for and shown scaled down to the panel's
// width, so that every control stays on the panel. The scaled editor's band ends where
// the header's band ends and its body fills the panel below, as at full size; the header's title
// keeps its size.
//
// The panel keeps a counted reference to the module its slot held when it was built, as its
// editor does: a slot emptied or refilled before the rack is rebuilt leaves both on a living
// module. An editor that replaces its slot's module itself takes the panel along.
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/bridge/EditorRegistry.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/SectionComponent.h"

#include <memory>

class MainWindow;
class ProcessorEditor;

class PluginDetailsModule : public SectionComponent
{
public:
    /** A panel this many units wide or narrower hides its editor. */
    static constexpr float minEditorUnits = 2.5f;

    /** The header colour of the slot: its group's palette colour (the selector popup's,
        CorvSelectionSlider::groupPaletteIndex(): the MIDI machines 2, the tool, instrument and
        instrument effect 3, the stomp effect to the amp cabinet 4, the master effect to the reverb
        5, the description 7, any other number 1), shaded by the style. */
    static juce::Colour headerColourForSlot (const UiStyle& style, int slot);

    /** The context and the main window must outlive the panel; the editor comes from the table. */
    PluginDetailsModule (UiContext& context, MainWindow& main, int slot,
                         const EditorRegistry& table = EditorRegistry::program());
    ~PluginDetailsModule() override;

    /** Takes the editor's name as the title when it differs, then paints the section. */
    void paint (juce::Graphics& g) override;

    /** The header by its orientation; the editor over the whole panel less one pixel each side
        when the panel is wider than minEditorUnits, else hidden; scaled down (getEditorScale())
        where the panel is narrower than its natural width. Along the top, the title ends where
        the editor's program list begins (ProcessorEditor::getTitleEnd()). */
    void resized() override;

    /** The width the open panel asks for at this height: its editor's, and at least what shows
        the whole title (ProcessorEditor::getWidthForTitle()). */
    int getPreferredWidth (int height) const;

    /** The width the row would give the open panel if it had room (its preferred width); the
        panel's next layout scales the editor down where the panel is narrower. 0, the default: the
        editor takes the panel's width, whatever it is. */
    void setNaturalWidth (int width) noexcept { naturalWidth = width; }

    /** How much the editor is scaled down: 1 at its natural width, less where the panel is
        narrower. */
    float getEditorScale() const noexcept { return editorScale; }

    /** Any press but the right button's opens the module (see above); the right button's opens
        the slot's module list (PluginDetailsComponent::openSlotList()). */
    void headerClicked (const juce::MouseEvent& event) override;

    /** Passes the main window's tick on to the editor, after its program list's face follows the
        module's current program. */
    void update() override;

    int getSlot() const noexcept { return slot; }
    ProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** The module the slot held when the panel was built, or the one its editor put into the slot
        since (the reverb's and the cabinet's editors replace their module themselves); null for an
        empty slot. */
    VSTHostProcessor* getModule() const noexcept;

private:
    /** The editor over the panel less one pixel each side, scaled down to it when the panel is
        narrower than its natural width. */
    void placeEditor();

    MainWindow& main;
    const int slot;
    int naturalWidth = 0;
    float editorScale = 1.0f;
    VSTHostProcessor::Ptr module;
    std::unique_ptr<ProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDetailsModule)
};
