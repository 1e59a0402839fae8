/* A native effect module that exports the entry points its build's definitions choose
   (WITH_PREPARE, WITH_PROCESS_FRAME, WITH_PROCESS_EQ, ...), each doing as little as the interface
   allows. With WITH_PARAMETERS it has two parameters, "Drive" and "Tone"; "Drive" shows its text as
   the number 12 and the unit " dB", "Tone" writes nothing. It names no partial. With
   WITH_EXIT_ON_LOAD the program that loads it ends at once (exit status 71). */

#define EXPORT __attribute__ ((visibility ("default")))

#ifdef WITH_CONSTRUCT
static int constructions = 0;
EXPORT void Construct (void) { ++constructions; }
EXPORT int TestConstructions (void) { return constructions; }
#endif

#ifdef WITH_UNRESOLVED
extern void MissingFunction (void);
#endif

#ifdef WITH_EXIT_ON_LOAD
#include <unistd.h>
/* Ends the program that loads it, as a module that takes its host down would. */
__attribute__ ((constructor)) static void endTheProgram (void) { _exit (71); }
#endif

#ifdef WITH_PREPARE
EXPORT void Prepare (char mode, int rate, int harmonics, int* a, int* b, double* c)
{
    (void) mode; (void) rate; (void) harmonics; (void) a; (void) b; (void) c;
#ifdef WITH_UNRESOLVED
    MissingFunction();
#endif
}
#endif

#ifdef WITH_PROCESS_FRAME
EXPORT void ProcessFrame (int count, const signed char* pitches, const float* ages, const float* frequencies,
                          const float* const* harmonics)
{
    (void) count; (void) pitches; (void) ages; (void) frequencies; (void) harmonics;
}
#endif

#ifdef WITH_PROCESS_SAMPLE
EXPORT void ProcessSample (void) {}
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
    (void) pitch; (void) stage; (void) bands; (void) envelopes; (void) again;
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
EXPORT void ProcessResynth (void) {}
#endif

#ifdef WITH_PROCESS_RESYNTH2
EXPORT void ProcessResynth2 (void) {}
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
