#pragma once

// The name of the patch a host's saved state came from. The plug-in gives the host the patch
// document with the current patch's name as the root's attribute "name" (none while no patch is
// loaded), and a restored state brings the name back, so the patch list shows the patch the rack
// came from and "Save" proposes it. The attribute belongs to the state alone: the restore takes
// it off before the document becomes the patch tree, so no patch file written later carries it.
// A state written before the name was kept has none, and shows "Default" as it always did.
//
// A name read from a state is outside data: it is taken only when every part of it between "/"
// (a patch in a sub-folder) is a valid patch name (PatchLibrary::isValidName()) and it is at most
// maxLength characters long; any other is dropped.
//
// Message thread, like the patch tree.

#include <juce_core/juce_core.h>

namespace HostStateName
{
/** The longest name a state keeps. */
inline constexpr int maxLength = 255;

/** Sets the state's name to the patch name; the empty name removes it. */
void write (juce::XmlElement& state, const juce::String& patchName);

/** The name the state carries when it is a valid one, else the empty name; the attribute is
    removed from the state either way. */
juce::String take (juce::XmlElement& state);

/** The rule above. */
bool isValid (const juce::String& name);
} // namespace HostStateName
