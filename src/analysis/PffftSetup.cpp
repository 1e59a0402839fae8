#include "analysis/PffftSetup.h"
#include "analysis/PffftKernel.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
constexpr std::size_t tableAlignmentBytes = 64;

float* allocateAligned (std::size_t numFloats)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto bytes =
        (numFloats * sizeof (float) + tableAlignmentBytes - 1) / tableAlignmentBytes * tableAlignmentBytes;
    auto* block = static_cast<float*> (std::aligned_alloc (tableAlignmentBytes, bytes));
    if (block != nullptr)
        std::fill (block, block + numFloats, 0.0f);
    return block;
}

/** Factors n into 4s, a 2 and 3s (in that trial order), moving a 2 to the front. Returns false
    when something other than those radices remains or the list would be too long. */
bool factorise (int n, int32_t* factors)
{
    int count = 0;
    int remaining = n;

    for (const int radix : { 4, 2, 3 })
    {
        while (remaining % radix == 0)
        {
            if (count == PffftSetup::maxFactors)
                return false;

            remaining /= radix;
            factors[2 + count++] = radix;

            if (radix == 2 && count > 1)
            {
                for (int i = count - 1; i > 0; --i)
                    factors[2 + i] = factors[2 + i - 1];
                factors[2] = 2;
            }
        }
    }

    factors[0] = n;
    factors[1] = count;
    return remaining == 1;
}

void fillLaneTwiddles (int size, float* table)
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int k = 0; k < size / 8; ++k)
    {
        const int i = k / 4, j = k % 4;

        for (int m = 0; m < 3; ++m)
        {
            const auto angle = (float) (-twoPi * (m + 1) * k / size);
            table[(2 * (3 * i + m)) * 4 + j] = (float) std::cos ((double) angle);
            table[(2 * (3 * i + m) + 1) * 4 + j] = (float) std::sin ((double) angle);
        }
    }
}

// The radix passes' twiddles, in the order of the factor list: for each factor but the last
// (whose span is one point), with groups g (the product of the factors before it) and span s (of
// those after it), and for each of its branches j = 1 .. p - 1, the cosines and sines of f times
// the branch angle 2 pi j g / n (f = 1 .. (s - 1) / 2), s floats per branch. The angles are
// rounded to single precision as they are formed.
void fillPassTwiddles (int n, const int32_t* factors, float* table)
{
    const auto unitAngle = (float) (2.0 * juce::MathConstants<double>::pi / n);
    const int numFactors = factors[1];
    int offset = 0;
    int groups = 1;

    for (int p = 0; p < numFactors - 1; ++p)
    {
        const int radix = factors[2 + p];
        const int span = n / (groups * radix);

        for (int j = 1; j < radix; ++j)
        {
            const float branchAngle = (float) (j * groups) * unitAngle;

            for (int f = 1; f <= (span - 1) / 2; ++f)
            {
                const float angle = (float) f * branchAngle;
                table[offset + 2 * f - 2] = (float) std::cos ((double) angle);
                table[offset + 2 * f - 1] = (float) std::sin ((double) angle);
            }

            offset += span;
        }

        groups *= radix;
    }
}
} // namespace

void PffftSetup::FreeDeleter::operator() (void* p) const noexcept
{
    std::free (p);
}

PffftSetup::~PffftSetup() = default;

std::unique_ptr<PffftSetup> pffftNewSetup (int32_t size)
{
    if (size < 32 || size % 32 != 0)
        return nullptr;

    auto setup = std::unique_ptr<PffftSetup> (new (std::nothrow) PffftSetup());
    if (setup == nullptr || ! factorise (size / 4, setup->factors))
        return nullptr;

    setup->size = size;
    setup->vectorCount = size / 8;
    setup->transformKind = 0;

    setup->tableBlock.reset (allocateAligned ((std::size_t) size));
    setup->scratchBlock.reset (allocateAligned (2 * (std::size_t) size));
    if (setup->tableBlock == nullptr || setup->scratchBlock == nullptr)
        return nullptr;

    setup->tables = setup->tableBlock.get();
    setup->laneTwiddles = setup->tables;
    setup->passTwiddles = setup->tables + 6 * (size / 8);
    setup->scratch = setup->scratchBlock.get();

    fillLaneTwiddles (size, setup->laneTwiddles);
    fillPassTwiddles (size / 4, setup->factors, setup->passTwiddles);
    return setup;
}

void pffftTransform (PffftSetup& setup, const float* input, float* output, int32_t direction) noexcept
{
    jassert (input != nullptr && output != nullptr);
    jassert (reinterpret_cast<std::uintptr_t> (input) % 16 == 0 && reinterpret_cast<std::uintptr_t> (output) % 16 == 0);

    pffft::Kernel<pffft::NativeFloat4>::transform (setup, input, output, direction);
}
