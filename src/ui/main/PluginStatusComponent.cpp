#include "ui/main/PluginStatusComponent.h"

#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/UiStyle.h"

#include <array>
#include <cmath>

namespace
{
const juce::String bufferSizeTip { "Run your host at 128 or 256 samples at 44.1/48 KHz - or 256 or 512 samples at "
                                   "88.2/96/192 KHz. Other buffersizes cause extra latency." };
const juce::String latencyPrefix { "Latency:  " };
constexpr float blockDurationTolerance = 0.0001f;
constexpr double lowestPlainRate = 44000.0;
constexpr double highestPlainRate = 48100.0;
constexpr float bufferLabelOffset = 0.7f;

/** The recommended block durations in seconds. */
constexpr std::array<double, 6> recommendedDurations { 64.0 / 44100.0, 128.0 / 44100.0, 256.0 / 44100.0,
                                                       64.0 / 48000.0, 128.0 / 48000.0, 256.0 / 48000.0 };
} // namespace

PluginStatusComponent::PluginStatusComponent (MainWindow& mainToUse, const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "Host Information", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      host (context.getHost())
{
    const auto productName = host.getProductName();

    hostLabel = addLabel ("Host:  " + host.getHostName(), "The Host/DAW that runs " + productName);
    instanceLabel = addLabel ("Instance:  " + host.getInstanceName(), {});
    channelsLabel = addLabel ("Channels:", {});
    bufferLabel = addLabel ({}, "You have to set the buffersize in the host. " + productName
                                    + " can only process the buffers that it gets from the host.");
    latencyLabel = addLabel ({}, {});

    const auto warning = context.getStyle().loadImage ("Warning");
    sampleRateWarning = addImage (warning, "You are running at a high samplerate. This will cause a CPU overhead "
                                           "and no quality benefits as far as "
                                               + productName + " is concerned.");
    bufferSizeWarning = addImage (warning, bufferSizeTip);
    sampleRateWarning->setVisible (false);
    bufferSizeWarning->setVisible (false);
}

PluginStatusComponent::~PluginStatusComponent() = default;

void PluginStatusComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void PluginStatusComponent::resized()
{
    SectionComponent::resized();

    const int r = main.getRowHeight();
    const int u = getStyle().unitSize;
    const int x = r + r / 6;
    const int w = getWidth() - x;
    const int c = 2 * (u / 6);
    const int warningsY = c + 3 * r + r / 6;

    hostLabel->setBounds (x, c, w, r);
    instanceLabel->setBounds (x, c + r, w, r);
    channelsLabel->setBounds (x, c + 2 * r + r / 6, w, r);
    latencyLabel->setBounds (x, warningsY, w, r);
    sampleRateWarning->setBounds (getWidth() - r - r / 6, warningsY, r, r);
    bufferSizeWarning->setBounds (getWidth() - r - r / 6, warningsY, r, r);
    bufferLabel->setBounds (x, (int) ((float) warningsY + bufferLabelOffset * (float) r), w, r);
}

bool PluginStatusComponent::isRecommendedBlock (int blockSize, double sampleRate)
{
    if (sampleRate <= 0.0)
        return false;

    const double duration = (double) blockSize / sampleRate;

    for (const double recommended : recommendedDurations)
        if (std::abs (duration - recommended) < (double) blockDurationTolerance)
            return true;

    return false;
}

juce::String PluginStatusComponent::makeLatencyText (int blockSize, double sampleRate)
{
    if (sampleRate <= 0.0)
        return latencyPrefix + juce::String::fromUTF8 ("\xe2\x80\x93");

    const auto tenths = (int) std::floor ((double) blockSize / sampleRate * 10000.0 + 0.5);
    const float milliseconds = (float) tenths / 10.0f;
    return latencyPrefix + juce::String::formatted ("%g", (double) milliseconds) + " ms";
}

void PluginStatusComponent::update()
{
    const auto audio = host.getAudio();

    if (audio.numInputChannels != shownInputChannels || audio.numOutputChannels != shownOutputChannels)
    {
        channelsLabel->setText ("Channels:  " + juce::String (audio.numInputChannels) + " in / "
                                    + juce::String (audio.numOutputChannels) + " out",
                                juce::dontSendNotification);
        shownInputChannels = audio.numInputChannels;
        shownOutputChannels = audio.numOutputChannels;
    }

    const auto rate = (double) audio.sampleRate;

    if (audio.blockSize != shownBlockSize || rate != shownSampleRate)
    {
        bufferLabel->setText ("(" + juce::String (audio.blockSize) + " samples @ " + juce::String (audio.sampleRate)
                                  + " Hz)",
                              juce::dontSendNotification);
        latencyLabel->setText (makeLatencyText (audio.blockSize, rate), juce::dontSendNotification);
        shownBlockSize = audio.blockSize;
        shownSampleRate = rate;
    }

    // Without a rate the block has no duration: no block warning, and the rate warning says why.
    const bool unusualBlock = shownSampleRate > 0.0 && ! isRecommendedBlock (shownBlockSize, shownSampleRate);
    bufferSizeWarning->setVisible (unusualBlock);
    sampleRateWarning->setVisible (! unusualBlock
                                   && (shownSampleRate < lowestPlainRate || shownSampleRate > highestPlainRate));
}
