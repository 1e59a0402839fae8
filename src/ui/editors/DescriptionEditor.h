#pragma once

// The editor of the rack's description slot: one multi-line text field, light grey on dark grey,
// under the panel's header band, that shows the current patch's description as it was when the
// editor was built and writes every change (typing, pasting, deleting) straight back into the
// patch through the rack (UiContext::Rack::setPatchDescription), which keeps it with the patch and
// the host's state. The field accepts typing and shows its caret only while the pointer is over
// it, so the description reads as plain text in the rack. The panel is nine units wide at any
// height.
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"

class DescriptionEditor : public ProcessorEditor
{
public:
    /** The editor's (and so its panel's) name. */
    static const juce::String editorName;

    static constexpr juce::uint32 textColour = 0xffd3d3d3;
    static constexpr juce::uint32 fieldColour = 0xff555555;
    static constexpr int widthInUnits = 9;

    /** The field as the description slot's panel shows it. */
    class Editor : public juce::TextEditor,
                   private juce::TextEditor::Listener
    {
    public:
        /** The rack must outlive the field. */
        explicit Editor (UiContext::Rack& rack);
        ~Editor() override;

        /** The pointer over the field: caret shown, typing accepted. */
        void mouseEnter (const juce::MouseEvent& event) override;

        /** The pointer gone: no caret, read-only. */
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        void textEditorTextChanged (juce::TextEditor& editor) override;

        UiContext::Rack& rack;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
    };

    /** Bound to the description slot; the field shows the patch's description. */
    DescriptionEditor (UiContext& context, MainWindow& main);
    ~DescriptionEditor() override;

    /** The program list (when the slot's module has one), then the field over the whole editor
        below the header band with a margin of b = u/6: (b, b + 1.4u, w - 2b, h - 1.4u - 2b). */
    void resized() override;

    /** Nine units, whatever the height. */
    int getPreferredWidth (int height) override;

    Editor& getField() noexcept { return *field; }

private:
    std::unique_ptr<Editor> field;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptionEditor)
};
