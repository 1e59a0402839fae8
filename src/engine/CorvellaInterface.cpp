#include "engine/CorvellaInterface.h"

#include "engine/LogFile.h"
#include "engine/PatchTreeValues.h"
#include "engine/TarvexPlayer.h"
#include "platform/CrashHandler.h"
#include "rack/SettingsOptions.h"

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

    /** The value of a MIDI data byte as a normalised control value. */
    float normaliseMidiValue (int value)
    {
        constexpr float oneOver127 = 1.0f / 127.0f;
        return (float) value * oneOver127;
    }
}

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
}

CorvellaInterface::~CorvellaInterface()
{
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

    if (! audioSystem->selectMidiOutput (name))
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
    interfaceObservers.insert (observer);
}

void CorvellaInterface::removeObserver (CorvellaInterfaceObserver* observer)
{
    interfaceObservers.erase (observer);
}

void CorvellaInterface::writeLog (const juce::String& text)
{
    if (log != nullptr)
        log->logMessage (text);
}

//==============================================================================
const juce::String& CorvellaInterface::getLogLevelName (int level)
{
    static const juce::String names[] = { "Info", "Warning", "Error", "Notification", "Comment" };
    return names[level];
}

void CorvellaInterface::logMessage (int level, const juce::String& text)
{
    const int known = level >= info && level <= comment ? level : info;
    writeLog (getLogLevelName (known) + ": " + text);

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

void CorvellaInterface::setNormalisedControlValue (int, int, float)
{
    // The control table applies and stores values; until it is in place nothing changes.
}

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

    candidates.addArray (folder.findChildFiles (juce::File::findFiles, true, juce::String ("*") + patchFileExtension));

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
        auto numberPart = name.fromLastOccurrenceOf ("/", false, false)
                              .fromLastOccurrenceOf ("\\", false, false);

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

    patchTree = juce::ValueTree::fromXml (*document);
    currentPatchName = name;

    for (auto* observer : interfaceObservers)
        observer->patchChanged();

    return true;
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

void CorvellaInterface::createPresetPatches()
{
    // The rack set-up writes the edition's preset patches here.
}

void CorvellaInterface::createDefaultMidiMachines (bool)
{
    // The MIDI machines write the edition's default scripts here.
}
