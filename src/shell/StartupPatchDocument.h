#pragma once

// The patch the start-up's rack restore is about to load, as a document, for a host that asks
// for the plug-in's state before that step has run (hosts save as soon as they have made an
// instance): the patch the settings name, else the controller's default patch, else the empty
// patch. Restored into a fresh instance, it gives the rack this instance starts with; the
// settings are only read.
//
// Message thread.

#include <juce_core/juce_core.h>

#include <memory>

class CorvellaInterface;

std::unique_ptr<juce::XmlElement> readStartupPatchDocument (CorvellaInterface& controller);
