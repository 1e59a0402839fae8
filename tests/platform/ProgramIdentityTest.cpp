// The program's identity note: every binary of the program's code carries it (this test program
// and the scanner's child program among them) and names the edition; another library (a test
// plug-in) has none; damaged images and files that are no images give none, and the note's
// reader finds a note only by its owner and type, inside the bytes.

#include "platform/ProgramIdentity.h"
#include "platform/ElfSymbolTable.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

namespace
{
/** A run of notes built from (owner, type, descriptor) triples, each padded as the linker pads it. */
juce::MemoryBlock makeNotes (std::initializer_list<std::tuple<juce::String, std::uint32_t, juce::String>> notes)
{
    juce::MemoryOutputStream out;

    const auto padded = [&out] (const juce::String& text) {
        const auto size = text.getNumBytesAsUTF8() + 1;
        out.write (text.toRawUTF8(), size);

        for (auto i = size; i % 4 != 0; ++i)
            out.writeByte (0);
    };

    for (const auto& [owner, type, descriptor] : notes)
    {
        ElfW (Nhdr) header { (ElfW (Word)) owner.getNumBytesAsUTF8() + 1,
                             (ElfW (Word)) descriptor.getNumBytesAsUTF8() + 1, type };
        out.write (&header, sizeof (header));
        padded (owner);
        padded (descriptor);
    }

    return out.getMemoryBlock();
}

juce::String findIn (const juce::MemoryBlock& notes, const char* owner, std::uint32_t type)
{
    const unsigned char* descriptor = nullptr;
    std::size_t size = 0;

    if (! ElfSymbolTable::findNote (notes.getData(), notes.getSize(), owner, type, descriptor, size))
        return "(none)";

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (descriptor), (int) size - 1);
}
} // namespace

TEST (ProgramIdentity, TheProgramsBinariesNameTheirEditionAndOtherLibrariesNothing)
{
    EXPECT_EQ (ProgramIdentity::getOwnEdition(), PELVANORE_PRODUCT_NAME);
    EXPECT_EQ (ProgramIdentity::readEdition (juce::File ("/proc/self/exe")), PELVANORE_PRODUCT_NAME);
    EXPECT_EQ (ProgramIdentity::readEdition (juce::File (PELVANORE_SCANNER_CHILD)), PELVANORE_PRODUCT_NAME);

    const auto plugin =
        juce::File (PELVANORE_TEST_PLUGINS)
            .getChildFile ("good/VST3/Pelvanore Test Gain.vst3/Contents/x86_64-linux/Pelvanore Test Gain.so");
    ASSERT_TRUE (plugin.existsAsFile());
    EXPECT_EQ (ProgramIdentity::readEdition (plugin), "");

    // A folder, a text, an empty file and a pipe (which no reader may block on) give nothing.
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-identity-");
    const auto text = folder.getChildFile ("text.so");
    ASSERT_TRUE (text.replaceWithText ("no image"));
    const auto empty = folder.getChildFile ("empty.so");
    ASSERT_TRUE (empty.create().wasOk());
    const auto pipe = folder.getChildFile ("pipe.so");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file : { folder, text, empty, pipe, folder.getChildFile ("missing.so") })
        EXPECT_EQ (ProgramIdentity::readEdition (file), "") << file.getFileName();

    folder.deleteRecursively();
}

TEST (ProgramIdentity, ADamagedImageOrNoteGivesNoEdition)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (juce::File (PELVANORE_SCANNER_CHILD).loadFileAsData (image));
    ASSERT_EQ (ProgramIdentity::findEdition (image.getData(), image.getSize()), PELVANORE_PRODUCT_NAME);

    // Where the note lies in the image: its header is just before its owner's name.
    const unsigned char* descriptor = nullptr;
    std::size_t descriptorSize = 0;
    ASSERT_TRUE (ElfSymbolTable::findImageNote (image.getData(), image.getSize(), ProgramIdentity::noteOwner,
                                                ProgramIdentity::noteType, descriptor, descriptorSize));
    const auto descriptorAt = (std::size_t) (descriptor - static_cast<const unsigned char*> (image.getData()));
    const auto ownerAt = descriptorAt - (sizeof (ProgramIdentity::noteOwner) + 3) / 4 * 4; // padded to words
    const auto headerAt = ownerAt - sizeof (ElfW (Nhdr));

    const auto changed = [&] (std::size_t at, const void* bytes, std::size_t size) {
        juce::MemoryBlock copy (image);
        copy.copyFrom (bytes, (int) at, size);
        return ProgramIdentity::findEdition (copy.getData(), copy.getSize());
    };
    const std::uint32_t otherType = ProgramIdentity::noteType + 1;
    const std::uint32_t hugeDescriptor = 0x7fffffff;
    const std::uint32_t longDescriptor = (std::uint32_t) ProgramIdentity::maxEditionBytes + 4;
    const char otherOwner = 'Q';
    const char noZero[] = "DunmerroX";

    EXPECT_EQ (changed (headerAt + 8, &otherType, 4), "") << "another type";
    EXPECT_EQ (changed (ownerAt, &otherOwner, 1), "") << "another owner";
    EXPECT_EQ (changed (headerAt + 4, &hugeDescriptor, 4), "") << "a descriptor beyond the segment";
    EXPECT_EQ (changed (headerAt + 4, &longDescriptor, 4), "") << "a descriptor longer than any edition";
    EXPECT_EQ (changed (descriptorAt, noZero, descriptorSize), "") << "a name without its end";
    EXPECT_EQ (changed (0,
                        "\x7f"
                        "ELX",
                        4),
               "")
        << "no ELF image";

    // Cut short anywhere before the note ends, the image names nothing.
    for (const auto size : { (std::size_t) 0, (std::size_t) 16, headerAt, descriptorAt + 2 })
        EXPECT_EQ (ProgramIdentity::findEdition (image.getData(), size), "") << size;
}

TEST (ProgramIdentity, ANoteIsFoundByItsOwnerAndTypeInsideTheBytesOnly)
{
    const auto notes = makeNotes ({ { "GNU", 3, "build" },
                                    { "Pelvanorex", 1, "longer owner" },
                                    { "Pelvanor", 1, "shorter owner" },
                                    { "Pelvanore", 2, "other type" },
                                    { "Pelvanore", 1, "Corvella" } });

    EXPECT_EQ (findIn (notes, "Pelvanore", 1), "Corvella");
    EXPECT_EQ (findIn (notes, "Pelvanore", 2), "other type");
    EXPECT_EQ (findIn (notes, "GNU", 3), "build");
    EXPECT_EQ (findIn (notes, "Pelvanore", 7), "(none)");

    // The last note cut anywhere is never found; the ones before it still are.
    for (std::size_t size = notes.getSize() - 1; size > notes.getSize() - 24; --size)
    {
        const juce::MemoryBlock cut (notes.getData(), size);
        EXPECT_EQ (findIn (cut, "Pelvanore", 1), "(none)") << size;
        EXPECT_EQ (findIn (cut, "GNU", 3), "build") << size;
    }
}
