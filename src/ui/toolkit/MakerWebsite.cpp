#include "ui/toolkit/MakerWebsite.h"

#include "platform/DesktopLauncher.h"

juce::String MakerWebsite::addressOf (const juce::String& link)
{
    if (! link.startsWith (makerWebHost))
        return {};

    const auto rest = link.substring (makerWebHost.length());

    // Only a path may follow the host: a dot, colon, "@" or anything else would make the browser
    // read another host (or a user name) out of the address.
    if (rest.isNotEmpty() && ! rest.startsWithChar ('/'))
        return {};

    const auto address = "https://" + link;

    if (juce::URL (address).getDomain() != makerWebHost)
        return {};

    return address;
}

bool MakerWebsite::open (const juce::String& link)
{
    const auto address = addressOf (link);
    return address.isNotEmpty() && DesktopLauncher::openWebPage (juce::URL (address));
}

juce::String MakerWebsite::describeOpenFailure (const juce::String& link)
{
    return "The web page " + link + " could not be opened.";
}
