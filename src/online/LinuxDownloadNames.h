#pragma once

// The names this Linux build looks for among the maker's downloads, each said once: the key of
// an update-file product entry that holds a Linux download (an entry that has one is not
// offered to the running program as its update), and the ending of the update package's file
// name on the download server (product name + "-" + version + packageSuffix).
//
// Threads: constants; any thread.

namespace linuxDownloads
{
/** The product entry's key whose non-empty text keeps the entry from being offered as a new
    version. */
inline constexpr const char* productEntryKey = "download-linux";

/** The update package's file-name ending. */
inline constexpr const char* packageSuffix = "-Linux.zip";
} // namespace linuxDownloads
