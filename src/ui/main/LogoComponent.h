#pragma once

// The product's name in upper case and its version in the look and feel's "logo" face, light grey
// and centred, filling the component; clicks pass through to what lies behind. The updates page
// shows the running version and the newest one with it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

class LogoComponent : public CorvComponent
{
public:
    /** The version given ("2.1"), without the beta mark; the empty text: the running version,
        marked in a beta build. The context's collaborators must outlive the logo. */
    LogoComponent (const UiContext& context, const juce::String& version);
    ~LogoComponent() override;

    void resized() override;

    const juce::String& getVersionText() const noexcept { return versionText; }
    const juce::Label& getLogoLabel() const noexcept { return *logoLabel; }

private:
    juce::String versionText;
    std::unique_ptr<juce::Label> logoLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoComponent)
};
