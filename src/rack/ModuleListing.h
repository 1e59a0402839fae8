#pragma once

// The module catalogue as a text listing (the renderer's --list-modules): a line naming the
// columns, then for each of the six lists a heading (its name, the slots that choose from it and
// its number of entries) and one line per entry, its fields separated by tabs, the last naming the
// slots whose lists offer it (RackSlots::offers(): an entry of one slot only is offered there
// alone, though its list serves more slots). A field holding a tab, a line break or a backslash
// shows them as "\t", "\n", "\r" and "\\", so that each entry stays one line of as many fields as
// the heading names. Built in time linear in its length.
//
// Message thread (the catalogue's lists may be read on any thread).

#include "rack/ModuleCatalogue.h"

namespace ModuleListing
{
juce::String makeText (const ModuleCatalogue& catalogue);
} // namespace ModuleListing
