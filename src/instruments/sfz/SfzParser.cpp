/*
 * Reads SFZ text in a single pass and hands the finished regions to a Sound. parse() moves one
 * cursor over the bytes; headers choose where the following opcodes go, and each opcode is stored
 * in the open group or region. A group serves as a template that every region after it starts as a
 * copy of, and a region is handed over when the next known header or the end of the text closes
 * it. Faults are reported to the Sound with their line and parsing goes on, except after an
 * unterminated tag. Static helpers turn note names into numbers and sample paths into files.
 */
#include "instruments/sfz/SfzParser.h"

#include "instruments/sfz/SfzSound.h"
#include "model/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace sfzero
{
namespace
{
// readHeader() switches on the position in this list, so a change of order must be made there too.
const char* const headerNames[] = { "region", "group", "control" };

// The opcodes of a region or group, in the order a written name is matched against them.
const char* const opcodeNames[] = {
    "lokey",
    "hikey",
    "key",
    "lovel",
    "hivel",
    "trigger",
    "group",
    "off_by",
    "offset",
    "end",
    "loop_mode",
    "loop_start",
    "loop_end",
    "transpose",
    "tune",
    "pitch_keycenter",
    "pitch_keytrack",
    "bend_up",
    "bend_down",
    "volume",
    "pan",
    "amp_veltrack",
    "ampeg_delay",
    "ampeg_start",
    "ampeg_attack",
    "ampeg_hold",
    "ampeg_decay",
    "ampeg_sustain",
    "ampeg_release",
    "ampeg_vel2delay",
    "ampeg_vel2attack",
    "ampeg_vel2hold",
    "ampeg_vel2decay",
    "ampeg_vel2sustain",
    "ampeg_vel2release",
    "default_path",
};

namespace op
{
// findName()'s index into opcodeNames is used directly as one of these values, so both lists must
// keep the same order.
enum Opcode
{
    lokey,
    hikey,
    key,
    lovel,
    hivel,
    trigger,
    group,
    off_by,
    offset,
    end,
    loop_mode,
    loop_start,
    loop_end,
    transpose,
    tune,
    pitch_keycenter,
    pitch_keytrack,
    bend_up,
    bend_down,
    volume,
    pan,
    amp_veltrack,
    ampeg_delay,
    ampeg_start,
    ampeg_attack,
    ampeg_hold,
    ampeg_decay,
    ampeg_sustain,
    ampeg_release,
    ampeg_vel2delay,
    ampeg_vel2attack,
    ampeg_vel2hold,
    ampeg_vel2decay,
    ampeg_vel2sustain,
    ampeg_vel2release,
    default_path,
    numOpcodes
};
} // namespace op

// Compares the lengths only; two entries swapped in one list would still compile and store values
// in the wrong fields.
static_assert (sizeof (opcodeNames) / sizeof (opcodeNames[0]) == op::numOpcodes);

constexpr int lowestVelocity = -1; // velocity ranges beyond 0..127 select nothing there
constexpr int highestVelocity = 128;
constexpr float maxVelocityAmount = 100.0f; // ampeg_vel2*: either way

bool isLineBreak (char c) noexcept
{
    return c == '\r' || c == '\n';
}

/** A written name matches a listed one when it is the whole listed name: a beginning would make
    a stray "=60" a sample path and "lo" a key. */
bool nameMatches (const juce::String& written, const char* listed)
{
    return written == listed;
}

template <size_t N>
int findName (const juce::String& written, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (nameMatches (written, names[i]))
            return (int) i;

    return -1;
}

/** Latin-1 bytes as text, in time linear in their length (each append to a juce::String measures
    the whole string first). */
juce::String latin1 (const char* from, const char* to)
{
    std::string utf8;
    // A Latin-1 byte needs at most two bytes of UTF-8.
    utf8.reserve ((size_t) (to - from) * 2);

    for (auto* c = from; c < to; ++c)
    {
        const auto byte = (unsigned char) *c;

        if (byte == 0)
            continue; // no character of a juce::String

        if (byte < 0x80)
        {
            utf8 += (char) byte;
        }
        else
        {
            // The top two bits go into the lead byte and the low six into the second: 0xe9 becomes
            // 0xc3 0xa9.
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

/** Optional white space, an optional sign, then digits, saturating at the 64-bit limits; no
    digits gives 0. */
int64_t readInteger (juce::String::CharPointerType text)
{
    text.incrementToEndOfWhitespace();

    bool negative = false;
    if (*text == '-' || *text == '+')
    {
        negative = *text == '-';
        ++text;
    }

    constexpr auto limit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;

    for (; juce::CharacterFunctions::isDigit (*text); ++text)
    {
        const int digit = (int) (*text - '0');
        // Tests before multiplying, as signed overflow is undefined. Once at the limit, the value
        // stays there through all further digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    // The most negative result is -limit, one above the type's minimum, so the negation cannot
    // overflow.
    return negative ? -value : value;
}

int clampToInt (int64_t value, int lowest, int highest)
{
    // Clamped while still 64 bits wide; narrowing first could wrap a huge number into the allowed
    // range.
    return (int) std::clamp<int64_t> (value, lowest, highest);
}

/** The decimal number the text starts with; nothing when it is not a finite number. */
bool readFloat (const juce::String& text, float& result)
{
    auto start = text.getCharPointer();
    start.incrementToEndOfWhitespace();

    // Looks at the first character because readDoubleValue() also accepts words such as "nan" and
    // "inf".
    if (! (juce::CharacterFunctions::isDigit (*start) || *start == '-' || *start == '+' || *start == '.'))
        return false;

    const double value = juce::CharacterFunctions::readDoubleValue (start);

    // The bound keeps the value well inside the range of a float, so the conversion below is
    // defined.
    if (! std::isfinite (value) || std::abs (value) > 1.0e30)
        return false;

    result = (float) value;
    return true;
}

void setFloat (float& field, const juce::String& text, float lowest, float highest)
{
    // Text that is not a number leaves the field as it was, so a region keeps what it took from
    // its group. The integer opcodes differ: without digits they store 0.
    float value = 0.0f;
    if (readFloat (text, value))
        field = std::clamp (value, lowest, highest);
}

/** The entry of `folder` named `name`, or, when there is none, one whose name differs only in
    letter case; an empty file when neither exists. */
juce::File childIgnoringCase (const juce::File& folder, const juce::String& name)
{
    // The exact spelling is tried first, so the folder is scanned only when that fails. If several
    // entries differ only in case, the first one listed wins.
    const auto exact = folder.getChildFile (name);
    if (exact.exists() || ! folder.isDirectory())
        return exact.exists() ? exact : juce::File();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().equalsIgnoreCase (name))
            return entry.getFile();

    return {};
}

/** Follows a relative path ("/"-separated, "." and ".." honoured) from a folder; where the files
    on disk spell a step in other letter case, their spelling is taken. */
juce::File walkPath (const juce::File& folder, const juce::String& relative)
{
    auto here = folder;
    juce::StringArray parts;
    parts.addTokens (relative, "/", {});

    for (const auto& part : parts)
    {
        // Empty parts come from a leading, trailing or doubled slash.
        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
            here = here.getParentDirectory();
        else if (const auto found = childIgnoringCase (here, part); found != juce::File())
            here = found;
        else
            here = here.getChildFile (part);
    }

    return here;
}
} // namespace

//==============================================================================
Parser::Parser (Sound& target)
    : sound (target)
{
}

void Parser::parse (const char* data, size_t numBytes)
{
    // The cursor points into the caller's bytes, which must stay alive until parse() returns.
    p = data;
    end = data + numBytes;
    line = 1;
    group = building = Region();
    target = Target::none;
    inControl = false;
    defaultPath.clear();

    while (p < end)
    {
        // Each branch below moves p forward or ends the loop, which is what makes it finish. A
        // slash, even a single one, starts a comment only here, between items; within a value the
        // value readers consume it.
        const char c = *p;

        if (c == ' ' || c == '\t')
            ++p;
        else if (isLineBreak (c))
            skipLineBreak();
        else if (c == '/')
            while (p < end && ! isLineBreak (*p))
                ++p;
        else if (c == '<')
        {
            if (! readHeader())
                break;
        }
        else
            readOpcode();
    }

    // The last region has no header after it to close it. This also keeps the region that was open
    // when an unterminated tag stopped the loop.
    finishRegion();
}

bool Parser::atLineBreak() const noexcept
{
    return p < end && isLineBreak (*p);
}

void Parser::skipLineBreak()
{
    // "\r\n" counts as one line break, so line numbers are right for either style of line ending.
    if (*p == '\r' && p + 1 < end && p[1] == '\n')
        ++p;

    ++p;
    ++line;
}

bool Parser::readHeader()
{
    const char* start = ++p;

    while (p < end && *p != '>' && ! isLineBreak (*p))
        ++p;

    // The closing bracket must stand on the same line. Returning false ends the whole parse.
    if (p >= end || *p != '>')
    {
        error ("Unterminated tag");
        return false;
    }

    const auto name = latin1 (start, p);
    ++p;

    const int header = findName (name, headerNames);

    // An unknown tag changes neither target nor inControl, so the opcodes after it still go
    // wherever the ones before it went.
    if (header < 0)
    {
        error ("Illegal tag");
        return true;
    }

    // Must run before the switch, which changes target and, for a new region, overwrites building.
    finishRegion();

    switch (header)
    {
        case 0: // region
            // Copies the group as it stands, so a volume set there applies to the region unless
            // the region sets its own.
            building = group;
            target = Target::building;
            inControl = false;
            break;
        case 1: // group
            // A new group starts from the defaults and takes nothing from the group before it.
            group = Region();
            target = Target::group;
            inControl = false;
            break;
        default: // control
            // A control header also drops the group's values, and opcodes after it reach no
            // region. The default path it sets lasts until another one replaces it.
            group = Region();
            target = Target::none;
            inControl = true;
            break;
    }

    return true;
}

void Parser::readOpcode()
{
    const char* start = p;

    while (p < end && *p != '=' && *p != ' ' && *p != '\t' && ! isLineBreak (*p))
        ++p;

    const auto name = latin1 (start, p);

    // The cursor rests on the blank, line break or end that stopped the name, so parsing resumes
    // with the next word.
    if (p >= end || *p != '=')
    {
        error ("Malformed parameter");
        return;
    }

    ++p;

    if (inControl)
    {
        if (nameMatches (name, "default_path"))
            defaultPath = readPathValue();
        else
        {
            // The value is read just to move past it; otherwise it would be taken for the next
            // opcode.
            readPlainValue();
            sound.addUnsupportedOpcode (name + " (in <control>)");
        }
        return;
    }

    // Handled before the other opcodes because a path may contain spaces, where readPlainValue()
    // would stop.
    if (nameMatches (name, "sample"))
    {
        // Read before the checks, so that a rejected path is consumed as well.
        const auto path = readPathValue();

        if (path.isEmpty())
            error ("Empty sample path");
        else if (target == Target::none)
            error ("Adding sample outside a group or region");
        else
            current().sample = sound.getSampleFor (resolveSamplePath (sound.getFile(), defaultPath, path));

        return;
    }

    const auto value = readPlainValue();

    // Checked before setField(), because current() would return building even when nothing is
    // open.
    if (target == Target::none)
    {
        error ("Setting a parameter outside a region or group");
        return;
    }

    setField (name, value);
}

juce::String Parser::readPlainValue()
{
    const char* start = p;

    while (p < end && *p != ' ' && *p != '\t' && ! isLineBreak (*p))
        ++p;

    return latin1 (start, p);
}

juce::String Parser::readPathValue()
{
    // Without a further "=" on the line, the path runs to the first tab or the line's end:
    // "sample=Grand Piano.wav" keeps its space. In "sample=Piano.wav key=60" the later "=" ends it
    // at the first blank. A path with spaces must therefore be the last item on its line.
    const char* start = p;
    const char* lineEnd = std::find_if (start, end, isLineBreak);
    const char* tab = std::find (start, lineEnd, '\t');
    const char* equals = std::find (start, lineEnd, '=');
    const char* valueEnd = tab;

    if (equals != lineEnd)
    {
        // Another opcode follows on the line: the path ends at the first blank.
        const char* blank = std::find_if (start, lineEnd, [] (char c) { return c == ' ' || c == '\t'; });
        // An "=" before the first blank means the text is itself an opcode: "sample=key=60" gives
        // an empty path and leaves "key=60" to be read next.
        valueEnd = equals < blank ? start : blank;
    }

    p = valueEnd;

    const auto length = (size_t) (valueEnd - start);
    // Bytes that are not well-formed UTF-8 are read as Latin-1, in which every byte has a meaning.
    const auto text = Utf8Text::isWellFormed (start, length) ? juce::String::fromUTF8 (start, (int) length)
                                                             : latin1 (start, valueEnd);
    return text.trim();
}

void Parser::setField (const juce::String& name, const juce::String& value)
{
    const int opcode = findName (name, opcodeNames);

    if (opcode < 0)
    {
        sound.addUnsupportedOpcode (name);
        return;
    }

    auto& region = current();
    // The value is converted only when a case calls one of these, so opcodes that take words or
    // decimals are not read as integers or notes.
    const auto integer = [&value] { return readInteger (value.getCharPointer()); };
    const auto note = [&value] { return readNote (value); };

    switch (opcode)
    {
        case op::lokey:
            region.lokey = note();
            break;
        case op::hikey:
            region.hikey = note();
            break;
        case op::key:
            // Sets three fields at once, so order matters: a pitch_keycenter written after key
            // replaces the centre, while one written before it is lost.
            region.lokey = region.hikey = region.pitch_keycenter = note();
            break;
        case op::lovel:
            region.lovel = clampToInt (integer(), lowestVelocity, highestVelocity);
            break;
        case op::hivel:
            region.hivel = clampToInt (integer(), lowestVelocity, highestVelocity);
            break;
        case op::trigger:
            // Any other word, a misspelt one included, selects attack.
            region.trigger = value == "release"  ? Region::release
                             : value == "first"  ? Region::first
                             : value == "legato" ? Region::legato
                                                 : Region::attack;
            break;
        case op::group:
            // Keeps the low 32 bits instead of clamping, so 4294967297 becomes 1 and large group
            // numbers need not all end up equal.
            region.group = (int) (uint32_t) (uint64_t) integer();
            break;
        case op::off_by:
            region.off_by = integer();
            break;
        case op::offset:
            region.offset = std::max<int64_t> (0, integer());
            break;
        case op::end:
        {
            const auto frame = integer();
            // A negative end is recorded as a flag, and the stored end frame is left as it was.
            if (frame < 0)
                region.negative_end = true;
            else
                region.end = frame;
            break;
        }
        case op::loop_mode:
            // An unknown mode keeps the one already set and is listed together with its value, as
            // in "loop_mode=other".
            if (value == "no_loop")
                region.loop_mode = Region::noLoop;
            else if (value == "one_shot")
                region.loop_mode = Region::oneShot;
            else if (value == "loop_continuous")
                region.loop_mode = Region::loopContinuous;
            else
                sound.addUnsupportedOpcode (name + "=" + value);
            break;
        case op::loop_start:
            region.loop_start = std::max<int64_t> (0, integer());
            break;
        case op::loop_end:
            region.loop_end = std::max<int64_t> (0, integer());
            break;
        case op::transpose:
            region.transpose = clampToInt (integer(), -SfzLimits::maxTranspose, SfzLimits::maxTranspose);
            break;
        case op::tune:
            region.tune = clampToInt (integer(), -SfzLimits::maxTuneCents, SfzLimits::maxTuneCents);
            break;
        case op::pitch_keycenter:
            region.pitch_keycenter = note();
            break;
        case op::pitch_keytrack:
            region.pitch_keytrack = clampToInt (integer(), -SfzLimits::maxKeytrackCents, SfzLimits::maxKeytrackCents);
            break;
        case op::bend_up:
            region.bend_up = clampToInt (integer(), -SfzLimits::maxTuneCents, SfzLimits::maxTuneCents);
            break;
        case op::bend_down:
            region.bend_down = clampToInt (integer(), -SfzLimits::maxTuneCents, SfzLimits::maxTuneCents);
            break;
        case op::volume:
            setFloat (region.volume, value, SfzLimits::lowestVolume, SfzLimits::highestVolume);
            break;
        case op::pan:
            setFloat (region.pan, value, -100.0f, 100.0f);
            break;
        case op::amp_veltrack:
            setFloat (region.amp_veltrack, value, -100.0f, 100.0f);
            break;
        case op::ampeg_delay:
            // Envelope times are held to zero or more, whereas the ampeg_vel2 amounts further down
            // may be negative, so that velocity can also shorten a stage.
            setFloat (region.ampeg.delay, value, 0.0f, SfzLimits::maxEnvelopeSeconds);
            break;
        case op::ampeg_start:
            setFloat (region.ampeg.start, value, 0.0f, SfzLimits::maxPercent);
            break;
        case op::ampeg_attack:
            setFloat (region.ampeg.attack, value, 0.0f, SfzLimits::maxEnvelopeSeconds);
            break;
        case op::ampeg_hold:
            setFloat (region.ampeg.hold, value, 0.0f, SfzLimits::maxEnvelopeSeconds);
            break;
        case op::ampeg_decay:
            setFloat (region.ampeg.decay, value, 0.0f, SfzLimits::maxEnvelopeSeconds);
            break;
        case op::ampeg_sustain:
            setFloat (region.ampeg.sustain, value, 0.0f, SfzLimits::maxPercent);
            break;
        case op::ampeg_release:
            setFloat (region.ampeg.release, value, 0.0f, SfzLimits::maxEnvelopeSeconds);
            break;
        case op::ampeg_vel2delay:
            setFloat (region.ampeg_veltrack.delay, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::ampeg_vel2attack:
            setFloat (region.ampeg_veltrack.attack, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::ampeg_vel2hold:
            setFloat (region.ampeg_veltrack.hold, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::ampeg_vel2decay:
            setFloat (region.ampeg_veltrack.decay, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::ampeg_vel2sustain:
            setFloat (region.ampeg_veltrack.sustain, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::ampeg_vel2release:
            setFloat (region.ampeg_veltrack.release, value, -maxVelocityAmount, maxVelocityAmount);
            break;
        case op::default_path:
            // Listed among the opcodes so that a misplaced default_path gets an error of its own
            // rather than being counted as unsupported.
            error ("\"default_path\" outside of <control> tag");
            break;
        default:
            break;
    }
}

void Parser::finishRegion()
{
    // Only an open region is handed over; a group without regions adds nothing to the sound.
    if (target != Target::building)
        return;

    if (regionsAdded < maxRegions)
    {
        sound.addRegion (building);
        ++regionsAdded;
    }
    else if (! reportedTooMany)
    {
        // The flag limits this to one message, however many regions follow.
        reportedTooMany = true;
        error ("Too many regions (the first " + juce::String (maxRegions) + " are kept)");
    }
}

void Parser::error (const juce::String& text)
{
    // Errors are raised before the cursor passes the line break, so line is still the line at
    // fault.
    sound.addError (text + " (line " + juce::String (line) + ").");
}

Region& Parser::current()
{
    // Falls back to building when no target is open, so callers test for Target::none first.
    return target == Target::group ? group : building;
}

//==============================================================================
int Parser::readNote (const juce::String& text)
{
    // Takes a number such as "60", or a letter with an optional accidental and octave. Letter case
    // does not matter.
    auto c = text.getCharPointer();
    int64_t value = 0;

    if (juce::CharacterFunctions::isDigit (*c))
        value = readInteger (c);
    else
    {
        // Each letter's number is its semitone above C plus 3, and the 9 added below completes an
        // octave of 12. For "c4" that is 3 + 48 + 9 = 60, for "a4" 12 + 48 + 9 = 69.
        int name = 0;
        switch (juce::CharacterFunctions::toLowerCase (*c))
        {
            case 'c':
                name = 3;
                break;
            case 'd':
                name = 5;
                break;
            case 'e':
                name = 7;
                break;
            case 'f':
                name = 8;
                break;
            case 'g':
                name = 10;
                break;
            case 'a':
                name = 12;
                break;
            case 'b':
                name = 14;
                break;
            default:
                break;
        }

        // Stepping past the terminator of an empty value would read beyond the text.
        if (! c.isEmpty())
            ++c;

        int accidental = 0;
        // The letter has already been passed, so a "b" here is a flat: "bb3" is 14 - 1 + 36 + 9 =
        // 58.
        if (*c == '#')
            accidental = 1;
        else if (*c == 'b')
            accidental = -1;

        if (accidental != 0)
            ++c;

        // A negative octave is allowed, and "c-1" gives 0. The clamp keeps the multiplication by
        // 12 from overflowing when the digits saturate.
        const auto octave = std::clamp<int64_t> (readInteger (c), -1000, 1000);
        value = name + accidental + 12 * octave + 9;
    }

    return clampToInt (value, SfzLimits::lowestNote, SfzLimits::highestNote);
}

juce::File Parser::resolveSamplePath (const juce::File& sfzFile, const juce::String& defaultPath,
                                      const juce::String& samplePath)
{
    // Relative paths start at the folder of the SFZ file. For /banks/Kit/kit.sfz with the default
    // path "Samples" and the sample "../Shared/kick.wav", the walk goes into Samples, back to Kit
    // and on to Shared/kick.wav.
    auto folder = sfzFile.getParentDirectory();

    // The default path is walked as a folder of its own, not joined to the sample's name as text.
    // Backslashes count as separators here and in the sample path.
    if (const auto base = defaultPath.replaceCharacter ('\\', '/'); base.isNotEmpty())
        folder = base.startsWithChar ('/') ? walkPath (juce::File ("/"), base) : walkPath (folder, base);

    const auto path = samplePath.replaceCharacter ('\\', '/');
    // A sample path that starts with a slash begins at the root and ignores the default path.
    return path.startsWithChar ('/') ? walkPath (juce::File ("/"), path) : walkPath (folder, path);
}
} // namespace sfzero
