#pragma once

// A circuit stage of the filter library alone in a chain (source -> stage -> sink, the sink on
// output port 0) at one rate, with the node voltages of every block read back from the stage's
// output ports. Shared by the tests of the triode, transistor and diode stages.

#include "effects/dsp/FilterChain.h"

#include <functional>
#include <vector>

template <typename Stage>
struct StageRig : public FilterChain
{
    explicit StageRig (int rate, const std::function<void (Stage&)>& configure = {})
    {
        stage.setInputPort (0, &source, 0);
        sink.setInputPort (0, &stage, 0);
        for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &stage, &sink })
        {
            f->setInputSamplingRate (rate);
            f->setOutputSamplingRate (rate);
        }
        if (configure)
            configure (stage);
        finishBuild();
    }

    /** Runs the input through in blocks of `block` samples; returns every port's samples. */
    std::vector<std::vector<double>> run (const std::vector<float>& input, int block = 256)
    {
        std::vector<std::vector<double>> ports ((size_t) stage.getNbOutputPorts());
        std::vector<float> output (input.size());

        for (size_t start = 0; start < input.size(); start += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, input.size() - start);
            process (input.data() + start, output.data() + start, n);

            for (int p = 0; p < stage.getNbOutputPorts(); ++p)
                for (int i = 0; i < n; ++i)
                    ports[(size_t) p].push_back ((double) stage.getOutputArray (p)[i]);
        }

        return ports;
    }

    Stage stage;
};
