#pragma once

// A native module library as every effect made from it shares it: the library is opened once per
// file (the dynamic loader would hand out the same copy anyway, with one global state), its 21
// entry points are looked up once, and it is unloaded when the last effect over it goes.
//
// It also keeps what the module's code may still reach: the host-value cells handed to "Prepare"
// (a module may keep those pointers and write through them at any later time) live until the
// library is unloaded, not only as long as the effect that received them.
//
// A library whose code faulted (FaultGuard) is quarantined: every effect over it stops calling it,
// it is never unloaded (its destructors could fault again, its threads could still run) and the
// same file is refused until the program restarts.
//
// Each library opened after a crash record is set carries its line of that record, made in
// advance: every call into its code leaves the line behind when the code faults or aborts, on
// whichever thread (FaultGuard's epitaph), so the next start skips the module.
//
// Threads: open(), setCrashRecord(), takeHostValues() and releaseHostValues() on the message
// thread; the call watcher on the thread that prepares (the message thread or the host's, never
// the render thread); hasFaulted(), markFaulted() and getEpitaph() on any thread (the render
// thread too: they only touch atomics and what open() made).

#include "effects/native/NativeModuleTable.h"
#include "platform/FaultGuard.h"
#include "platform/NativeLibrary.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NativeModuleLibrary
{
public:
    using Ptr = std::shared_ptr<NativeModuleLibrary>;

    /** The library of that file: the one already open, else the file checked, opened and its
        entries looked up. Null with a message when the file is refused, cannot be loaded, or
        faulted before. */
    static Ptr open (const juce::File& file, juce::String& errorMessage);

    /** Whether the file is quarantined (its code faulted since the program started). */
    static bool isQuarantined (const juce::File& file);

    /** Told before (starting) and after each call into a module that may end the program instead
        of faulting (its "Prepare" may abort or overflow its stack), so that the call is recorded
        where the next start finds it. Set by whoever keeps that record; any thread. */
    using CallWatcher = std::function<void (const juce::File& module, bool starting)>;
    static void setCallWatcher (CallWatcher watcher);

    /** Tells the watcher, when there is one. Never on the render thread (it may write a file). */
    static void watchCall (const juce::File& module, bool starting);

    /** Where a module whose code faults or ends the program while it runs is recorded: a
        descriptor open for appending (kept open by whoever set it) and the line a module is
        recorded with. Message thread; libraries opened from now on carry their line. */
    struct CrashRecord
    {
        int descriptor = -1;
        std::function<std::string (const juce::File& module)> lineFor;
    };
    static void setCrashRecord (CrashRecord record);

    ~NativeModuleLibrary();

    const NativeModuleTable& getTable() const noexcept { return table; }
    const juce::File& getFile() const noexcept { return library->getFile(); }

    //==============================================================================
    bool hasFaulted() const noexcept { return faultSignal.load (std::memory_order_acquire) != 0; }

    /** The signal of the first fault, 0 without one. */
    int getFaultSignal() const noexcept { return faultSignal.load (std::memory_order_acquire); }

    /** Records a fault of the library's code: the library is quarantined from now on. */
    void markFaulted (int signal) noexcept;

    /** The crash record's line for this library, or null when no record was set when it opened. */
    const FaultGuard::Epitaph* getEpitaph() const noexcept { return epitaph.descriptor >= 0 ? &epitaph : nullptr; }

    //==============================================================================
    /** A zeroed set of host-value cells for one effect; kept until the library is unloaded. */
    NativeHostValues* takeHostValues();

    /** The effect's cells back. Cells the module never received are freed at once; the others stay
        with the library, since its code may still write them. */
    void releaseHostValues (NativeHostValues* values, bool givenToModule);

private:
    NativeModuleLibrary (std::unique_ptr<NativeLibrary> library, const NativeModuleTable& table);

    std::unique_ptr<NativeLibrary> library;
    NativeModuleTable table;
    std::atomic<int> faultSignal { 0 };
    std::string epitaphLine;                                   // set by open(), before any effect can call the library
    FaultGuard::Epitaph epitaph;                               // points into epitaphLine
    std::vector<std::unique_ptr<NativeHostValues>> hostValues; // handed out, or given to the module

    JUCE_DECLARE_NON_COPYABLE (NativeModuleLibrary)
};
