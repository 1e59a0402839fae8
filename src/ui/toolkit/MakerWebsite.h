#pragma once

// The maker's website as texts of the program write it: its host name, followed by a path where a
// text points at one of its pages ("www.pelvanore.com/daw"). Help pages, the hint box, the rack
// lists' help entries and the routing section link to it through here, so that a click opens a
// page of that host and of no other, always over https, through the desktop launcher. The build
// reads makerWebHost's line for the address the plug-in bundles give hosts (cmake/Plugin.cmake).
//
// Message thread only.

#include <juce_core/juce_core.h>

/** The maker's web host, exactly as texts write it. */
inline const juce::String makerWebHost { "www.pelvanore.com" };

namespace MakerWebsite
{
/** The https address of a link written as the maker's host, alone or followed by a path ("/daw");
    an empty string when the link names another host, however it begins
    ("www.pelvanore.com.evil.example/x", "www.pelvanore.com@evil.example"). */
juce::String addressOf (const juce::String& link);

/** Opens addressOf (link) in the user's browser through the desktop launcher; false, and nothing
    opened, when the link is not one of the maker's pages or the launcher refused it. */
bool open (const juce::String& link);

/** What the user is told when open() failed: "The web page " + link + " could not be opened.". */
juce::String describeOpenFailure (const juce::String& link);
} // namespace MakerWebsite
