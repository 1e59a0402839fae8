#pragma once

// Which editor a rack module's panel shows: a table from the module's editor kind (EditorKind,
// VSTHostProcessor::getEditorKind()) to the maker that builds that editor for a rack slot from the
// component's context and the main window. Each editor adds one row to the program's table
// (EditorRegistry::program() and makeEditor(), defined beside the editors in
// ui/editors/ModuleEditorTable.cpp, as this folder may not include them); the module panel's factory (ui/editors/ModuleEditorFactory.h)
// reads it.
//
// Message thread only.

#include "model/EditorKind.h"
#include "ui/bridge/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class MainWindow;
class ProcessorEditor;
class VSTHostProcessor;

class EditorRegistry
{
public:
    /** Builds the editor of the module in a rack slot; the caller owns the editor. The context and
        the main window outlive it. */
    using Maker = std::function<std::unique_ptr<ProcessorEditor> (UiContext& context, MainWindow& main, int slot)>;

    /** An empty registry: every lookup answers null. */
    EditorRegistry() = default;

    /** The program's registry, its rows added on first use. */
    static const EditorRegistry& program();

    /** The kind's row: its maker, replacing any earlier one. An empty maker removes the row. */
    void add (EditorKind kind, Maker maker);

    /** The kind's maker; null when the kind has none (or is no kind of the table). */
    const Maker* find (EditorKind kind) const noexcept;

    /** The editor the module's kind has a maker for, built for the slot; null when the kind has
        none (or the maker made none). Defined beside the editors, where their type is complete. */
    std::unique_ptr<ProcessorEditor> makeEditor (UiContext& context, MainWindow& main, int slot,
                                                 const VSTHostProcessor& module) const;

private:
    std::array<Maker, numEditorKinds> makers;
};
