// Builds the plug-in's resource archive at build time and writes it out twice: as a ZIP file and
// as a C++ source file that holds the same bytes as an array, to be compiled into the core.
// A command-line program; everything runs on its one thread.
//
// Usage: ResourceArchiveBuilder [--namespace NAME --header PATH] <archive.zip> <archive.cpp> <entry>...
// The C++ file defines NAME::data and NAME::size (default ResourceArchive) and includes the header
// PATH that declares them (default ui/toolkit/ResourceArchive.h).
// Each entry is KIND:NAME=ARGUMENTS and becomes the archive entry NAME:
//   svg:NAME=FILE              an SVG drawable, checked to parse, stored as it is
//   font:NAME=FILE,TYPEFACE    a font file, its Latin-1 glyphs serialised as a juce::CustomTypeface
//                              named TYPEFACE
//   png:NAME=FILE,WIDTH        an SVG file rendered to a PNG image WIDTH pixels wide
//   click:NAME=HERTZ           a short synthesised metronome click, a 16-bit mono WAV file
//   wordmark:NAME=FILE,TEXT    an SVG drawable of TEXT set in the font FILE, as outlines
//   sound:NAME=FILE            a FLAC file, checked to decode, stored as it is (not deflated again)

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int zipCompressionLevel = 9;
constexpr int storedCompressionLevel = 0; // for entries that are compressed already

// Entries carry a fixed time, so that the same sources always give the same archive.
const juce::Time entryTime { 2024, 0, 1, 0, 0 };

struct BuildError
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw BuildError { message };
}

juce::MemoryBlock readFile (const juce::String& path)
{
    juce::MemoryBlock data;

    if (! juce::File (path).loadFileAsData (data) || data.isEmpty())
        fail ("cannot read " + path);

    return data;
}

std::unique_ptr<juce::Drawable> parseSvg (const juce::String& text, const juce::String& origin)
{
    auto xml = juce::parseXML (text);

    if (xml == nullptr)
        fail (origin + " is not an XML document");

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        fail (origin + " is not an SVG document");

    return drawable;
}

//==============================================================================
/** The characters every archive typeface carries: printable ASCII, Latin-1 and a few
        typographic punctuation marks. */
juce::Array<juce::juce_wchar> typefaceCharacters()
{
    juce::Array<juce::juce_wchar> characters;

    for (juce::juce_wchar c = 0x20; c <= 0x7e; ++c)
        characters.add (c);

    for (juce::juce_wchar c = 0xa0; c <= 0xff; ++c)
        characters.add (c);

    for (auto c : { 0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x20ac, 0x2122 })
        characters.add ((juce::juce_wchar) c);

    return characters;
}

struct GlyphShape
{
    juce::String outline;
    float advance = 0.0f;

    bool operator== (const GlyphShape& other) const { return outline == other.outline && advance == other.advance; }
};

GlyphShape glyphShape (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    GlyphShape shape;

    if (glyphs.isEmpty() || offsets.size() < 2)
        return shape;

    juce::Path outline;
    typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    shape.outline = outline.toString();
    shape.advance = offsets[1];
    return shape;
}

juce::MemoryBlock convertFont (const juce::String& path, const juce::String& typefaceName)
{
    const auto fontData = readFile (path);
    auto source = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    if (source == nullptr)
        fail (path + " is not a font file");

    // A character the font lacks comes back as its "missing glyph" shape; those are left out,
    // so that the look and feel falls back to a system typeface for them instead.
    const auto missingGlyph = glyphShape (*source, (juce::juce_wchar) 0x10fffd);

    juce::CustomTypeface typeface;
    typeface.setCharacteristics (typefaceName, source->getAscent(), false, false, 0);

    int copied = 0;

    for (auto c : typefaceCharacters())
    {
        if (c != ' ' && glyphShape (*source, c) == missingGlyph)
            continue;

        typeface.addGlyphsFromOtherTypeface (*source, c, 1);
        ++copied;
    }

    if (copied < 0x7f - 0x20)
        fail (path + " lacks printable ASCII characters");

    juce::MemoryOutputStream out;
    typeface.writeToStream (out);
    return out.getMemoryBlock();
}

//==============================================================================
juce::MemoryBlock renderPng (const juce::String& path, int width)
{
    const auto text = readFile (path).toString();
    auto drawable = parseSvg (text, path);

    // The picture's canvas is the document's own size, not the bounds of what it draws.
    const auto svg = juce::parseXML (text);
    const auto canvasWidth = (float) svg->getDoubleAttribute ("width");
    const auto canvasHeight = (float) svg->getDoubleAttribute ("height");

    if (width <= 0 || canvasWidth <= 0.0f || canvasHeight <= 0.0f)
        fail ("cannot render " + path + " at width " + juce::String (width) + ": it needs a width and a height");

    const auto scale = (float) width / canvasWidth;
    const auto height = juce::roundToInt (canvasHeight * scale);
    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        drawable->draw (g, 1.0f, juce::AffineTransform::scale (scale));
    }

    juce::MemoryOutputStream out;

    if (! juce::PNGImageFormat().writeImageToStream (image, out))
        fail ("cannot encode " + path + " as PNG");

    return out.getMemoryBlock();
}

//==============================================================================
juce::MemoryBlock synthesiseClick (double frequencyHz)
{
    constexpr double sampleRate = 44100.0;
    constexpr double lengthMs = 40.0;
    constexpr double decayMs = 6.0;
    constexpr double attackMs = 0.5;
    constexpr float peakLevel = 0.8f;

    if (frequencyHz <= 0.0 || frequencyHz >= sampleRate / 2.0)
        fail ("click frequency out of range: " + juce::String (frequencyHz));

    const auto numSamples = (int) (sampleRate * lengthMs / 1000.0);
    juce::AudioBuffer<float> click (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto timeMs = 1000.0 * i / sampleRate;
        const auto attack = juce::jmin (1.0, timeMs / attackMs);
        const auto envelope = attack * std::exp (-timeMs / decayMs);
        const auto phase = juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate;
        click.setSample (0, i, peakLevel * (float) (envelope * std::sin (phase)));
    }

    juce::MemoryBlock wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (wav, false), sampleRate, 1, 16, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (click, 0, numSamples))
        fail ("cannot write a WAV click");

    writer.reset();
    return wav;
}

//==============================================================================
juce::String svgNumber (float value)
{
    return juce::String (value, 2);
}

juce::String svgPathData (const juce::Path& path)
{
    juce::StringArray commands;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                commands.add ("M" + svgNumber (it.x1) + " " + svgNumber (it.y1));
                break;
            case juce::Path::Iterator::lineTo:
                commands.add ("L" + svgNumber (it.x1) + " " + svgNumber (it.y1));
                break;
            case juce::Path::Iterator::quadraticTo:
                commands.add ("Q" + svgNumber (it.x1) + " " + svgNumber (it.y1) + " " + svgNumber (it.x2) + " "
                              + svgNumber (it.y2));
                break;
            case juce::Path::Iterator::cubicTo:
                commands.add ("C" + svgNumber (it.x1) + " " + svgNumber (it.y1) + " " + svgNumber (it.x2) + " "
                              + svgNumber (it.y2) + " " + svgNumber (it.x3) + " " + svgNumber (it.y3));
                break;
            case juce::Path::Iterator::closePath:
                commands.add ("Z");
                break;
            default:
                break;
        }
    }

    return commands.joinIntoString (" ");
}

/** The product name in the given font as filled outlines over a short accent bar, so that the
        drawable does not depend on any typeface when it is loaded. */
juce::MemoryBlock makeWordmark (const juce::String& fontPath, const juce::String& text)
{
    constexpr float letterHeight = 100.0f;
    constexpr float margin = 10.0f;
    constexpr float barHeight = 8.0f;

    const auto fontData = readFile (fontPath);
    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    if (typeface == nullptr || text.isEmpty())
        fail ("cannot set the wordmark " + text.quoted() + " in " + fontPath);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (typeface).withHeight (letterHeight), text, 0.0f, 0.0f);

    juce::Path letters;
    glyphs.createPath (letters);
    const auto letterBounds = letters.getBounds();
    letters.applyTransform (
        juce::AffineTransform::translation (margin - letterBounds.getX(), margin - letterBounds.getY()));

    const auto width = letterBounds.getWidth() + 2.0f * margin;
    const auto barTop = letterBounds.getHeight() + 2.0f * margin;
    const auto height = barTop + barHeight + margin;

    auto svg = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\"") + " width=\"" + svgNumber (width)
               + "\" height=\"" + svgNumber (height) + "\"" + " viewBox=\"0 0 " + svgNumber (width) + " "
               + svgNumber (height) + "\">\n" + "  <path fill=\"#ececec\" d=\"" + svgPathData (letters) + "\"/>\n"
               + "  <rect fill=\"#ea8c55\" x=\"" + svgNumber (margin) + "\" y=\"" + svgNumber (barTop) + "\" width=\""
               + svgNumber (width / 3.0f) + "\" height=\"" + svgNumber (barHeight) + "\"/>\n" + "</svg>\n";

    parseSvg (svg, "the wordmark");
    return { svg.toRawUTF8(), svg.getNumBytesAsUTF8() };
}

//==============================================================================
struct Entry
{
    juce::String name;
    juce::MemoryBlock data;
    int compressionLevel = zipCompressionLevel;
};

/** A FLAC file, read through to its last sample to prove that it decodes. */
juce::MemoryBlock checkSound (const juce::String& path)
{
    auto data = readFile (path);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        fail (path + " is not a FLAC file");

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
        fail (path + " does not decode");

    return data;
}

Entry buildEntry (const juce::String& entryText)
{
    const auto kind = entryText.upToFirstOccurrenceOf (":", false, false);
    const auto rest = entryText.fromFirstOccurrenceOf (":", false, false);
    const auto name = rest.upToFirstOccurrenceOf ("=", false, false);
    const auto arguments = rest.fromFirstOccurrenceOf ("=", false, false);
    const auto first = arguments.upToLastOccurrenceOf (",", false, false);
    const auto last = arguments.fromLastOccurrenceOf (",", false, false);

    if (name.isEmpty() || arguments.isEmpty() || ! rest.contains ("="))
        fail ("malformed entry " + entryText.quoted());

    if (kind == "svg")
    {
        auto data = readFile (arguments);
        parseSvg (data.toString(), arguments);
        return { name, std::move (data) };
    }

    if (kind == "font" && arguments.contains (","))
        return { name, convertFont (first, last) };

    if (kind == "png" && arguments.contains (","))
        return { name, renderPng (first, last.getIntValue()) };

    if (kind == "click")
        return { name, synthesiseClick (arguments.getDoubleValue()) };

    if (kind == "wordmark" && arguments.contains (","))
        return { name, makeWordmark (first, last) };

    if (kind == "sound")
        return { name, checkSound (arguments), storedCompressionLevel };

    fail ("unknown or malformed entry " + entryText.quoted());
}

//==============================================================================
void writeFile (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithData (data, size))
        fail ("cannot write " + file.getFullPathName());
}

juce::MemoryBlock buildArchive (const juce::Array<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    juce::StringArray names;

    for (auto& entry : entries)
    {
        if (names.contains (entry.name))
            fail ("the entry " + entry.name + " is given twice");

        names.add (entry.name);
        builder.addEntry (new juce::MemoryInputStream (entry.data, false), entry.compressionLevel, entry.name,
                          entryTime);
    }

    juce::MemoryOutputStream zip;

    if (! builder.writeToStream (zip, nullptr))
        fail ("cannot build the archive");

    return zip.getMemoryBlock();
}

juce::String archiveSource (const juce::MemoryBlock& archive, const juce::String& namespaceName,
                            const juce::String& header)
{
    constexpr int bytesPerLine = 20;

    juce::MemoryOutputStream source;
    source << "// Generated at build time from resources/ by ResourceArchiveBuilder. Do not edit.\n\n"
           << "#include \"" << header << "\"\n\n"
           << "namespace " << namespaceName << "\n{\n"
           << "alignas (8) const unsigned char data[] =\n{\n";

    const auto* bytes = static_cast<const unsigned char*> (archive.getData());

    for (size_t i = 0; i < archive.getSize(); ++i)
    {
        if (i % bytesPerLine == 0)
            source << "    ";

        source << (int) bytes[i] << ",";
        source << ((i % bytesPerLine == bytesPerLine - 1 || i + 1 == archive.getSize()) ? "\n" : " ");
    }

    source << "};\n\nconst std::size_t size = sizeof (data);\n}\n";
    return source.toString();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String namespaceName ("ResourceArchive"), header ("ui/toolkit/ResourceArchive.h");

    while (arguments.size() >= 2 && (arguments[0] == "--namespace" || arguments[0] == "--header"))
    {
        (arguments[0] == "--namespace" ? namespaceName : header) = arguments[1];
        arguments.removeRange (0, 2);
    }

    if (arguments.size() < 3 || arguments[0].startsWith ("--"))
    {
        std::cerr << "usage: ResourceArchiveBuilder [--namespace NAME --header PATH] <archive.zip> <archive.cpp> "
                     "<entry>...\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        juce::Array<Entry> entries;

        for (int i = 2; i < arguments.size(); ++i)
            entries.add (buildEntry (arguments[i]));

        const auto archive = buildArchive (entries);
        writeFile (juce::File (arguments[0]), archive.getData(), archive.getSize());

        const auto source = archiveSource (archive, namespaceName, header);
        writeFile (juce::File (arguments[1]), source.toRawUTF8(), source.getNumBytesAsUTF8());
    }
    catch (const BuildError& error)
    {
        std::cerr << "ResourceArchiveBuilder: " << error.message << "\n";
        return 1;
    }

    return 0;
}
