#pragma once

// The FFT back-end on the system's own real FFT core (PffftSetup). Every short-time analyser
// uses it. Magnitudes are computed in single precision from the core's ordered spectrum.
//
// Threads: as FFT: one thread at a time; no allocation or locking after construction.

#include "analysis/FFT.h"
#include "analysis/PffftSetup.h"

class PFFFT : public FFT
{
public:
    /** Takes over a set-up made by pffftNewSetup; the transform size is the set-up's. */
    explicit PFFFT (std::unique_ptr<PffftSetup> setup);
    ~PFFFT() override;

    void getMagnitudes (const AlignedBuffer& input, float* out, int count) override;
    void forwardTransform (const AlignedBuffer& input, AlignedBuffer& output) override;
    void inverseTransform (const AlignedBuffer& input, AlignedBuffer& output) override;

private:
    std::unique_ptr<PffftSetup> setup;
    AlignedBuffer work; // the core's ordered spectrum

    JUCE_DECLARE_NON_COPYABLE (PFFFT)
};
