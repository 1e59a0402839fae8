// The editor kinds keep the codes patches and states store: each enumerator's number, the count,
// and the conversion of stored codes, which refuses the codes outside the table.

#include "model/EditorKind.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

// Checks the mapping between editor kinds and integers in both directions against a table written
// out by hand, so renumbering an enumerator fails even when the two conversions still agree with
// each other. Numbers outside 0 to 19 must give an empty optional.
TEST (EditorKind, EveryKindKeepsItsStoredCode)
{
    const std::pair<EditorKind, int> table[] = {
        { EditorKind::unassigned, 0 },
        { EditorKind::parameters, 1 },
        { EditorKind::hostedPlugin, 2 },
        { EditorKind::sustain, 3 },
        { EditorKind::transposer, 4 },
        { EditorKind::bassline, 5 },
        { EditorKind::cabinet, 6 },
        { EditorKind::reverb, 7 },
        { EditorKind::padSynth, 8 },
        { EditorKind::none, 9 },
        { EditorKind::sampler, 10 },
        { EditorKind::waveform, 11 },
        { EditorKind::polyTuner, 12 },
        { EditorKind::chordWheel, 13 },
        { EditorKind::oscilloscope, 14 },
        { EditorKind::keyboard, 15 },
        { EditorKind::midiMonitor, 16 },
        { EditorKind::spectrogram, 17 },
        { EditorKind::frequencyResponse, 18 },
        { EditorKind::scriptedEffect, 19 },
    };

    // A kind added to the count without a row here fails at this line; the loop below would pass
    // over it.
    EXPECT_EQ (std::size (table), (size_t) numEditorKinds);

    for (const auto& [kind, code] : table)
    {
        EXPECT_EQ (editorCode (kind), code);
        EXPECT_EQ (editorKindFromCode (code), kind) << code;
    }
}

TEST (EditorKind, ACodeOutsideTheTableNamesNoKind)
{
    for (const int code : { -1, 20, 21, 1000 })
        EXPECT_FALSE (editorKindFromCode (code).has_value()) << code;

    // Evaluated by the compiler, so the conversion has to stay constexpr; 19 and 20 are the two
    // sides of the upper edge.
    static_assert (editorKindFromCode (19) == EditorKind::scriptedEffect);
    static_assert (! editorKindFromCode (20).has_value());
}
