// A script's bytes as the user reads them on the console, in the log and in the renderer's
// output: UTF-8 as the characters it encodes, and everything that cannot be shownText as it is (a zero
// byte, bytes that are no UTF-8, control characters, the writing direction's overrides) as its
// bytes, so that no two byte strings read alike and none acts on the reader's screen or log. The
// errors of a script's callbacks, on the render thread and on the message thread, reach the
// console and the log with every byte the script gave them.

#include "midimachines/lua/ScriptText.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <random>

using fixtures::note;

namespace
{
std::string shownText (const std::string& bytes, ScriptText::LineBreaks breaks = ScriptText::LineBreaks::kept)
{
    return ScriptText::toDisplayString (bytes, breaks).toStdString();
}

int shownHexValue (char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

/** Whether a character may stand in a shownText text as it is. */
bool isShownAsItIs (juce::juce_wchar c, ScriptText::LineBreaks breaks)
{
    if (c == '\t' || (c == '\n' && breaks == ScriptText::LineBreaks::kept))
        return true;

    return c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c <= 0x9f) && c != 0x200e && c != 0x200f
           && ! (c >= 0x2028 && c <= 0x202e) && ! (c >= 0x2066 && c <= 0x2069);
}

/** The bytes a shownText text stands for: a backslash with "x" and two hexadecimal digits is a byte, a
    doubled backslash one backslash, anything else itself. */
std::string bytesShownBy (const std::string& text)
{
    std::string bytes;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
        {
            bytes += '\\';
            ++i;
        }
        else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x'
                 && std::isxdigit ((unsigned char) text[i + 2]) && std::isxdigit ((unsigned char) text[i + 3]))
        {
            bytes += (char) (shownHexValue (text[i + 2]) * 16 + shownHexValue (text[i + 3]));
            i += 3;
        }
        else
        {
            bytes += text[i];
        }
    }

    return bytes;
}
} // namespace

TEST (ScriptTextShown, EachCharacterIsShownAsItIsOrAsItsBytes)
{
    using namespace std::string_literals;

    const struct
    {
        const char* what;
        std::string bytes, expected;
    } cases[] = {
        { "plain text", "line 3: attempt to call a nil value", "line 3: attempt to call a nil value" },
        { "UTF-8 as its characters", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8",
          "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8" },
        { "a zero byte is kept", "a\0b"s, "a\\x00b" },
        { "bytes that are no UTF-8", "\xff\xfe", "\\xff\\xfe" },
        { "Latin-1 is no UTF-8", "\xe9t\xe9", "\\xe9t\\xe9" },
        { "only the bytes of a broken sequence", "\xc3 \xc3\xa9", "\\xc3 \xc3\xa9" },
        { "an overlong zero", "\xc0\x80", "\\xc0\\x80" },
        { "a UTF-16 half", "\xed\xa0\x80", "\\xed\\xa0\\x80" },
        { "tab and line feed stay, a carriage return and an escape do not", "a\tb\nc\rd\x1b[31m",
          "a\tb\nc\\x0dd\\x1b[31m" },
        { "DEL and the C1 controls",
          "\x7f\xc2\x9b"
          "1m",
          "\\x7f\\xc2\\x9b"
          "1m" },
        { "the writing direction's override and a line separator",
          "a\xe2\x80\xae"
          "b\xe2\x80\xa8",
          "a\\xe2\\x80\\xae"
          "b\\xe2\\x80\\xa8" },
        { "a backslash as it is where it reads as nothing else", "'\\q' C:\\dir\\", "'\\q' C:\\dir\\" },
        { "a backslash doubled before a shownText byte", "\\\xff", "\\\\\\xff" },
        { "a backslash doubled before a backslash", "a\\\\b", "a\\\\\\b" },
        { "a backslash doubled before x and two hexadecimal digits", "\\x41 \\xg1 \\x4", "\\\\x41 \\xg1 \\x4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (shownText (c.bytes), c.expected);
        EXPECT_EQ (bytesShownBy (c.expected), c.bytes);
    }

    EXPECT_EQ (shownText ("a\nb", ScriptText::LineBreaks::escaped), "a\\x0ab") << "a log line stays one line";
    EXPECT_EQ (shownText ("a\tb", ScriptText::LineBreaks::escaped), "a\tb");
}

TEST (ScriptTextShown, NoTwoByteStringsReadAlikeAndNoneShowsAControlCharacter)
{
    // Strings of the bytes that matter most: backslashes, "x" and hexadecimal digits, zero, line
    // breaks, escapes, the leads and continuations of UTF-8 and bytes that are never UTF-8.
    const unsigned char alphabet[] = { '\\', 'x',  'a',  'F',  '0',  '9',  'g',  ' ',  0x00, '\n', '\r', 0x1b,
                                       0x7f, 0xc2, 0x9b, 0xc3, 0xa9, 0xe2, 0x80, 0xae, 0xf0, 0x9f, 0xff, 0xfe };
    std::mt19937 random (20240521);

    for (int i = 0; i < 20000; ++i)
    {
        std::string bytes ((size_t) (random() % 12), '\0');
        for (auto& b : bytes)
            b = (char) alphabet[random() % sizeof (alphabet)];

        for (const auto breaks : { ScriptText::LineBreaks::kept, ScriptText::LineBreaks::escaped })
        {
            const auto text = shownText (bytes, breaks);
            ASSERT_EQ (bytesShownBy (text), bytes) << "shownText as \"" << text << "\"";
            ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()));

            for (const auto c : juce::String::fromUTF8 (text.data(), (int) text.size()))
                ASSERT_TRUE (isShownAsItIs (c, breaks)) << "character " << (int) c << " in \"" << text << "\"";
        }
    }
}

TEST (ScriptTextShown, ACallbacksErrorReachesTheConsoleAndTheLogWithEveryByte)
{
    // Raised during play (OnNote, on the render thread) and off it (OnStart).
    const struct
    {
        const char* where;
        std::string script;
    } cases[] = {
        { "during play", "function OnNote ()\n  error ('a\\0b\\255\\254 c\\27[31m\\nScript \"x\": fake', 0)\nend" },
        { "in OnStart", "function OnStart ()\n  error ('a\\0b\\255\\254 c\\27[31m\\nScript \"x\": fake', 0)\nend" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        fixtures::ScriptBlocks rig (c.script, fixtures::countedLimits(), "Bytes.lua");
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        rig.block ({ note (1, 40, 1) });

        EXPECT_EQ (rig.console(),
                   juce::StringArray (juce::String::fromUTF8 ("a\\x00b\\xff\\xfe c\\x1b[31m\nScript \"x\": fake")));

        juce::String line;
        ASSERT_TRUE (rig.machine->popLogLine (line));
        EXPECT_EQ (line, "Script \"Bytes\" (" + rig.folder.get().getChildFile ("Bytes.lua").getFullPathName()
                             + "): a\\x00b\\xff\\xfe c\\x1b[31m\\x0aScript \"x\": fake")
            << "one line, naming its script once";
    }
}

TEST (ScriptTextShown, TheSystemsLinesAndTheLoadersErrorAreShownOnce)
{
    // The system's own lines on the console hold text shown already, which is read as it is,
    // while a script's line is its bytes, shown as it is read.
    fixtures::ScriptRig rig ("function OnStart () Print ('\\\\x41 \\255') end", fixtures::countedLimits());
    ASSERT_TRUE (rig.loaded) << rig.error;
    juce::String description, link;
    rig.api.callStart (description, link, 0.0);
    rig.api.report ("shown \\x41\\\\ as it is\nwith its line break");
    EXPECT_EQ (rig.console(), juce::StringArray ({ "\\\\x41 \\xff", "shown \\x41\\\\ as it is\nwith its line break" }));

    // The loader's error is shown on one line, and named by its script without being shown again.
    fixtures::ScriptMachine broken ("x = 1\nerror ('a\\0b\\\\x41\\nc')", "Broken.lua", fixtures::countedLimits());
    ASSERT_EQ (broken.machine, nullptr);
    EXPECT_EQ (broken.error, "2: a\\x00b\\\\x41\\x0ac");
    EXPECT_EQ (describeShownScriptError (broken.folder.get().getChildFile ("Broken.lua"), broken.error),
               "Script \"Broken\" (" + broken.folder.get().getChildFile ("Broken.lua").getFullPathName()
                   + "), line 2: a\\x00b\\\\x41\\x0ac");
}
