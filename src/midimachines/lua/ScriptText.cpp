#include "midimachines/lua/ScriptText.h"

#include "model/UserFile.h"
#include "model/Utf8Text.h"

#include <lua.hpp>

#include <cstring>

namespace
{
const unsigned char utf8Mark[] = { 0xef, 0xbb, 0xbf };

bool startsWith (const unsigned char* bytes, std::size_t size, const unsigned char* mark, std::size_t markSize)
{
    return size >= markSize && std::memcmp (bytes, mark, markSize) == 0;
}

bool isUtf16Mark (const unsigned char* bytes, std::size_t size)
{
    return size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}
} // namespace

std::string ScriptText::fromBytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size == 0)
        return {};

    std::string text;

    if (isUtf16Mark (bytes, size))
        text =
            juce::String::createStringFromData (data, (int) juce::jmin (size, (std::size_t) 0x7fffffff)).toStdString();
    else if (startsWith (bytes, size, utf8Mark, sizeof (utf8Mark)))
        text.assign (reinterpret_cast<const char*> (bytes) + sizeof (utf8Mark), size - sizeof (utf8Mark));
    else
        text.assign (reinterpret_cast<const char*> (bytes), size);

    if (const auto zero = text.find ('\0'); zero != std::string::npos)
        text.resize (zero);

    return text;
}

bool ScriptText::readFile (const juce::File& file, std::string& text, juce::String* problem)
{
    text.clear();
    juce::MemoryBlock data;
    juce::String why;

    if (! UserFile::read (file, maxFileBytes, data, why))
    {
        if (problem != nullptr)
            *problem = why;

        return false;
    }

    text = fromBytes (data.getData(), data.getSize());
    return true;
}

bool ScriptText::isPrecompiled (const std::string& text) noexcept
{
    return ! text.empty() && text[0] == LUA_SIGNATURE[0];
}

juce::String ScriptText::toDisplayString (const char* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0)
        return {};

    const int size = (int) juce::jmin (length, (std::size_t) 0x7fffffff);

    if (std::memchr (bytes, 0, (std::size_t) size) == nullptr && Utf8Text::isWellFormed (bytes, (std::size_t) size))
        return juce::String::fromUTF8 (bytes, size);

    juce::String text;
    text.preallocateBytes ((size_t) size * 2);

    for (int i = 0; i < size; ++i)
        if (bytes[i] != 0)
            text += (juce::juce_wchar) (unsigned char) bytes[i];

    return text;
}
