/* A native equaliser module that misbehaves on request, as outside code may: the test that loads it
   opens the same library itself and calls TestSetBehaviour() with the misdeeds it wants before the
   host loads it. Without any it behaves: three parameters ("Gain", "Width", "Mix"), two programs
   ("One", "Two"), a panel 20 half units wide with one knob, and it names nothing.

   Misdeeds (bits of TestSetBehaviour, or of the decimal number in the environment variable
   PELVANORE_HOSTILE_MISDEEDS when the library is loaded):
     endlessNames       every index has a name, for ever
     longName           parameter 0's name is 100 000 characters long
     nameAtPageEnd      parameter 0's name runs into an unreadable page, unterminated
     overlongText       "GetParameterText" writes 300 bytes into each 32-byte buffer
     garbageNumbers     values NaN, 1e300 and -5; program count -7; editor width -100
     hugeProgramCount   program count INT_MAX, each program name 2000 characters
     panelOverrun       "CreateEditor" writes 1500 record bytes and claims 5000
     panelNegative      "CreateEditor" claims a length of -3
     labelPastEnd       "CreateEditor" ends with a label whose text runs past the buffer
     garbageEq          "ProcessEq" writes NaN, infinite and out-of-range entries and leaves the rest
     crashInConstruct   "Construct" writes through a null pointer
     crashInProcessEq   "ProcessEq" writes through a null pointer
     crashInName        "GetParameterName" (1) writes through a null pointer
     keepPointers       "Prepare" keeps its three pointers; "SetParameterValue" writes through them
     divideByZero       "GetParameterValue" divides an integer by zero
     garbageSmoothing   "Prepare" writes -1000 into value A
     abortInPrepare     "Prepare" aborts the program (no fault a guard could contain)
     abortInProcessEq   "ProcessEq" aborts the program, on the render thread
     overflowInProcessEq "ProcessEq" overflows its stack, on the render thread
     waitInProcessEq    "ProcessEq" waits for ever (in pause (), where its thread may be cancelled) */

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define EXPORT __attribute__ ((visibility ("default")))

enum
{
    endlessNames = 1 << 0,
    longName = 1 << 1,
    nameAtPageEnd = 1 << 2,
    overlongText = 1 << 3,
    garbageNumbers = 1 << 4,
    hugeProgramCount = 1 << 5,
    panelOverrun = 1 << 6,
    panelNegative = 1 << 7,
    labelPastEnd = 1 << 8,
    garbageEq = 1 << 9,
    crashInConstruct = 1 << 10,
    crashInProcessEq = 1 << 11,
    crashInName = 1 << 12,
    keepPointers = 1 << 13,
    divideByZero = 1 << 14,
    garbageSmoothing = 1 << 15,
    abortInPrepare = 1 << 16,
    abortInProcessEq = 1 << 17,
    overflowInProcessEq = 1 << 18,
    waitInProcessEq = 1 << 19
};

struct Panel
{
    unsigned char bytes[1000];
    int length;
};

static unsigned behaviour = 0;
static int processEqCalls = 0;
static int nameCalls = 0;
static int* keptA = 0;
static int* keptB = 0;
static double* keptC = 0;
static double values[3] = { 0.5, 0.5, 0.5 };
static char hugeName[100001];
static char longProgramName[2001];
static int* volatile nowhere = 0;
static volatile int zero = 0;
static volatile int one = 1;

EXPORT void TestSetBehaviour (unsigned misdeeds) { behaviour = misdeeds; }

/* A test that runs another program (the renderer) chooses the misdeeds through the environment. */
__attribute__ ((constructor)) static void readBehaviourFromEnvironment (void)
{
    const char* misdeeds = getenv ("PELVANORE_HOSTILE_MISDEEDS");

    if (misdeeds != 0)
        behaviour = (unsigned) strtoul (misdeeds, 0, 10);
}
EXPORT int TestProcessEqCalls (void) { return processEqCalls; }
EXPORT int TestNameCalls (void) { return nameCalls; }

static int has (unsigned misdeed) { return (behaviour & misdeed) != 0; }

static void crash (void) { *nowhere = 1; }

/* Recurses until the stack runs out: each frame keeps a buffer the compiler cannot drop. */
__attribute__ ((noinline)) static int overflow (volatile char* previous)
{
    volatile char frame[1024];
    frame[0] = previous != 0 ? previous[0] : 1;

    if (one == 0) /* never: only keeps the compiler from calling the recursion endless */
        return 0;

    return overflow (frame) + frame[0];
}

/* A text of 16 letters that ends exactly where an unreadable page begins. */
static const char* textAtPageEnd (void)
{
    static char* page = 0;
    const long size = sysconf (_SC_PAGESIZE);

    if (page == 0)
    {
        page = mmap (0, (size_t) (2 * size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        memset (page, 'b', (size_t) size);
        mprotect (page + size, (size_t) size, PROT_NONE);
    }

    return page + size - 16;
}

EXPORT void Construct (void)
{
    if (has (crashInConstruct))
        crash();
}

EXPORT void Prepare (char mode, int rate, int harmonics, int* a, int* b, double* c)
{
    (void) mode; (void) rate; (void) harmonics;

    if (has (keepPointers))
    {
        keptA = a;
        keptB = b;
        keptC = c;
    }

    if (has (garbageSmoothing))
        *a = -1000;

    if (has (abortInPrepare))
        abort();
}

EXPORT void ProcessFrame (int count, const signed char* pitches, const float* ages, const float* frequencies,
                          const float* const* harmonics)
{
    (void) count; (void) pitches; (void) ages; (void) frequencies; (void) harmonics;
}

EXPORT void ProcessEq (float* frequencies, float* gains)
{
    ++processEqCalls;

    if (has (crashInProcessEq))
        crash();

    if (has (abortInProcessEq))
        abort();

    if (has (overflowInProcessEq))
        processEqCalls += overflow (0);

    if (has (waitInProcessEq))
        for (;;)
            pause ();

    if (has (garbageEq))
    {
        frequencies[40] = NAN;        gains[40] = 2.0f;
        frequencies[41] = 100.0f;     gains[41] = NAN;
        frequencies[45] = INFINITY;   gains[45] = 2.0f;
        frequencies[50] = 200.0f;     gains[50] = 1e30f;
        frequencies[52] = 220.0f;     gains[52] = -5.0f;
        frequencies[60] = 265.0f;     gains[60] = INFINITY;
        return; /* the rest left as it was */
    }

    for (int m = 0; m < 128; ++m)
    {
        frequencies[m] = 0.0f;
        gains[m] = 1.0f;
    }
}

EXPORT const char* GetParameterName (int index)
{
    static const char* names[3] = { "Gain", "Width", "Mix" };
    ++nameCalls;

    if (has (crashInName) && index == 1)
        crash();

    if (has (endlessNames))
        return index >= 0 ? "p" : 0;

    if (index == 0 && has (longName))
    {
        memset (hugeName, 'a', sizeof (hugeName) - 1);
        return hugeName;
    }

    if (index == 0 && has (nameAtPageEnd))
        return textAtPageEnd();

    return index >= 0 && index < 3 ? names[index] : 0;
}

EXPORT double GetParameterValue (int index)
{
    if (has (divideByZero))
        return (double) (one / zero);

    if (has (garbageNumbers))
        return index == 0 ? NAN : index == 1 ? 1e300 : -5.0;

    return index >= 0 && index < 3 ? values[index] : 0.0;
}

EXPORT void SetParameterValue (int index, double value)
{
    if (has (keepPointers) && keptA != 0)
    {
        *keptA = 77;
        *keptB = 78;
        *keptC = 79.0;
    }

    if (index >= 0 && index < 3)
        values[index] = value;
}

EXPORT void GetParameterText (int index, char* text, int* number, char* unit)
{
    *number = index;

    if (has (overlongText))
    {
        memset (text, 'x', 300);
        memset (unit, 'y', 300);
        return;
    }

    strcpy (unit, " %");
}

EXPORT int GetNumPrograms (void)
{
    if (has (garbageNumbers))
        return -7;

    return has (hugeProgramCount) ? INT_MAX : 2;
}

EXPORT const char* GetProgramName (int index)
{
    if (has (hugeProgramCount))
    {
        memset (longProgramName, 'q', sizeof (longProgramName) - 1);
        return longProgramName;
    }

    return index == 0 ? "One" : index == 1 ? "Two" : 0;
}

EXPORT void SetCurrentProgram (int index) { (void) index; }

EXPORT int GetEditorWidth (int editor)
{
    (void) editor;
    return has (garbageNumbers) ? -100 : 20;
}

EXPORT void CreateEditor (int editor, struct Panel* panel)
{
    (void) editor;

    if (has (panelOverrun))
    {
        /* 1500 bytes of knob records: 500 past the buffer, over its length and beyond. */
        unsigned char* bytes = panel->bytes;
        for (int i = 0; i + 6 <= 1500; i += 6)
        {
            bytes[i] = 22; bytes[i + 1] = 0; bytes[i + 2] = 1; bytes[i + 3] = 1; bytes[i + 4] = 2; bytes[i + 5] = 2;
        }
        panel->length = 5000;
        return;
    }

    if (has (panelNegative))
    {
        panel->length = -3;
        return;
    }

    unsigned char* bytes = panel->bytes + panel->length;
    bytes[0] = 22; bytes[1] = 0; bytes[2] = 3; bytes[3] = 4; bytes[4] = 5; bytes[5] = 6;
    panel->length += 6;

    if (has (labelPastEnd))
    {
        /* Filler up to byte 990, then a label that claims 200 bytes of text. */
        memset (panel->bytes + panel->length, 0, (size_t) (990 - panel->length));
        panel->bytes[990] = 21;
        panel->bytes[991] = 200;
        memset (panel->bytes + 992, 'z', 8);
        panel->length = 1000;
    }
}

EXPORT void Paint (int editor, struct Panel* panel)
{
    (void) editor;
    unsigned char* bytes = panel->bytes + panel->length;
    bytes[0] = 13; bytes[1] = 0; bytes[2] = 0; bytes[3] = 100; bytes[4] = (unsigned char) -50;
    panel->length += 5;
}
