/*
 * Turns a script's file and its error message into one line of text, and fills the plugin
 * description that stands for a script. Both error functions share one template that finds the
 * line number and puts the script's name and path in front. They differ just in how the message's
 * bytes become text.
 */
#include "midimachines/lua/ScriptMachineNaming.h"

#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/FirstErrorRing.h"
#include "midimachines/lua/ScriptText.h"

namespace
{
/** `Script "NAME" (FILE)`, and the message by its line when it names one; show (bytes) gives the
    text of the message's bytes. */
template <typename Show>
juce::String describeScriptMessage (const juce::File& script, const std::string& message, Show&& show)
{
    auto text = "Script \"" + script.getFileNameWithoutExtension() + "\" (" + script.getFullPathName() + ")";

    if (const auto placed = FirstErrorRing::splitErrorPlace (message))
        return text << ", line " << placed->first << ": " << show (placed->second);

    // The loader's own form: the line number first.
    std::size_t digits = 0;
    while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9')
        ++digits;

    // Digits without a colon right after them are part of the message, so "404 not found" falls
    // through to the plain form.
    if (digits > 0 && digits < message.size() && message[digits] == ':')
    {
        // Skips the colon and one space if there is one: "3: x" has one digit and continues at
        // index 3, "3:x" at index 2. For "3:" the start equals the size, which substr allows and
        // answers with an empty string.
        const auto rest = message.substr (digits + (digits + 1 < message.size() && message[digits + 1] == ' ' ? 2 : 1));
        return text << ", line " << message.substr (0, digits) << ": " << show (rest);
    }

    return text << ": " << show (message);
}
} // namespace

juce::String describeScriptError (const juce::File& script, const std::string& message)
{
    // A log line stays one line: the script's line breaks are shown as their bytes.
    return describeScriptMessage (script, message, [] (const std::string& bytes) {
        return ScriptText::toDisplayString (bytes, ScriptText::LineBreaks::escaped);
    });
}

juce::String describeShownScriptError (const juce::File& script, const juce::String& message)
{
    // This message is already display text, so its UTF-8 bytes are just decoded again; line breaks
    // in it are not escaped here.
    return describeScriptMessage (script, message.toStdString(), [] (const std::string& shown) {
        return juce::String::fromUTF8 (shown.data(), (int) shown.size());
    });
}

void makeMidiMachineDescription (juce::PluginDescription& description, const juce::File& script)
{
    const auto name = script.getFileNameWithoutExtension();

    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = MidiProcessor::formatName;
    description.category = MidiProcessor::formatName;
    description.manufacturerName = MidiProcessor::makerName;
    description.version = MidiProcessor::machineVersion;
    // The full path tells apart two scripts of the same name in different folders, as uniqueId is
    // 0 for each script.
    description.fileOrIdentifier = script.getFullPathName();
    description.lastFileModTime = VSTHostProcessor::builtInModuleTime();
    description.lastInfoUpdateTime = juce::Time (0);
    description.uniqueId = 0;
    description.isInstrument = false;
    description.numInputChannels = 0;
    description.numOutputChannels = 0;
    description.hasSharedContainer = false;
}
