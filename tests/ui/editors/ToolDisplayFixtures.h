#pragma once

// The tool slot's displays as the program's editor table builds them for a module, typed: the
// tests of each display build it the way the module panel does, from any asking slot.
//
// Message thread only (the test's thread).

#include "ui/bridge/EditorRegistry.h"
#include "ui/editors/ProcessorEditor.h"

#include <memory>
#include <stdexcept>

namespace fixtures
{
/** The display the table builds for the module; throws when it builds none of this type. */
template <typename Display>
std::unique_ptr<Display> makeToolDisplay (UiContext& context, MainWindow& main, int askingSlot,
                                          VSTHostProcessor& module)
{
    auto built = EditorRegistry::program().makeEditor (context, main, askingSlot, module);

    if (dynamic_cast<Display*> (built.get()) == nullptr)
        throw std::runtime_error ("the editor table builds no such display for " + module.getName().toStdString());

    return std::unique_ptr<Display> (static_cast<Display*> (built.release()));
}
} // namespace fixtures
