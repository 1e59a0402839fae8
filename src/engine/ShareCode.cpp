#include "engine/ShareCode.h"

#include "engine/PatchLibrary.h"

#include <limits>

namespace ShareCode
{
namespace
{
constexpr int bitsPerWord = 32;
constexpr int valueMask = (1 << valueBits) - 1;
constexpr int sextetBits = 6;
constexpr int charactersPerQuartet = 4;
constexpr int maxPaddingCharacters = 2;

/** The value of a Base64 character, or -1 for one outside the standard alphabet. */
int sextetOf (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return (int) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return (int) (c - '0') + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;

    return -1;
}

/** Strict Base64: whole quartets of the standard alphabet, "=" only as the last one or two
    characters of the text. The bits a padded quartet leaves over are ignored. */
bool decodeBase64 (const juce::String& text, std::vector<uint8_t>& bytes)
{
    const int length = text.length();

    if (length == 0 || length % charactersPerQuartet != 0)
        return false;

    int padding = 0;
    while (padding < maxPaddingCharacters && text[length - 1 - padding] == '=')
        ++padding;

    bytes.clear();
    bytes.reserve ((size_t) (length / charactersPerQuartet * 3));

    uint32_t bits = 0;
    int heldBits = 0;

    for (int i = 0; i < length - padding; ++i)
    {
        const int sextet = sextetOf (text[i]);

        if (sextet < 0)
            return false;

        bits = (bits << sextetBits) | (uint32_t) sextet;
        heldBits += sextetBits;

        if (heldBits >= 8)
        {
            heldBits -= 8;
            bytes.push_back ((uint8_t) (bits >> heldBits));
            bits &= (1u << heldBits) - 1;
        }
    }

    return true;
}

/** A value list's values as the reader walks it; running out is an error of the code. */
class ValueReader
{
public:
    explicit ValueReader (const std::vector<int>& v)
        : values (v)
    {
    }

    bool read (int& value)
    {
        if (position >= values.size())
            return false;

        value = values[position++];
        return true;
    }

    /** True when every value left is the filler. */
    bool onlyFillerLeft() const
    {
        for (auto i = position; i < values.size(); ++i)
            if (values[i] != filler)
                return false;

        return true;
    }

private:
    const std::vector<int>& values;
    std::size_t position = 0;
};

const juce::String cutShort ("The share code is cut short.");

juce::Result fail (const juce::String& text)
{
    return juce::Result::fail (text);
}

juce::Result readModuleGroup (ValueReader& reader, Group& group)
{
    int count = 0;

    if (! reader.read (group.moduleCode) || ! reader.read (count))
        return fail (cutShort);

    if (findModuleCode (group.moduleCode) == nullptr)
        return fail ("The share code names an unknown module (code " + juce::String (group.moduleCode) + ").");

    if (count > maxParameters)
        return fail ("The share code gives " + juce::String (count) + " parameter values for one module; at most "
                     + juce::String (maxParameters) + " are written.");

    group.parameters.resize ((size_t) count);

    for (auto& value : group.parameters)
    {
        if (! reader.read (value))
            return fail (cutShort);

        if (value > maxParameterValue)
            return fail ("The share code holds a parameter value of " + juce::String (value) + "; at most "
                         + juce::String (maxParameterValue) + " is possible.");
    }

    return juce::Result::ok();
}

juce::Result readCabinetGroup (ValueReader& reader, Group& group)
{
    int digitCount = 0;

    if (! reader.read (group.kind) || ! reader.read (digitCount))
        return fail (cutShort);

    if (group.kind != cabinetKind)
        return fail ("The share code names an unknown kind of cabinet (" + juce::String (group.kind) + ").");

    // Ten base-100 digits reach beyond 2^63: the sum is checked before it becomes an id.
    if (digitCount > cabinetDigits)
        return fail ("The share code gives a cabinet id of " + juce::String (digitCount) + " digits; at most "
                     + juce::String (cabinetDigits) + " are written.");

    // At most ten digits of 0 to 99 stay below 10^20, which 128 bits hold.
    unsigned __int128 id = 0;
    unsigned __int128 weight = 1;

    for (int k = 0; k < digitCount; ++k)
    {
        int digit = 0;

        if (! reader.read (digit))
            return fail (cutShort);

        if (digit >= cabinetDigitBase)
            return fail ("The share code holds a cabinet id digit of " + juce::String (digit) + "; digits are 0 to "
                         + juce::String (cabinetDigitBase - 1) + ".");

        id += weight * (unsigned) digit;
        weight *= cabinetDigitBase;
    }

    if (id > (unsigned __int128) std::numeric_limits<int64_t>::max())
        return fail ("The share code's cabinet id does not fit 64 bits.");

    group.cabinetId = (int64_t) id;
    return juce::Result::ok();
}

juce::Result readControls (ValueReader& reader, std::array<int, numControlValues>& controls)
{
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        if (! reader.read (controls[i]))
            return fail (cutShort);

        const auto& control = sharedControls[i];

        if (controls[i] > maxControlValue (control))
            return fail ("The share code's value for \"" + Controls::find (control.id)->name + "\" is "
                         + juce::String (controls[i]) + "; at most " + juce::String (maxControlValue (control))
                         + " is possible.");
    }

    return juce::Result::ok();
}
} // namespace

//==============================================================================
const SlotCode* findSlot (int slot)
{
    for (const auto& row : slotCodes)
        if (row.slot == slot)
            return &row;

    return nullptr;
}

const SlotCode* findSlotCode (int code)
{
    for (const auto& row : slotCodes)
        if (row.code == code)
            return &row;

    return nullptr;
}

int findModuleCodeOfName (const juce::String& displayName)
{
    for (const auto& row : moduleCodes)
        for (const auto* name : row.encodedNames)
            if (name != nullptr && displayName == name)
                return row.code;

    return 0;
}

const ModuleCode* findModuleCode (int code)
{
    for (const auto& row : moduleCodes)
        if (row.code == code)
            return &row;

    return nullptr;
}

int maxControlValue (const SharedControl& control)
{
    const auto* definition = Controls::find (control.id);
    jassert (definition != nullptr);

    switch (control.scale)
    {
        case ControlScale::hundredths:
            return juce::jmin (maxValue, 100 * definition->maximum);
        case ControlScale::whole:
            return juce::jmin (maxValue, definition->maximum);
        case ControlScale::percent:
        default:
            return 100;
    }
}

//==============================================================================
void Group::appendTo (std::vector<int>& values) const
{
    values.push_back (slotCode);

    if (cabinet)
    {
        values.push_back (kind);
        values.push_back (cabinetDigits);

        auto rest = cabinetId;
        for (int k = 0; k < cabinetDigits; ++k)
        {
            values.push_back ((int) (rest % cabinetDigitBase));
            rest /= cabinetDigitBase;
        }

        return;
    }

    values.push_back (moduleCode);
    values.push_back ((int) parameters.size());
    values.insert (values.end(), parameters.begin(), parameters.end());
}

bool Group::operator== (const Group& other) const
{
    return slot == other.slot && slotCode == other.slotCode && cabinet == other.cabinet
           && (cabinet ? kind == other.kind && cabinetId == other.cabinetId
                       : moduleCode == other.moduleCode && parameters == other.parameters);
}

std::vector<int> Contents::toValues() const
{
    std::vector<int> values { formatVersion, (int) groups.size() };

    for (const auto& group : groups)
        group.appendTo (values);

    values.insert (values.end(), controls.begin(), controls.end());
    return values;
}

bool Contents::operator== (const Contents& other) const
{
    return groups == other.groups && controls == other.controls;
}

//==============================================================================
void packSevenBitValues (const int* values, uint32_t* words)
{
    for (int i = 0; i < valuesPerBlock; ++i)
    {
        const auto value = (uint64_t) (values[i] & valueMask);
        const int bit = i * valueBits;
        const int word = bit / bitsPerWord;
        const int shift = bit % bitsPerWord;

        // A value may straddle two words.
        const auto shifted = value << shift;
        words[word] |= (uint32_t) shifted;

        if (shift + valueBits > bitsPerWord)
            words[word + 1] |= (uint32_t) (shifted >> bitsPerWord);
    }
}

void unpackSevenBitValues (const uint32_t* words, int* values)
{
    for (int i = 0; i < valuesPerBlock; ++i)
    {
        const int bit = i * valueBits;
        const int word = bit / bitsPerWord;
        const int shift = bit % bitsPerWord;

        uint64_t pair = words[word];
        if (word + 1 < wordsPerBlock)
            pair |= (uint64_t) words[word + 1] << bitsPerWord;

        values[i] = (int) ((pair >> shift) & valueMask);
    }
}

juce::String writeBody (const std::vector<int>& list)
{
    auto values = list;
    while (values.empty() || values.size() % valuesPerBlock != 0)
        values.push_back (filler);

    std::vector<uint8_t> bytes;
    bytes.reserve (values.size() / valuesPerBlock * bytesPerBlock);

    for (std::size_t block = 0; block < values.size(); block += valuesPerBlock)
    {
        std::array<uint32_t, wordsPerBlock> words {};
        packSevenBitValues (values.data() + block, words.data());

        for (const auto word : words)
            for (int byte = 0; byte < 4; ++byte)
                bytes.push_back ((uint8_t) (word >> (8 * byte)));
    }

    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

juce::String writeText (const juce::String& patchName, const std::vector<int>& values)
{
    const auto head = (juce::String (headPrefix) + patchName.substring (0, headNameCharacters)).replace (" ", "_");
    return head + " " + writeBody (values) + "]";
}

//==============================================================================
juce::Result splitText (const juce::String& received, juce::String& name, juce::String& body)
{
    const auto text = received.trim();

    if (! text.containsChar (' '))
        return fail ("The share code has no space between its name and its code.");

    const auto head = text.upToFirstOccurrenceOf (" ", false, false);

    if (! head.containsChar (':'))
        return fail ("The share code has no \":\" before its patch name.");

    if (! text.endsWithChar (']'))
        return fail ("The share code does not end with \"]\": it may have been cut short.");

    const auto candidateBody = text.fromFirstOccurrenceOf (" ", false, false).dropLastCharacters (1);
    const auto candidateName = head.fromFirstOccurrenceOf (":", false, false).replace ("_", " ");

    if (candidateBody.length() > maxBodyCharacters)
        return fail ("The share code is longer than " + juce::String (maxBodyCharacters) + " characters.");

    if (candidateName.isEmpty() || candidateName.length() > maxNameCharacters)
        return fail ("The share code's patch name must have 1 to " + juce::String (maxNameCharacters) + " characters.");

    if (! PatchLibrary::isValidName (candidateName))
        return fail ("The share code's patch name \"" + candidateName
                     + "\" cannot name a patch file (no \"/\", \"\\\", leading \".\" or control characters).");

    name = candidateName;
    body = candidateBody;
    return juce::Result::ok();
}

juce::Result readBody (const juce::String& body, Contents& contents)
{
    std::vector<uint8_t> bytes;

    if (body.length() > maxBodyCharacters)
        return fail ("The share code is longer than " + juce::String (maxBodyCharacters) + " characters.");

    if (! decodeBase64 (body, bytes))
        return fail ("The share code is not Base64 text.");

    if (bytes.empty() || bytes.size() % bytesPerBlock != 0)
        return fail (cutShort);

    std::vector<int> values (bytes.size() / bytesPerBlock * valuesPerBlock);

    for (std::size_t block = 0; block * bytesPerBlock < bytes.size(); ++block)
    {
        std::array<uint32_t, wordsPerBlock> words {};

        for (std::size_t i = 0; i < bytesPerBlock; ++i)
            words[i / 4] |= (uint32_t) bytes[block * bytesPerBlock + i] << (8 * (i % 4));

        unpackSevenBitValues (words.data(), values.data() + block * valuesPerBlock);
    }

    ValueReader reader (values);
    int version = 0;
    int groupCount = 0;
    reader.read (version);

    if (version != formatVersion)
        return fail ("The share code is of version " + juce::String (version) + "; this program reads version "
                     + juce::String (formatVersion) + ".");

    if (! reader.read (groupCount))
        return fail (cutShort);

    if (groupCount > maxGroups)
        return fail ("The share code names " + juce::String (groupCount) + " slots; at most " + juce::String (maxGroups)
                     + " exist.");

    Contents read;

    for (int g = 0; g < groupCount; ++g)
    {
        Group group;

        if (! reader.read (group.slotCode))
            return fail (cutShort);

        const auto* slot = findSlotCode (group.slotCode);

        if (slot == nullptr)
            return fail ("The share code names an unknown slot (code " + juce::String (group.slotCode) + ").");

        for (const auto& earlier : read.groups)
            if (earlier.slot == slot->slot)
                return fail ("The share code names a slot twice (code " + juce::String (group.slotCode) + ").");

        group.slot = slot->slot;
        group.cabinet = slot->cabinet;

        if (const auto result = group.cabinet ? readCabinetGroup (reader, group) : readModuleGroup (reader, group);
            result.failed())
            return result;

        read.groups.push_back (std::move (group));
    }

    if (const auto result = readControls (reader, read.controls); result.failed())
        return result;

    if (! reader.onlyFillerLeft())
        return fail ("The share code holds values after its controls that no code writes.");

    contents = std::move (read);
    return juce::Result::ok();
}
} // namespace ShareCode
