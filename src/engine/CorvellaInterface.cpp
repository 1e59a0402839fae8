#include "engine/CorvellaInterface.h"

#include "engine/LogFile.h"
#include "engine/PatchShareCodec.h"
#include "engine/PresetPatches.h"
#include "engine/TarvexPlayer.h"
#include "midimachines/lua/DefaultScripts.h"
#include "platform/CrashHandler.h"
#include "platform/CrashReport.h"
#include "rack/BuiltInModules.h"
#include "rack/ImpulseIdentifier.h"
#include "rack/PatchKeys.h"
#include "rack/PatchSlots.h"
#include "rack/PatchTreeValues.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"
#include "rack/TuningStore.h"
#include "rack/settings/SettingsKeys.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr const char* standaloneWrapperName = "Standalone";

/** The value of a MIDI data byte as a normalised control value. */
float normaliseMidiValue (int value)
{
    constexpr float oneOver127 = 1.0f / 127.0f;
    return (float) value * oneOver127;
}
} // namespace

//==============================================================================
CorvellaInterface::CorvellaInterface (UiStyle* styleToUse, const juce::String& productNameToUse,
                                      const juce::String& versionToUse, const juce::String& wrapperType,
                                      const juce::String& host, int instance, const juce::String&)
    : style (styleToUse),
      productName (productNameToUse.isNotEmpty() ? productNameToUse : juce::String (PELVANORE_PRODUCT_NAME)),
      version (versionToUse),
      wrapperTypeName (wrapperType),
      midiOnlyToDevice (wrapperType == standaloneWrapperName),
      instanceNumber (instance),
      patchTree (PatchKeys::documentTag),
      playerControls ([this] { return getPlayer(); }),
      patches ([this] { return getUserFolder ("Patches"); }, defaultPatchName)
{
    ProcessValues::currentController = this;
    ProcessValues::bassEdition = ! PELVANORE_GUITAR_EDITION;

    if (ProcessValues::bassEdition)
        Controls::setNoiseGateDefault (Controls::bassNoiseGateDefault);
    ProcessValues::productName = productName;
    ProcessValues::version = version;
    ProcessValues::wrapperTypeName = wrapperTypeName;
    ProcessValues::releaseBuild = true;
    ProcessValues::hostName = host;

    CrashReport::prepare();
    installCrashHandler (&CorvellaInterface::handleCrash);

    settings = std::make_unique<UserSettings> (productName);
    startupPatchGuard = std::make_unique<StartupPatchGuard> (settings->getBaseFolder(), productName);
    log = openLogFile (settings->getBaseFolder(), productName, version, wrapperTypeName, instanceNumber);
    crashLogFile = ::open (log->getLogFile().getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
    writeLog ("Log file: " + log->getLogFile().getFullPathName());
    writeLog ("Settings file: " + settings->getProperties().getFile().getFullPathName());

    for (const auto& line : settings->takeLogLines())
        writeLog (line);

    // Until the terms are accepted every start is a first run; its content is written once per
    // version, so that a user's changes to the presets and example machines survive later starts.
    if (! settings->isEulaAccepted (version) && ! settings->isFirstRunContentWritten (version))
    {
        writeLog ("Creating Preset Patches");
        createPresetPatches();
        writeLog ("Creating MIDI Machines");
        createDefaultMidiMachines (true);
        settings->setFirstRunContentWritten (version);
    }

    // The file on disk keeps naming the user's patch: the start-up's patch load is protected by
    // its own marker (StartupPatchGuard). This save writes the repairs of the opening, makes the
    // file on a first start, and finds out early when the folder cannot be written.
    writeLog ("Saving settings");
    saveSettings();

    writeLog ("Creating Tarvex Engine");
    ownedEngine = new TarvexEngine (settings->getBaseFolder().getFullPathName(), *log);
    engine = ownedEngine.get();

    writeLog ("User Directory: " + getUserFolder ({}).getFullPathName());

    writeLog ("Setup Tarvex Engine");
    engine->addObserver (this);
    engine->platform->addObserver (this);

    audioSystem = std::make_unique<ExternalAudioSystem> (engine, makeInstanceName());

    // The edition's noise gate default is in place only now.
    controls.resetMirror();
}

CorvellaInterface::~CorvellaInterface()
{
    writeLog ("Saving Settings");
    saveSettings();

    writeLog ("Stopping Tarvex Engine");
    engine->platform->removeObserver (this);

    writeLog ("Destroying audio system");
    audioSystem.reset();

    // The engine's last lines still reach this observer, which stays registered until the
    // engine's destruction empties its list.
    writeLog ("Destroying Tarvex Engine");
    jassert (ownedEngine->getReferenceCount() == 1);
    ownedEngine = nullptr;
    engine = nullptr;

    writeLog ("Destroying interface");
    ProcessValues::currentController = nullptr;
    writeLog ("Exit Ended");

    if (crashLogFile >= 0)
        ::close (crashLogFile);
}

bool CorvellaInterface::saveSettings()
{
    if (settings->save())
        return true;

    const auto path = settings->getProperties().getFile().getFullPathName();
    writeLog ("Error: could not save the settings file " + path);
    settings->addNotice ("The settings could not be saved to " + path + ".");
    return false;
}

juce::StringArray CorvellaInterface::getNotices() const
{
    auto all = settings->getNotices();
    all.addArray (notices);
    return all;
}

//==============================================================================

juce::String CorvellaInterface::makeInstanceName() const
{
    return productName + " #" + juce::String (instanceNumber);
}

juce::String CorvellaInterface::getPatchDescription() const
{
    return readTreeValue (patchTree, PatchKeys::description);
}

void CorvellaInterface::setPatchDescription (const juce::String& text)
{
    setPatchValue (patchTree, PatchKeys::description, text);
}

void CorvellaInterface::setInstrumentsSetting (const juce::String& text)
{
    getSettings()->setValue (SettingsKeys::instruments, text);
}

void CorvellaInterface::setSfzFolder (const juce::String& path)
{
    getSettings()->setValue (SettingsKeys::sfzFolder, path);
    rebuildModuleLists();
}

void CorvellaInterface::setCabinetFolder (const juce::String& path)
{
    getSettings()->setValue (SettingsKeys::cabinetFolder, path);
    rebuildModuleLists();
}

void CorvellaInterface::setReverbFolder (const juce::String& path)
{
    getSettings()->setValue (SettingsKeys::reverbFolder, path);
    rebuildModuleLists();
}

void CorvellaInterface::setMidiInput (const juce::String& deviceName)
{
    getSettings()->setValue (SettingsKeys::midiInput, deviceName);
}

void CorvellaInterface::setMidiInputChannel (int channel)
{
    getSettings()->setValue (SettingsKeys::midiInputChannel, channel);
    engine->midiInputChannel = channel;
}

void CorvellaInterface::setInputGain (float gain)
{
    getSettings()->setValue (SettingsKeys::inputGain, gain);

    if (auto* player = getPlayer())
        player->inputGain = gain;
}

bool CorvellaInterface::selectMidiOutput (const juce::String& name)
{
    audioSystem->midiOutputOff = name.isEmpty();

    const bool selected = audioSystem->selectMidiOutput (name);

    // A port that cannot be made or opened is no reason to stop: the user finds the reason here.
    if (name.isNotEmpty() && audioSystem->getMidiOutputName() != name)
        writeLog ("Could not open MIDI output: " + name);

    if (! selected)
        return false;

    getSettings()->setValue (SettingsKeys::midiOutput, name);
    return true;
}

//==============================================================================
void CorvellaInterface::update()
{
    engine->update();

    if (pendingPatchCountdown > 0 && --pendingPatchCountdown == 0)
    {
        if (pendingPatchName == currentPatchName)
            pendingPatchName.clear();

        if (pendingPatchName.isNotEmpty())
        {
            juce::String errorText;

            if (! loadPatch (pendingPatchName, errorText))
                writeLog ("Error loading project: " + pendingPatchName);
        }

        pendingPatchName.clear();
    }

    loadReceivedShareText();
}

void CorvellaInterface::loadReceivedShareText()
{
    // Only the newest text counts; nothing is allocated while none waits.
    if (shareTexts.getNumReady() == 0)
        return;

    juce::String text;
    for (juce::String taken; shareTexts.pop (taken);)
        text = taken;

    juce::String name;
    const auto result = PatchShareCodec (*this).load (text, name);

    if (result.failed())
    {
        logMessage (LogLevel::warning, "Share code not loaded: " + result.getErrorMessage());
        return;
    }

    logPatchChange ("Load Share Code: " + name);
    currentPatchName = name;

    for (auto* observer : interfaceObservers)
        observer->patchChanged();
}

void CorvellaInterface::addObserver (CorvellaInterfaceObserver* observer)
{
    const juce::ScopedLock sl (interfaceObserverLock);
    interfaceObservers.insert (observer);
}

void CorvellaInterface::removeObserver (CorvellaInterfaceObserver* observer)
{
    const juce::ScopedLock sl (interfaceObserverLock);
    interfaceObservers.erase (observer);
}

void CorvellaInterface::writeLog (const juce::String& text)
{
    if (log != nullptr)
        log->logMessage (text);
}

//==============================================================================
void CorvellaInterface::logMessage (LogLevel level, const juce::String& text)
{
    const auto known = knownLogLevel (level);
    writeLog (getLogLevelName (known) + ": " + text);

    // This may run on the host's prepare thread while the message thread changes the set.
    const juce::ScopedLock sl (interfaceObserverLock);

    for (auto* observer : interfaceObservers)
        observer->logMessage (known, text);
}

void CorvellaInterface::midiFromEngine (TarvexPlayer&, const juce::MidiMessage& message)
{
    if (message.isController())
    {
        const int number = message.getControllerNumber();
        const float value = normaliseMidiValue (message.getControllerValue());
        const int learning = midiLearn.getLearningControl();

        if (learning != MidiLearn::noControl)
        {
            midiLearn.learnWaitingControl (number);
            setNormalisedControlValue (learning, number, value);
            midiLearn.setLearningControl (MidiLearn::noControl);
        }
        else if (const int control = midiLearn.findControl (number); control >= 0)
        {
            setNormalisedControlValue (control, number, value);
        }
    }
    else if (message.isProgramChange())
    {
        const int program = message.getProgramChangeNumber();
        writeLog ("Program Change " + juce::String (program));

        // The numbered lookup needs the list too: it is built here when nothing has listed the
        // patches yet.
        const auto& names = getPatchFiles (false);
        pendingPatchName = findPatchForProgram (program);

        if (pendingPatchName.isEmpty())
            pendingPatchName = names.isEmpty() ? juce::String() : names[program % names.size()];

        pendingPatchCountdown = programChangeUpdates;

        for (auto* observer : interfaceObservers)
            observer->patchRequested (pendingPatchName);
    }
}

void CorvellaInterface::applicationBackground()
{
    writeLog ("Application Background");
}

void CorvellaInterface::applicationActive()
{
    writeLog ("Application Active");
}

//==============================================================================
TarvexPlayer* CorvellaInterface::getPlayer() const noexcept
{
    return engine != nullptr ? engine->getPlayer() : nullptr;
}

juce::PropertiesFile* CorvellaInterface::getSettings() const
{
    return settings != nullptr ? &settings->getProperties() : nullptr;
}

juce::File CorvellaInterface::getLogFile() const
{
    return log != nullptr ? log->getLogFile() : juce::File();
}

void CorvellaInterface::handleCrash (void*)
{
    // Signal context: nothing here allocates, locks or builds a string.
    auto* controller = ProcessValues::currentController.load();

    if (controller == nullptr)
        return;

    const int fd = controller->crashLogFile;
    CrashReport::writeText (fd, "Crash:\r\n");
    CrashReport::writeBacktrace (fd);

    if (const auto* audio = controller->audioSystem.get())
    {
        CrashReport::writeText (fd, "\r\ne ");
        CrashReport::writeNumber (fd, audio->sampleRate.load());
        CrashReport::writeText (fd, " ");
        CrashReport::writeNumber (fd, audio->blocksPerSecond.load());
        CrashReport::writeText (fd, "\r\n");
    }
    else
    {
        CrashReport::writeText (fd, "\r\nNo audio system\r\n");
    }
}

//==============================================================================
// Recognition, setters and MIDI from the user interface.

void CorvellaInterface::startRecognition()
{
    writeLog ("<<");
    engine->allNotesOff();

    if (auto* player = getPlayer())
        player->createRecognitionProcessor (ProcessValues::bassEdition ? RecognitionMode::bass
                                                                       : RecognitionMode::guitar);
}

void CorvellaInterface::stopRecognition()
{
    writeLog (">>");

    if (auto* player = getPlayer())
        player->createRecognitionProcessor (RecognitionMode::none);

    engine->allNotesOff();
}

void CorvellaInterface::setNoiseGate (float level)
{
    if (level < 0.0f)
        level = Controls::builtInNoiseGateDefault;

    playerControls.applyToPlayerSettings (controls, Controls::noiseGate, level, true);
    playerControls.applyOnMessageThread (Controls::noiseGate, level);
    setControlValue (Controls::noiseGate, level);
}

void CorvellaInterface::setPitchBendRange (int semitones)
{
    if (auto* player = getPlayer())
        player->setPitchBendMode (! ProcessValues::bassEdition && getControlInt (Controls::pitchBends) != 0, semitones);

    setControlInt (Controls::pitchBendRange, semitones);
}

void CorvellaInterface::setPitchBends (bool on)
{
    if (ProcessValues::bassEdition)
        return;

    if (auto* player = getPlayer())
        player->setPitchBendMode (on, getControlInt (Controls::pitchBendRange));

    setControlInt (Controls::pitchBends, on ? 1 : 0);
}

void CorvellaInterface::sendNote (int note, juce::uint8 velocity)
{
    constexpr int noteOffStatus = 0x80;
    constexpr int noteOnStatus = 0x90;
    constexpr int maxVelocity = 127;

    const int number = note & 0x7f;

    if (velocity == 0)
        sendMidiMessage (juce::MidiMessage (noteOffStatus, number, 0));
    else
        sendMidiMessage (juce::MidiMessage (noteOnStatus, number, juce::jmin ((int) velocity, maxVelocity)));
}

void CorvellaInterface::sendMidiMessage (const juce::MidiMessage& message)
{
    engine->queueMidi (message);
}

//==============================================================================
// Patches.

bool CorvellaInterface::isUserPatch (const juce::String& name) const
{
    return ! PatchLibrary::isFactoryName (name.isEmpty() ? currentPatchName : name);
}

bool CorvellaInterface::createPatch (const juce::String& name, bool fromCurrentState)
{
    if (! isValidPatchName (name) || patches.getFile (name).existsAsFile())
        return false;

    if (fromCurrentState)
        return savePatch (name);

    return patches.write (name, juce::XmlElement (PatchKeys::documentTag));
}

bool CorvellaInterface::savePatch (const juce::String& name)
{
    if (! isValidPatchName (name) || PatchLibrary::isProtectedName (name))
        return false;

    const auto document = createPatchXml();
    return patches.write (name, *document);
}

bool CorvellaInterface::deletePatch (const juce::String& name)
{
    if (! patches.remove (name))
        return false;

    if (name == currentPatchName)
    {
        juce::String errorText;
        loadPatch (PatchLibrary::factoryPatchNames[0], errorText);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> CorvellaInterface::createPatchXml()
{
    applyPendingControlChanges();

    // No patch file loaded (the empty patch after a failed or interrupted start-up load, a host's
    // own state): the patch the user chose stays the one that starts next.
    if (currentPatchName.isNotEmpty())
        getSettings()->setValue (SettingsKeys::patch, currentPatchName);

    savePatchSlots();
    return patchTree.createXml();
}

void CorvellaInterface::savePatchSlots()
{
    auto* player = getPlayer();

    PatchSlots::write (patchTree, [player] (int slot) {
        return player != nullptr ? player->getRackSlot (slot).getInstance() : VSTHostProcessor::Ptr();
    });
}

bool CorvellaInterface::restorePatchState (const juce::XmlElement& document, juce::String& errorText)
{
    if (! document.hasTagName (PatchKeys::documentTag))
    {
        errorText = "Not a patch: " + document.getTagName();
        return false;
    }

    // Changes still waiting belong to the patch that is being replaced.
    applyPendingControlChanges();
    patchTree = juce::ValueTree::fromXml (document);

    const auto problems = restoreRack();

    midiLearn.rebuildFromTree();
    controls.applyStoredControls();
    setTuning (getTuning());

    for (auto* observer : interfaceObservers)
        observer->patchChanged();

    errorText = problems.joinIntoString ("\n");
    return true;
}

juce::StringArray CorvellaInterface::restoreRack()
{
    juce::StringArray problems;

    // A module that cannot be made leaves its slot empty: what the slot held belongs to the patch
    // being replaced.
    const auto load = [this, &problems] (int slot, const PatchSlots::StoredModule& stored) {
        const auto error = loadModuleIntoSlot (slot, stored.name, stored.stateText);

        if (error.isEmpty())
            return true;

        loadModuleIntoSlot (slot, {}, {});
        problems.add ("Could not load " + stored.name + " into " + RackSlots::table[(size_t) slot].key + ": " + error);
        writeLog ("Warning: " + problems[problems.size() - 1]);
        return false;
    };

    const auto moduleIn = [this] (int slot) { return getPlayer()->getRackSlot (slot).getInstance(); };

    // Older documents keep a transposition and a sustain as items of their own: they become the
    // first MIDI machines, and the stored machines move down behind them.
    int nextSlot = 0;

    if (const int semitones = readTreeInt (patchTree, PatchKeys::pitchShift, 0);
        semitones != 0 && load (nextSlot, { "Transposer", {} }))
    {
        if (auto transposer = moduleIn (nextSlot))
        {
            transposer->setParameter (0, (semitones / 12) * 0.25 + 0.5);
            transposer->setParameter (1, (semitones % 12) / 24.0 + 0.5);
        }

        writeTreeInt (patchTree, PatchKeys::pitchShift, 0);
        ++nextSlot;
    }

    if (const int percent = readTreeInt (patchTree, PatchKeys::sustain, 0);
        percent > 0 && load (nextSlot, { "Sustain", {} }))
    {
        if (auto sustain = moduleIn (nextSlot))
            sustain->setParameter (0, percent / 100.0);

        writeTreeInt (patchTree, PatchKeys::sustain, 0);
        ++nextSlot;
    }

    for (int machine = 0; nextSlot + machine < TarvexPlayer::numMidiMachineSlots; ++machine)
        load (nextSlot + machine, PatchSlots::read (patchTree, RackSlots::table[(size_t) machine]));

    for (const int slot : PatchSlots::restoringOrder)
        load (slot, PatchSlots::read (patchTree, RackSlots::table[(size_t) slot]));

    return problems;
}

Tuning CorvellaInterface::getTuning() const
{
    const bool bass = ProcessValues::bassEdition;
    const auto mask = TuningStore::readMask (patchTree, TuningStore::keyFor (bass));
    return TuningStore::tuningOf (mask, bass ? Tuning::bassPlayed() : Tuning::guitar());
}

void CorvellaInterface::setTuning (const Tuning& tuning)
{
    auto record = tuning;
    record.spare = 0;

    if (auto* player = getPlayer())
    {
        player->setTuning (record);
        player->createRecognitionProcessor (player->recognitionMode);
    }

    TuningStore::writeMask (patchTree, TuningStore::keyFor (ProcessValues::bassEdition), TuningStore::maskOf (record));
}

bool CorvellaInterface::loadStartupPatch()
{
    juce::String errorText;

    // A start that ended while it loaded its patch: this start runs the empty patch, once.
    if (const auto interrupted = startupPatchGuard->takeInterruptedLoad(); interrupted.isNotEmpty())
    {
        writeLog ("Warning: the last start ended while it loaded the patch " + interrupted
                  + ": this start uses the empty patch");
        notices.addIfNotAlreadyThere ("The last start ended while it loaded the patch \"" + interrupted
                                      + "\". This start uses the empty patch; the next one loads it again.");
        restorePatchState (juce::XmlElement (PatchKeys::documentTag), errorText);
        return false;
    }

    const auto name = settings->getStartupPatch (defaultPatchName);

    startupPatchGuard->beginLoad (name);
    const bool loaded = loadPatch (name, errorText) || loadPatch (defaultPatchName, errorText);

    // When neither patch can be read (the default patch is built in, so this is a safeguard), the
    // empty patch is restored, so that the player runs with the values of the controls the host
    // sees rather than with its own initial settings.
    if (! loaded)
        restorePatchState (juce::XmlElement (PatchKeys::documentTag), errorText);

    startupPatchGuard->endLoad();
    return loaded;
}

bool CorvellaInterface::loadPatch (const juce::String& name, juce::String& errorText)
{
    logPatchChange ("Load Patch: " + name);

    juce::String problem;
    const auto document = patches.read (name, problem);

    if (document == nullptr)
    {
        errorText = "Could not read patch " + name + (problem.isNotEmpty() ? ": " + problem : juce::String());

        // A patch file that is there and still cannot be read is worth a line; a missing one
        // (the factory patches have none) is not.
        if (patches.getFile (name).existsAsFile())
            writeLog ("Error: " + errorText);

        return false;
    }

    currentPatchName = name;
    return restorePatchState (*document, errorText);
}

//==============================================================================
// The module catalogue and first-run content.

void CorvellaInterface::rebuildModuleLists()
{
    auto context = engine->makeModuleContext();
    context.log = [this] (const juce::String& text) { writeLog (text); };
    context.setting = [this] (const juce::String& key) { return getSettings()->getValue (key); };
    catalogue.rebuild (getModuleRegistry(), context);
}

void CorvellaInterface::rebuildMidiMachineList (ModuleList& list)
{
    ModuleCatalogue::rebuildMidiMachineList (list, getModuleRegistry(), engine->makeModuleContext());
}

juce::String CorvellaInterface::loadModuleIntoSlot (int slot, const juce::String& name, const juce::String& stateText)
{
    auto* player = getPlayer();

    if (player == nullptr || slot < 0 || slot >= RackSlots::numProcessedSlots)
        return "There is no rack slot " + juce::String (slot);

    auto& manager = player->getRackSlot (slot);

    if (name.isEmpty())
    {
        if (manager.hasInstance())
            manager.releaseInstance();

        return {};
    }

    const int bendRange = player->bendRange.load();
    const auto list = RackSlots::listOfSlot (slot);

    // A built-in impulse response is named with its kind and id: "Cabinet 1 (1_1801053456648607582)".
    if ((list == ModuleCatalogue::List::cabinets || list == ModuleCatalogue::List::reverbs) && name.endsWith (")"))
    {
        const auto inner = name.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1);

        if (const auto parsed = ImpulseIdentifier::parse (inner))
        {
            const auto [kind, id] = *parsed;

            if (kind != 0 && id != 0)
            {
                juce::PluginDescription description;
                description.name = name.upToFirstOccurrenceOf (" (", false, false);
                description.pluginFormatName = "Built-in";
                description.fileOrIdentifier = juce::String (kind) + "_" + juce::String (id);
                return manager.loadModule (*engine, description, stateText, bendRange);
            }
        }
    }

    return manager.loadModule (*engine, findModuleDescription (slot, name), stateText, bendRange);
}

juce::PluginDescription CorvellaInterface::findModuleDescription (int slot, const juce::String& name) const
{
    const auto& types = catalogue.getList (RackSlots::listOfSlot (slot)).getTypes();

    for (const auto& description : types)
        if (pluginDisplayName (description) == name)
            return description;

    // A user may name a built-in cabinet as it is called, without its kind and id.
    for (const auto& description : types)
        if (description.pluginFormatName == "Built-in" && description.name == name)
            return description;

    // The factory knows the built-in modules by name, listed or not.
    juce::PluginDescription description;
    description.fileOrIdentifier = name;
    return description;
}

void CorvellaInterface::createPresetPatches()
{
    // The first run writes the presets before the engine exists: the modules that make the
    // presets' states need only the user folders and the log.
    ModuleContext context;
    context.userFolder = [this] (const juce::String& name) { return getUserFolder (name); };
    context.log = [this] (const juce::String& text) { writeLog (text); };
    context.setting = [this] (const juce::String& key) { return settings->getProperties().getValue (key); };

    PresetPatches::writeAll (getUserFolder ("Patches"), buildEdition, context);
}

void CorvellaInterface::createDefaultMidiMachines (bool overwrite)
{
    DefaultScripts::writeAll (getUserFolder ("MIDIMachines"), overwrite);
}
