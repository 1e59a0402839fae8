#include "shell/MCPlugin.h"

#include "engine/ProcessValues.h"
#include "engine/TarvexPlayer.h"
#include "model/SilentSamples.h"
#include "model/XmlStateBlob.h"
#include "online/DownloadLeftovers.h"
#include "online/UpdateCheckerThread.h"
#include "platform/MessageThread.h"
#include "platform/RenderThreadScheduling.h"
#include "rack/settings/SettingsValues.h"
#include "shell/ControlParameter.h"
#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/DisplayConnection.h"
#include "shell/HostState.h"
#include "shell/MessageThreadRest.h"
#include "shell/WrapperNames.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/CorvUpdateChecker.h"

#include <cmath>

namespace
{
constexpr int outputChannels = 2;
constexpr int recordingTempo = 120;

/** Processors made since the library was loaded, or since none was left (the host then unloads
    the library, unless something of it has to stay loaded, and the next one is the first again);
    never counts down while one is open, so instance numbers open at once are not reused. */
int instanceCounter = 0;
int openInstances = 0;

} // namespace

//==============================================================================
std::unique_ptr<MCPlugin> MCPlugin::create()
{
    const auto messageThread = holdMessageThread();
    fillPageTable();
    return std::unique_ptr<MCPlugin> (new MCPlugin());
}

std::unique_ptr<MCPlugin> MCPlugin::create (WrapperType wrapper)
{
    setTypeOfNextNewPlugin (wrapper);
    auto plugin = create();
    setTypeOfNextNewPlugin (wrapperType_Undefined);
    return plugin;
}

int MCPlugin::getInstanceCount() noexcept
{
    return instanceCounter;
}

MCPlugin::MCPlugin()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      pages (g_pageTable)
{
    instanceNumber = ++instanceCounter;
    ++openInstances;

    const auto wrapperTypeName = getWrapperTypeName (wrapperType);
    wrapperDescription = wrapperTypeName + " (" + juce::String (instanceNumber) + ")";
    hostIsSetUp = wrapperType != wrapperType_VST3;

    // The palette stays transparent while the controller is built.
    controller =
        std::make_unique<CorvellaInterface> (&style, PELVANORE_PRODUCT_NAME, PELVANORE_VERSION_STRING, wrapperTypeName,
                                             getRunningHostName(), instanceNumber, wrapperDescription);
    controller->addControlObserver (this);
    controller->addObserver (this);

    for (int id = 0; id < Controls::numHostParameters; ++id)
    {
        auto parameter = std::make_unique<ControlParameter> (*controller, id);
        parameters[(size_t) id] = parameter.get();
        addParameter (parameter.release());
    }

    hostState = std::make_unique<HostState> (*controller, parameters, wrapperType == wrapperType_VST3);

    updateChecker = std::make_unique<UpdateCheckerThread> (ProcessValues::productName);

    // What an install that never ended left behind goes before anything lists the banks. (The
    // folders are looked at, not made: a start without downloads leaves none.)
    const auto userFolder = controller->getUserFolder ({});

    for (const auto& line : DownloadLeftovers::removeAll (userFolder.getChildFile (DownloadLeftovers::banksFolderName),
                                                          userFolder.getChildFile (DownloadLeftovers::tempFolderName)))
        controller->writeLog (line);

    style.fillPalette();
    startTimer (startupTickMs);

    heartbeat = std::make_unique<ControllerHeartbeat> (*controller);
    heartbeat->start();

    // Without an editor, LV2 hosts leave the message loop to JUCE's own thread, whose rest then
    // gives the heartbeat's idle beats.
    if (wrapperType == wrapperType_LV2)
    {
        messageThreadRest = std::make_unique<juce::SharedResourcePointer<MessageThreadRest>>();
        messageThreadRest->get().addHeartbeat (heartbeat.get());
    }

    // The LV2 and VST3 wrappers opened a connection to the X display for their message thread
    // before the processor was made; without an editor it goes again. It goes now, on the host's
    // thread that makes the processor (create() holds the message thread), not later on the
    // message thread while the host goes on: libX11 and libXext keep records of every connection
    // of the process, which a connection closing on one thread corrupts while another thread opens
    // a connection or uses one (the other format's copy of this plug-in starting its own message
    // thread, another plug-in, the host).
    const auto loadedAs = juce::PluginHostType::getPluginLoadedAs();

    if (loadedAs == wrapperType_LV2 || loadedAs == wrapperType_VST3)
    {
        displayConnection = std::make_unique<juce::SharedResourcePointer<DisplayConnection>>();
        DisplayConnection::closeUnlessWindowsOpen();
        displayConnection->get().closeSoon();
    }
}

MCPlugin::~MCPlugin()
{
    const auto messageThread = holdMessageThread();

    stopTimer();
    cancelPendingUpdate();
    updateCheck.reset();

    if (messageThreadRest != nullptr)
        messageThreadRest->get().removeHeartbeat (heartbeat.get());

    heartbeat.reset();
    messageThreadRest.reset();
    displayConnection.reset();

    controller->removeControlObserver (this);
    controller->removeObserver (this);

    for (auto* parameter : parameters)
        parameter->detach();

    hostState.reset();

    // The controller stops and deletes the audio system and the engine.
    controller.reset();

    pages.clear();
    updateChecker.reset();

    if (--openInstances == 0)
        instanceCounter = 0;
}

//==============================================================================
const juce::String MCPlugin::getName() const
{
    return PELVANORE_PRODUCT_NAME;
}

void MCPlugin::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto rate = (int) std::floor (sampleRate + 0.5);
    auto& audioSystem = *controller->getAudioSystem();

    // An earlier prepare is released first.
    releaseResources();

    audioSystem.sampleRate = rate;
    audioSystem.blockSize = samplesPerBlock;

    // Room for the host's largest block, so that no block up to it allocates.
    outputBuffer.setSize (outputChannels, juce::jmax (0, samplesPerBlock), false, false, true);

    renderThreadNoted = false;

    if (rate >= 1)
        controller->getEngine()->prepare (rate, samplesPerBlock);

    setLatencySamples (controller->getLatencySamples());
    tellRackRenderingMode();

    // The host has set the processor up: what changed before reaches it from the message thread.
    if (! hostIsSetUp.exchange (true))
        triggerAsyncUpdate();
}

void MCPlugin::releaseResources()
{
    auto& audioSystem = *controller->getAudioSystem();

    if (audioSystem.sampleRate > 0)
        controller->getEngine()->release();

    audioSystem.sampleRate = 0;
    audioSystem.blockSize = 0;
}

void MCPlugin::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    tellRackRenderingMode();
}

void MCPlugin::tellRackRenderingMode() noexcept
{
    // This instance's own: another instance of the process may play live meanwhile.
    if (controller != nullptr)
        if (auto* engine = controller->getEngine())
            if (auto* player = engine->getPlayer())
                player->setRenderingOffline (isNonRealtime());
}

bool MCPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void MCPlugin::repairSilentChannel (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 2 || numSamples < 1 || buffer.hasBeenCleared())
        return;

    const bool leftSilent = SilentSamples::allZero (buffer.getReadPointer (0), (size_t) numSamples);
    const bool rightSilent = SilentSamples::allZero (buffer.getReadPointer (1), (size_t) numSamples);

    if (rightSilent && ! leftSilent)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    else if (leftSilent && ! rightSilent)
        buffer.copyFrom (0, 0, buffer, 1, 0, numSamples);
}

void MCPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();

    // The workers the render thread waits for run below the thread the host renders on.
    if (! renderThreadNoted)
    {
        RenderThreadScheduling::noteCallingThread();
        renderThreadNoted = true;
    }

    // A signal on only one of the first two inputs reaches both.
    if (numInputs >= 2)
        repairSilentChannel (buffer);

    // Reshaped in place: prepareToPlay() made room for the host's largest block.
    outputBuffer.setSize (outputChannels, numSamples, false, false, true);

    // The host's transport position, when it gives one, lets a move back end a recording.
    juce::int64 transport = -1;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto samples = position->getTimeInSamples())
                transport = *samples;

    if (auto* engine = controller->getEngine())
        engine->setTransportPosition (transport);

    controller->getAudioSystem()->processBlock (buffer, outputBuffer, midi);

    if (controller->sendsMidiOnlyToDevice())
        midi.clear();

    if (numSamples < 1)
        return;

    for (int channel = 0; channel < juce::jmin (numInputs, buffer.getNumChannels()); ++channel)
    {
        if (outputBuffer.hasBeenCleared())
        {
            if (! buffer.hasBeenCleared())
                buffer.clear (channel, 0, numSamples);
        }
        else
        {
            buffer.copyFrom (channel, 0, outputBuffer, channel % outputBuffer.getNumChannels(), 0, numSamples);
        }
    }
}

//==============================================================================
juce::AudioProcessorEditor* MCPlugin::createEditor()
{
    if (displayConnection != nullptr)
        displayConnection->get().openForWindow();

    if (updateCheck == nullptr)
        updateCheck = std::make_unique<CorvUpdateChecker> (*updateChecker,
                                                           UiContext::fromController (*controller, heartbeat.get()));

    auto* editor =
        new CorvellaPluginAudioProcessorEditor (*this, *controller, pages, updateCheck.get(), heartbeat.get());

    if (displayConnection != nullptr)
    {
        displayConnection->get().closeAfter (*editor);
        editor->setClosingAction ([this] { displayConnection->get().windowClosing(); });
    }

    return editor;
}

const juce::String MCPlugin::getProgramName (int index)
{
    return index == 0 ? ProcessValues::productName : juce::String();
}

const juce::String MCPlugin::getInputChannelName (int index) const
{
    return juce::String (index + 1);
}

const juce::String MCPlugin::getOutputChannelName (int index) const
{
    return juce::String (index + 1);
}

ControlParameter* MCPlugin::getControlParameter (int id) const noexcept
{
    return juce::isPositiveAndBelow (id, Controls::numHostParameters) ? parameters[(size_t) id] : nullptr;
}

//==============================================================================
void MCPlugin::writeStateBlob (const juce::XmlElement& patch, juce::MemoryBlock& dest)
{
    XmlStateBlob::write (patch, dest);
}

std::unique_ptr<juce::XmlElement> MCPlugin::readStateBlob (const void* data, int sizeInBytes, juce::String* problem)
{
    return XmlStateBlob::read (data, sizeInBytes, problem);
}

void MCPlugin::getStateInformation (juce::MemoryBlock& dest)
{
    hostState->write (dest);
}

void MCPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // Before the start-up's restore the state waits for it; afterwards it is applied on the
    // message thread.
    if (! hostState->receive (data, sizeInBytes))
        return;

    if (isMessageThread())
        hostState->applyWaiting();
    else
        triggerAsyncUpdate();
}

bool MCPlugin::isStateWaiting() const
{
    return hostState->isWaiting();
}

void MCPlugin::handleAsyncUpdate()
{
    // A VST3 host's first prepare, which comes after its state, calls this early: the state then
    // still waits for the start-up's restore.
    hostState->applyWaiting();
    tellHostChangesMadeBeforeSetUp();
}

void MCPlugin::tellHostChangesMadeBeforeSetUp()
{
    if (! changesHeldFromHost || ! hostIsSetUp)
        return;

    changesHeldFromHost = false;

    // The value each parameter answers now: while a state waits, the value its restore gives.
    for (auto* parameter : parameters)
        parameter->hostShouldHear (parameter->getValue());
}

void MCPlugin::latencyChanged (int samples)
{
    setLatencySamples (samples);
}

void MCPlugin::patchRequested (const juce::String&)
{
    hostState->programChangeCame();
}

//==============================================================================
void MCPlugin::timerCallback()
{
    const auto step = getStartupStep (startupTick++);
    auto* settings = controller->getSettings();

    switch (step)
    {
        case StartupStep::openMidiAndModuleLists:
        {
            juce::String problem;
            const auto gain = SettingsValues::read (*settings, SettingsValues::inputGain, &problem);

            if (problem.isNotEmpty())
                controller->writeLog ("Warning: setting " + problem);

            controller->setInputGain (gain);

            controller->writeLog ("initializing midi output");

            // Where the host takes no MIDI from the plug-in, it leaves through the plug-in's own
            // virtual MIDI source. A source that cannot be made changes nothing here.
            if (controller->sendsMidiOnlyToDevice())
                controller->selectMidiOutput (MidiOutputRouteManager::defaultOutputName);

            controller->getAudioSystem()->midiOutputOff = false;

            controller->writeLog ("Discover available MIDI Machines");
            controller->rebuildMidiMachineList (
                controller->getCatalogue().getList (ModuleCatalogue::List::midiMachines));

            controller->writeLog ("Rebuild known plugins");
            controller->rebuildModuleLists();
            break;
        }

        case StartupStep::restoreRack:
            hostState->restoreAtStartUp ([this] { restoreFromSettings(); });
            break;

        case StartupStep::startRecognition:
            controller->startRecognition();
            break;

        case StartupStep::stopTimer:
            stopTimer();
            break;
    }
}

MCPlugin::StartupStep MCPlugin::getStartupStep (int tick) noexcept
{
    return tick >= 0 && tick < (int) StartupStep::stopTimer ? (StartupStep) tick : StartupStep::stopTimer;
}

void MCPlugin::restoreFromSettings()
{
    controller->loadStartupPatch();

    if (SettingsValues::read (*controller->getSettings(), SettingsValues::record) > 0)
        if (auto* player = controller->getPlayer())
            player->startRecording (0, false, recordingTempo, 0, 0, false);
}

void MCPlugin::controlChanged (int id, float normalisedValue)
{
    auto* parameter = getControlParameter (id);

    if (parameter == nullptr)
        return;

    if (hostIsSetUp)
    {
        parameter->hostShouldHear (normalisedValue);
    }
    else
    {
        // The prepare's call to this thread comes after this, and tells it.
        changesHeldFromHost = true;
    }
}
