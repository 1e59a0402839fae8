#pragma once

// The download row of one sample bank the update check announced: a button "Download " + NAME
// that fetches the bank's zip archive (an HTTP POST without a body to the announced address, with
// no ticket) through a download client of its own, shows the progress in a meter while the reply
// arrives, and then installs the bank: the archive is written to "Temp" under a name of this
// process's own, claimed under its lock (DownloadLeftovers), unpacked by SampleBankInstaller into "SampleBanks/" + NAME
// (an installed bank of that name survives any failure, and a damaged bank is never installed),
// and removed whatever the outcome; the module lists are rebuilt and the current patch is loaded
// again, so that it is listed as "NAME (SFZ)" at once. The button then reads "You got it!".
//
// The button is disabled from the click on, so that no second request goes to a busy client, and
// stays so after any reply (another download needs a new row); a request that could not be sent,
// or that ended without a reply, enables it again. Every failure shows one info box and writes
// its title and text as one log line: "Broken download" with the installer's sentence saying what
// was refused ("The download holds a file outside its folder: ../x"; an archive without entries
// keeps "Could not write update file to: ..."), "Harddrive Access Error" (nothing could be
// written), "File Access Error" (the new bank could not take the old one's place), "Server is
// busy" (203), "Invalid ticket" (202 for a ticket check), "Invalid Request" (any other status, or
// an address the window's UpdateEndpoints do not accept), "Download failed" (no reply).
//
// Layout: the button covers the row, (0, 0, W, H); the meter its middle third, (0, H/3, W, H/3).
//
// Message thread only; the download runs on the client's thread and reaches the row through the
// client's reply timer.

#include "model/SampleBankRecord.h"
#include "online/DownloadLeftovers.h"
#include "online/TarvexClient.h"
#include "ui/editors/CorvMeterComponent.h"
#include "ui/toolkit/CorvButton.h"

#include <memory>

class MainComponent;

class DownloadComponent : public CorvComponent,
                          public juce::Button::Listener,
                          public TarvexClient::Listener
{
public:
    /** The progress meter: channel 0 is the row's progress, in palette colour
        downloadMeterColourIndex whatever its level. */
    class ProgressBarComponent : public CorvMeterComponent
    {
    public:
        ProgressBarComponent (UiStyle& style, const float& progressToShow);

    protected:
        float getValue (int channel) override;
        juce::Colour getColour (int channel, float level) override;

    private:
        const float& progress;
    };

    static constexpr int buttonColourIndex = 8;
    static constexpr int buttonTextColourIndex = 2;
    static constexpr float buttonTextDimming = 1.0f / 1.4f;
    static constexpr int downloadMeterColourIndex = 9;
    static constexpr const char* buttonPrefix = "Download ";
    static constexpr const char* doneText = "You got it!";
    static constexpr const char* tempFolderName = DownloadLeftovers::tempFolderName;
    static constexpr const char* banksFolderName = DownloadLeftovers::banksFolderName;

    /** A row for the bank of the record; the window must outlive the row. */
    DownloadComponent (MainComponent& mainWindow, const SampleBankRecord& bank);
    ~DownloadComponent() override;

    void resized() override;

    /** The Download button: sends the bank's address through the row's client. */
    void buttonClicked (juce::Button* button) override;

    // The row's client's replies.
    void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data) override;
    void noResponse() override;
    void progress (float fraction) override;

    CorvButton& getButton() const noexcept { return *button; }
    ProgressBarComponent& getMeter() const noexcept { return *meter; }
    TarvexClient& getClient() noexcept { return client; }
    float getProgress() const noexcept { return progressFraction; }

private:
    MainComponent& mainWindow;
    const juce::String downloadUrl, bankName;
    float progressFraction = 0.0f;
    TarvexClient client;
    std::unique_ptr<CorvButton> button;
    std::unique_ptr<ProgressBarComponent> meter;

    void install (const juce::String& fileName, const juce::MemoryBlock& data);
    static bool writeData (const juce::File& file, const juce::MemoryBlock& data);
    void showFailure (const juce::String& title, const juce::String& text, const juce::String& why);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadComponent)
};
