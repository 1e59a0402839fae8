#pragma once

// The cabinet of a rack slot as its editor sees it: its name, its picture and its identity (the
// form a search takes its reference in), and the new cabinets the editor puts into the slot, each
// built and prepared here before the slot gets it. A slot that holds no convolver reads as
// nothing, with the empty identity.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <cstdint>
#include <optional>

namespace CabinetSlot
{
/** The name of every cabinet the editor makes. */
extern const juce::String customCabinetName;

struct Reading
{
    juce::String name;
    juce::Image picture; // the response's spectrum
};

/** The slot's cabinet, or nothing when the slot holds no convolver. */
std::optional<Reading> read (UiContext::Rack& rack, int slot);

/** The cabinet id in decimal when it is not 0, else the impulse-response file's full path, else
    the empty text; also the empty text when the slot holds no convolver. */
juce::String identityOf (UiContext::Rack& rack, int slot);

/** Puts a "Custom Cabinet" synthesised from the id into the slot, prepared at the rack's
    preparation; the new module, or null (nothing changed) when the slot cannot take it. */
VSTHostProcessor::Ptr install (UiContext::Rack& rack, int slot, int64_t id);

/** The same for the cabinet a search found, only while the slot still holds startedFrom, the
    module the search began from; null (nothing changed) when the slot's module changed meanwhile
    or the search found nothing (id 0). */
VSTHostProcessor::Ptr installFound (UiContext::Rack& rack, int slot, const VSTHostProcessor* startedFrom, int64_t id);

/** How long a search runs: the setting "cabinetSearchTime", whole seconds from 1 to 30, 1 when it
    is missing or refused. */
int searchSeconds (const juce::PropertySet& settings);
} // namespace CabinetSlot
