#pragma once

// What one run of the update check tells the main window, one message per fact, in the order
// the run found them: the instruments text of each entry of the update file that names this
// product (Kind::instruments), each downloadable sample bank (Kind::sampleBank), then exactly
// one result: a newer version (Kind::newVersion), "this is the latest version" (Kind::latest)
// or a failure with its reason (Kind::failed). A run that fails early posts the failure alone;
// a document that is not JSON at all posts nothing.
//
// Each kind is a class of its own that says its kind, so the main window can switch on kind()
// and cast, or test with dynamic_cast. Messages are shared by reference count and never change
// once made.
//
// Threads: made on the update checker's thread, read on the message thread after the queue has
// handed them over; immutable, so any thread may read them.

#include "model/SampleBankRecord.h"

#include <juce_core/juce_core.h>

class UpdateMessage : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UpdateMessage>;

    enum class Kind
    {
        failed,      // the check failed: UpdateCheckerFailedMessage
        instruments, // the instruments text of a product entry: UpdateCheckerBlacklistMessage
        latest,      // the running version is the latest: UpdateCheckerLatestMessage
        newVersion,  // a newer version exists: UpdateCheckerNewVersionMessage
        sampleBank,  // a downloadable sample bank: UpdateCheckerSampleBankMessage
    };

    ~UpdateMessage() override = default;

    Kind kind() const noexcept { return messageKind; }

    /** The message as one line, for the log: "failed: " + the reason, "instruments: " + the text,
        "latest", "new version: " + version + " from " + server + " [" + what's-new lines joined by
        "|" + "]", or "sample bank: " + name, format, version, download and copyright, joined by
        blanks, + " from " + server. */
    virtual juce::String describe() const = 0;

protected:
    explicit UpdateMessage (Kind k) noexcept
        : messageKind (k)
    {
    }

private:
    const Kind messageKind;
};

/** The check failed; the text says why ("Could not download version file: " + the address). */
class UpdateCheckerFailedMessage final : public UpdateMessage
{
public:
    explicit UpdateCheckerFailedMessage (const juce::String& errorText)
        : UpdateMessage (Kind::failed),
          error (errorText)
    {
    }

    juce::String describe() const override { return "failed: " + error; }

    const juce::String error;
};

/** The "instruments" text of an update-file entry that names this product. */
class UpdateCheckerBlacklistMessage final : public UpdateMessage
{
public:
    explicit UpdateCheckerBlacklistMessage (const juce::String& instrumentsText)
        : UpdateMessage (Kind::instruments),
          instruments (instrumentsText)
    {
    }

    juce::String describe() const override { return "instruments: " + instruments; }

    const juce::String instruments;
};

/** The running version is the latest the update file offers. */
class UpdateCheckerLatestMessage final : public UpdateMessage
{
public:
    UpdateCheckerLatestMessage() noexcept
        : UpdateMessage (Kind::latest)
    {
    }

    juce::String describe() const override { return "latest"; }
};

/** A newer version of this product: the download server's host, the version's text as the file
    gives it, and its what's-new lines in order. */
class UpdateCheckerNewVersionMessage final : public UpdateMessage
{
public:
    UpdateCheckerNewVersionMessage (const juce::String& serverHost, const juce::String& versionText,
                                    const juce::StringArray& whatsNewLines)
        : UpdateMessage (Kind::newVersion),
          server (serverHost),
          version (versionText),
          whatsNew (whatsNewLines)
    {
    }

    juce::String describe() const override
    {
        return "new version: " + version + " from " + server + " [" + whatsNew.joinIntoString ("|") + "]";
    }

    const juce::String server;
    const juce::String version;
    const juce::StringArray whatsNew;
};

/** One downloadable sample bank, as the update file lists it. */
class UpdateCheckerSampleBankMessage final : public UpdateMessage
{
public:
    explicit UpdateCheckerSampleBankMessage (const SampleBankRecord& bank)
        : UpdateMessage (Kind::sampleBank),
          record (bank)
    {
    }

    juce::String describe() const override
    {
        return "sample bank: " + record.name + " " + record.format + " " + record.version + " " + record.download + " "
               + record.copyright + " from " + record.server;
    }

    const SampleBankRecord record;
};
