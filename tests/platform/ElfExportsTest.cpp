// The exports of a module library read from its file agree with what the dynamic loader finds, for
// every entry point of the native module interface and every test module; damaged images are
// refused with a reason, and an image without a section table is told apart.

#include "platform/ElfExports.h"
#include "effects/native/NativeModuleTable.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

TEST (ElfExports, AgreeWithTheDynamicLoaderOnEveryEntryOfEveryTestModule)
{
    const auto modules = juce::File (PELVANORE_TEST_MODULES_DIR).findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_GE (modules.size(), 10);

    for (const auto& file : modules)
    {
        SCOPED_TRACE (file.getFileName());

        if (file.getFileName() == "ExitOnLoad.so" || file.getFileName() == "Unresolved.so")
            continue; // the loader cannot be asked about these

        const auto exports = ElfExports::readFile (file, 1 << 30);
        ASSERT_EQ (exports.outcome, ElfExports::Outcome::read) << exports.reason;

        void* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        for (const auto* name : nativeEntryNames)
            EXPECT_EQ (exports.has (name), dlsym (handle, name) != nullptr) << name;

        // Hidden functions and what the library only uses are not exports.
        EXPECT_FALSE (exports.has ("memcpy"));
        dlclose (handle);
    }
}

TEST (ElfExports, RefuseDamagedImagesAndTellAnImageWithoutSectionTable)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (fixtures::testModule ("Warm").loadFileAsData (image));
    const auto* bytes = static_cast<const unsigned char*> (image.getData());

    ElfW (Ehdr) header;
    std::memcpy (&header, bytes, sizeof (header));

    const auto withHeader = [&] (auto change) {
        juce::MemoryBlock copy (image);
        ElfW (Ehdr) h = header;
        change (h);
        copy.copyFrom (&h, 0, sizeof (h));
        return ElfExports::read (copy.getData(), copy.getSize());
    };

    EXPECT_EQ (ElfExports::read (image.getData(), image.getSize()).outcome, ElfExports::Outcome::read);

    const struct
    {
        const char* what;
        ElfExports outcome;
        ElfExports::Outcome expected;
    } cases[] = {
        { "text", ElfExports::read ("not a library", 13), ElfExports::Outcome::damaged },
        { "nothing", ElfExports::read (nullptr, 0), ElfExports::Outcome::damaged },
        { "cut inside its header", ElfExports::read (bytes, 20), ElfExports::Outcome::damaged },
        { "cut before its sections", ElfExports::read (bytes, (std::size_t) header.e_shoff),
          ElfExports::Outcome::damaged },
        { "sections past the end", withHeader ([&] (auto& h) { h.e_shoff = image.getSize() - 8; }),
          ElfExports::Outcome::damaged },
        { "sections of a wrong size", withHeader ([] (auto& h) { h.e_shentsize = 12; }), ElfExports::Outcome::damaged },
        { "a huge section count", withHeader ([] (auto& h) { h.e_shnum = 0xffff; }), ElfExports::Outcome::damaged },
        { "another word size", withHeader ([] (auto& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
          ElfExports::Outcome::damaged },
        { "no section table", withHeader ([] (auto& h) { h.e_shoff = 0; }), ElfExports::Outcome::noSectionTable },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.outcome.outcome, c.expected);
        EXPECT_TRUE (c.outcome.names.empty());
        EXPECT_EQ (c.outcome.reason.isNotEmpty(), c.expected == ElfExports::Outcome::damaged);
    }
}
