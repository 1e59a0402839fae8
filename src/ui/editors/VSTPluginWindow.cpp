#include "ui/editors/VSTPluginWindow.h"

#include "ui/bridge/SlotModuleNames.h"
#include "ui/editors/EditorWindowPlacement.h"
#include "ui/editors/PluginParameterEditor.h"

namespace
{
/** The editor windows open now, in the order they opened (message thread). */
std::vector<juce::Component::SafePointer<VSTPluginWindow>>& openWindows()
{
    static std::vector<juce::Component::SafePointer<VSTPluginWindow>> windows;
    return windows;
}

/** The frame the window manager put around the editor window it framed last; none before one is
    (message thread). Editor windows are framed alike: it stands in for a window not framed yet. */
juce::BorderSize<int>& lastFrame()
{
    static juce::BorderSize<int> frame;
    return frame;
}

/** The frame the window manager has told the window's peer, noted as the last one; nothing while
    it has told none. */
std::optional<juce::BorderSize<int>> toldFrame (const juce::Component& window)
{
    if (auto* peer = window.getPeer())
    {
        if (const auto frame = peer->getFrameSizeIfPresent())
        {
            lastFrame() = *frame;
            return *frame;
        }
    }

    return std::nullopt;
}

/** The outer bounds of the editor windows on the screen now, oldest first. */
juce::Array<juce::Rectangle<int>> openOuterBounds()
{
    auto& windows = openWindows();
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return w == nullptr; }),
                   windows.end());

    juce::Array<juce::Rectangle<int>> bounds;

    for (const auto& window : windows)
        if (window->isShowing())
            bounds.add (window->getOuterScreenBounds());

    return bounds;
}
} // namespace

std::unique_ptr<SlotEditorWindow> VSTPluginWindow::Factory::createWindow (SlotEditorHolder& holder)
{
    return VSTPluginWindow::createFor (holder, style, slotTitle);
}

std::unique_ptr<VSTPluginWindow> VSTPluginWindow::createFor (SlotEditorHolder& holder, UiStyle* style,
                                                             const juce::String& slotTitle)
{
    auto module = holder.getInstance();

    if (module == nullptr)
        return nullptr;

    auto editor = module->createEditor();

    if (editor == nullptr && style != nullptr)
        editor = std::make_unique<PluginParameterEditor> (*style, module);

    if (editor == nullptr)
        return nullptr;

    const auto name = SlotModuleNames::titleOf (*module);
    editor->setName (name);

    // The window goes on the desktop once its size and place are known: a window manager maps it
    // at the size its desktop window was made with and may drop the changes asked before.
    auto window = std::make_unique<VSTPluginWindow> (holder, slotTitle.isEmpty() ? name : name + " - " + slotTitle);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (editor.release(), true);

    // Where the slot remembers it, unless it would hide an editor window open. The window is not
    // framed yet: the last frame stands in for its own. Its position is its frame's, where the
    // window manager puts the frame of a window that asks for a place.
    const auto frame = lastFrame();
    const auto wanted = frame.addedTo (window->getBounds()).withPosition (holder.getWindowX(), holder.getWindowY());
    const auto open = openOuterBounds();
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (open.isEmpty() ? wanted : open.getLast());
    const auto area = display != nullptr ? display->userArea : wanted;
    const auto placed = EditorWindowPlacement::place (wanted, open, area);
    window->setTopLeftPosition (placed);
    window->askedPlace = placed;
    window->addToDesktop();
    window->setVisible (true);
    openWindows().push_back (window.get());
    return window;
}

SlotEditorWindowFactory& VSTPluginWindow::getFactory()
{
    static Factory factory;
    return factory;
}

VSTPluginWindow::VSTPluginWindow (SlotEditorHolder& holder, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::whitesmoke, juce::DocumentWindow::closeButton, false),
      owner (holder)
{
}

VSTPluginWindow::~VSTPluginWindow()
{
    // The window's place is its frame's once the window manager framed it (its bounds then are
    // its content's within the frame); until then the place it asked for.
    const auto frame = toldFrame (*this).value_or (juce::BorderSize<int>());
    owner.setWindowPosition (getX() - frame.getLeft(), getY() - frame.getTop());
    clearContentComponent();
}

void VSTPluginWindow::moved()
{
    if (! askedPlace.has_value())
        return;

    const auto frame = toldFrame (*this);

    if (! frame.has_value())
        return; // not framed yet

    const auto asked = *askedPlace;
    askedPlace.reset();
    const juce::Point<int> offset (frame->getLeft(), frame->getTop());

    if (getPosition() - offset != asked)
        setTopLeftPosition (asked + offset);
}

juce::Rectangle<int> VSTPluginWindow::getOuterScreenBounds() const
{
    const auto bounds = getScreenBounds();

    if (const auto frame = toldFrame (*this))
        return frame->addedTo (bounds);

    // Not framed yet: the window stands at the place it asked for, its frame to come around it.
    const auto& frame = lastFrame();
    return bounds.withSize (bounds.getWidth() + frame.getLeftAndRight(), bounds.getHeight() + frame.getTopAndBottom());
}

void VSTPluginWindow::closeButtonPressed()
{
    // Deletes this window: nothing may touch it after this call.
    owner.closeEditor();
}
