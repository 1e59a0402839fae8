#include "ui/bridge/EditorRegistry.h"

#include "model/VSTHostProcessor.h"

namespace
{
EditorRegistry makeProgramRegistry()
{
    EditorRegistry registry;
    // One row per editor, as each lands:
    //     registry.add (EditorKind::sustain, [] (UiContext& context, VSTHostProcessor& module) { ... });
    return registry;
}
} // namespace

const EditorRegistry& EditorRegistry::program()
{
    static const EditorRegistry registry = makeProgramRegistry();
    return registry;
}

void EditorRegistry::add (EditorKind kind, Maker maker)
{
    const auto code = editorCode (kind);
    jassert (code >= 0 && code < numEditorKinds);

    if (code >= 0 && code < numEditorKinds)
        makers[(size_t) code] = std::move (maker);
}

const EditorRegistry::Maker* EditorRegistry::find (EditorKind kind) const noexcept
{
    const auto code = editorCode (kind);

    if (code < 0 || code >= numEditorKinds || ! makers[(size_t) code])
        return nullptr;

    return &makers[(size_t) code];
}

std::unique_ptr<juce::Component> EditorRegistry::makeEditor (UiContext& context, VSTHostProcessor& module) const
{
    if (const auto* maker = find (module.getEditorKind()))
        return (*maker) (context, module);

    return nullptr;
}
