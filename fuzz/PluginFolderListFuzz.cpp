// libFuzzer target for the plug-in folder list as the setting "pluginFolders64" holds it
// (PluginFolderList), which an edited or damaged settings file may hold in any form: the input's
// bytes are the setting's text (read as UTF-8, malformed sequences as U+FFFD).
//
// Checked on every input: no memory or undefined-behaviour fault; no folder read is empty; the
// list the text gives is written back in a form that reads back as the same list.
//
// Build and run with the harness: scripts/fuzz.sh --target plugin-folder-list [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "model/PluginFolderList.h"
#include "model/Utf8Text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    const PluginFolderList read (Utf8Text::decode (data, size));

    for (const auto& folder : read.getFolders())
        require (folder.isNotEmpty());

    require (PluginFolderList (read.toSettingText()).getFolders() == read.getFolders());
    return 0;
}
