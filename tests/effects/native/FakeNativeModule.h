/*
 * Lets a test play the part of a loaded module without any library. The test fills the public
 * fields, the host calls the virtual methods, and these answer from the fields and record their
 * arguments for the test to check afterwards. Most records hold the latest call, while the
 * parameter and program changes are appended in order. Text pointers handed out point into the
 * strings of the fields, so those must not be changed while the host still uses a pointer. Nothing
 * is locked, so a test must not change fields while another thread is calling.
 */
#pragma once

// A native module for the host's tests, answering with whatever the test puts into its fields:
// which entries it binds, its names, values, texts, program count, editor width and panel, the
// partials "ProcessEq" names, and whether it has faulted. Calls are counted.

#include "effects/native/NativeModule.h"

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

class FakeNativeModule : public NativeModule
{
public:
    FakeNativeModule()
    {
        // Starts with every entry bound. A test removes from the set the ones its module should
        // lack.
        for (int i = 0; i < numNativeEntries; ++i)
            bound.insert ((NativeEntry) i);

        // Room for a full frame, so that "ProcessFrame" allocates nothing.
        lastPitches.reserve (nativeMaxNotes);
        lastFrequencies.reserve (nativeMaxNotes);
        lastFirstHarmonics.reserve (nativeMaxNotes);
    }

    bool binds (NativeEntry entry) const noexcept override { return bound.count (entry) > 0; }
    bool hasFaulted() const noexcept override { return faulted; }

    void construct() override { ++constructions; }

    void prepare (char mode, int rate, int harmonics, int* a, int* b, double* c) override
    {
        ++prepares;
        preparedMode = mode;
        preparedRate = rate;
        preparedHarmonics = harmonics;
        // With a null pointer the host's cell keeps its value. The pointer is not owned, so the
        // number it points to must live until the last prepare.
        if (smoothingToWrite)
            *a = *smoothingToWrite;
    }

    void processFrame (int count, const signed char* pitches, const float*, const float* frequencies,
                       const float* const* harmonics) override
    {
        ++frames;
        lastNoteCount = count;
        // assign and push_back reuse the room reserved in the constructor, so no memory is
        // requested as long as count stays within nativeMaxNotes.
        lastPitches.assign (pitches, pitches + count);
        lastFrequencies.assign (frequencies, frequencies + count);
        lastFirstHarmonics.clear();
        for (int i = 0; i < count; ++i)
            lastFirstHarmonics.push_back (harmonics[i][0]);
    }

    void processEq (float* f, float* g) override
    {
        ++eqCalls;
        if (fillEq)
            fillEq (f, g);
    }

    const char* getParameterName (int index) override
    {
        return index >= 0 && index < (int) names.size() ? names[(size_t) index].c_str() : nullptr;
    }

    double getParameterValue (int index) override
    {
        lastValueIndex = index;
        // An index outside the list gives meterValue: with the three default values, index 3 and
        // above read the meter.
        return index >= 0 && index < (int) values.size() ? values[(size_t) index] : meterValue;
    }

    void getParameterText (int index, char* text, int* number, char* unit) override
    {
        // Copies the bytes without a closing zero, so the caller must hand over zeroed buffers
        // with enough room. An empty string writes nothing.
        std::memcpy (text, parameterText.data(), parameterText.size());
        std::memcpy (unit, parameterUnit.data(), parameterUnit.size());
        *number = parameterNumber;
    }

    // Only records the call. values stays as it was, so reading the parameter back gives the old
    // number.
    void setParameterValue (int index, double value) override { setCalls.push_back ({ index, value }); }

    int getNumPrograms() override { return programCount; }
    const char* getProgramName (int index) override
    {
        return index >= 0 && index < (int) programs.size() ? programs[(size_t) index].c_str() : nullptr;
    }
    void setCurrentProgram (int index) override { selectedPrograms.push_back (index); }

    int getEditorWidth (int editor) override
    {
        lastEditor = editor;
        return editorWidth;
    }

    void createEditor (int editor, PanelBuffer* buffer) override
    {
        lastEditor = editor;
        if (writePanel)
            writePanel (*buffer);
    }

    void paint (int editor, PanelBuffer* buffer) override { createEditor (editor, buffer); }

    std::set<NativeEntry> bound;
    bool faulted = false;
    std::vector<std::string> names { "One", "Two", "Three" };
    std::vector<double> values { 0.25, 0.5, 0.75 };
    double meterValue = 0.0;
    std::string parameterText, parameterUnit;
    int parameterNumber = 0;
    int programCount = 2;
    std::vector<std::string> programs { "First", "Second" };
    int editorWidth = 20;
    std::function<void (PanelBuffer&)> writePanel;
    std::function<void (float*, float*)> fillEq;
    const int* smoothingToWrite = nullptr;

    int constructions = 0, prepares = 0, frames = 0, eqCalls = 0;
    // -1 means that the call has not come yet, which sets it apart from a recorded 0.
    int preparedMode = -1, preparedRate = -1, preparedHarmonics = -1;
    int lastNoteCount = -1, lastValueIndex = -1, lastEditor = -1;
    std::vector<signed char> lastPitches;
    std::vector<float> lastFrequencies, lastFirstHarmonics;
    std::vector<std::pair<int, double>> setCalls;
    std::vector<int> selectedPrograms;
};
