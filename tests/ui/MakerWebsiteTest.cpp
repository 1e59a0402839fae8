// Links to the maker's website open as https pages of exactly the maker's host, through the desktop
// launcher; a link that only begins with the host's name opens nothing.

#include "ui/toolkit/MakerWebsite.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

TEST (MakerWebsiteTest, OnlyTheMakersOwnHostOpensAndAlwaysOverHttps)
{
    const struct
    {
        const char* link;
        const char* opened; // empty: refused
    } cases[] = {
        { "www.pelvanore.com", "https://www.pelvanore.com" },
        { "www.pelvanore.com/daw", "https://www.pelvanore.com/daw" },
        { "www.pelvanore.com/plugins/vst3", "https://www.pelvanore.com/plugins/vst3" },
        { "www.pelvanore.com.evil.example/x", "" },
        { "www.pelvanore.com@evil.example/x", "" },
        { "www.pelvanore.com:8080@evil.example", "" },
        { "www.pelvanore.community/x", "" },
        { "www.pelvanore.com/a b", "" }, // white space: the launcher refuses it
        { "evil.example/www.pelvanore.com", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        fixtures::LaunchRecorder recorder;
        const bool opened = MakerWebsite::open (c.link);

        EXPECT_EQ (opened, juce::String (c.opened).isNotEmpty());
        EXPECT_EQ (recorder.webPages, opened ? juce::StringArray { c.opened } : juce::StringArray());
    }
}
