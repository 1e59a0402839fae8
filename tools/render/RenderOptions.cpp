/*
 * Turns the command line into a RenderOptions by way of one static table: a row holds an option's
 * name, the name of its value, its help text and the function that checks and stores the value.
 * RenderOptions::parse walks the arguments, finds the row and calls its store; rules that span
 * several options are checked after the loop, when their order no longer matters. getUsage prints
 * the same rows, so a new row is parsed and documented at once. The remaining methods derive
 * answers from the stored fields, and parse itself relies on two of them, getRecogniser and
 * needsLinkedIn, for its last checks.
 */
#include "RenderOptions.h"

#include "rack/RackSlots.h"

#include <functional>
#include <vector>

namespace
{
using Store = std::function<juce::Result (RenderOptions&, const juce::String& value)>;

/** One option: "--name", the name of its value (empty for a switch), its help and its store. */
struct OptionRow
{
    const char* name;
    // An empty string, not a null pointer, marks a switch: parse and getUsage both read its first
    // character.
    const char* valueName;
    const char* help;
    // Runs for a switch too, then with an empty value. A failure it returns ends the parse and
    // becomes the message the user sees.
    Store store;
};

// Accepts plain digits between lowest and highest, both included, with blanks around them ignored.
// A sign or a decimal point counts as "not a whole number", so "-5" and "44100.0" get the first
// message. On failure out keeps the value it had.
juce::Result readWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest, int& out)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        return juce::Result::fail (option + " needs a whole number, not \"" + text + "\"");

    const auto value = trimmed.getLargeIntValue();

    // The length is tested first because a long run of digits can overflow even the 64-bit value.
    // Nine digits reach 999999999 at most, which also fits the int that out receives.
    if (trimmed.length() > 9 || value < lowest || value > highest)
        return juce::Result::fail (option + " must be from " + juce::String (lowest) + " to " + juce::String (highest)
                                   + ", not " + trimmed);

    out = (int) value;
    return juce::Result::ok();
}

// The comparison is exact, with no trimming and no folding of case: "Bass" is refused.
// getRecogniser can therefore compare the stored word with the same literals.
juce::Result readEitherWord (const juce::String& option, const juce::String& text, const char* first,
                             const char* second, juce::String& out)
{
    if (text != first && text != second)
        return juce::Result::fail (option + " is \"" + first + "\" or \"" + second + "\", not \"" + text + "\"");

    out = text;
    return juce::Result::ok();
}

juce::Result readBundle (const juce::String& option, const juce::String& text, RenderOptions& options,
                         RenderOptions::PluginBuild build)
{
    // Any earlier bundle option has already moved build away from linkedIn, so a second one is
    // refused, also when it repeats the same option.
    if (options.build != RenderOptions::PluginBuild::linkedIn)
        return juce::Result::fail ("give only one of --vst3 and --lv2");

    if (text.isEmpty())
        return juce::Result::fail (option + " needs the path of a bundle");

    options.build = build;
    // An absolute path comes back from getChildFile as it is; a relative one is resolved against
    // the working folder. The other file options use the same call.
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    return juce::Result::ok();
}

juce::String listSlotKeys()
{
    juce::StringArray keys;
    for (const auto& info : RackSlots::table)
        keys.add (info.key);
    return keys.joinIntoString (", ");
}

// Shared by --slot, --program and --set, so that a mistyped key is refused, with the list of valid
// ones, before a plug-in is opened. Names of modules, programs and parameters pass unchecked here;
// RackSetup::apply can still refuse the command line later.
juce::Result checkSlotKey (const juce::String& option, const juce::String& key)
{
    if (RackSlots::find (key) == nullptr)
        return juce::Result::fail (option + ": there is no rack slot \"" + key + "\"; the slots are " + listSlotKeys());

    return juce::Result::ok();
}

juce::Result readSlot (const juce::String& value, RenderOptions& options)
{
    // Needed before the split: without a "=", upToFirstOccurrenceOf would return the whole text as
    // the key.
    if (! value.containsChar ('='))
        return juce::Result::fail ("--slot needs KEY=NAME, not \"" + value + "\"");

    // Both halves split at the first "=", so a name may itself contain one: "KEY=A=B" gives the
    // key "KEY" and the name "A=B".
    const auto key = value.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto name = value.fromFirstOccurrenceOf ("=", false, false).trim();

    if (const auto checked = checkSlotKey ("--slot", key); checked.failed())
        return checked;

    if (name.isEmpty())
        return juce::Result::fail ("--slot " + key + " needs the name of a module (--list-modules lists them)");

    // Entries are appended in command-line order, and a key given twice stays in the list twice.
    options.slots.push_back ({ key, name });
    return juce::Result::ok();
}

juce::Result readProgram (const juce::String& value, RenderOptions& options)
{
    if (! value.containsChar ('='))
        return juce::Result::fail ("--program needs KEY=NAME, not \"" + value + "\"");

    const auto key = value.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto name = value.fromFirstOccurrenceOf ("=", false, false).trim();

    if (const auto checked = checkSlotKey ("--program", key); checked.failed())
        return checked;

    if (name.isEmpty())
        return juce::Result::fail ("--program " + key + " needs the name of one of the module's programs");

    options.programs.push_back ({ key, name });
    return juce::Result::ok();
}

// Splits at the first ":" and then at the first "=" after it. "KEY:Mix=1:2" gives the key "KEY",
// the parameter "Mix" and the value "1:2". The value stays text, since whether it is a number or a
// text the parameter shows is not decided here.
juce::Result readSetting (const juce::String& value, RenderOptions& options)
{
    const auto key = value.upToFirstOccurrenceOf (":", false, false).trim();
    const auto rest = value.fromFirstOccurrenceOf (":", false, false);

    // The "=" is looked for in rest, not in value, so "A=B:C" is refused: its "=" stands before
    // the colon.
    if (! value.containsChar (':') || ! rest.containsChar ('='))
        return juce::Result::fail ("--set needs KEY:PARAMETER=VALUE, not \"" + value + "\"");

    if (const auto checked = checkSlotKey ("--set", key); checked.failed())
        return checked;

    const auto parameter = rest.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto parameterValue = rest.fromFirstOccurrenceOf ("=", false, false).trim();

    if (parameter.isEmpty() || parameterValue.isEmpty())
        return juce::Result::fail ("--set needs KEY:PARAMETER=VALUE, not \"" + value + "\"");

    options.settings.push_back ({ key, parameter, parameterValue });
    return juce::Result::ok();
}

const std::vector<OptionRow>& getOptionTable()
{
    // Built on the first call and never changed afterwards, so the row pointers findOption returns
    // stay valid. The order of the rows is the order of the help text.
    static const std::vector<OptionRow> table {
        { "--block", "SAMPLES", "host block size (default 512)",
          [] (RenderOptions& options, const juce::String& value) {
              return readWholeNumber ("--block", value, RenderOptions::minBlockSize, RenderOptions::maxBlockSize,
                                      options.blockSize);
          } },

        { "--rate", "HZ", "host sample rate (default: the recording's; the recording is resampled to it)",
          [] (RenderOptions& options, const juce::String& value) {
              int rate = 0;
              // These bounds are a coarse limit; render checks afterwards whether the plug-in
              // recognises at the rate.
              const auto result = readWholeNumber ("--rate", value, 1, 1000000, rate);
              // Stored before the result is looked at: a refused text leaves rate at 0, which
              // render treats as no rate given.
              options.sampleRate = rate;
              return result;
          } },

        { "--channel", "N", "play channel N of the recording (from 1) into both inputs (default: channels 1 and 2)",
          [] (RenderOptions& options, const juce::String& value) {
              // Counts from 1, as render takes a channel above 0 to mean that one channel feeds
              // both inputs.
              return readWholeNumber ("--channel", value, 1, RenderOptions::maxChannel, options.channel);
          } },

        { "--midi", "FILE", "the standard MIDI file to write (default: INPUT's name + \"-notes.mid\" here)",
          [] (RenderOptions& options, const juce::String& value) {
              // An empty name would otherwise resolve to the working folder itself.
              if (value.isEmpty())
                  return juce::Result::fail ("--midi needs a file name");

              options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
              return juce::Result::ok();
          } },

        { "--vst3", "BUNDLE", "run a built .vst3 bundle through JUCE's VST3 hosting",
          [] (RenderOptions& options, const juce::String& value) {
              return readBundle ("--vst3", value, options, RenderOptions::PluginBuild::vst3);
          } },

        { "--lv2", "BUNDLE", "run a built .lv2 bundle through JUCE's LV2 hosting",
          [] (RenderOptions& options, const juce::String& value) {
              return readBundle ("--lv2", value, options, RenderOptions::PluginBuild::lv2);
          } },

        { "--edition", "NAME", "\"bass\" or \"guitar\": the edition whose recogniser runs (default: the build's)",
          [] (RenderOptions& options, const juce::String& value) {
              return readEitherWord ("--edition", value, "bass", "guitar", options.edition);
          } },

        { "--mode", "MODE", "\"poly\" (up to six pitches, guitar only) or \"mono\" (one note at a time)",
          [] (RenderOptions& options, const juce::String& value) {
              return readEitherWord ("--mode", value, "poly", "mono", options.mode);
          } },

        { "--patch", "NAME|FILE",
          "load a patch (a name from the patches folder, or a patch file) before any --slot, --program or --set",
          [] (RenderOptions& options, const juce::String& value) {
              if (value.trim().isEmpty())
                  return juce::Result::fail ("--patch needs the name of a patch or the path of a patch file");

              // Kept as text and not resolved to a path, because it may be the name of a patch as
              // well as a file.
              options.patch = value.trim();
              return juce::Result::ok();
          } },

        { "--slot", "KEY=NAME", "put the module NAME into the rack slot KEY (repeatable; --list-modules lists them)",
          [] (RenderOptions& options, const juce::String& value) { return readSlot (value, options); } },

        { "--program", "KEY=NAME", "choose the program NAME of the module in the rack slot KEY (before any --set)",
          [] (RenderOptions& options, const juce::String& value) { return readProgram (value, options); } },

        { "--set", "KEY:PARAM=VALUE",
          "set a module's parameter: a number in its range, or a text it shows (repeatable)",
          [] (RenderOptions& options, const juce::String& value) { return readSetting (value, options); } },

        { "--audio", "FILE", "write the plug-in's audio output as a 32-bit float WAV file",
          [] (RenderOptions& options, const juce::String& value) {
              if (value.isEmpty())
                  return juce::Result::fail ("--audio needs a file name");

              options.audioFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
              return juce::Result::ok();
          } },

        { "--record", "FILE",
          "record the input with the plug-in's recorder and write the recording it hands over when the transport "
          "moves back (a mono 16-bit WAV file)",
          [] (RenderOptions& options, const juce::String& value) {
              if (value.isEmpty())
                  return juce::Result::fail ("--record needs a file name");

              options.recordFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
              return juce::Result::ok();
          } },

        { "--list-modules", "", "list the modules of the six catalogue lists and stop (no INPUT needed)",
          [] (RenderOptions& options, const juce::String&) {
              // render returns after the listing, so an INPUT given along with this switch is not
              // played.
              options.listModules = true;
              return juce::Result::ok();
          } },

        { "--scan", "",
          "scan the VST3 and LV2 plug-ins (standard folders, VST3_PATH, LV2_PATH, the user's folders) into "
          "the plug-in cache, each in a child process, before anything else (no INPUT needed)",
          [] (RenderOptions& options, const juce::String&) {
              // Sets a flag and nothing more. render scans first, then goes on to the listing or
              // the recording if one was asked for; a failed scan ends the run.
              options.scan = true;
              return juce::Result::ok();
          } },

        { "--standalone", "PATH",
          "the standalone edition --scan starts for each plug-in (default: the setting \"standalonepath64\")",
          [] (RenderOptions& options, const juce::String& value) {
              if (value.isEmpty())
                  return juce::Result::fail ("--standalone needs the path of the standalone edition");

              options.standalone = juce::File::getCurrentWorkingDirectory().getChildFile (value);
              return juce::Result::ok();
          } },

        { "--help", "", "show this text",
          [] (RenderOptions& options, const juce::String&) {
              // Does not stop the parse: a wrong option after --help is still reported. It does
              // lift the need for an INPUT.
              options.showHelp = true;
              return juce::Result::ok();
          } },
    };

    return table;
}

// Matches the whole name, dashes included; abbreviations are not recognised. Returns nullptr for
// an unknown name.
const OptionRow* findOption (const juce::String& name)
{
    for (const auto& row : getOptionTable())
        if (name == row.name)
            return &row;

    return nullptr;
}
} // namespace

//==============================================================================
juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    bool inputSeen = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A single leading dash does not make an option, so "-take.wav" is an input name. A file
        // whose name starts with two dashes can be given as "./--take.wav". A bare "--" does not
        // end the options; it is refused below.
        if (! argument.startsWith ("--") || argument == "--")
        {
            if (inputSeen)
                return juce::Result::fail ("give one input recording, not also \"" + argument + "\"");

            if (argument.isEmpty() || argument == "--")
                return juce::Result::fail ("the input recording's name is empty");

            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
            inputSeen = true;
            continue;
        }

        // The first "=" separates name and value, and later ones belong to the value:
        // "--set=KEY:Mix=0.5" gives "--set" and "KEY:Mix=0.5". Without a "=" the name is the whole
        // argument.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool valueAttached = argument.containsChar ('=');
        const auto* row = findOption (name);

        if (row == nullptr)
            return juce::Result::fail ("unknown option \"" + name + "\" (--help lists the options)");

        juce::String value;

        if (*row->valueName == 0)
        {
            // Tests for the "=" rather than for a value, so "--scan=" is refused as well.
            if (valueAttached)
                return juce::Result::fail (name + " takes no value");
        }
        else if (valueAttached)
        {
            // May be empty, as in "--midi="; the row's store decides whether that is allowed.
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            if (i + 1 >= arguments.size())
                return juce::Result::fail (name + " needs a value (" + row->valueName + ")");

            // Steps past the value so that the loop does not read it as an argument of its own.
            // The next argument is taken whatever it looks like, even when it starts with "--".
            value = arguments[++i];
        }

        const auto stored = row->store (options, value);

        if (stored.failed())
            return stored;
    }

    if (! inputSeen && ! options.showHelp && ! options.listModules && ! options.scan)
        return juce::Result::fail ("no input recording given (--help shows the usage)");

    // Checked after the loop because --vst3 or --lv2 may come after the options it conflicts with.
    if (options.needsLinkedIn() && options.build != PluginBuild::linkedIn)
        return juce::Result::fail (
            "--patch, --slot, --program, --set, --record and --list-modules reach the rack of the plug-in linked "
            "into the tool: a VST3 or LV2 bundle keeps its own");

    if ((options.edition.isNotEmpty() || options.mode.isNotEmpty()) && options.build != PluginBuild::linkedIn)
        return juce::Result::fail ("--edition and --mode choose the recogniser of the plug-in linked into the tool: "
                                   "a VST3 or LV2 bundle runs its own edition's");

    // Asks getRecogniser instead of comparing edition, so that "--mode poly" alone is also refused
    // in a bass build, where no --edition was given.
    if (options.mode == "poly" && options.getRecogniser() == Recogniser::bass)
        return juce::Result::fail (
            "the bass recogniser follows one note at a time: --mode poly needs --edition guitar");

    return juce::Result::ok();
}

juce::String RenderOptions::getUsage (const juce::String& programName)
{
    juce::String text;
    text << "Usage: " << programName << " [OPTIONS] INPUT\n"
         << "Runs a WAV or FLAC recording through the plug-in block by block, as a host would, writes the\n"
         << "MIDI it sends as a standard MIDI file and lists it.\n\n"
         << "Options:\n";

    for (const auto& row : getOptionTable())
    {
        auto left = juce::String (row.name);

        if (*row.valueName != 0)
            left << " " << row.valueName;

        // The padding keeps the help texts in one column. The longest entry, "--set
        // KEY:PARAM=VALUE", has 21 characters and leaves one blank; an entry of 22 or more would
        // touch its help text, as paddedRight does not cut or add a gap.
        text << "  " << left.paddedRight (' ', 22) << row.help << "\n";
    }

    return text;
}

// An empty edition stands for the build's own. In a guitar build "--mode mono" gives guitarMono;
// in a bass build "--edition guitar" gives guitar, as a missing mode means poly there. For bass
// the mode makes no difference, and parse has already refused poly.
RenderOptions::Recogniser RenderOptions::getRecogniser() const
{
    const bool buildIsBass = ! PELVANORE_GUITAR_EDITION;
    const bool bass = edition.isEmpty() ? buildIsBass : edition == "bass";

    // Comes before the other cases so that a command line without either option leaves the
    // recogniser alone; naming the build's own edition is still an explicit choice.
    if (edition.isEmpty() && mode.isEmpty())
        return Recogniser::editionDefault;

    if (bass)
        return Recogniser::bass;

    return mode == "mono" ? Recogniser::guitarMono : Recogniser::guitar;
}

// Tells parse to refuse a bundle and render to set up the rack. An option that reaches into the
// linked-in plug-in has to be added here, or parse would accept it together with --vst3 or --lv2.
// --audio is absent because the host delivers the audio blocks for a bundle too.
bool RenderOptions::needsLinkedIn() const
{
    return patch.isNotEmpty() || ! slots.empty() || ! programs.empty() || ! settings.empty() || listModules
           || recordFile != juce::File();
}

juce::File RenderOptions::getMidiFile() const
{
    if (midiFile != juce::File())
        return midiFile;

    // The default lands in the working folder, not beside the input: "/music/take.wav" gives
    // "take-notes.mid" here. "take.flac" gives the same name, since the extension is dropped.
    return juce::File::getCurrentWorkingDirectory().getChildFile (input.getFileNameWithoutExtension() + "-notes.mid");
}

juce::String RenderOptions::describeBuild() const
{
    switch (build)
    {
        case PluginBuild::vst3:
            return "the VST3 bundle " + bundle.getFullPathName();
        case PluginBuild::lv2:
            return "the LV2 bundle " + bundle.getFullPathName();
        case PluginBuild::linkedIn:
        default:
            break;
    }

    return "the plug-in linked into the tool (createPluginFilter)";
}
