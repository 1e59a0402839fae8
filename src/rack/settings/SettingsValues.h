#pragma once

// The numeric settings with their defaults and ranges, and the one strict reader they are all
// read through. A stored value counts only when it is a plain decimal number (an optional sign,
// digits, one optional point, an optional exponent), finite, whole where the setting is whole,
// and inside the setting's range; anything else ("abc", "nan", "inf", 1e30, an input gain of 0)
// reads as the setting's default, and the reader says why, so the caller can log it. A missing
// value reads as the default without complaint.
//
// Plain values and pure functions; any thread (a settings object itself belongs to the message
// thread).

#include "rack/settings/SettingsKeys.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

struct NumberSetting
{
    const char* key;
    double defaultValue;
    double minimum;
    double maximum;
    bool wholeNumber;
};

namespace SettingsValues
{
/** The input's gain, as a factor: from -40 dB to +40 dB. */
inline constexpr NumberSetting inputGain { SettingsKeys::inputGain, 1.0, 0.01, 100.0, false };

/** The channel the MIDI input listens to: 0 for every channel, else 1 to 16. */
inline constexpr NumberSetting midiInputChannel { SettingsKeys::midiInputChannel, 0.0, 0.0, 16.0, true };

/** Whether the start-up starts a recording: 0 or 1. */
inline constexpr NumberSetting record { SettingsKeys::record, 0.0, 0.0, 1.0, true };

/** The rows of the editor's layout grid: the window height over it is the layout unit. */
inline constexpr NumberSetting numLines { SettingsKeys::numLines, 25.0, 10.0, 50.0, true };

/** 1 - the shade by which panels darken their colours. */
inline constexpr NumberSetting contrast { SettingsKeys::contrast, 0.8, 0.0, 1.0, false };

/** The labels' face: 1 bebas ("Modern"), 2 optima ("Old School"). */
inline constexpr NumberSetting labelStyle { SettingsKeys::labelStyle, 1.0, 1.0, 2.0, true };

/** 1: one module editor open at a time; 2: several. */
inline constexpr NumberSetting pluginVisibility { SettingsKeys::pluginVisibility, 2.0, 1.0, 2.0, true };

/** 0 or 1 while the user has not opened the help tour from the footer; 2 once they have. */
inline constexpr NumberSetting helpVisited { SettingsKeys::helpVisited, 0.0, 0.0, 2.0, true };

/** How long the cabinet editor's "Similar" searches, in whole seconds. */
inline constexpr NumberSetting cabinetSearchTime { SettingsKeys::cabinetSearchTime, 1.0, 1.0, 30.0, true };

inline constexpr std::array<NumberSetting, 9> numberSettings { inputGain,        midiInputChannel, record,
                                                               numLines,         contrast,         labelStyle,
                                                               pluginVisibility, helpVisited,      cabinetSearchTime };

/** The number setting of the key, or null when the key holds no number. */
const NumberSetting* find (const juce::String& key);

/** The number a stored text stands for when it is a valid value of the setting. */
std::optional<double> parse (const NumberSetting& setting, const juce::String& text);

/** The setting's value in the properties: the stored value when it is valid, else the default.
    When a stored value is refused, problem (when given) says what was stored and what is used. */
double read (const juce::PropertySet& properties, const NumberSetting& setting, juce::String* problem = nullptr);

/** Why a stored text is refused: "inputgain is "abc", not a number from 0.01 to 100: using 1". */
juce::String describeRefusal (const NumberSetting& setting, const juce::String& text);
} // namespace SettingsValues
