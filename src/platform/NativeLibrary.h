#pragma once

// A shared library of the user's (a native effect module) as the program opens it: checked before
// the dynamic loader sees it, opened with dlopen (RTLD_NOW | RTLD_LOCAL: every symbol bound at
// once, none offered to other libraries), searched with dlsym and closed with dlclose when the
// holder goes, unless it is kept loaded.
//
// The checks refuse what the loader must not be given: a missing, empty, huge or special file, and
// anything but an ELF shared object of this process's word size, byte order and processor whose
// program headers lie inside the file (so a text file named ".so" never reaches dlopen). They do
// not make a hostile library safe: a library that passes them is mapped and its constructors run.
//
// Threads: the message thread (dlopen runs library code). findSymbol() on any thread.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class NativeLibrary
{
public:
    /** The largest module file opened. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

    /** How much of a file the checks read: the ELF header and its program headers lie in it. */
    static constexpr int checkedBytes = 64 * 1024;

    /** Empty when the first bytes of a file of fileBytes bytes (data, size of them) describe a
        shared library this process can load; otherwise the reason, for example "it is not a
        shared library". Reads no more than size bytes. */
    static juce::String checkImage (const void* data, std::size_t size, juce::int64 fileBytes);

    /** The checks on a file: empty when it may be opened, else a message that names it. */
    static juce::String checkFile (const juce::File& file);

    /** Checks and opens an absolute path; null with a message when the checks or the loader
        refuse it. */
    static std::unique_ptr<NativeLibrary> open (const juce::File& file, juce::String& errorMessage);

    ~NativeLibrary();

    /** The address of an exported symbol, or null. */
    void* findSymbol (const char* name) const noexcept;

    /** Keeps the library mapped after this holder goes: for a library whose code faulted (its
        destructors could fault again, and its state is not to be trusted). */
    void keepLoaded() noexcept { kept = true; }

    const juce::File& getFile() const noexcept { return file; }

private:
    NativeLibrary (void* handle, const juce::File& file);

    void* handle;
    juce::File file;
    bool kept = false;

    JUCE_DECLARE_NON_COPYABLE (NativeLibrary)
};
