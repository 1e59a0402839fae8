/*
 * Serves drawables, images and fonts from a ZIP archive held in memory. Both loaders look an entry
 * up by exact name through openEntry(), whose null for an absent entry becomes a null drawable or
 * an invalid image. The fonts don't come from the archive here: setUnitSize() derives them from
 * the layout unit, and the constructor calls it once so that they are usable from the start.
 */
#include "ui/toolkit/UiStyle.h"

#include "ui/toolkit/ResourceArchive.h"

namespace
{
constexpr double fontHeightPerUnit = 0.6;
constexpr float bebasHeightFactor = 1.2f;

/** The colour highlighted parts of drawables are drawn in, as SVG text: "#555555". */
const juce::String& markerReplacement()
{
    static const juce::String replacement = "#" + juce::Colours::darkgrey.toDisplayString (false).toLowerCase();
    return replacement;
}
} // namespace

UiStyle::UiStyle()
    : UiStyle (ResourceArchive::data, ResourceArchive::size)
{
}

// The ZIP reader keeps a reference to the stream, so resourceStream has to stay declared before
// resources: built first, destroyed last.
UiStyle::UiStyle (const void* archiveData, size_t archiveSize)
    : resourceStream (archiveData, archiveSize, false),
      resources (resourceStream)
{
    setUnitSize (defaultUnitSize);
}

void UiStyle::fillPalette()
{
    palette = { juce::Colour (0xff242424),           juce::Colour (0xff868686), juce::Colour (0xffea8c55),
                juce::Colour (0xffc95d63),           juce::Colour (0xff266dd3), juce::Colour (0xff8963ba),
                juce::Colour (0xff868686),           juce::Colour (0xffd9f0ff), juce::Colour (0xffee8434),
                juce::Colours::green.brighter (0.4f) };
}

void UiStyle::setUnitSize (int unit)
{
    unitSize = unit;
    // Whole units give whole heights: 25 gives 15 and 18, 50 gives 30 and 36.
    const auto optimaHeight = (float) (unit * fontHeightPerUnit);
    optima = juce::Font ("optima", optimaHeight, juce::Font::plain);
    bebas = juce::Font ("bebas", optimaHeight * bebasHeightFactor, juce::Font::plain);
}

std::unique_ptr<juce::InputStream> UiStyle::openEntry (const juce::String& entryName)
{
    const auto index = resources.getIndexOfFileName (entryName, false);

    if (index < 0)
        return nullptr;

    // The caller owns the stream, but it reads through the archive and must not outlive the style.
    return std::unique_ptr<juce::InputStream> (resources.createStreamForEntry (index));
}

juce::String UiStyle::recolourMarkers (const juce::String& svgText)
{
    // The replacement is neither marker, so the second pass leaves the first one's result alone.
    return svgText.replace ("#FFFF00", markerReplacement(), true).replace ("#FF00FF", markerReplacement(), true);
}

std::unique_ptr<juce::Drawable> UiStyle::loadDrawable (const juce::String& name)
{
    auto text = [&]() -> juce::String {
        if (auto stream = openEntry (name + ".svg"))
            return stream->readEntireStreamAsString();

        return {};
    }();

    // Empty text stands for a missing entry and for an empty one alike.
    if (text.isEmpty())
        return nullptr;

    // Replaced in the text, before parsing, so a marker is found wherever it is spelled as six hex
    // digits; a colour name such as "yellow" stays.
    if (recolourSvgs)
        text = recolourMarkers (text);

    if (auto svg = juce::parseXML (text))
        return juce::Drawable::createFromSVG (*svg);

    return nullptr;
}

juce::Image UiStyle::loadImage (const juce::String& name)
{
    if (auto stream = openEntry (name + ".png"))
        return juce::ImageFileFormat::loadFrom (*stream);

    return {};
}
