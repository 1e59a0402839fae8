/*
 * Keeps one maker per editor kind in an array indexed by the kind's code; add() ignores a code
 * outside the array and find() answers null for it.
 */
#include "ui/bridge/EditorRegistry.h"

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
