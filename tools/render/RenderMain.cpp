// pelvanore_render: runs a WAV or FLAC recording through the whole plug-in offline, block by
// block as a host does, writes the MIDI the plug-in sends as a standard MIDI file and lists it.
//
//     pelvanore_render [--block SAMPLES] [--rate HZ] [--channel N] [--midi FILE] [--audio FILE]
//                      [--record FILE] [--vst3 BUNDLE | --lv2 BUNDLE] [--edition bass|guitar] [--mode poly|mono]
//                      [--slot KEY=NAME]... [--set KEY:PARAMETER=VALUE]... INPUT
//     pelvanore_render --list-modules
//     pelvanore_render --scan [--standalone PATH] [--list-modules]
//
// By default the plug-in is the one linked into the tool, made by the same factory the format
// wrappers call; --vst3 and --lv2 load a built bundle through JUCE's plug-in hosting instead.
// --edition and --mode make the linked-in plug-in run another recogniser than its edition's;
// --slot and --set put modules into its rack and set their parameters, --audio keeps what the rack
// plays, --record starts the plug-in's recorder, moves the transport back after the input and
// writes the recording handed over, and --list-modules lists the modules its catalogue offers. --scan first scans the VST3
// and LV2 plug-ins into the plug-in cache, each examined by the standalone edition as a child
// process, as the plug-in browser's safe scan does. The
// plug-in keeps its settings and log where it always does (the user configuration folder,
// $XDG_CONFIG_HOME/Pelvanore). Exit status: 0 done, 1 the render failed, 2 a bad command line.

#include "InputRecording.h"
#include "MidiReport.h"
#include "OfflineHost.h"
#include "OutputFile.h"
#include "PluginSession.h"
#include "RackSetup.h"
#include "RecognisedNotes.h"
#include "RenderOptions.h"
#include "ScriptReport.h"

#include "shell/MCPlugin.h"

#include "engine/LogFile.h"
#include "engine/RecognitionResampler.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "platform/StandardErrorToFile.h"
#include "platform/UserConfigFolder.h"
#include "rack/scanner/PluginScanner.h"
#include "rack/scanner/ScannerChild.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsOptions.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr const char* programName = "pelvanore_render";
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int scanPollMs = 50;
constexpr const char* scanLogName = "Scan"; // the scan's log: "Dunmerro Log Scan.txt"

int fail (const juce::String& message, int status = exitFailed)
{
    std::cerr << programName << ": error: " << message << std::endl;
    return status;
}

juce::String describeRate (double rate)
{
    return juce::String (rate, rate == std::floor (rate) ? 0 : 2) + " Hz";
}

const char* describeRecogniser (RenderOptions::Recogniser recogniser)
{
    switch (recogniser)
    {
        case RenderOptions::Recogniser::bass:
            return "bass, one note at a time";
        case RenderOptions::Recogniser::guitar:
            return "guitar, up to six pitches at once";
        case RenderOptions::Recogniser::guitarMono:
            return "guitar, one note at a time";
        case RenderOptions::Recogniser::editionDefault:
        default:
            return "the edition's own";
    }
}

CorvellaInterface& controllerOf (PluginSession& session)
{
    return *dynamic_cast<MCPlugin&> (session.getProcessor()).getController();
}

/** Keeps the tracks of the recordings the engine hands to its observers, watching the engine
    from construction to destruction. */
class RecordingCatcher : public TarvexEngineObserver
{
public:
    explicit RecordingCatcher (TarvexEngine& engineToWatch)
    {
        receivesPlayerData = false;
        engineToWatch.addObserver (this);
        engine = &engineToWatch; // the base's destructor removes it
    }

    void recordingFinished (TarvexPlayer&, Track::Ptr track) override { tracks.push_back (track); }

    std::vector<Track::Ptr> tracks;
};

constexpr int recordingTempo = 120; // the start-up's tempo; a recording without beats ignores it

/** The plug-in's audio as a 32-bit float WAV file, written block by block as the render plays.
    A regular file (or a name nothing holds yet) is written as a temporary file beside it that
    takes its place once the render has ended well: a render that fails (a wrong --slot, a
    damaged recording) leaves the user's file as it was. A device, a pipe or a link is written
    through in place, as OutputFile writes them. */
class AudioFileOutput
{
public:
    juce::Result open (const juce::File& fileToWrite, double rate, int numChannels)
    {
        file = fileToWrite;

        if (OutputFile::isReplacedWhole (file))
            temporary = std::make_unique<juce::TemporaryFile> (file);

        auto output = std::make_unique<juce::FileOutputStream> (temporary != nullptr ? temporary->getFile() : file);

        if (! output->openedOk())
            return juce::Result::fail ("cannot write the audio file " + file.getFullPathName() + ": "
                                       + output->getStatus().getErrorMessage());

        output->setPosition (0);
        output->truncate();

        constexpr int floatBits = 32;
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (output.get(), rate, (unsigned int) numChannels, floatBits, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file at " + describeRate (rate));

        stream = output.release(); // the writer owns it now
        return juce::Result::ok();
    }

    bool write (const juce::AudioBuffer<float>& block, int numSamples)
    {
        peak = juce::jmax (peak, block.getMagnitude (0, numSamples));
        return writer->writeFromAudioSampleBuffer (block, 0, numSamples) && ! stream->getStatus().failed();
    }

    juce::Result close()
    {
        const bool flushed = writer->flush() && ! stream->getStatus().failed();
        writer.reset();

        if (! flushed)
            return juce::Result::fail ("writing the audio file " + file.getFullPathName() + " failed");

        if (temporary != nullptr && ! temporary->overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot replace the audio file " + file.getFullPathName());

        return juce::Result::ok();
    }

    float getPeak() const noexcept { return peak; }

private:
    juce::File file;
    std::unique_ptr<juce::TemporaryFile> temporary; // removed when the render ends early
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    float peak = 0.0f;
};

int listModules (const RenderOptions& options)
{
    juce::String error;
    auto session = PluginSession::open (options, 0.0, options.blockSize, error);

    if (session == nullptr)
        return fail (error);

    auto& controller = controllerOf (*session);
    controller.rebuildModuleLists();
    std::cout << RackSetup::listModules (controller) << std::flush;

    // What the plug-in has to tell about its settings (a settings file that cannot be read or
    // saved), as a render tells it: the log may be as unwritable as the settings.
    for (const auto& notice : controller.getNotices())
        std::cerr << programName << ": note: " << notice << std::endl;

    return 0;
}

/** The standalone edition --scan starts: the one given with --standalone; else the one the
    settings store, the one built beside the renderer, or one in the renderer's own folder,
    whichever answers first. Empty, with the places tried in `tried`, when none answers. */
juce::String findStandalone (const RenderOptions& options, juce::StringArray& tried)
{
    if (options.standalone != juce::File())
    {
        const auto given = options.standalone.getFullPathName();
        tried.add (given + " (given)");
        return ScannerChild::isValidStandaloneExecutable (given) ? given : juce::String();
    }

    juce::StringArray candidates;
    candidates.add (makeSettingsOptions (PELVANORE_PRODUCT_NAME)->getValue (SettingsKeys::standalonePath));
#ifdef PELVANORE_BUILT_STANDALONE
    candidates.add (PELVANORE_BUILT_STANDALONE);
#endif
    candidates.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                        .getSiblingFile (PELVANORE_PRODUCT_NAME)
                        .getFullPathName());
    candidates.removeEmptyStrings();
    candidates.removeDuplicates (false);

    for (const auto& candidate : candidates)
    {
        tried.add (candidate);

        if (ScannerChild::isValidStandaloneExecutable (candidate))
            return candidate;
    }

    return {};
}

/** The safe scan of the hosted plug-ins into the plug-in cache, as the plug-in browser runs it:
    its console lines go to the standard output. */
int scanPlugins (const RenderOptions& options)
{
    juce::StringArray tried;
    const auto path = findStandalone (options, tried);

    if (path.isEmpty())
        return fail ("--scan needs the standalone edition, and none answers as one"
                         + (tried.isEmpty() ? juce::String() : " (tried " + tried.joinIntoString (", ") + ")")
                         + ": give --standalone PATH",
                     exitUsage);

    std::cout << "standalone edition: " << path << "\n" << std::flush;

    // The LV2 library's own messages go into the log, not between the scan's lines.
    const auto log = getMakerFolder().getChildFile (makeLogFileName (PELVANORE_PRODUCT_NAME, scanLogName));
    const StandardErrorToFile libraryMessages (log);

    if (libraryMessages.isRedirected())
        std::cout << "plug-in library messages: " << log.getFullPathName() << "\n" << std::flush;

    PluginScanner scanner;

    if (const auto started = scanner.startScan (path); started.isNotEmpty())
        return fail (started);

    std::cout << "scanning into " << scanner.getCacheFolder().getFullPathName() << "\n" << std::flush;
    juce::String line;

    while (scanner.isScanning())
    {
        while (scanner.popConsoleLine (line))
            std::cout << line << "\n" << std::flush;

        juce::Thread::sleep (scanPollMs);
    }

    while (scanner.popConsoleLine (line))
        std::cout << line << "\n";

    std::cout << std::flush;
    return scanner.getOutcome() == PluginScanner::Outcome::complete ? 0 : fail ("the scan did not complete");
}

int render (const RenderOptions& options)
{
    if (options.scan)
        if (const int scanned = scanPlugins (options);
            scanned != 0 || (! options.listModules && options.input == juce::File()))
            return scanned;

    if (options.listModules)
        return listModules (options);

    const auto midiFile = options.getMidiFile();

    if (OutputFile::isSameFile (midiFile, options.input))
        return fail ("the MIDI file would replace the input recording " + options.input.getFullPathName(), exitUsage);

    if (options.audioFile != juce::File()
        && (OutputFile::isSameFile (options.audioFile, options.input)
            || OutputFile::isSameFile (options.audioFile, midiFile)))
        return fail ("the audio file would replace the input recording or the MIDI file", exitUsage);

    if (options.recordFile != juce::File()
        && (OutputFile::isSameFile (options.recordFile, options.input)
            || OutputFile::isSameFile (options.recordFile, midiFile)
            || (options.audioFile != juce::File() && OutputFile::isSameFile (options.recordFile, options.audioFile))))
        return fail ("the recording would replace the input recording, the MIDI file or the audio file", exitUsage);

    if (! midiFile.getParentDirectory().isDirectory())
        return fail ("the folder for the MIDI file does not exist: " + midiFile.getParentDirectory().getFullPathName());

    if (midiFile.isDirectory())
        return fail ("the MIDI file's name is a folder: " + midiFile.getFullPathName());

    // A rate given on the command line is checked before the recording is read and resampled. The
    // plug-in recognises at any whole rate in its range: at rates its recognisers do not run at
    // (44100, 48000, 88200, 96000, 176400 and 192000 Hz), it hears its input resampled.
    const auto unsupported = [] (double rate) {
        return "the plug-in recognises notes at sample rates from "
               + describeRate (RecognitionResampler::lowestHostRate) + " to "
               + describeRate (RecognitionResampler::highestHostRate) + " (whole numbers of Hz); " + describeRate (rate)
               + " is not one of them";
    };

    const auto recognisable = [] (double rate) {
        return rate == std::floor (rate) && RecognitionResampler::chooseRecognitionRate ((int) rate) > 0;
    };

    if (options.sampleRate > 0.0 && ! recognisable (options.sampleRate))
        return fail (unsupported (options.sampleRate), exitUsage);

    InputRecording recording;
    const auto opened = recording.open (options.input, options.sampleRate, options.channel);

    if (opened.failed())
        return fail (opened.getErrorMessage());

    const double rate = recording.getHostRate();

    if (! recognisable (rate))
        return fail (unsupported (rate) + " (the rate of " + options.input.getFileName() + "; --rate resamples it)");

    if (recording.getSilenceWarning().isNotEmpty())
        std::cerr << programName << ": warning: " << recording.getSilenceWarning() << std::endl;

    juce::String error;
    auto session = PluginSession::open (options, rate, options.blockSize, error);

    if (session == nullptr)
        return fail (error);

    std::cout << "plug-in: " << session->describe() << ", " << options.describeBuild() << "\n"
              << "input:   " << options.input.getFullPathName() << " (" << recording.getFormatName() << ", "
              << recording.getFileChannels() << (recording.getFileChannels() == 1 ? " channel, " : " channels, ")
              << describeRate (recording.getFileRate()) << ", " << juce::String (recording.getLengthSeconds(), 2)
              << " s)\n"
              << "host:    " << describeRate (rate) << ", blocks of " << options.blockSize << " samples"
              << (rate != recording.getFileRate() ? ", recording resampled" : "")
              << (options.channel > 0 ? ", channel " + juce::String (options.channel) + " into both inputs"
                                      : juce::String())
              << "\n";

    if (const int recognitionRate = RecognitionResampler::chooseRecognitionRate ((int) rate);
        recognitionRate != (int) rate)
        std::cout << "         the recogniser hears the input resampled to " << describeRate (recognitionRate) << "\n";

    if (options.build == RenderOptions::PluginBuild::linkedIn)
        std::cout << "settings and log: " << getMakerFolder().getFullPathName() << "\n";

    std::cout << std::flush;

    if (recording.getWarning().isNotEmpty())
        std::cerr << programName << ": warning: " << recording.getWarning() << std::endl;

    AudioFileOutput audio;
    RecordedMidi midi;
    juce::int64 samplesPlayed = 0;
    RecognisedNotes recognised;

    {
        OfflineHost host (session->getProcessor(), rate, options.blockSize);

        if (const auto prepared = host.prepare(); prepared.failed())
            return fail (prepared.getErrorMessage());

        if (const auto started = session->finishStartup(); started.failed())
            return fail (started.getErrorMessage());

        std::cout << "start-up: recognition on after "
                  << (session->getStartupTicks() > 0
                          ? juce::String (session->getStartupTicks()) + " timer ticks driven, "
                          : juce::String())
                  << juce::String (session->getStartupSeconds(), 1) << " s\n";

        // The patch the start-up loaded (the settings' "patch"), where the tool can see it.
        if (options.build == RenderOptions::PluginBuild::linkedIn)
        {
            const auto& patch = controllerOf (*session).getCurrentPatchName();
            std::cout << "patch:   " << (patch.isNotEmpty() ? patch : juce::String ("none (the empty patch)")) << "\n";
        }

        std::cout << "\n" << std::flush;

        if (const auto chosen = session->chooseRecogniser (options.getRecogniser()); chosen.failed())
            return fail (chosen.getErrorMessage());

        if (options.getRecogniser() != RenderOptions::Recogniser::editionDefault)
            std::cout << "recogniser: " << describeRecogniser (options.getRecogniser()) << "\n\n" << std::flush;

        // The scripts' errors that the plug-in logs are said here too.
        std::unique_ptr<ScriptReport> scripts;

        if (options.build == RenderOptions::PluginBuild::linkedIn)
            scripts = std::make_unique<ScriptReport> (*controllerOf (*session).getEngine());

        if (options.needsLinkedIn())
        {
            juce::String rack;

            if (const auto applied = RackSetup::apply (controllerOf (*session), options, rack); applied.failed())
                return fail (applied.getErrorMessage(), exitUsage);

            // The engine's tick logs what the scripts' OnStart said.
            controllerOf (*session).getEngine()->update();
            std::cout << rack << (scripts != nullptr ? scripts->takeLines() : juce::String()) << "\n" << std::flush;
        }

        // Only a command line the rack took whole opens an output: a typo in --slot, --patch or
        // --set leaves every file the user named as it was, also one written through in place.
        if (options.audioFile != juce::File())
            if (const auto audioOpened = audio.open (options.audioFile, rate, InputRecording::hostChannels);
                audioOpened.failed())
                return fail (audioOpened.getErrorMessage());

        if (session->getStartupNote().isNotEmpty())
            std::cerr << programName << ": note: " << session->getStartupNote() << std::endl;

        // What the plug-in has to tell about its settings and its start.
        if (options.build == RenderOptions::PluginBuild::linkedIn)
            for (const auto& notice : controllerOf (*session).getNotices())
                std::cerr << programName << ": note: " << notice << std::endl;

        // The plug-in's recorder hears the input; moving the transport back hands the recording over.
        // (--record needs the linked-in plug-in, as --slot does.)
        const bool recordInput = options.recordFile != juce::File();
        auto* engine = recordInput ? controllerOf (*session).getEngine() : nullptr;
        std::unique_ptr<RecordingCatcher> catcher;

        if (recordInput)
        {
            catcher = std::make_unique<RecordingCatcher> (*engine);
            engine->getPlayer()->startRecording (0, false, recordingTempo, 0, 0, false);

            if (engine->getPlayer()->getRecorder() == nullptr)
                return fail ("the plug-in's recorder did not start");
        }

        // The linked-in player shows what its recogniser heard, block by block.
        auto* player = options.build == RenderOptions::PluginBuild::linkedIn
                           ? controllerOf (*session).getEngine()->getPlayer()
                           : nullptr;
        const bool writeAudio = options.audioFile != juce::File();
        OfflineHost::OutputSink sink;

        if (writeAudio || player != nullptr)
            sink = [&audio, &recognised, player, writeAudio] (const juce::AudioBuffer<float>& block, int numSamples) {
                if (player != nullptr)
                    recognised.update (*player);
                return ! writeAudio || audio.write (block, numSamples);
            };

        if (const auto played = host.play (recording, sink); played.failed())
            return fail (options.input.getFullPathName() + ": " + played.getErrorMessage());

        midi = host.takeMidi();
        samplesPlayed = host.getSamplesPlayed();

        // The engine's message-thread tick (a plug-in's window drives it while it is open), once
        // after the play: what the modules kept for the log, a script's first errors among it, is
        // written. A recording's hand-over runs the tick itself.
        if (options.build == RenderOptions::PluginBuild::linkedIn && ! recordInput)
            controllerOf (*session).getEngine()->update();

        if (recordInput)
        {
            host.rewind();
            engine->update();
            const auto tracks = std::move (catcher->tracks);
            catcher.reset();

            if (tracks.size() != 1 || tracks.front()->audioData == nullptr)
                return fail ("moving the transport back handed over " + juce::String ((int) tracks.size())
                             + " recordings instead of one");

            const auto& image = *tracks.front()->audioData;

            if (const auto written = OutputFile::write (options.recordFile, image.getData(), image.getSize());
                written.failed())
                return fail (written.getErrorMessage());

            std::cout << "recording: " << options.recordFile.getFullPathName() << " ("
                      << juce::String ((double) image.getSize() / 1024.0, 1) << " KB)\n"
                      << std::flush;
        }

        // The scripts end here, as the plug-in's going would end them: what they say then is said too.
        if (scripts != nullptr)
        {
            RackSetup::endScripts (controllerOf (*session));
            std::cout << scripts->takeLines() << std::flush;
        }
    }

    const MidiReport report (midi, rate, samplesPlayed);

    if (! report.writeListing (std::cout))
        std::cout << "(the plug-in sent no MIDI)\n";

    std::cout << "\n"
              << "recognised "
              << (options.build == RenderOptions::PluginBuild::linkedIn
                      ? MidiReport::describeNotes (recognised.getPitches())
                      : juce::String ("notes: shown by the plug-in linked into the tool only"))
              << "\n"
              << "sent " << report.getNoteSummary() << "\n"
              << std::flush;

    const auto written =
        report.writeMidiFile (midiFile, session->getProcessor().getName() + ": " + options.input.getFileName());

    if (written.failed())
        return fail (written.getErrorMessage());

    std::cout << "MIDI file: " << midiFile.getFullPathName() << std::endl;

    if (options.audioFile != juce::File())
    {
        if (const auto written = audio.close(); written.failed())
            return fail (written.getErrorMessage());

        std::cout << "audio file: " << options.audioFile.getFullPathName() << " (peak "
                  << juce::String (juce::Decibels::gainToDecibels (audio.getPeak()), 1) << " dB)" << std::endl;
    }

    // The settings are saved when the plug-in goes; a settings file that cannot be written is
    // said here, where the user reads the render's outcome.
    if (options.build == RenderOptions::PluginBuild::linkedIn)
    {
        auto& controller = controllerOf (*session);
        const auto told = controller.getNotices();

        if (! controller.saveSettings())
            for (const auto& notice : controller.getNotices())
                if (! told.contains (notice))
                    std::cerr << programName << ": note: " << notice << std::endl;
    }

    // The plug-in goes while JUCE's message loop is still there.
    session.reset();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    const auto parsed = RenderOptions::parse (arguments, options);

    if (parsed.failed())
        return fail (parsed.getErrorMessage(), exitUsage);

    if (options.showHelp)
    {
        std::cout << RenderOptions::getUsage (programName);
        return 0;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return render (options);
}
