#pragma once

// Which editor a rack module's slot shows: a table from the module's editor kind (EditorKind,
// VSTHostProcessor::getEditorKind()) to the maker that builds that editor's component from the
// component's context and the module. Each editor adds one row to the program's table
// (EditorRegistry::program(), EditorRegistry.cpp); no kind has an editor yet.
//
// Message thread only.

#include "model/EditorKind.h"
#include "ui/bridge/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class VSTHostProcessor;

class EditorRegistry
{
public:
    /** Builds the editor of a module of the maker's kind; the caller owns the component. The
        module outlives the editor (the slot keeps it while the editor shows it). */
    using Maker = std::function<std::unique_ptr<juce::Component> (UiContext& context, VSTHostProcessor& module)>;

    /** An empty registry: every lookup answers null. */
    EditorRegistry() = default;

    /** The program's registry, its rows added on first use. */
    static const EditorRegistry& program();

    /** The kind's row: its maker, replacing any earlier one. An empty maker removes the row. */
    void add (EditorKind kind, Maker maker);

    /** The kind's maker; null when the kind has none (or is no kind of the table). */
    const Maker* find (EditorKind kind) const noexcept;

    /** The editor the module's kind has a maker for; null when it has none (or the maker made
        none). */
    std::unique_ptr<juce::Component> makeEditor (UiContext& context, VSTHostProcessor& module) const;

private:
    std::array<Maker, numEditorKinds> makers;
};
