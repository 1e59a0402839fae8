#include "engine/CorvellaInterface.h"

#include "engine/LiveControllers.h"
#include "engine/LogFile.h"
#include "engine/TarvexPlayer.h"
#include "model/NumberText.h"
#include "platform/CrashReport.h"
#include "rack/BuiltInModules.h"
#include "rack/PatchKeys.h"
#include "rack/PatchSlots.h"
#include "rack/PatchTreeValues.h"
#include "rack/settings/SettingsKeys.h"

namespace
{
constexpr const char* standaloneWrapperName = "Standalone";
} // namespace

//==============================================================================
CorvellaInterface::CorvellaInterface (UiStyle* styleToUse, const juce::String& productNameToUse,
                                      const juce::String& versionToUse, const juce::String& wrapperType,
                                      const juce::String& host, int instance, const juce::String&)
    : style (styleToUse),
      productName (productNameToUse.isNotEmpty() ? productNameToUse : juce::String (PELVANORE_PRODUCT_NAME)),
      version (versionToUse),
      wrapperTypeName (wrapperType),
      standalone (wrapperType == standaloneWrapperName),
      instanceNumber (instance),
      patchTree (PatchKeys::documentTag),
      playerControls ([this] { return getPlayer(); }),
      patches ([this] { return getUserFolder ("Patches"); }, defaultPatchName),
      patchRestore (
          patchTree, controls, midiLearn, catalogue, [this] { return engine; }, logFunction()),
      currentPatch (
          patches, interfaceObservers,
          [this] (const juce::XmlElement& document, juce::String& errorText) {
              return patchRestore.restore (document, errorText);
          },
          [this] (const juce::String& name) { startupPatch->choose (name); }, logFunction()),
      shareTexts (currentPatch, interfaceObservers),
      programChange (
          programChangeUpdates, patches, interfaceObservers,
          [this] (const juce::String& name) {
              juce::String errorText;
              return loadPatch (name, errorText);
          },
          logFunction())
{
    ProcessValues::bassEdition = ! PELVANORE_GUITAR_EDITION;

    if (ProcessValues::bassEdition)
        Controls::setNoiseGateDefault (Controls::bassNoiseGateDefault);
    ProcessValues::productName = productName;
    ProcessValues::version = version;
    ProcessValues::wrapperTypeName = wrapperTypeName;
    ProcessValues::releaseBuild = true;
    ProcessValues::hostName = host;

    // Held until the destructor lets go, or until a throw unwinds this constructor: either way the
    // controller leaves, and the last one takes the crash handler out.
    CrashReport::prepare();
    liveMembership = std::make_unique<LiveControllers::Membership> (*this, &CorvellaInterface::handleCrash);

    settings = std::make_unique<UserSettings> (productName);
    startupPatch = std::make_unique<StartupPatchChoice> (
        *settings, productName, patches, defaultPatchName, interfaceObservers, [this] { return saveSettings(); },
        logFunction());
    log = openLogFile (settings->getBaseFolder(), productName, version, wrapperTypeName, instanceNumber);
    liveMembership->join (log->getLogFile());
    writeLog ("Log file: " + log->getLogFile().getFullPathName());
    writeLog ("Settings file: " + settings->getProperties().getFile().getFullPathName());

    for (const auto& line : settings->takeLogLines())
        writeLog (line);

    firstRunContent().writeIfDue (version);

    // The file on disk keeps naming the user's patch: the start-up's patch load is protected by
    // its own marker (StartupPatchGuard). This save writes the repairs of the opening, makes the
    // file on a first start, and finds out early when the folder cannot be written.
    writeLog ("Saving settings");
    saveSettings();

    writeLog ("Creating Tarvex Engine");
    ownedEngine = new TarvexEngine (settings->getBaseFolder().getFullPathName(), logFunction());
    engine = ownedEngine.get();

    writeLog ("User Directory: " + getUserFolder ({}).getFullPathName());

    writeLog ("Setup Tarvex Engine");
    engine->addObserver (this);
    engine->platform->addObserver (this);

    audioSystem = std::make_unique<ExternalAudioSystem> (engine, makeInstanceName(),
                                                         MidiDeviceInterface::createSystemInterface(), logFunction());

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

    // The host may unload the library once its last instance is gone: nothing of the crash
    // handler's may be left pointing into it.
    liveMembership.reset();

    writeLog ("Exit Ended");
}

bool CorvellaInterface::saveSettings()
{
    const bool saved = settings->save();

    // A file the save found unreadable is set aside, and a save that fails says so.
    for (const auto& line : settings->takeLogLines())
        writeLog (line);

    return saved;
}

juce::StringArray CorvellaInterface::getNotices() const
{
    auto all = settings->getNotices();
    all.addArray (startupPatch->getNotices());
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

void CorvellaInterface::setMidiInputChannel (int channel)
{
    getSettings()->setValue (SettingsKeys::midiInputChannel, channel);
    engine->midiInputChannel = channel;
}

void CorvellaInterface::setInputGain (double gain)
{
    getSettings()->setValue (SettingsKeys::inputGain, NumberText::shortest (gain));

    if (auto* player = getPlayer())
        player->inputGain = (float) gain;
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

    programChange.update (currentPatch.getName());

    shareTexts.loadNewest (*this);

    if (const int latency = getLatencySamples(); latency != reportedLatency)
    {
        reportedLatency = latency;
        interfaceObservers.latencyChanged (latency);
    }
}

int CorvellaInterface::getLatencySamples() const
{
    const int rate = audioSystem != nullptr ? audioSystem->sampleRate.load() : 0;
    auto* player = getPlayer();
    return rate > 0 && player != nullptr ? player->getLatencySamples (rate) : 0;
}

void CorvellaInterface::addObserver (CorvellaInterfaceObserver* observer)
{
    interfaceObservers.add (observer);
}

void CorvellaInterface::removeObserver (CorvellaInterfaceObserver* observer)
{
    interfaceObservers.remove (observer);
}

void CorvellaInterface::writeLog (const juce::String& text)
{
    if (log != nullptr)
        log->logMessage (text);
}

std::function<void (const juce::String&)> CorvellaInterface::logFunction()
{
    return [this] (const juce::String& text) { writeLog (text); };
}

//==============================================================================
void CorvellaInterface::logMessage (LogLevel level, const juce::String& text)
{
    const auto known = knownLogLevel (level);
    writeLog (getLogLevelName (known) + ": " + text);

    // This may run on the host's prepare thread while the message thread changes the set.
    interfaceObservers.logLine (known, text);
}

void CorvellaInterface::midiFromEngine (TarvexPlayer&, const juce::MidiMessage& message)
{
    if (message.isController())
        controls.receiveController (message.getControllerNumber(), message.getControllerValue());
    else if (message.isProgramChange())
        programChange.receive (message.getProgramChangeNumber());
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

SettingsFile* CorvellaInterface::getSettings() const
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
    const int fd = LiveControllers::getCrashLogDescriptor();
    CrashReport::writeText (fd, "Crash:\r\n");
    CrashReport::writeBacktrace (fd);

    if (const auto* audio = controller != nullptr ? controller->audioSystem.get() : nullptr)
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

void CorvellaInterface::setPitchBends (bool on)
{
    if (ProcessValues::bassEdition)
        return;

    if (auto* player = getPlayer())
        player->setPitchBendMode (on, getControlInt (Controls::pitchBendRange));

    controls.setInt (Controls::pitchBends, on ? 1 : 0);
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
    return ! PatchLibrary::isFactoryName (name.isEmpty() ? currentPatch.getName() : name);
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
    if (patches.describeSaveProblem (name).isNotEmpty() || PatchLibrary::isProtectedName (name))
        return false;

    const auto document = createPatchXml();

    if (! patches.write (name, *document))
        return false;

    if (name == currentPatch.getName())
        startupPatch->choose (name);

    return true;
}

bool CorvellaInterface::renamePatch (const juce::String& oldName, const juce::String& newName)
{
    if (! patches.rename (oldName, newName))
        return false;

    startupPatch->followRename (oldName, newName);
    return true;
}

bool CorvellaInterface::adoptPatch (const juce::String& name)
{
    if (! patches.getFile (name).existsAsFile())
        return false;

    writeLog ("Current Patch: " + name);
    currentPatch.adopt (name);
    return true;
}

bool CorvellaInterface::deletePatch (const juce::String& name)
{
    if (! patches.remove (name))
        return false;

    if (name == currentPatch.getName())
    {
        juce::String errorText;
        loadPatch (PatchLibrary::factoryPatchNames[0], errorText);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> CorvellaInterface::createPatchXml()
{
    controls.applyPending();

    startupPatch->noteCurrent (currentPatch.getName());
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

bool CorvellaInterface::restoreHostState (const juce::XmlElement& state, juce::String& errorText)
{
    if (! currentPatch.restoreHostState (state, errorText))
        return false;

    const auto& name = currentPatch.getName();
    writeLog ("Restore Host State: " + (name.isNotEmpty() ? name : juce::String ("(no name)")));
    programChange.forget();
    return true;
}

bool CorvellaInterface::loadStartupPatch()
{
    return startupPatch->load ([&] (const juce::String& name,
                                    juce::String& problem) { return currentPatch.loadWithoutChoosing (name, problem); },
                               [&] {
                                   juce::String problem;
                                   currentPatch.restore (juce::XmlElement (PatchKeys::documentTag), problem);
                               });
}

//==============================================================================
// The module catalogue and first-run content.

void CorvellaInterface::rebuildModuleLists()
{
    auto context = engine->makeModuleContext();
    context.log = logFunction();
    context.setting = [this] (const juce::String& key) { return getSettings()->getValue (key); };
    catalogue.rebuild (getModuleRegistry(), context);
}

void CorvellaInterface::rebuildMidiMachineList (ModuleList& list)
{
    ModuleCatalogue::rebuildMidiMachineList (list, getModuleRegistry(), engine->makeModuleContext());
}

FirstRunContent CorvellaInterface::firstRunContent()
{
    return FirstRunContent (*settings, logFunction());
}
