#pragma once

// The three patches the program carries inside itself: "Default" (the empty rack), "Test Piano"
// and "Rhodes" (the controller's default patch). Each is a fixed patch document as XML text,
// parsed anew on every load, so loading one never reads a file and a user's file of the same
// name never stands in for it. The names are compared exactly: "rhodes" is an ordinary patch
// file's name.
//
// Pure data and functions of their arguments; any thread but the render thread (parsing
// allocates).

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace BuiltInPatches
{
/** The built-in patches' names; the first one, "Default", is the empty patch. */
inline constexpr std::array<const char*, 3> names { "Default", "Test Piano", "Rhodes" };

/** The XML text of the built-in patch of exactly this name, or null when none has it. */
const char* findText (const juce::String& name);

/** The parsed document of the built-in patch of exactly this name, or null when none has it. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& name);
} // namespace BuiltInPatches
