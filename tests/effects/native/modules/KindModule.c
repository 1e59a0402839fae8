/* A native effect module that exports the entry points its build's definitions choose
   (WITH_PREPARE, WITH_PROCESS_FRAME, WITH_PROCESS_EQ, ...), each doing as little as the interface
   allows. With WITH_PARAMETERS it has two parameters, "Drive" and "Tone"; "Drive" shows its text as
   the number 12 and the unit " dB", "Tone" writes nothing. It names no partial. With
   WITH_EXIT_ON_LOAD the program that loads it ends at once (exit status 71). With WITH_CALL_LOG
   it records every "SetParameterValue": the calling thread and how many "ProcessFrame" calls had
   begun and ended by then, which TestCallLog hands out (a test loads the same file to read it). */

#define EXPORT __attribute__ ((visibility ("default")))

#ifdef WITH_CONSTRUCT
static int constructions = 0;
EXPORT void Construct (void)
{
    ++constructions;
}
EXPORT int TestConstructions (void)
{
    return constructions;
}
#endif

#ifdef WITH_UNRESOLVED
extern void MissingFunction (void);
#endif

#ifdef WITH_EXIT_ON_LOAD
 #include <unistd.h>
/* Ends the program that loads it, as a module that takes its host down would. */
__attribute__ ((constructor)) static void endTheProgram (void)
{
    _exit (71);
}
#endif

#ifdef WITH_PREPARE
EXPORT void Prepare (char mode, int rate, int harmonics, int* a, int* b, double* c)
{
    (void) mode;
    (void) rate;
    (void) harmonics;
    (void) a;
    (void) b;
    (void) c;
 #ifdef WITH_UNRESOLVED
    MissingFunction();
 #endif
}
#endif

#ifdef WITH_CALL_LOG
 #include <pthread.h>
 #include <stdatomic.h>

 #define CALL_LOG_SIZE 65536
static unsigned long loggedThreads[CALL_LOG_SIZE];
static long loggedFramesBegun[CALL_LOG_SIZE];
static long loggedFramesEnded[CALL_LOG_SIZE];
static atomic_long loggedCalls = 0;
static atomic_long framesBegun = 0, framesEnded = 0;
static unsigned long frameThread = 0;

/* The number of calls logged; fills up to `capacity` entries of each array. */
EXPORT long TestCallLog (unsigned long* threads, long* begun, long* ended, long capacity, unsigned long* processThread)
{
    long n = atomic_load (&loggedCalls);
    if (n > CALL_LOG_SIZE)
        n = CALL_LOG_SIZE;
    for (long i = 0; i < n && i < capacity; ++i)
    {
        threads[i] = loggedThreads[i];
        begun[i] = loggedFramesBegun[i];
        ended[i] = loggedFramesEnded[i];
    }
    *processThread = frameThread;
    return n;
}

static void logCall (void)
{
    const long i = atomic_fetch_add (&loggedCalls, 1);
    if (i >= CALL_LOG_SIZE)
        return;
    loggedThreads[i] = (unsigned long) pthread_self();
    loggedFramesBegun[i] = atomic_load (&framesBegun);
    loggedFramesEnded[i] = atomic_load (&framesEnded);
}
#endif

#ifdef WITH_PROCESS_FRAME
EXPORT void ProcessFrame (int count, const signed char* pitches, const float* ages, const float* frequencies,
                          const float* const* harmonics)
{
    (void) count;
    (void) pitches;
    (void) ages;
    (void) frequencies;
    (void) harmonics;
 #ifdef WITH_CALL_LOG
    atomic_fetch_add (&framesBegun, 1);
    frameThread = (unsigned long) pthread_self();
    atomic_fetch_add (&framesEnded, 1);
 #endif
}
#endif

#ifdef WITH_PROCESS_SAMPLE
EXPORT void ProcessSample (void)
{
}
#endif

#ifdef WITH_PROCESS_EQ
EXPORT void ProcessEq (float* frequencies, float* gains)
{
    for (int m = 0; m < 128; ++m)
    {
        frequencies[m] = 0.0f;
        gains[m] = 1.0f;
    }
}
#endif

#ifdef WITH_PROCESS_VOICE
EXPORT void ProcessVoice (signed char pitch, signed char stage, double* bands, double* envelopes, double* again)
{
    (void) pitch;
    (void) stage;
    (void) bands;
    (void) envelopes;
    (void) again;
}
#endif

#ifdef WITH_PROCESS_TRANSIENT
EXPORT double ProcessTransient (double sample, double envelope)
{
    (void) envelope;
    return sample;
}
#endif

#ifdef WITH_PROCESS_RESYNTH
EXPORT void ProcessResynth (void)
{
}
#endif

#ifdef WITH_PROCESS_RESYNTH2
EXPORT void ProcessResynth2 (void)
{
}
#endif

#ifdef WITH_PARAMETERS
static double values[2] = { 0.25, 0.75 };

EXPORT const char* GetParameterName (int index)
{
    return index == 0 ? "Drive" : index == 1 ? "Tone" : 0;
}

EXPORT double GetParameterValue (int index)
{
    return index >= 0 && index < 2 ? values[index] : 0.0;
}

EXPORT void SetParameterValue (int index, double value)
{
 #ifdef WITH_CALL_LOG
    logCall();
 #endif
    if (index >= 0 && index < 2)
        values[index] = value;
}

EXPORT void GetParameterText (int index, char* text, int* number, char* unit)
{
    (void) text;
    if (index == 0)
    {
        *number = 12;
        unit[0] = ' ';
        unit[1] = 'd';
        unit[2] = 'B';
        unit[3] = 0;
    }
}
#endif
