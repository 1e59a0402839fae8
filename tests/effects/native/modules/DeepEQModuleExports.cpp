// The "Duzu Razedava ZA" module built once more as a module library: its thirteen entry points
// over one instance, as any module library keeps one global state. The tests load it through the
// program's loader to drive the library path end to end with a module whose behaviour they know.

#include "effects/native/DeepEQModule.h"

#define EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
DeepEQModule& module()
{
    static DeepEQModule instance;
    return instance;
}
} // namespace

EXPORT void Construct()
{
    module().construct();
}

EXPORT void Prepare (char mode, int rate, int harmonics, int* a, int* b, double* c)
{
    module().prepare (mode, rate, harmonics, a, b, c);
}

EXPORT void ProcessFrame (int count, const signed char* pitches, const float* ages, const float* frequencies,
                          const float* const* harmonics)
{
    module().processFrame (count, pitches, ages, frequencies, harmonics);
}

EXPORT void ProcessEq (float* frequencies, float* gains)
{
    module().processEq (frequencies, gains);
}

EXPORT const char* GetParameterName (int index)
{
    return module().getParameterName (index);
}

EXPORT double GetParameterValue (int index)
{
    return module().getParameterValue (index);
}

EXPORT void GetParameterText (int index, char* text, int* number, char* unit)
{
    module().getParameterText (index, text, number, unit);
}

EXPORT void SetParameterValue (int index, double value)
{
    module().setParameterValue (index, value);
}

EXPORT int GetNumPrograms()
{
    return module().getNumPrograms();
}

EXPORT const char* GetProgramName (int index)
{
    return module().getProgramName (index);
}

EXPORT void SetCurrentProgram (int index)
{
    module().setCurrentProgram (index);
}

EXPORT int GetEditorWidth (int editor)
{
    return module().getEditorWidth (editor);
}

EXPORT void CreateEditor (int editor, PanelBuffer* buffer)
{
    module().createEditor (editor, buffer);
}
