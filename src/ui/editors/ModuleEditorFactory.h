#pragma once

// Which editor a rack module's panel shows: the description slot always gets the patch's
// description editor, whatever it holds; an empty slot gets none; any other slot gets the editor
// its module's kind has a row for in the editor table (EditorRegistry::program()), none for a kind
// without a row (EditorKind::none among them).
//
// Message thread only.

#include "ui/bridge/EditorRegistry.h"
#include "ui/editors/ProcessorEditor.h"

#include <memory>

/** The editor of the rack slot, built from the table; null when the slot gets none. The context
    and the main window must outlive it. */
std::unique_ptr<ProcessorEditor> makeModuleEditor (UiContext& context, MainWindow& main, int slot,
                                                   const EditorRegistry& table = EditorRegistry::program());
