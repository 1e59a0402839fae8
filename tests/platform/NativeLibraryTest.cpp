// The checks a module file passes before the dynamic loader sees it: a real module passes; empty,
// text, foreign, damaged and special files are refused with their reason, and what the loader
// itself refuses comes back as a message too.

#include "platform/NativeLibrary.h"

#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

namespace
{
using Header = ElfW (Ehdr);
using ProgramHeader = ElfW (Phdr);

// Each call reads the module afresh, so a caller can damage its bytes without touching the file or
// another case.
juce::MemoryBlock moduleBytes()
{
    juce::MemoryBlock bytes;
    fixtures::testModule ("Warm").loadFileAsData (bytes);
    return bytes;
}

// Gives the buffer's size as the file's size too, so the image counts as complete. An empty result
// means that it passed.
juce::String check (const juce::MemoryBlock& bytes)
{
    return NativeLibrary::checkImage (bytes.getData(), bytes.getSize(), (juce::int64) bytes.getSize());
}

// Hands the change a copy of the header together with the whole image. The copy is written back
// last, so header fields must be changed through it: an edit to the same bytes in the block would
// be overwritten.
template <typename Change>
juce::MemoryBlock changed (Change&& change)
{
    auto bytes = moduleBytes();
    Header header;
    std::memcpy (&header, bytes.getData(), sizeof (header));
    change (header, bytes);
    std::memcpy (bytes.getData(), &header, sizeof (header));
    return bytes;
}

// Points into the block's own storage, so writes through it alter the image, and the pointer lasts
// only until the block is resized. The header's e_phoff must still be the module's real offset.
ProgramHeader* programHeaders (juce::MemoryBlock& bytes, const Header& header)
{
    return reinterpret_cast<ProgramHeader*> (static_cast<char*> (bytes.getData()) + header.e_phoff);
}
} // namespace

TEST (NativeLibrary, AModuleOfThisSystemPassesTheChecks)
{
    const auto bytes = moduleBytes();
    // A module that could not be read would leave the block empty, so the test stops here instead
    // of blaming the checks.
    ASSERT_GT (bytes.getSize(), sizeof (Header));
    EXPECT_EQ (check (bytes), "");
    EXPECT_EQ (NativeLibrary::checkFile (fixtures::testModule ("Warm")), "");
}

TEST (NativeLibrary, ImagesThatAreNoSharedLibraryOfThisSystemAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    };

    // At 72 characters this is longer than a 64-byte ELF header, so it is refused for its content
    // and not for being cut short.
    const juce::String text ("not a library, just text that happens to be long enough to fill a header");

    const Case cases[] = {
        { "text", juce::MemoryBlock (text.toRawUTF8(), (size_t) text.length()), "it is not a shared library" },
        { "32-bit", changed ([] (Header& h, auto&) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
          "it was built for a 32-bit system" },
        { "big-endian", changed ([] (Header& h, auto&) { h.e_ident[EI_DATA] = ELFDATA2MSB; }),
          "it was built for another processor" },
        { "other processor",
          changed ([] (Header& h, auto&) { h.e_machine = h.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64; }),
          "it was built for another processor" },
        { "program", changed ([] (Header& h, auto&) { h.e_type = ET_EXEC; }), "it is a program, not a shared library" },
        { "object file", changed ([] (Header& h, auto&) { h.e_type = ET_REL; }),
          "it is an object file, not a shared library" },
        { "program headers outside", changed ([] (Header& h, auto&) { h.e_phoff = 1u << 30; }),
          "it is damaged (program headers outside the file)" },
        { "no program headers", changed ([] (Header& h, auto&) { h.e_phnum = 0; }),
          "it is damaged (bad program headers)" },
        { "segment outside", changed ([] (Header& h, juce::MemoryBlock& b) {
              // The offset is 8 below the largest value, so adding a segment size of 9 or more
              // wraps round: with 16 the end comes out as 7, which looks like a place inside the
              // file. The refusal must hold despite that.
              for (int i = 0; i < h.e_phnum; ++i)
                  if (programHeaders (b, h)[i].p_type == PT_LOAD)
                      programHeaders (b, h)[i].p_offset = ~(decltype (ProgramHeader::p_offset)) 0 - 8;
          }),
          "it is damaged (a segment lies outside the file)" },
        { "no dynamic section", changed ([] (Header& h, juce::MemoryBlock& b) {
              // Relabelling the entry keeps the table's length and the segment's bounds as they
              // were, so nothing but the missing dynamic section can cause the refusal.
              for (int i = 0; i < h.e_phnum; ++i)
                  if (programHeaders (b, h)[i].p_type == PT_DYNAMIC)
                      programHeaders (b, h)[i].p_type = PT_NOTE;
          }),
          "it is not a shared library (no dynamic section)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (check (c.bytes), c.reason) << c.name;

    const auto bytes = moduleBytes();
    // Thirty bytes hold the ELF identification but not the whole header.
    EXPECT_EQ (NativeLibrary::checkImage (bytes.getData(), 30, 30), "it is damaged (cut short)");
    EXPECT_EQ (NativeLibrary::checkImage (bytes.getData(), 0, 0), "it is empty");
    // Only the stated file size is over the limit. The buffer is still the small module, so no
    // huge block is needed.
    EXPECT_EQ (NativeLibrary::checkImage (bytes.getData(), bytes.getSize(), NativeLibrary::maxFileBytes + 1),
               "it is larger than 256 MB");
}

TEST (NativeLibrary, FilesThatCannotBeModulesAreRefusedBeforeAnythingOpensThem)
{
    fixtures::ModuleFolder folder;
    const auto textFile = folder.text ("Text.so", "just some text\n");
    const auto empty = folder.text ("Empty.so", "");
    const auto pipe = folder.get().getChildFile ("Pipe.so");
    // Without the pipe, its case below would meet a missing file and get another message.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        juce::String message;
    };

    // Refusals over content name just the file, while those over what the path leads to give the
    // full path.
    const Case cases[] = {
        { textFile, "Text.so is not a module for this system: it is not a shared library" },
        { empty, "Empty.so is not a module for this system: it is empty" },
        { pipe, pipe.getFullPathName() + " is not a regular file" }, // never opened: reading would wait
        { folder.get(), folder.get().getFullPathName() + " is a folder, not a module" },
        { folder.get().getChildFile ("Missing.so"),
          folder.get().getChildFile ("Missing.so").getFullPathName() + " does not exist" },
        { juce::File(), "no module file given" },
    };

    for (const auto& c : cases)
    {
        // A new string for each case, so that a message left by the one before can't pass for this
        // one's.
        juce::String error;
        EXPECT_EQ (NativeLibrary::open (c.file, error), nullptr) << c.message;
        EXPECT_EQ (error, c.message);
    }
}

TEST (NativeLibrary, WhatTheLoaderRefusesComesBackAsAMessage)
{
    // A library that passes the checks but needs a function nothing provides.
    const auto file = fixtures::testModule ("Unresolved");
    // Passing here shows that the refusal below comes from the loader and not from the checks
    // before it.
    EXPECT_EQ (NativeLibrary::checkFile (file), "");

    juce::String error;
    EXPECT_EQ (NativeLibrary::open (file, error), nullptr);
    // Only the prefix and the missing name are compared, because the words between them are the
    // loader's own and can differ between systems.
    EXPECT_TRUE (error.startsWith ("Unresolved.so could not be loaded: ")) << error;
    EXPECT_TRUE (error.contains ("MissingFunction")) << error;
}

TEST (NativeLibrary, AModuleOpensAndItsSymbolsAreFound)
{
    juce::String error;
    const auto library = NativeLibrary::open (fixtures::testModule ("Warm"), error);
    // Fatal, since the lines below use the pointer; the loader's message is printed to explain a
    // failure.
    ASSERT_NE (library, nullptr) << error;
    EXPECT_NE (library->findSymbol ("Prepare"), nullptr);
    // A name the module doesn't export gives null, as does a null name, so callers can test for an
    // optional function.
    EXPECT_EQ (library->findSymbol ("ProcessVoice"), nullptr);
    EXPECT_EQ (library->findSymbol (nullptr), nullptr);
}
