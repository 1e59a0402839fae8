#pragma once

// The style object of one plug-in instance: the embedded resource archive with its drawables and
// typefaces, the palette, the two text fonts, the layout unit and the shade with which panels
// darken their colours. The processor owns it; every UI component keeps a reference to it.
// Message thread only; it has no lock.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** Ground of the main window and of full pages. */
inline const juce::Colour windowColour { 0xff202020 };

/** Ground of components that paint their background, and of many panels. */
inline const juce::Colour panelColour { 0xff3c3c3c };

/** Light text on dark ground. */
inline const juce::Colour lightTextColour { 0xffececec };

/** Colour handed to message boxes. */
inline const juce::Colour dialogColour { 0xffc8c8c8 };

/** Font name of labels and menus; the look and feel resolves it to the archive's optima face. */
inline const juce::String labelFontName { "Optima" };

class UiStyle
{
public:
    static constexpr int paletteSize = 10;
    static constexpr int defaultUnitSize = 25;

    /** The palette entries of plain widgets (buttons, plain headers) and of marked ones (toggled
        buttons, highlighted headers, menu ticks). */
    static constexpr int baseColourIndex = 1;
    static constexpr int markColourIndex = 7;

    /** The bebas face draws smaller than the optima face at the same height: text in it is drawn
        this much higher. */
    static constexpr float bebasFactor = 1.2f;

    /** Reads the archive compiled into the program. */
    UiStyle();

    /** Reads a ZIP archive held elsewhere in memory. The bytes are not copied: they must outlive
        the style. */
    UiStyle (const void* archiveData, size_t archiveSize);

    /** Writes the program's ten palette colours. The processor calls it as the last step of its
        construction; until then every entry is transparent black. */
    void fillPalette();

    /** Stores the layout unit in pixels and rebuilds the two fonts from it. */
    void setUnitSize (int unit);

    /** The SVG entry name + ".svg" as a drawable, its marker colours turned into dark grey; null
        when the archive lacks the entry (names are case-sensitive) or it is not an SVG document. */
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& name);

    /** The image entry name + ".png"; an invalid image when the archive lacks it. */
    juce::Image loadImage (const juce::String& name);

    /** A stream over the archive entry of exactly this name, or null when there is none. */
    std::unique_ptr<juce::InputStream> openEntry (const juce::String& entryName);

    /** A palette colour darkened by the current shade, as panels, headers and meters draw it. */
    juce::Colour shaded (juce::Colour colour) const { return colour.darker (shade); }

    /** Text in which every marker colour ("#FFFF00" and "#FF00FF", in any case) is replaced by
        the dark grey that highlighted parts of drawables are drawn in. */
    static juce::String recolourMarkers (const juce::String& svgText);

    juce::MemoryInputStream resourceStream;
    juce::ZipFile resources;
    bool recolourSvgs = true;
    std::array<juce::Colour, paletteSize> palette {};
    juce::Font optima;
    juce::Font bebas;
    bool useBebasForLabels = true;
    int unitSize = defaultUnitSize;
    float shade = 0.3f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiStyle)
};
