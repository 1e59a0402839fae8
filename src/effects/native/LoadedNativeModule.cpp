/*
 * Forwards each module entry to the function table of a loaded library. An entry missing from the
 * table gives a neutral result, and the calls that do reach the library run through guarded(),
 * which refuses further calls once a fault is marked. Parameter changes take one of two paths:
 * straight into the library before the first audio block, and afterwards through a queue of values
 * and serials that beginBlock() empties on the render thread. The audio calls of a block therefore
 * belong after a beginBlock() that returned true.
 */
#include "effects/native/LoadedNativeModule.h"

#include "platform/FaultGuard.h"

// The library must not be null, and it has to be declared before table and hostValues: members are
// initialised in declaration order, and both are obtained through it.
LoadedNativeModule::LoadedNativeModule (NativeModuleLibrary::Ptr moduleLibrary)
    : library (std::move (moduleLibrary)),
      table (library->getTable()),
      hostValues (library->takeHostValues())
{
}

// Returns the values taken in the constructor and says whether prepare() got as far as calling the
// module. That flag is raised before the call, so a prepare that faults halfway counts too.
LoadedNativeModule::~LoadedNativeModule()
{
    library->releaseHostValues (hostValues, hostValuesGiven.load());
}

bool LoadedNativeModule::binds (NativeEntry entry) const noexcept
{
    return table.has (entry);
}

// Returns true only if the call ran to its end. The fault is marked on the library, not on this
// object, so other modules over the same library object stop as well. Callers use the false result
// to pick their fallback.
template <typename Call>
bool LoadedNativeModule::guarded (Call& call)
{
    if (library->hasFaulted())
        return false;

    int signal = 0;

    if (FaultGuard::run (call, &signal, library->getEpitaph()))
        return true;

    library->markFaulted (signal);
    return false;
}

// Names share one buffer, so a returned pointer shows its text only until the next name is
// fetched. The buffer needs maxTextBytes + 1 bytes, as a text cut at the limit still gets its
// terminator. Callers copy inside the guarded call, so a bad pointer from the module faults there.
const char* LoadedNativeModule::copyText (const char* text) noexcept
{
    if (text == nullptr)
        return nullptr;

    int length = 0;

    while (length < maxTextBytes && text[length] != 0)
    {
        copy[length] = text[length];
        ++length;
    }

    copy[length] = 0;
    return copy;
}

//==============================================================================
void LoadedNativeModule::construct()
{
    if (table.construct == nullptr)
        return;

    auto call = [this] { table.construct(); };
    guarded (call);
}

void LoadedNativeModule::prepare (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB,
                                  double* valueC)
{
    if (table.prepare == nullptr)
        return;

    hostValuesGiven.store (true);
    auto call = [&] { table.prepare (instrumentMode, sampleRate, harmonics, valueA, valueB, valueC); };

    // A module that aborts here, or overflows its stack, ends the program: the record made before
    // the call keeps the next start from preparing it again.
    NativeModuleLibrary::watchCall (library->getFile(), true);
    guarded (call);
    // Also reached after a contained fault, because guarded() returns in both cases.
    NativeModuleLibrary::watchCall (library->getFile(), false);
}

void LoadedNativeModule::processFrame (int noteCount, const signed char* pitches, const float* agesMs,
                                       const float* frequencies, const float* const* harmonics)
{
    if (table.processFrame == nullptr)
        return;

    auto call = [&] { table.processFrame (noteCount, pitches, agesMs, frequencies, harmonics); };
    guarded (call);
}

void LoadedNativeModule::processEq (float* frequencies, float* gains)
{
    if (table.processEq == nullptr)
        return;

    auto call = [&] { table.processEq (frequencies, gains); };
    guarded (call);
}

void LoadedNativeModule::processVoice (signed char pitch, signed char stage, double* bands, double* envelopes,
                                       double* bandsAgain)
{
    if (table.processVoice == nullptr)
        return;

    auto call = [&] { table.processVoice (pitch, stage, bands, envelopes, bandsAgain); };
    guarded (call);
}

// The sample passes through unchanged when the entry is missing or the call fails.
double LoadedNativeModule::processTransient (double sample, double envelope)
{
    if (table.processTransient == nullptr)
        return sample;

    double result = sample;
    auto call = [&] { result = table.processTransient (sample, envelope); };
    return guarded (call) ? result : sample;
}

//==============================================================================
const char* LoadedNativeModule::getParameterName (int index)
{
    if (table.getParameterName == nullptr)
        return nullptr;

    const char* result = nullptr;
    auto call = [&] { result = copyText (table.getParameterName (index)); };
    return guarded (call) ? result : nullptr;
}

double LoadedNativeModule::getParameterValue (int index)
{
    if (table.getParameterValue == nullptr)
        return 0.0;

    // Differing serials mean a change is still waiting, so the caller reads back what it just set
    // instead of the library's older value.
    if (index >= 0 && index < nativeMaxParameters
        && queuedSerials[(size_t) index].load() != appliedSerials[(size_t) index].load())
        return queuedValues[(size_t) index].load();

    double result = 0.0;
    auto call = [&] { result = table.getParameterValue (index); };
    return guarded (call) ? result : 0.0;
}

void LoadedNativeModule::getParameterText (int index, char* text, int* number, char* unit)
{
    if (table.getParameterText == nullptr)
        return;

    auto call = [&] { table.getParameterText (index, text, number, unit); };
    guarded (call);
}

void LoadedNativeModule::setParameterValue (int index, double value)
{
    if (table.setParameterValue == nullptr || index < 0 || index >= nativeMaxParameters)
        return;

    // Before the first block the library is the message thread's alone. The flag is raised before
    // `playing` is read, and the first block raises `playing` before it reads the flag, so either
    // this call queues or that block sees it running.
    messageCalling.store (true);

    if (! playing.load())
    {
        auto call = [&] { table.setParameterValue (index, value); };
        guarded (call);
        messageCalling.store (false);
        return;
    }

    messageCalling.store (false);
    // Value, then serial, then flag. With the flag first, beginBlock() could clear it, find no new
    // serial and leave the change waiting until another one is queued.
    queuedValues[(size_t) index].store (value);
    queuedSerials[(size_t) index].fetch_add (1);
    anyQueued.store (true);
}

// False means the module must not be called in this block. `playing` stays raised, so later
// changes queue, and the next block tries again.
bool LoadedNativeModule::beginBlock()
{
    // A stack overflow in the module's audio calls is then a contained fault, not the end.
    FaultGuard::giveSignalStack();

    if (! settled)
    {
        playing.store (true);

        if (messageCalling.load())
            return false; // a change that began before this block still runs in the library

        settled = true;
    }

    // Cleared before the scan, so a change queued during it raises the flag again for the next
    // block.
    if (table.setParameterValue == nullptr || ! anyQueued.exchange (false))
        return true;

    for (int index = 0; index < nativeMaxParameters; ++index)
    {
        // The value is read after the serial, so it is at least as new as the serial says; the
        // waiting value stays readable until the library holds it.
        const auto serial = queuedSerials[(size_t) index].load();

        if (serial == appliedSerials[(size_t) index].load())
            continue;

        const double value = queuedValues[(size_t) index].load();
        auto call = [&] { table.setParameterValue (index, value); };
        guarded (call);
        // Stored even if the call faulted. Two changes between blocks, say serial 4 to 6, end in
        // one call with the newest value.
        appliedSerials[(size_t) index].store (serial);
    }

    return true;
}

int LoadedNativeModule::getNumPrograms()
{
    if (table.getNumPrograms == nullptr)
        return 1;

    int result = 1;
    auto call = [&] { result = table.getNumPrograms(); };
    return guarded (call) ? result : 1;
}

const char* LoadedNativeModule::getProgramName (int index)
{
    if (table.getProgramName == nullptr)
        return nullptr;

    const char* result = nullptr;
    auto call = [&] { result = copyText (table.getProgramName (index)); };
    return guarded (call) ? result : nullptr;
}

void LoadedNativeModule::setCurrentProgram (int index)
{
    if (table.setCurrentProgram == nullptr)
        return;

    auto call = [&] { table.setCurrentProgram (index); };
    guarded (call);
}

//==============================================================================
int LoadedNativeModule::getEditorWidth (int editorIndex)
{
    // The explicit base call skips virtual dispatch, which would lead back into this method
    // without end.
    if (table.getEditorWidth == nullptr)
        return NativeModule::getEditorWidth (editorIndex);

    int result = 0;
    auto call = [&] { result = table.getEditorWidth (editorIndex); };
    return guarded (call) ? result : NativeModule::getEditorWidth (editorIndex);
}

void LoadedNativeModule::createEditor (int editorIndex, PanelBuffer* buffer)
{
    if (table.createEditor == nullptr)
        return;

    auto call = [&] { table.createEditor (editorIndex, buffer); };
    guarded (call);
}

// With no paint entry, or after an earlier fault, the buffer keeps what it held.
void LoadedNativeModule::paint (int editorIndex, PanelBuffer* buffer)
{
    if (table.paint == nullptr)
        return;

    auto call = [&] { table.paint (editorIndex, buffer); };
    guarded (call);
}
