#include "ui/toolkit/FileChooserSeam.h"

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

/** The open chooser: one at a time, kept until it has answered. */
std::unique_ptr<juce::FileChooser>& openChooser()
{
    static std::unique_ptr<juce::FileChooser> chooser;
    return chooser;
}
} // namespace

void FileChooserSeam::choose (const Request& request, Result result)
{
    if (replacedBackend())
    {
        replacedBackend() (request, std::move (result));
        return;
    }

    auto& chooser = openChooser();
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, juce::String());
    chooser->launchAsync (chooserFlags (request.kind), [result = std::move (result)] (const juce::FileChooser& done) {
        const auto chosen = done.getResult();

        if (result)
            result (chosen);
    });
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
