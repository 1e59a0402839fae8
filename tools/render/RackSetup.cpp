#include "RackSetup.h"

#include "OfflineHost.h"
#include "effects/convolution/ReverbEffect.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "instruments/pad/Nimbrello2Synth.h"
#include "instruments/sfz/SFZSamplerSynth.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "model/SafeXml.h"
#include "model/Utf8Text.h"
#include "rack/ModuleListing.h"
#include "rack/PatchSlots.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
using List = ModuleCatalogue::List;

constexpr int maxSteppedValues = 10000;   // parameter texts are searched over at most this many steps
constexpr double maxBankWaitMs = 60000.0; // a generated sample bank takes seconds, not minutes
constexpr int bankPollMs = 10;

/** A module that generates its sound on a thread of its own (the pad synthesizer's bank) plays
    nothing until it is ready; an offline render waits for it, pumping the message loop that
    hands the result over. Returns the seconds waited, or a negative value on a timeout. */
double awaitGeneratedSound (VSTHostProcessor* module)
{
    auto* pad = dynamic_cast<Nimbrello2Synth*> (module);

    if (pad == nullptr)
        return 0.0;

    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! pad->hasBank())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > maxBankWaitMs)
            return -1.0;

        OfflineHost::pumpMessages();
        juce::Thread::sleep (bankPollMs);
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

/** Loads the patch a file holds, or else the patch of that name; what the rack holds afterwards,
    and the modules that could not be loaded, go into report. */
juce::Result loadPatch (CorvellaInterface& controller, const juce::String& patch, juce::String& report)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (patch);
    juce::String problem;

    if (file.existsAsFile())
    {
        const auto document = SafeXml::parse (file, problem);

        if (document == nullptr)
            return juce::Result::fail ("--patch " + file.getFullPathName() + ": " + problem);

        if (! controller.restorePatchState (*document, problem))
            return juce::Result::fail ("--patch " + file.getFullPathName() + ": " + problem);
    }
    else
    {
        // Neither a file here nor a patch of the patches folder: both are said, each with what is
        // wrong with it (a name that is no text is shown byte by byte).
        const auto show = [] (const juce::String& text) {
            const auto* bytes = text.toRawUTF8();
            return Utf8Text::isWellFormed (bytes, std::strlen (bytes)) ? text : Utf8Text::describeBytes (bytes);
        };
        const auto shown = show (patch);
        const auto failure = [&] (const juce::String& reason) {
            return juce::Result::fail ("--patch " + shown + ": there is no patch file " + show (file.getFullPathName())
                                       + ", and no patch of that name in the patches folder "
                                       + controller.getUserFolder ("Patches").getFullPathName() + ": " + reason);
        };

        if (controller.getPatchLibrary().read (patch, problem) == nullptr)
            return failure (problem);

        // The render plays the patch; the patch the user's next start loads stays theirs.
        if (! controller.playPatch (patch, problem))
            return juce::Result::fail ("--patch " + shown + ": " + problem);
    }

    report << "rack: patch " << patch << "\n";

    for (const auto& line : juce::StringArray::fromLines (problem))
        if (line.isNotEmpty())
            report << "rack: warning: " << line << "\n";

    for (const auto& info : RackSlots::table)
        if (const auto module = controller.getPlayer()->getRackSlot (info.slot).getInstance())
            report << "rack: " << info.key << " = " << PatchSlots::displayNameOf (*module) << "\n";

    return juce::Result::ok();
}

juce::StringArray displayNames (const ModuleList& list)
{
    juce::StringArray names;
    for (const auto& description : list.getTypes())
        names.add (pluginDisplayName (description));
    return names;
}

/** Why a slot did not take the module a --slot named: a module the slot lists that could not be
    made says why (a script's reason names its file and the line of its error), any other name is
    shown with the names the slot takes. */
juce::String describeFailedChoice (CorvellaInterface& controller, const RackSlotInfo& slot, const juce::String& name,
                                   const juce::String& error)
{
    const auto& list = controller.getCatalogue().getList (slot.list);

    for (const auto& description : list.getTypes())
    {
        if (pluginDisplayName (description) != name)
            continue;

        return "the slot " + juce::String (slot.key) + " could not take \"" + name + "\": " + error;
    }

    const auto valid = displayNames (list);
    return "no module \"" + name + "\" for the slot " + slot.key + " (" + error + "); the slot takes "
           + (valid.isEmpty() ? juce::String ("no listed module") : valid.joinIntoString (", "));
}

int findParameter (VSTHostProcessor& module, const juce::String& name)
{
    for (int i = 0; i < module.getNumParameters(); ++i)
        if (module.getParameterName (i) == name)
            return i;

    for (int i = 0; i < module.getNumParameters(); ++i)
        if (module.getParameterName (i).equalsIgnoreCase (name))
            return i;

    // Names padded with blanks to a width (the FM and JX10 synthesizers' "Attack  ") are found by
    // their words.
    for (int i = 0; i < module.getNumParameters(); ++i)
        if (module.getParameterName (i).trim().equalsIgnoreCase (name.trim()))
            return i;

    return -1;
}

/** The index of the module's program of that name (ignoring case when no name matches exactly), or
    -1. */
int findProgram (VSTHostProcessor& module, const juce::String& name)
{
    juce::StringArray names;
    module.getProgramNames (names);

    const int exact = names.indexOf (name);
    return exact >= 0 ? exact : names.indexOf (name, true);
}

/** The number a value names when it is written as one: an optional minus, digits with an optional
    fraction, an optional exponent. A leading plus is not part of a number: "+1" is a text (as
    the transposer shows its octaves). */
std::optional<double> plainNumber (const juce::String& text)
{
    const auto t = text.trim();
    int i = 0;
    const int n = t.length();
    const auto digitsFrom = [&t, n] (int at) {
        int end = at;
        while (end < n && juce::CharacterFunctions::isDigit (t[end]))
            ++end;
        return end;
    };

    if (i < n && t[i] == '-')
        ++i;

    const int wholeEnd = digitsFrom (i);
    int end = wholeEnd;
    bool anyDigit = wholeEnd > i;

    if (end < n && t[end] == '.')
    {
        const int fractionEnd = digitsFrom (end + 1);
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }

    if (anyDigit && end < n && (t[end] == 'e' || t[end] == 'E'))
    {
        int at = end + 1;
        if (at < n && (t[at] == '-' || t[at] == '+'))
            ++at;
        const int exponentEnd = digitsFrom (at);
        if (exponentEnd > at)
            end = exponentEnd;
    }

    if (! anyDigit || end != n)
        return std::nullopt;

    const double value = t.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

/** Sets a parameter from a value given on the command line. A number within the parameter's
    range is that number; a value that is no such number is one of the texts the parameter shows
    (the first stepped value that shows it); a value that is both and would give two different
    settings is refused with both readings, and so is a value that is neither. */
juce::Result setParameter (VSTHostProcessor& module, int index, const juce::String& text)
{
    double minimum = 0.0, maximum = 1.0, step = 0.01;
    bool discrete = false;
    module.getParameterRange (index, minimum, maximum, step, discrete);

    const double original = module.getParameter (index);
    auto number = plainNumber (text);

    if (number.has_value() && ! (*number >= minimum && *number <= maximum))
        number.reset();

    juce::StringArray texts;
    std::optional<double> shownAt;

    if (step > 0.0 && std::isfinite (step) && (maximum - minimum) / step < maxSteppedValues)
    {
        const int steps = (int) std::floor ((maximum - minimum) / step + 0.5);

        for (int k = 0; k <= steps && ! shownAt.has_value(); ++k)
        {
            const double value = juce::jmin (maximum, minimum + k * step);
            module.setParameter (index, value);
            const auto shown = module.getParameterText (index);
            texts.addIfNotAlreadyThere (shown);

            if (shown.isNotEmpty() && shown == text)
                shownAt = value;
        }
    }

    if (number.has_value() && shownAt.has_value())
    {
        module.setParameter (index, *number);
        const double asNumber = module.getParameter (index);
        const auto shownForNumber = module.getParameterText (index);
        module.setParameter (index, *shownAt);

        if (module.getParameter (index) != asNumber)
        {
            module.setParameter (index, original);
            const auto trimmed = text.trim();
            return juce::Result::fail (
                "\"" + text + "\" is two values of " + module.getParameterName (index) + ": the number "
                + juce::String (*number) + " (shown as \"" + shownForNumber + "\") and the shown text \"" + text
                + "\" (the number " + juce::String (*shownAt) + "); write the number as " + trimmed
                + (trimmed.containsChar ('.') ? "0" : ".0") + " or the text's number " + juce::String (*shownAt));
        }

        return juce::Result::ok();
    }

    if (number.has_value() || shownAt.has_value())
    {
        module.setParameter (index, number.has_value() ? *number : *shownAt);
        return juce::Result::ok();
    }

    module.setParameter (index, original);
    texts.removeEmptyStrings();
    return juce::Result::fail ("\"" + text + "\" is no value of " + module.getParameterName (index)
                               + ": give a number from " + juce::String (minimum) + " to " + juce::String (maximum)
                               + (texts.isEmpty() ? juce::String() : " or one of " + texts.joinIntoString (", ")));
}

/** A reverb's settings and programs only ask for a new response: after the last of them, as the
    reverb editor does once the mouse is released, each reverb asked for one is replaced by a
    reverb built and prepared for it. */
void rebuildReverbs (CorvellaInterface& controller, juce::String& report)
{
    auto* player = controller.getPlayer();
    auto* engine = controller.getEngine();

    for (const auto& info : RackSlots::table)
    {
        auto& holder = player->getRackSlot (info.slot);
        const auto module = holder.getInstance();
        const auto* reverb = dynamic_cast<const ReverbEffect*> (module.get());

        if (reverb == nullptr || ! reverb->hasPendingResponse())
            continue;

        VSTHostProcessor::Ptr replacement = reverb->makeReplacement (reverb->getPendingId(), 0, 0);
        engine->prepareModule (*replacement);
        holder.setInstance (replacement, 0);
        report << "rack: " << info.key << " rebuilt for its settings:";

        for (const int setting : { ReverbEffect::roomSize, ReverbEffect::damping, ReverbEffect::reflections })
            report << " " << replacement->getParameterName (setting) << " = "
                   << replacement->getParameterText (setting);

        report << "\n";
    }
}
} // namespace

juce::String RackSetup::listModules (CorvellaInterface& controller)
{
    return ModuleListing::makeText (controller.getCatalogue());
}

juce::Result RackSetup::apply (CorvellaInterface& controller, const RenderOptions& options, juce::String& report)
{
    auto* player = controller.getPlayer();

    if (player == nullptr)
        return juce::Result::fail ("the plug-in has no player");

    if (options.patch.isNotEmpty())
        if (const auto loaded = loadPatch (controller, options.patch, report); loaded.failed())
            return loaded;

    for (const auto& choice : options.slots)
    {
        const auto* info = RackSlots::find (choice.key);
        const auto error = controller.loadModuleIntoSlot (info->slot, choice.name, {});

        if (error.isNotEmpty())
            return juce::Result::fail (describeFailedChoice (controller, *info, choice.name, error));

        report << "rack: " << choice.key << " = " << choice.name << "\n";

        // What went wrong loading an SFZ bank: the bank still plays what loaded.
        if (auto* sampler = dynamic_cast<SFZSamplerSynth*> (player->getRackSlot (info->slot).getInstance().get()))
            for (const auto& message : sampler->getErrors())
                report << "rack: " << choice.key << ": " << message << "\n";

        const auto waited = awaitGeneratedSound (player->getRackSlot (info->slot).getInstance().get());

        if (waited < 0.0)
            return juce::Result::fail (choice.name + " in " + choice.key
                                       + " did not finish generating its sounds within "
                                       + juce::String ((int) (maxBankWaitMs / 1000.0)) + " s");

        if (waited > 0.0)
            report << "rack: " << choice.key << " sample bank generated in " << juce::String (waited, 1) << " s\n";
    }

    for (const auto& choice : options.programs)
    {
        const auto* info = RackSlots::find (choice.key);
        const auto module = player->getRackSlot (info->slot).getInstance();

        if (module == nullptr)
            return juce::Result::fail ("--program " + choice.key
                                       + ": the slot holds no module (give it one with --slot)");

        const int index = findProgram (*module, choice.name);

        if (index < 0)
        {
            juce::StringArray names;
            module->getProgramNames (names);
            return juce::Result::fail (module->getName() + " in " + choice.key + " has no program \"" + choice.name
                                       + "\"; its programs are " + names.joinIntoString (", "));
        }

        module->setCurrentProgram (index);
        report << "rack: " << choice.key << " program = " << module->getProgramName (index) << "\n";
    }

    for (const auto& setting : options.settings)
    {
        const auto* info = RackSlots::find (setting.key);
        const auto module = player->getRackSlot (info->slot).getInstance();

        if (module == nullptr)
            return juce::Result::fail ("--set " + setting.key + ": the slot holds no module (give it one with --slot)");

        const int index = findParameter (*module, setting.parameter);

        if (index < 0)
        {
            juce::StringArray names;
            module->getParameterNames (names);
            return juce::Result::fail (module->getName() + " in " + setting.key + " has no parameter \""
                                       + setting.parameter + "\""
                                       + (names.isEmpty() ? juce::String (": it has none")
                                                          : "; its parameters are " + names.joinIntoString (", ")));
        }

        if (const auto set = setParameter (*module, index, setting.value); set.failed())
            return juce::Result::fail ("--set " + setting.key + ":" + setting.parameter + ": " + set.getErrorMessage());

        report << "rack: " << setting.key << " " << module->getParameterName (index) << " = "
               << module->getParameterText (index) << "\n";
    }

    rebuildReverbs (controller, report);
    return juce::Result::ok();
}

void RackSetup::endScripts (CorvellaInterface& controller)
{
    auto* player = controller.getEngine()->getPlayer();

    for (int slot = 0; player != nullptr && slot < numMidiMachineSlots; ++slot)
        if (auto* machine = dynamic_cast<LuaMidiProcessor*> (player->getRackSlot (slot).getInstance().get()))
            machine->endScript();
}
