/*
 * Builds the amp's filter graph in one go and afterwards lets only the tone knobs change. The
 * constructor asks stage() which nonlinear filter belongs to the kind, wires the path with or
 * without the oversampling filters, then hands out sampling rates, cutoffs and knob positions
 * before finishBuild(). Kind, rate and oversampling are fixed in the const settings, so changing
 * one of them takes a new chain, while applyTone() works on the running one.
 */
#include "effects/AmpChain.h"

#include <initializer_list>

AmpChain::AmpChain (const Settings& newSettings)
    : settings (newSettings)
{
    const int r = settings.sampleRate;
    const int stageRate = getStageRate();

    // Wired while every rate is still 0, then given the rates in graph order.
    auto& nonlinear = stage();

    if (settings.oversampling)
    {
        highPass.setInputPort (0, &source, 0);
        oversampler.setInputPort (0, &highPass, 0);
        nonlinear.setInputPort (0, &oversampler, 0);
        lowPass.setInputPort (0, &nonlinear, 0);
        decimator.setInputPort (0, &lowPass, 0);
        toneStack.setInputPort (0, &decimator, 0);
    }
    else
    {
        highPass.setInputPort (0, &source, 0);
        nonlinear.setInputPort (0, &highPass, 0);
        toneStack.setInputPort (0, &nonlinear, 0);
    }

    sink.setInputPort (0, &toneStack, 0);

    struct Rates
    {
        ATK::BaseFilter* filter;
        int input, output;
    };

    // Filters left out of the path get rates too, so one table serves both layouts. At 44100 Hz
    // with oversampling, stageRate is 88200: the oversampler goes 44100 to 88200, the decimator
    // back. Without it, every entry is 44100.
    for (const auto& [filter, input, output] : std::initializer_list<Rates> {
             { &source, r, r },
             { &highPass, r, r },
             { &oversampler, r, stageRate },
             { &triode, stageRate, stageRate },
             { &transistor, stageRate, stageRate },
             { &polynomial, stageRate, stageRate },
             { &lowPass, stageRate, stageRate },
             { &decimator, stageRate, r },
             { &toneStack, r, r },
             { &sink, r, r },
         })
    {
        filter->setInputSamplingRate (input);
        filter->setOutputSamplingRate (output);
    }

    // A digital cutoff is relative to the sampling rate, so the rates come first.
    lowPass.setCutFrequency (lowPassFrequency);
    lowPass.setOrder (lowPassOrder);
    highPass.setCutFrequency (highPassFrequency);
    highPass.setOrder (highPassOrder);

    toneStack.setComponents ({});
    toneStack.setLow (settings.low);
    toneStack.setMiddle (settings.middle);
    toneStack.setHigh (settings.high);

    finishBuild();
}

AmpChain::~AmpChain() = default;

int AmpChain::getStageRate() const noexcept
{
    return settings.oversampling ? oversamplingFactor * settings.sampleRate : settings.sampleRate;
}

ATK::BaseFilter& AmpChain::stage() noexcept
{
    switch (settings.kind)
    {
        case AmpKind::vorn:
            return polynomial;
        case AmpKind::solidState:
            return transistor;
        case AmpKind::tube:
        default:
            return triode;
    }
}

void AmpChain::applyTone (float low, float middle, float high) noexcept
{
    // The comparison is exact: the smallest knob movement reaches the setter, while an unmoved
    // knob costs one compare per block.
    if (low != toneStack.getLow())
        toneStack.setLow (low);
    if (middle != toneStack.getMiddle())
        toneStack.setMiddle (middle);
    if (high != toneStack.getHigh())
        toneStack.setHigh (high);
}

ATK::SolverStatistics AmpChain::getStageStatistics() const noexcept
{
    switch (settings.kind)
    {
        case AmpKind::tube:
            return triode.getStatistics();
        case AmpKind::solidState:
            return transistor.getStatistics();
        case AmpKind::vorn:
        default:
            return {};
    }
}
