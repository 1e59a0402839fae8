#pragma once

// A recursive (IIR) filter of the graph over a coefficient class: the coefficient class holds
// the parameters and turns them into two vectors in its setup(); IIRFilter adds the per-sample
// recursion (direct form I) and makes the graph keep exactly the history it reads: in order past
// inputs and out order past outputs. For each port c (input c feeds output c), sample n:
//
//     y[n] = in[N] x[n] + in[0] x[n-N] + ... + in[N-1] x[n-1]
//                       + out[0] y[n-M] + ... + out[M-1] y[n-1]
//
// summed in exactly that order (N = in order, M = out order). Orders 1 to 3 (every filter of the
// effects) take a block a piece at a time: first the piece's feed-forward sums, which do not
// depend on each other and run several samples at once, then the feedback over them; the sums and
// their order are those of the line above, so the output is the same to the bit.
//
// The coefficients and the sum are double precision whatever the sample type, and the filter
// keeps its own past outputs at that precision (the graph's output history holds them rounded to
// the sample type): a filter whose poles lie near z = 1 (a low cut frequency) needs it, in its
// coefficients to keep its response and in its feedback to keep its noise down.
//
// A history that is not finite (a NaN or infinity that reached the filter in an earlier block)
// is taken as silence at the start of the next block, so a burst cannot poison the recursion for
// good. The coefficient classes compute in place without allocating, so a parameter setter may be
// applied on the render thread between blocks; the history then stays.
//
// Coefficients: a TypedBaseFilter with the CoefficientVector<double>s `coefficientsIn` (in order +
// 1 values; entry k multiplies the input in order - k samples back) and `coefficientsOut` (out
// order values; entry k multiplies the output out order - k samples back, sign already folded
// in), recomputed by its setup().
//
// Threads: as BaseFilter.

#include "effects/dsp/Polynomial.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ATK
{
/** A recursion's own memory of one port: its last outputs at full precision. */
struct RecursionState
{
    std::array<double, maxFilterOrder> outputs {}; // outputs[k] = y[-M + k]
    bool valid = false;                            // false: take the graph's output history
};

/** The recursion over one port: size samples of x into y. The history is x[-N .. -1] and the
    state's outputs (the graph's y[-M .. -1] when the state is not valid), all taken as zeros
    when any of it is not finite; the state holds the block's last outputs afterwards. */
template <typename DataType>
void runRecursion (const double* coefficientsIn, int inOrder, const double* coefficientsOut, int outOrder,
                   const DataType* x, DataType* y, int64_t size, RecursionState& state) noexcept;

template <class Coefficients>
class IIRFilter : public Coefficients
{
public:
    using DataType = typename Coefficients::ValueType;
    using Coefficients::Coefficients;

    int getInOrder() const noexcept { return this->coefficientsIn.size() - 1; }
    int getOutOrder() const noexcept { return this->coefficientsOut.size(); }

    const CoefficientVector<double>& getCoefficientsIn() const noexcept { return this->coefficientsIn; }
    const CoefficientVector<double>& getCoefficientsOut() const noexcept { return this->coefficientsOut; }

    /** Forgets the recursion's state with the graph's arrays. */
    void fullSetup() override
    {
        forgetState();
        Coefficients::fullSetup();
    }

    /** Input port c feeds output port c: the counts change together. */
    void setInputPortCount (int count) override
    {
        Coefficients::setInputPortCount (count);
        Coefficients::setOutputPortCount (count);
        states.assign ((size_t) count, {});
    }

    void setOutputPortCount (int count) override { setInputPortCount (count); }

protected:
    /** The coefficient class's setup(), then the history the recursion needs. */
    void setup() override
    {
        Coefficients::setup();
        this->setInputDelay (getInOrder());
        this->setOutputDelay (getOutOrder());

        if (states.size() != (size_t) this->nbInputPorts)
            states.resize ((size_t) this->nbInputPorts);
    }

    void historyLengthChanged() override
    {
        forgetState();
        Coefficients::historyLengthChanged();
    }

    void processImpl (int64_t size) override
    {
        const int numPorts = std::min ({ this->nbInputPorts, this->nbOutputPorts, (int) states.size() });

        for (int port = 0; port < numPorts; ++port)
            runRecursion (this->coefficientsIn.data(), getInOrder(), this->coefficientsOut.data(), getOutOrder(),
                          this->convertedInputs[(size_t) port], this->outputs[(size_t) port], size,
                          states[(size_t) port]);
    }

private:
    void forgetState() noexcept
    {
        for (auto& state : states)
            state.valid = false;
    }

    std::vector<RecursionState> states; // one per port, sized by setup()
};
} // namespace ATK
