// The names the crash report gives the program's own functions come from its binary's full symbol
// table, which also names what the binary does not export; an address outside the binary gets
// none. The table is read from outside data: damaged images give no table and no name, never a
// read outside the image.

#include "platform/OwnFunctionNames.h"
#include "platform/ElfSymbolTable.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <functional>

namespace
{
/** Of internal linkage: no dynamic symbol table names it, whatever the program exports. */
__attribute__ ((noinline)) int unexportedStep (int value)
{
    return value * 3 + 1;
}
} // namespace

TEST (OwnFunctionNames, NameTheProgramsFunctionsItDoesNotExportAndNothingOutsideIt)
{
    OwnFunctionNames::prepare();
    ASSERT_EQ (unexportedStep (1), 4);
    const auto address = reinterpret_cast<std::uintptr_t> (&unexportedStep);

    Dl_info info {};
    dladdr (reinterpret_cast<void*> (address), &info);
    EXPECT_FALSE (info.dli_sname != nullptr && std::strstr (info.dli_sname, "unexportedStep") != nullptr)
        << "the test needs a function the dynamic symbol table does not name";

    OwnFunctionNames::Function function;
    ASSERT_TRUE (OwnFunctionNames::find (address + 2, function));
    EXPECT_NE (std::strstr (function.name, "unexportedStep"), nullptr) << function.name;
    EXPECT_EQ (function.start, address);
    EXPECT_EQ (juce::File (function.file), juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // The C library's code is not the program's (asked of the library itself: a sanitizer puts
    // functions of the same names into the program).
    void* libc = dlopen ("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (libc, nullptr);
    const auto outside = reinterpret_cast<std::uintptr_t> (dlsym (libc, "getpid"));
    ASSERT_NE (outside, 0u);
    EXPECT_FALSE (OwnFunctionNames::find (outside, function));
    dlclose (libc);
}

TEST (ElfSymbolTable, DamagedImagesGiveNoTableAndNoName)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (fixtures::testModule ("Warm").loadFileAsData (image));
    const auto* bytes = static_cast<const unsigned char*> (image.getData());

    // The table of the image as it is names the module's functions where the loader puts them.
    const auto table = ElfSymbolTable::locate (image.getData(), image.getSize());
    ASSERT_TRUE (table.found);
    {
        void* handle = dlopen (fixtures::testModule ("Warm").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        auto* construct = dlsym (handle, "Construct");
        Dl_info info {};
        ASSERT_NE (dladdr (construct, &info), 0);
        ElfSymbolTable::Function found;
        const auto address =
            reinterpret_cast<std::uintptr_t> (construct) - reinterpret_cast<std::uintptr_t> (info.dli_fbase);
        ASSERT_TRUE (ElfSymbolTable::findFunction (image.getData(), image.getSize(), table, address + 1, found));
        EXPECT_STREQ (found.name, "Construct");
        EXPECT_EQ (found.start, address);
        dlclose (handle);
    }

    ElfW (Ehdr) header;
    std::memcpy (&header, bytes, sizeof (header));

    // The symbol table's section header.
    juce::uint64 symbolsSection = 0;
    for (int i = 0; i < header.e_shnum; ++i)
    {
        ElfW (Shdr) section;
        std::memcpy (&section, bytes + header.e_shoff + (juce::uint64) i * sizeof (section), sizeof (section));
        if (section.sh_type == SHT_SYMTAB)
            symbolsSection = header.e_shoff + (juce::uint64) i * sizeof (section);
    }
    ASSERT_NE (symbolsSection, 0u);

    const auto changed = [&] (std::function<void (juce::MemoryBlock&)> change) {
        juce::MemoryBlock copy (image);
        change (copy);
        return ElfSymbolTable::locate (copy.getData(), copy.getSize()).found;
    };
    const auto withSymbols = [&] (std::function<void (ElfW (Shdr)&)> change) {
        return [&, change] (juce::MemoryBlock& copy) {
            ElfW (Shdr) section;
            std::memcpy (&section, bytes + symbolsSection, sizeof (section));
            change (section);
            copy.copyFrom (&section, (size_t) symbolsSection, sizeof (section));
        };
    };

    const struct
    {
        const char* what;
        bool found;
    } cases[] = {
        { "text", ElfSymbolTable::locate ("not a library", 13).found },
        { "nothing", ElfSymbolTable::locate (nullptr, 0).found },
        { "cut inside its header", ElfSymbolTable::locate (bytes, 20).found },
        { "cut before its sections", ElfSymbolTable::locate (bytes, (std::size_t) header.e_shoff).found },
        { "another word size",
          changed ([] (auto& copy) { static_cast<unsigned char*> (copy.getData())[EI_CLASS] = ELFCLASS32; }) },
        { "symbols past the end", changed (withSymbols ([&] (auto& s) { s.sh_offset = image.getSize() - 8; })) },
        { "a huge symbol table", changed (withSymbols ([] (auto& s) { s.sh_size = ~(ElfW (Xword)) 0 - 8; })) },
        { "symbols of a wrong size", changed (withSymbols ([] (auto& s) { s.sh_entsize = 7; })) },
        { "names in no string table", changed (withSymbols ([] (auto& s) { s.sh_link = 0xffff; })) },
        { "names in the symbols themselves", changed (withSymbols ([] (auto& s) { s.sh_link = 0; })) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (c.found) << c.what;

    // A table that reaches past the image names nothing.
    auto beyond = table;
    beyond.numSymbols = ~(std::uint64_t) 0 / 2;
    ElfSymbolTable::Function function;
    EXPECT_FALSE (ElfSymbolTable::findFunction (image.getData(), image.getSize(), beyond, 0x1000, function));
    beyond = table;
    beyond.stringsSize = image.getSize();
    EXPECT_FALSE (ElfSymbolTable::findFunction (image.getData(), image.getSize(), beyond, 0x1000, function));

    // Notes that run past their bytes hold no build id.
    const unsigned char* id = nullptr;
    std::size_t idSize = 0;
    ASSERT_TRUE (ElfSymbolTable::findImageBuildId (image.getData(), image.getSize(), id, idSize));
    const unsigned char notes[] = { 4, 0, 0, 0, 200, 0, 0, 0, NT_GNU_BUILD_ID, 0, 0, 0, 'G', 'N', 'U', 0, 1, 2 };
    EXPECT_FALSE (ElfSymbolTable::findBuildId (notes, sizeof (notes), id, idSize));
    EXPECT_FALSE (ElfSymbolTable::findBuildId (notes, 5, id, idSize));
}
