/*
 * Hands the splitting of patch names into folder and last part to PatchLibrary's own rules.
 */
#include "ui/bridge/PatchFiles.h"

#include "engine/PatchLibrary.h"

juce::String UiContext::PatchFiles::folderPartOf (const juce::String& name)
{
    return PatchLibrary::folderPartOf (name);
}

juce::String UiContext::PatchFiles::lastPartOf (const juce::String& name)
{
    return PatchLibrary::lastPartOf (name);
}
