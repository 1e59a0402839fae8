#include "effects/native/NativeModuleDescription.h"

#include "effects/native/NativeModuleLoader.h"
#include "effects/native/ScriptedEQXEffect.h"
#include "platform/ElfExports.h"
#include "platform/NativeLibrary.h"

namespace
{
/** A module that only knows which entries the file exports; it is never called. */
class ExportedEntries final : public NativeModule
{
public:
    explicit ExportedEntries (const ElfExports& e)
        : exports (e)
    {
    }

    bool binds (NativeEntry entry) const noexcept override { return exports.has (nativeEntryName (entry)); }

private:
    // Not a copy, so the exports must outlive this object; describeNativeModuleFile() declares
    // them before the effect and therefore destroys them after it.
    const ElfExports& exports;
};
} // namespace

NativeModuleDescribing describeNativeModuleFile (uint8_t instrumentMode, const juce::File& file,
                                                 juce::PluginDescription& description, juce::String& errorMessage)
{
    if (const auto refused = NativeLibrary::checkFile (file); refused.isNotEmpty())
    {
        errorMessage = refused;
        return NativeModuleDescribing::refused;
    }

    const auto exports = ElfExports::readFile (file, NativeLibrary::maxFileBytes);

    // Kept apart from a damaged file: nothing is refused yet, so no message is set.
    if (exports.outcome == ElfExports::Outcome::noSectionTable)
        return NativeModuleDescribing::needsLoading;

    if (exports.outcome == ElfExports::Outcome::damaged)
    {
        errorMessage = file.getFileName() + " is not a module for this system: " + exports.reason;
        return NativeModuleDescribing::refused;
    }

    const auto kind =
        decideNativeModuleKind ([&exports] (NativeEntry entry) { return exports.has (nativeEntryName (entry)); });

    if (const auto refusal = refusalOfNativeModuleKind (kind, file.getFileName()); refusal.isNotEmpty())
    {
        errorMessage = refusal;
        return NativeModuleDescribing::refused;
    }

    // The effect a load makes, over the stand-in: its constructor calls nothing of the module.
    ScriptedEQXEffect effect (file.getFileNameWithoutExtension(), instrumentMode, file.getFullPathName(),
                              std::make_unique<ExportedEntries> (exports));
    effect.fillPluginDescription (description);
    return NativeModuleDescribing::described;
}
