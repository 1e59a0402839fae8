// The width a parameter grid asks for: a cell per parameter of the longest group, at least one and
// a half cells, and a finite width of 0 or more for grids too short for a row or a unit size of 0.

#include "ui/editors/ParameterGridWidth.h"

#include "support/ParameterModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct WidthCase
{
    const char* what;
    std::vector<int> layout; // empty: the module's default layout of two parameters
    int unitSize;
    int height;
    int expected;
};

class ParameterGridWidthTest : public ::testing::TestWithParam<WidthCase>
{
};
} // namespace

TEST_P (ParameterGridWidthTest, GivesTheWidthOfTheLongestGroup)
{
    const auto& c = GetParam();
    // As many parameters as the layout names (two for the default layout).
    const int count = std::max (2, 1 + (c.layout.empty() ? 0 : *std::max_element (c.layout.begin(), c.layout.end())));
    VSTHostProcessor::Ptr holder = new fixtures::ParameterModule (fixtures::numericParameters (count));
    auto& module = static_cast<fixtures::ParameterModule&> (*holder);

    if (! c.layout.empty())
        module.ownLayout = c.layout;

    EXPECT_EQ (computeParameterGridWidth (c.unitSize, holder.get(), c.height), c.expected) << c.what;

    for (const int groups : module.groupsAsked)
        EXPECT_GE (groups, 1) << c.what << ": a layout is never asked for no groups";
}

INSTANTIATE_TEST_SUITE_P (Layouts, ParameterGridWidthTest,
                          ::testing::Values (
                              // 4 rows, longest run 3, cell int (300 / 4.2) = 71
                              WidthCase { "runs of 3, 1 and 1", { 0, 1, 2, -2, 3, -1, 4 }, 25, 300, 213 },
                              WidthCase { "single parameters: one and a half cells", { 0, -2, 1 }, 25, 300, 106 },
                              WidthCase { "no parameters: one and a half cells", { -2, -2 }, 25, 300, 106 },
                              // under three units: one group, cell int (74 / 1.05) = 70
                              WidthCase { "74 high, short of a row", {}, 25, 74, 105 },
                              WidthCase { "75 high, one row", {}, 25, 75, 106 }, WidthCase { "1 high", {}, 25, 1, 0 },
                              WidthCase { "0 high", {}, 25, 0, 0 }, WidthCase { "negative height", {}, 25, -10, 0 },
                              WidthCase { "unit size 0: one group", {}, 0, 300, 427 },
                              WidthCase { "unit size 0, 0 high", {}, 0, 0, 0 }));

TEST (ParameterGridWidth, NoModuleAsksForOneAndAHalfCells)
{
    EXPECT_EQ (computeParameterGridWidth (25, nullptr, 300), 106);
}
