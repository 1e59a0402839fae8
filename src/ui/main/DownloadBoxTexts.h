#pragma once

// The info boxes the program's downloads (a sound bank's row, the updates page) show for the
// same failures, each said once: the titles, the texts, and the server's busy status.
//
// Message thread only (the texts are built where a box is shown).

#include <juce_core/juce_core.h>

namespace DownloadBoxTexts
{
/** The download server's status for "busy, try later". */
inline constexpr int busyStatus = 203;

inline const juce::String hardDriveTitle { "Harddrive Access Error" };
inline const juce::String brokenTitle { "Broken download" };
inline const juce::String invalidRequestTitle { "Invalid Request" };
inline const juce::String invalidRequestText { "How did this happen? Please let us know." };
inline const juce::String busyTitle { "Server is busy" };
inline const juce::String busyText { "Server is very busy serving downloads right now, please try later." };
inline const juce::String invalidTicketTitle { "Invalid ticket" };
inline const juce::String invalidTicketText { "Please enter the ticket you recieved on your email" };

/** Nothing could be written to the file. */
inline juce::String hardDriveText (const juce::File& file)
{
    return "Could not write update file to: " + file.getFullPathName()
           + ". Seems like a disk permission problem. Please let us know if this happened.";
}

/** What arrived for the file is not what was asked for. */
inline juce::String brokenText (const juce::File& file)
{
    return "Could not write update file to: " + file.getFullPathName()
           + ". Do you have an unstable interet connection?";
}
} // namespace DownloadBoxTexts
