/*
 * Builds the pedal's filter graph in the constructor and applies knob changes to it afterwards.
 * Both kinds' clippers and tone circuits exist as members, but only those of the chosen kind are
 * wired between source and sink. The apply methods compare with the value in force and touch a
 * filter only on a change, so they can be called before each block at little cost.
 */
#include "effects/OverdriveChain.h"

#include <algorithm>
#include <initializer_list>

OverdriveChain::OverdriveChain (const Settings& newSettings)
    : settings (newSettings)
{
    const int r = settings.sampleRate;
    const int stageRate = getStageRate();
    const bool isSD1 = settings.kind == OverdriveKind::sd1;

    // Wired while every rate is still 0, then given the rates in graph order.
    ATK::BaseFilter& clipper = isSD1 ? static_cast<ATK::BaseFilter&> (sd1Clipper) : ts9Clipper;
    // The cast gives both branches one type, so the wiring below can name the chosen filter
    // without asking for the kind again.
    ATK::BaseFilter& tone = isSD1 ? static_cast<ATK::BaseFilter&> (sd1Tone) : ts9Tone;

    highPass.setInputPort (0, &source, 0);
    preShelf.setInputPort (0, &highPass, 0);

    if (settings.oversampling)
    {
        oversampler.setInputPort (0, &preShelf, 0);
        clipper.setInputPort (0, &oversampler, 0);
        lowPass.setInputPort (0, &clipper, 0);
        decimator.setInputPort (0, &lowPass, 0);
        postShelf.setInputPort (0, &decimator, 0);
    }
    else
    {
        // Oversampler, low-pass and decimator stay unconnected here, as the clipper runs at the
        // host's rate.
        clipper.setInputPort (0, &preShelf, 0);
        postShelf.setInputPort (0, &clipper, 0);
    }

    tone.setInputPort (0, &postShelf, 0);
    outputCoupling.setInputPort (0, &tone, 0);
    sink.setInputPort (0, &outputCoupling, 0);

    struct Rates
    {
        ATK::BaseFilter* filter;
        int input, output;
    };

    // The filters left out of the wiring get rates too. At 44100 Hz with oversampling, the
    // clippers and low-pass run at 88200, the oversampler goes from 44100 up to that and the
    // decimator back down.
    for (const auto& [filter, input, output] : std::initializer_list<Rates> {
             { &source, r, r },
             { &highPass, r, r },
             { &preShelf, r, r },
             { &oversampler, r, stageRate },
             { &sd1Clipper, stageRate, stageRate },
             { &ts9Clipper, stageRate, stageRate },
             { &lowPass, stageRate, stageRate },
             { &decimator, stageRate, r },
             { &postShelf, r, r },
             { &sd1Tone, r, r },
             { &ts9Tone, r, r },
             { &outputCoupling, r, r },
             { &sink, r, r },
         })
    {
        filter->setInputSamplingRate (input);
        filter->setOutputSamplingRate (output);
    }

    highPass.setCutFrequency (highPassFrequency);
    highPass.setOrder (highPassOrder);
    outputCoupling.setCutFrequency (outputCouplingFrequency);
    outputCoupling.setOrder (outputCouplingOrder);
    lowPass.setCutFrequency (lowPassFrequency);
    lowPass.setOrder (lowPassOrder);
    preShelf.setCutFrequency (shelfFrequency);
    postShelf.setCutFrequency (shelfFrequency);
    setShelfGains (preShelfGain);

    sd1Clipper.setDrive (settings.drive);
    ts9Clipper.setDrive (settings.drive);
    applyTone (settings.tone);

    finishBuild();
}

OverdriveChain::~OverdriveChain() = default;

int OverdriveChain::getStageRate() const noexcept
{
    return settings.oversampling ? oversamplingFactor * settings.sampleRate : settings.sampleRate;
}

void OverdriveChain::applyDrive (double drive) noexcept
{
    // Each clipper is compared with its own drive, and the unwired one follows along.
    if (drive != sd1Clipper.getDrive())
        sd1Clipper.setDrive (drive);
    if (drive != ts9Clipper.getDrive())
        ts9Clipper.setDrive (drive);
}

ATK::ClippingCurve::Ptr OverdriveChain::makeCurve (OverdriveKind kind, double drive)
{
    // A knob outside 0 to 1 is moved to the nearer end before it becomes the feedback resistance
    // the curve is built for.
    const double knob = std::clamp (drive, 0.0, 1.0);

    if (kind == OverdriveKind::sd1)
        return ATK::ClippingCurve::build<ATK::SD1Diodes> (SD1Clipper::feedbackResistanceFor (knob));

    return ATK::ClippingCurve::build<ATK::TS9Diodes> (TS9Clipper::feedbackResistanceFor (knob));
}

void OverdriveChain::applyCurve (const ATK::ClippingCurve* curve) noexcept
{
    sd1Clipper.useCurve (curve);
    ts9Clipper.useCurve (curve);
}

void OverdriveChain::applyTone (float tone) noexcept
{
    if (settings.kind == OverdriveKind::sd1)
    {
        if (tone != sd1Tone.getTone())
            sd1Tone.setTone (tone);
    }
    else if (tone != ts9Tone.getTone())
    {
        ts9Tone.setTone (tone);
    }
}

void OverdriveChain::applyShelf (double preGain) noexcept
{
    // Compared with the double last passed in, not with the shelf's float gain: 0.3 changes when
    // rounded to float, so it would look like a new value on each call.
    if (preGain != shelfGain)
        setShelfGains (preGain);
}

void OverdriveChain::setShelfGains (double preGain) noexcept
{
    shelfGain = preGain;
    preShelf.setGain ((float) preGain);
    // The gains multiply to 1 apart from rounding, as 0.5 and 2 do. The gain passed in must not be
    // 0, which has no inverse.
    postShelf.setGain ((float) (1.0 / preGain));
}

ATK::SolverStatistics OverdriveChain::getStageStatistics() const noexcept
{
    // Only the wired clipper has processed blocks, so its figures are the ones to report.
    return settings.kind == OverdriveKind::sd1 ? sd1Clipper.getStatistics() : ts9Clipper.getStatistics();
}
