#include "engine/CorvellaInterface.h"

#include "engine/LogFile.h"
#include "engine/PatchTreeValues.h"
#include "engine/TarvexPlayer.h"
#include "platform/CrashHandler.h"
#include "rack/SettingsOptions.h"

#include <cmath>
#include <cstdint>
#include <limits>

std::atomic<CorvellaInterface*> ProcessValues::currentController { nullptr };
bool ProcessValues::bassEdition = ! PELVANORE_GUITAR_EDITION;
bool ProcessValues::releaseBuild = true;
juce::String ProcessValues::productName;
juce::String ProcessValues::version;
juce::String ProcessValues::wrapperTypeName;
juce::String ProcessValues::hostName;

namespace
{
constexpr const char* patchFileExtension = ".opatch";
constexpr const char* standaloneWrapperName = "Standalone";
constexpr int maxProgramNumber = 999;

const juce::Identifier midiLearnType ("midilearn");

/** The patch-tree key of a control: its name with "-" for each space. */
juce::String makeControlKey (const ControlDefinition& definition)
{
    return definition.name.replaceCharacter (' ', '-');
}

/** The control's stored value, else its table default. A patch file may hold any text: a
        value that is not a finite float (NaN, an infinity, beyond the float range) reads as the
        default too, so that no such number reaches a gain or the host. */
double readStoredControl (const juce::ValueTree& patchTree, const ControlDefinition& definition)
{
    if (const auto* value = findTreeValue (patchTree, makeControlKey (definition)))
    {
        const auto stored = (double) *value;

        if (std::isfinite (stored) && std::abs (stored) <= (double) std::numeric_limits<float>::max())
            return stored;
    }

    return (double) definition.defaultValue;
}

/** The bass edition never switches pitch bends on: that control is neither applied nor
        stored through the normalised path. */
bool isFixedByEdition (int id)
{
    return ProcessValues::bassEdition && id == Controls::pitchBends;
}

/** Names the factory patches answer to; they exist without files. */
bool isProtectedPatchName (const juce::String& name)
{
    return name.equalsIgnoreCase ("default") || name.substring (0, 5).equalsIgnoreCase ("test ");
}

/** The value of a MIDI data byte as a normalised control value. */
float normaliseMidiValue (int value)
{
    constexpr float oneOver127 = 1.0f / 127.0f;
    return (float) value * oneOver127;
}
} // namespace

//==============================================================================
juce::String makeVersionText (const juce::String& version, bool forceBeta)
{
    if (! version.containsIgnoreCase ("beta") && ! forceBeta)
        return version;

    const int betaIndex = version.toLowerCase().lastIndexOf ("beta");
    const auto base = betaIndex >= 0 ? version.substring (0, betaIndex) : version;
    const int dot = base.lastIndexOfChar ('.');

    const auto major = dot >= 0 ? base.substring (0, dot) : base;
    const auto minor = dot >= 0 ? base.substring (dot + 1) : base;
    return major + "  BETA " + minor;
}

juce::String getInstrumentName()
{
    return ProcessValues::bassEdition ? "Bass" : "Guitar";
}

//==============================================================================
CorvellaInterface::CorvellaInterface (UiStyle* styleToUse, const juce::String& productNameToUse,
                                      const juce::String& versionToUse, const juce::String& wrapperType,
                                      const juce::String& host, int instance, const juce::String&)
    : style (styleToUse),
      productName (productNameToUse.isNotEmpty() ? productNameToUse : juce::String (PELVANORE_PRODUCT_NAME)),
      version (versionToUse),
      wrapperTypeName (wrapperType),
      sendsMidiOnlyToDevice (wrapperType == standaloneWrapperName),
      instanceNumber (instance)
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

    installCrashHandler (&CorvellaInterface::handleCrash);

    settings = makeSettingsOptions (productName);
    auto* userSettings = settings->getUserSettings();
    const auto baseFolder = userSettings->getFile().getParentDirectory();

    baseFolder.createDirectory();
    log = openLogFile (baseFolder, productName, version, wrapperTypeName, instanceNumber);
    writeLog ("Log file: " + log->getLogFile().getFullPathName());
    writeLog ("Settings file: " + userSettings->getFile().getFullPathName());

    if (userSettings->getValue ("eula-plugin") != version)
    {
        writeLog ("Creating Preset Patches");
        createPresetPatches();
        writeLog ("Creating MIDI Machines");
        createDefaultMidiMachines (true);
    }

    // The file on disk names no patch while the plug-in runs: a run that ends without the
    // destructor's save (a crash while loading a patch) starts the next time with the default.
    auto patch = userSettings->getValue ("patch");

    if (patch.isEmpty())
        patch = defaultPatchName;

    userSettings->setValue ("patch", juce::String());
    writeLog ("Saving settings (fallback)");
    userSettings->save();
    userSettings->setValue ("patch", patch);

    writeLog ("Creating Tarvex Engine");
    ownedEngine = new TarvexEngine (baseFolder.getFullPathName(), *log);
    engine = ownedEngine.get();

    writeLog ("User Directory: " + getUserFolder ({}).getFullPathName());

    writeLog ("Setup Tarvex Engine");
    engine->addObserver (this);
    engine->platform->addObserver (this);

    audioSystem = std::make_unique<ExternalAudioSystem> (engine, makeInstanceName());

    for (int id = 0; id < Controls::numControls; ++id)
    {
        normalisedMirror[(size_t) id] = normalisedFromTree (id);
        latestRequested[(size_t) id] = normalisedMirror[(size_t) id].load();
        overflowController[(size_t) id] = -1;
        overflowed[(size_t) id] = false;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pendingControlTimer.startTimer (pendingControlPollMs);
}

CorvellaInterface::~CorvellaInterface()
{
    pendingControlTimer.stopTimer();
    writeLog ("Saving Settings");

    if (auto* userSettings = getSettings())
        userSettings->save();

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
}

//==============================================================================
juce::File CorvellaInterface::getUserFolder (const juce::String& name)
{
    if (name == "Patches")
    {
        const auto path = getSettings()->getValue ("patchesFolder");

        if (juce::File::isAbsolutePath (path))
        {
            const juce::File folder (path);

            if (folder.exists() && ! folder.existsAsFile())
                return folder;
        }

        if (ProcessValues::bassEdition)
            return getUserFolder ("BassPatches");
    }

    const auto base = getSettings()->getFile().getParentDirectory();
    const auto result = name.isEmpty() ? base : base.getChildFile (name);

    if (! result.exists())
        result.createDirectory();

    return result;
}

juce::String CorvellaInterface::makeInstanceName() const
{
    return productName + " #" + juce::String (instanceNumber);
}

bool CorvellaInterface::isEulaAccepted()
{
    return getSettings()->getValue ("eula-plugin") == version;
}

void CorvellaInterface::setEulaAccepted()
{
    getSettings()->setValue ("eula-plugin", version);
}

juce::String CorvellaInterface::getPatchDescription() const
{
    return readTreeValue (patchTree, "description");
}

void CorvellaInterface::setPatchDescription (const juce::String& text)
{
    setPatchValue (patchTree, "description", text);
}

void CorvellaInterface::setInstrumentsSetting (const juce::String& text)
{
    getSettings()->setValue ("instruments", text);
}

void CorvellaInterface::setSfzFolder (const juce::String& path)
{
    getSettings()->setValue ("sfzs", path);
    rebuildModuleLists();
}

void CorvellaInterface::setCabinetFolder (const juce::String& path)
{
    getSettings()->setValue ("cabinets", path);
    rebuildModuleLists();
}

void CorvellaInterface::setReverbFolder (const juce::String& path)
{
    getSettings()->setValue ("reverbs", path);
    rebuildModuleLists();
}

void CorvellaInterface::setMidiInput (const juce::String& deviceName)
{
    getSettings()->setValue ("midiinput", deviceName);
}

void CorvellaInterface::setMidiInputChannel (int channel)
{
    getSettings()->setValue ("midiinputchannel", channel);
    engine->midiInputChannel = channel;
}

void CorvellaInterface::setInputGain (float gain)
{
    getSettings()->setValue ("inputgain", gain);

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

    getSettings()->setValue ("midioutput", name);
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

        if (midiLearnControl != noMidiLearnControl)
        {
            const int control = midiLearnControl;

            // A control is driven by one controller: it leaves the number it had.
            for (auto it = midiLearnMap.begin(); it != midiLearnMap.end(); ++it)
            {
                if (it->second == control)
                {
                    midiLearnMap.erase (it);
                    break;
                }
            }

            midiLearnMap[number] = control;
            setNormalisedControlValue (control, number, value);
            midiLearnControl = noMidiLearnControl;
        }
        else if (const auto entry = midiLearnMap.find (number); entry != midiLearnMap.end())
        {
            setNormalisedControlValue (entry->second, number, value);
        }
    }
    else if (message.isProgramChange())
    {
        const int program = message.getProgramChangeNumber();
        writeLog ("Program Change " + juce::String (program));

        // The numbered lookup needs the list too: it is built here when nothing has listed the
        // patches yet.
        const auto& patches = getPatchFiles (false);
        pendingPatchName = findPatchForProgram (program);

        if (pendingPatchName.isEmpty())
            pendingPatchName = patches.isEmpty() ? juce::String() : patches[program % patches.size()];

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
    return settings != nullptr ? settings->getUserSettings() : nullptr;
}

juce::File CorvellaInterface::getLogFile() const
{
    return log != nullptr ? log->getLogFile() : juce::File();
}

void CorvellaInterface::handleCrash (void*)
{
    auto* controller = ProcessValues::currentController.load();

    if (controller == nullptr)
        return;

    controller->writeLog ("Crash:");
    controller->writeLog (juce::SystemStats::getStackBacktrace());
    controller->writeLog (controller->audioSystem != nullptr ? controller->audioSystem->getStatusText()
                                                             : juce::String ("No audio system"));
}

//==============================================================================
// Controls, patches and the module catalogue.

const juce::StringArray& CorvellaInterface::getPatchFiles (bool rescan)
{
    if (! rescan && ! patchList.isEmpty())
        return patchList;

    patchList.clear();

    const auto folder = getUserFolder ("Patches");
    juce::Array<juce::File> candidates;
    candidates.add (folder.getChildFile (juce::String ("Default") + patchFileExtension));

    if (! folder.getChildFile (defaultPatchName).existsAsFile())
        candidates.add (folder.getChildFile (defaultPatchName + patchFileExtension));

    // Hidden files are no patches: a save in progress writes its new file under a hidden name.
    candidates.addArray (folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true,
                                                juce::String ("*") + patchFileExtension));

    for (const auto& file : candidates)
    {
        auto name = file.getRelativePathFrom (folder);

        if (name.endsWith (patchFileExtension))
            name = name.upToLastOccurrenceOf (".", false, false);

        patchList.add (name);
    }

    patchList.sort (true);
    return patchList;
}

juce::String CorvellaInterface::findPatchForProgram (int program) const
{
    if (program < 0 || program > maxProgramNumber)
        return {};

    for (const auto& name : patchList)
    {
        auto numberPart = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

        if (numberPart.contains (" _"))
            numberPart = numberPart.upToFirstOccurrenceOf (" _", false, false);

        if (! numberPart.containsOnly ("0123456789"))
            continue;

        const auto digits = numberPart.trimCharactersAtStart ("0");

        if (digits.isNotEmpty() && digits.getIntValue() == program)
            return name;
    }

    return {};
}

bool CorvellaInterface::loadPatch (const juce::String& name, juce::String& errorText)
{
    logPatchChange ("Load Patch: " + name);

    std::unique_ptr<juce::XmlElement> document;

    if (name.isEmpty() || name == "Default")
        document = std::make_unique<juce::XmlElement> ("patch");
    else
        document = juce::parseXML (getUserFolder ("Patches").getChildFile (name + patchFileExtension));

    if (document == nullptr || ! document->hasTagName ("patch"))
    {
        errorText = "Could not read patch " + name;
        return false;
    }

    currentPatchName = name;
    return restorePatchState (*document, errorText);
}

void CorvellaInterface::logPatchChange (const juce::String& text)
{
    writeLog (text);
}

void CorvellaInterface::rebuildModuleLists()
{
    // The module catalogue fills the lists from the built-in modules, the plug-in cache and the
    // sound folders; until it is in place they stay as they are.
}

void CorvellaInterface::rebuildMidiMachineList (juce::KnownPluginList&)
{
    // The MIDI machines describe the built-in machines and the user's scripts here; until they
    // are in place the list stays as it is.
}

void CorvellaInterface::createPresetPatches()
{
    // The rack set-up writes the edition's preset patches here.
}

void CorvellaInterface::createDefaultMidiMachines (bool)
{
    // The MIDI machines write the edition's default scripts here.
}

//==============================================================================
// Controls and MIDI learn.

const juce::String& CorvellaInterface::getControlName (int id)
{
    static const juce::String undefined ("Undefined");

    const auto* definition = Controls::find (id);
    return definition != nullptr ? definition->name : undefined;
}

juce::String CorvellaInterface::makeMidiLearnKey (const juce::String& controlName)
{
    return controlName.replaceCharacter (' ', '-').toLowerCase() + "-cc";
}

float CorvellaInterface::getControlValue (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return 0.0f;

    return (float) readStoredControl (patchTree, *definition);
}

int CorvellaInterface::getControlInt (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return 0;

    return readTreeInt (patchTree, makeControlKey (*definition), (int) std::floor (definition->defaultValue + 0.5f));
}

void CorvellaInterface::setControlValue (int id, float value)
{
    storeControl (id, (double) value, true);
}

void CorvellaInterface::setControlInt (int id, int value)
{
    storeControl (id, value, true);
}

float CorvellaInterface::normalisedFromTree (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr || id >= Controls::tuning)
        return 0.0f;

    // F and I of the formulas are both read from the stored value: a stored double truncates
    // to I, and the integral defaults of the int controls round to themselves.
    return Controls::normalisedFromStored (id, readStoredControl (patchTree, *definition), ProcessValues::bassEdition);
}

float CorvellaInterface::getNormalisedControlValue (int id) const
{
    if (isMessageThread())
        return normalisedFromTree (id);

    return id >= 0 && id < Controls::tuning ? normalisedMirror[(size_t) id].load() : 0.0f;
}

void CorvellaInterface::setNormalisedControlValue (int id, int controllerNumber, float value)
{
    if (Controls::find (id) == nullptr || ! std::isfinite (value))
        return;

    if (! isMessageThread())
    {
        postControlChange (id, controllerNumber, value);
        return;
    }

    // Changes posted earlier from other threads come first.
    applyPendingControlChanges();
    applyNormalised ({ id, controllerNumber, value, true }, false);
}

void CorvellaInterface::applyNormalised (const ControlChangeQueue::Change& change, bool posted)
{
    const int id = change.id;

    // Every call leaves a "midilearn" child, and the controller number is recorded even when
    // the value does not change.
    recordMidiLearn (id, change.controllerNumber);

    if (! change.appliesValue || id >= Controls::tuning
        || std::abs (normalisedFromTree (id) - change.value) <= Controls::unchangedTolerance)
        return;

    if (! isFixedByEdition (id))
    {
        const auto stored = Controls::storedFromNormalised (id, change.value);

        // A posted change wrote the player's atomic settings and the mirror on its own thread
        // already; a later change may have written them again since, so they are left alone.
        if (! posted)
            applyToPlayerSettings (id, stored, true);

        applyOnMessageThread (id, stored);
        storeInItsKind (id, stored, ! posted);
    }

    notifyControlApplied (id);
}

void CorvellaInterface::postControlChange (int id, int controllerNumber, float value)
{
    const auto index = (size_t) id;
    const bool unchanged =
        id >= Controls::tuning || std::abs (normalisedMirror[index].load() - value) <= Controls::unchangedTolerance;

    if (unchanged)
    {
        // Only the learn record is left for the message thread.
        if (controllerNumber >= 0)
            postChange ({ id, controllerNumber, value, false });

        return;
    }

    if (! isFixedByEdition (id))
    {
        const auto stored = Controls::storedFromNormalised (id, value);
        applyToPlayerSettings (id, stored, false);
        normalisedMirror[index] = Controls::normalisedFromStored (id, stored, ProcessValues::bassEdition);
    }

    latestRequested[index] = value;
    postChange ({ id, controllerNumber, value, true });
}

void CorvellaInterface::postChange (const ControlChangeQueue::Change& change)
{
    if (pendingControlChanges.write (change))
        return;

    // The queue is full: the control's latest value (latestRequested) and controller number wait
    // beside it and are applied after the queue's changes.
    const auto index = (size_t) change.id;

    if (change.controllerNumber >= 0)
        overflowController[index] = change.controllerNumber;

    if (change.appliesValue)
        overflowed[index] = true;
}

void CorvellaInterface::applyPendingControlChanges()
{
    jassert (isMessageThread());

    ControlChangeQueue::Change change;

    while (pendingControlChanges.read (change))
        applyNormalised (change, true);

    for (int id = 0; id < Controls::numControls; ++id)
    {
        const auto index = (size_t) id;
        const int controllerNumber = overflowController[index].exchange (-1);
        const bool appliesValue = overflowed[index].exchange (false);

        if (appliesValue || controllerNumber >= 0)
            applyNormalised ({ id, controllerNumber, latestRequested[index].load(), appliesValue }, true);
    }
}

void CorvellaInterface::recordMidiLearn (int id, int controllerNumber)
{
    auto learn = patchTree.getOrCreateChildWithName (midiLearnType, nullptr);

    if (controllerNumber >= 0)
        writeTreeInt (learn, makeMidiLearnKey (getControlName (id)), controllerNumber);
}

void CorvellaInterface::applyToPlayerSettings (int id, double value, bool onMessageThread)
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    const auto level = (float) value;
    const auto setGain = [level] (SmoothedGain& gain) {
        if (gain.getTarget() != level)
            gain.setTarget (level);
    };

    switch (id)
    {
        case Controls::noiseGate:
            player->noiseGate = level;
            break;
        case Controls::velocityGain:
            player->getVelocityProcessor().gain = level;
            break;
        case Controls::velocityTone:
            player->getVelocityProcessor().tone = level;
            break;
        case Controls::velocityCurve:
            player->getVelocityProcessor().curve = level;
            break;

        case Controls::pitchBends:
            player->bendsEnabled = (int) value != 0;
            player->bendRange = onMessageThread ? getControlInt (Controls::pitchBendRange) : player->bendRange.load();
            break;

        case Controls::pitchBendRange:
            player->bendsEnabled =
                ! ProcessValues::bassEdition
                && (onMessageThread ? getControlInt (Controls::pitchBends) != 0 : player->bendsEnabled.load());
            player->bendRange = (int) value;
            break;

        case Controls::afterTouch:
            player->afterTouchEnabled = (int) value != 0;
            break;
        case Controls::instrumentGain:
            setGain (player->instrumentGain);
            break;
        case Controls::ampGain:
            setGain (player->ampGain);
            break;
        case Controls::masterMix:
            setGain (player->masterMix);
            break;
        case Controls::masterSync:
            player->syncDelayMs = level;
            break;
        case Controls::masterGain:
            setGain (player->masterGain);
            break;
        default:
            break;
    }
}

void CorvellaInterface::applyOnMessageThread (int id, double value)
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    switch (id)
    {
        case Controls::noiseGate:
            // The reference keeps the recogniser alive for the call.
            if (auto recogniser = player->getRecognitionProcessor())
                recogniser->setNoiseGate (player->noiseGate.load());
            break;

        case Controls::polyphony:
            player->polyphony = (int) value;
            player->createRecognitionProcessor (player->recognitionMode);
            break;

        case Controls::pitchBends:
        case Controls::pitchBendRange:
            // The recogniser and the instrument follow the mode the player's settings now hold.
            player->setPitchBendMode (player->bendsEnabled.load(), player->bendRange.load());
            break;

        case Controls::legato:
            player->setLegato ((int) value);
            break;

        default:
            break;
    }
}

void CorvellaInterface::storeControl (int id, const juce::var& value, bool updateMirror)
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return;

    writeTreeValue (patchTree, makeControlKey (*definition), value);

    if (id == Controls::tuning)
        return;

    const auto normalised = normalisedFromTree (id);

    if (updateMirror)
        normalisedMirror[(size_t) id] = normalised;

    for (auto* observer : controlObservers)
        observer->controlChanged (id, normalised);
}

void CorvellaInterface::storeInItsKind (int id, double value, bool updateMirror)
{
    if (Controls::getStorage (id) == ControlStorage::intValue)
        storeControl (id, (int) value, updateMirror);
    else
        storeControl (id, value, updateMirror);
}

void CorvellaInterface::notifyControlApplied (int id)
{
    const auto normalised = normalisedFromTree (id);

    for (auto* observer : controlObservers)
        observer->controlApplied (id, normalised);
}

void CorvellaInterface::removeMidiLearn (int controllerNumber)
{
    midiLearnMap.erase (controllerNumber);
}

void CorvellaInterface::addControlObserver (ControlObserver* observer)
{
    controlObservers.insert (observer);
}

void CorvellaInterface::removeControlObserver (ControlObserver* observer)
{
    controlObservers.erase (observer);
}

bool CorvellaInterface::isMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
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

    applyToPlayerSettings (Controls::noiseGate, level, true);
    applyOnMessageThread (Controls::noiseGate, level);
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
        player->setPitchBendMode (on, (int) (int8_t) getControlInt (Controls::pitchBendRange));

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

bool CorvellaInterface::isValidPatchName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('.') || name.contains (".."))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }

    return true;
}

juce::File CorvellaInterface::getPatchFile (const juce::String& name)
{
    return getUserFolder ("Patches").getChildFile (name + patchFileExtension);
}

bool CorvellaInterface::isUserPatch (const juce::String& name) const
{
    auto lower = name.toLowerCase();

    if (lower.isEmpty())
        lower = currentPatchName.toLowerCase();

    return lower != "default" && lower != "test piano" && lower != "rhodes";
}

bool CorvellaInterface::patchExists (const juce::String& name)
{
    if (isProtectedPatchName (name))
        return true;

    return isValidPatchName (name) && getPatchFile (name).existsAsFile();
}

bool CorvellaInterface::createPatch (const juce::String& name, bool fromCurrentState)
{
    if (! isValidPatchName (name))
        return false;

    const auto file = getPatchFile (name);

    if (file.existsAsFile())
        return false;

    if (fromCurrentState)
        return savePatch (name);

    const bool written = writePatchDocument (juce::XmlElement ("patch"), file);
    getPatchFiles (true);
    return written;
}

bool CorvellaInterface::savePatch (const juce::String& name)
{
    if (! isValidPatchName (name) || isProtectedPatchName (name))
        return false;

    const auto document = createPatchXml();
    const bool written = writePatchDocument (*document, getPatchFile (name));
    getPatchFiles (true);
    return written;
}

bool CorvellaInterface::renamePatch (const juce::String& oldName, const juce::String& newName)
{
    if (! isValidPatchName (oldName) || ! isValidPatchName (newName))
        return false;

    const auto source = getPatchFile (oldName);
    const auto destination = getPatchFile (newName);

    // Whatever holds the new name (a patch, or a folder the move would remove) stays.
    if (! source.existsAsFile() || destination.exists())
        return false;

    const bool moved = source.moveFileTo (destination);
    getPatchFiles (true);
    return moved;
}

bool CorvellaInterface::deletePatch (const juce::String& name)
{
    if (! isValidPatchName (name))
        return false;

    const auto file = getPatchFile (name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (name == currentPatchName)
    {
        juce::String errorText;
        loadPatch ("Default", errorText);
    }

    getPatchFiles (true);
    return true;
}

std::unique_ptr<juce::XmlElement> CorvellaInterface::createPatchXml()
{
    applyPendingControlChanges();
    getSettings()->setValue ("patch", currentPatchName);
    savePatchSlots();
    return patchTree.createXml();
}

void CorvellaInterface::savePatchSlots()
{
    // The rack set-up writes each slot's module name under its slot key and the module's state
    // under the key followed by "-state".
}

bool CorvellaInterface::writePatchDocument (const juce::XmlElement& document, const juce::File& file)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, juce::XmlElement::TextFormat());

    // The new document goes into a hidden file beside the old one, which it replaces only once
    // it is complete: a failed write leaves the old patch as it was.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A write cut short (a full disk, a file size limit) is not always reported as an error:
    // the file's size tells.
    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return false;

    return temporary.getFile().replaceFileIn (file);
}

bool CorvellaInterface::restorePatchState (const juce::XmlElement& document, juce::String& errorText)
{
    if (! document.hasTagName ("patch"))
    {
        errorText = "Not a patch: " + document.getTagName();
        return false;
    }

    // Changes still waiting belong to the patch that is being replaced.
    applyPendingControlChanges();
    patchTree = juce::ValueTree::fromXml (document);

    // The rack set-up rebuilds the fourteen rack slots from the tree here.

    applyStoredControls();
    rebuildMidiLearnMap();

    for (auto* observer : interfaceObservers)
        observer->patchChanged();

    return true;
}

void CorvellaInterface::applyStoredControls()
{
    for (const auto& definition : Controls::getTable())
    {
        const int id = definition.id;
        const auto storage = Controls::getStorage (id);

        if (storage == ControlStorage::none)
            continue;

        const double value =
            storage == ControlStorage::intValue ? (double) getControlInt (id) : (double) getControlValue (id);

        if (! isFixedByEdition (id))
        {
            applyToPlayerSettings (id, value, true);
            applyOnMessageThread (id, value);
        }

        storeInItsKind (id, value, true);
    }
}

void CorvellaInterface::rebuildMidiLearnMap()
{
    midiLearnMap.clear();

    const auto learn = patchTree.getChildWithName (midiLearnType);

    if (! learn.isValid())
        return;

    for (const auto& definition : Controls::getTable())
    {
        const auto key = makeMidiLearnKey (definition.name);

        // A child without a value learns controller 0.
        if (learn.getChildWithName (key).isValid())
            midiLearnMap[readTreeInt (learn, key, 0)] = definition.id;
    }
}
