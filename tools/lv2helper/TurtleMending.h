// Mends the TTL files JUCE's LV2 wrapper writes, so that the bundle holds to the LV2 vocabularies
// (lv2_validate finds no error) and says nothing false to a host:
//  - dsp.ttl: an effect is of the LV2 class PELVANORE_LV2_EFFECT_CLASS (the build's, beside the
//    VST3 categories) instead of the bare lv2:Plugin; the plug-in is also a doap:Project (the subject of its doap:maintainer and
//    doap:release); a maker's homepage or e-mail left empty is left out instead of naming the
//    file itself (an empty IRI); the state key through which a preset selects a program is
//    defined and labelled;
//  - ui.ttl: ui:noUserResize is a feature, not extension data; opts:interface is extension data,
//    not a feature.
// Each mending matches the text JUCE's wrapper writes; text that does not match is reported, so a
// changed wrapper stops the build instead of leaving a bundle hosts may misread.

#pragma once

#include <string>

namespace lv2turtle
{
/** Mends the text of dsp.ttl in place; returns an empty string, or what it did not find. */
std::string mendPluginDescription (std::string& text);

/** Mends the text of ui.ttl in place; returns an empty string, or what it did not find. */
std::string mendUiDescription (std::string& text);

/** Mends dsp.ttl and, where the plug-in has an editor, ui.ttl in the bundle folder; returns an
    empty string, or what went wrong. */
std::string mendBundle (const std::string& bundleFolder);
} // namespace lv2turtle
