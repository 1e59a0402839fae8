#pragma once

// One effect's view of a module library: every call goes to the library's export inside the fault
// guard. The first fault quarantines the library (NativeModuleLibrary), after which no call reaches
// its code and each answers as an unbound entry would. Texts the module returns are copied inside
// the guard, at most NativeModule::maxTextBytes of them, so that the host never reads the
// module's memory outside the guard.
//
// The host-value cells "Prepare" receives belong to the library, so a module that keeps those
// pointers writes into memory that lives as long as its code, not into a destroyed effect.
//
// A library's code keeps one state that its audio calls read, so parameter changes never reach it
// from the message thread while the render thread may be inside it: setParameterValue() keeps the
// newest value of each parameter in a slot of atomics, and beginBlock() hands the waiting values
// to the library on the render thread, between two blocks. getParameterValue() answers a waiting
// value until then (the module's own text for it follows once a block has applied it). Until the
// module's first block, when no render thread can be inside it, changes reach the library at
// once; a message-thread call that is still running when that first block begins makes the block
// leave the module alone.
//
// Threads: as NativeModule. Faults of the render thread's calls are contained as well.

#include "effects/native/NativeModule.h"
#include "effects/native/NativeModuleLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>

class LoadedNativeModule final : public NativeModule
{
public:
    explicit LoadedNativeModule (NativeModuleLibrary::Ptr library);
    ~LoadedNativeModule() override;

    bool binds (NativeEntry entry) const noexcept override;
    bool hasFaulted() const noexcept override { return library->hasFaulted(); }
    NativeHostValues& getHostValues() noexcept override { return *hostValues; }

    const NativeModuleLibrary& getLibrary() const noexcept { return *library; }

    /** Applies the parameter values the message thread queued, and gives the thread a signal stack
        (FaultGuard::giveSignalStack). Render thread. */
    bool beginBlock() override;

    void construct() override;
    void prepare (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB,
                  double* valueC) override;
    void processFrame (int noteCount, const signed char* pitches, const float* agesMs, const float* frequencies,
                       const float* const* harmonics) override;
    void processEq (float* frequencies, float* gains) override;
    void processVoice (signed char pitch, signed char stage, double* bands, double* envelopes,
                       double* bandsAgain) override;
    double processTransient (double sample, double envelope) override;

    const char* getParameterName (int index) override;

    /** A value still waiting for the render thread, else the module's. */
    double getParameterValue (int index) override;
    void getParameterText (int index, char* text, int* number, char* unit) override;
    /** Queues the value for the render thread's next block (see the file comment); indices
        outside 0 .. nativeMaxParameters - 1 are ignored. */
    void setParameterValue (int index, double value) override;
    int getNumPrograms() override;
    const char* getProgramName (int index) override;
    void setCurrentProgram (int index) override;

    int getEditorWidth (int editorIndex) override;
    void createEditor (int editorIndex, PanelBuffer* buffer) override;
    void paint (int editorIndex, PanelBuffer* buffer) override;

private:
    /** Runs a call into the library unless it faulted before; false when it did not run to its
        end. */
    template <typename Call>
    bool guarded (Call& call);

    /** Copies a text the module returned (inside the guard) into `copy`; null stays null. */
    const char* copyText (const char* text) noexcept;

    NativeModuleLibrary::Ptr library;
    const NativeModuleTable& table;
    NativeHostValues* hostValues;
    std::atomic<bool> hostValuesGiven { false }; // "Prepare" received the cells
    char copy[maxTextBytes + 1] {};              // message thread

    // Parameter changes: written by the message thread, taken by the render thread.
    // A parameter waits while its queued serial differs from the serial the render thread applied.
    std::array<std::atomic<double>, nativeMaxParameters> queuedValues {};
    std::array<std::atomic<std::uint32_t>, nativeMaxParameters> queuedSerials {};
    std::array<std::atomic<std::uint32_t>, nativeMaxParameters> appliedSerials {};
    std::atomic<bool> anyQueued { false };
    std::atomic<bool> playing { false };        // the module's first block has begun
    std::atomic<bool> messageCalling { false }; // a message-thread change reaches the library now
    bool settled = false;                       // render thread: no such change can still run
};
