#pragma once

// Screenshots of windows on the X display for the plug-in checks: a window's pixels as the X
// server holds them, and PNG files of them. One thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The window's pixels; nothing when it cannot be read. */
std::optional<juce::Image> captureWindow (unsigned long windowId);

/** The same through a connection the caller holds (an Xlib Display*), which may hold the server. */
std::optional<juce::Image> captureWindowOn (void* display, unsigned long windowId);

/** Writes the picture as a PNG file, making its folder; false when it cannot. */
bool writePng (const juce::Image& image, const juce::File& file);
