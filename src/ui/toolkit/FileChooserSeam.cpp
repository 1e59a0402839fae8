#include "ui/toolkit/FileChooserSeam.h"

#include "ui/toolkit/StandardDialogLook.h"

#include <memory>

namespace
{
FileChooserSeam::Backend& replacedBackend()
{
    static FileChooserSeam::Backend backend;
    return backend;
}

int chooserFlags (FileChooserSeam::Kind kind)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;

    switch (kind)
    {
        case FileChooserSeam::Kind::folder:
            return Flags::openMode | Flags::canSelectDirectories;
        case FileChooserSeam::Kind::fileOrFolder:
            return Flags::openMode | Flags::canSelectFiles | Flags::canSelectDirectories;
        case FileChooserSeam::Kind::file:
            break;
    }

    return Flags::openMode | Flags::canSelectFiles;
}

/** The open chooser: one at a time, kept until it has answered, and the look its box is drawn
    in, which outlives the box. */
struct OpenChooser
{
    juce::LookAndFeel_V4 standardLook;
    std::unique_ptr<juce::FileChooser> chooser;
};

OpenChooser& openChooser()
{
    static OpenChooser open;
    return open;
}
} // namespace

void FileChooserSeam::choose (const Request& request, Result result)
{
    if (replacedBackend())
    {
        replacedBackend() (request, std::move (result));
        return;
    }

    auto& open = openChooser();
    open.chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, juce::String());
    open.chooser->launchAsync (chooserFlags (request.kind),
                               [result = std::move (result)] (const juce::FileChooser& done) {
                                   const auto chosen = done.getResult();

                                   if (result)
                                       result (chosen);
                               });

    // JUCE's own chooser box (not the desktop's), before it first paints.
    if (auto* box = StandardDialogLook::findOpenedDialog())
        box->setLookAndFeel (&open.standardLook);
}

FileChooserSeam::ScopedBackend::ScopedBackend (Backend backend)
{
    jassert (! replacedBackend());
    replacedBackend() = std::move (backend);
}

FileChooserSeam::ScopedBackend::~ScopedBackend()
{
    replacedBackend() = nullptr;
}
