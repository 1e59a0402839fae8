#pragma once

// The editor of the tool module "Keyboard": a vertical piano keyboard facing right that lights
// the keys of the notes the engine sounds (KeyboardEngineLink) and plays the notes clicked on it.
// Its lowest key is the instrument's lowest open string (with the tuning's offset, as 8 bits) when
// the editor is built: a tuning without strings starts at the top, 127. Tall panels give it
// keys 0.6 units wide below the header band; low panels the middle 60 % of their width and keys
// u/3 wide.
//
// Reads: the context's player (the tuning, once). Message thread only.

#include "ui/editors/Visualization.h"

#include <memory>

class CorvMidiKeyboardComponent;
class KeyboardEngineLink;

class KeyboardVisualization : public Visualization
{
public:
    static const juce::String displayName;

    /** The width the editor asks for: this many units, whatever its height. */
    static constexpr int preferredWidthUnits = 3;

    KeyboardVisualization (UiContext& context, MainWindow& main);
    ~KeyboardVisualization() override;

    /** The program list as the base places it; then, with u the unit size and T = trunc(1.4 u),
        keys 0.6 u wide and the keyboard at (u/12, T, w - u/6, h - T - u/6) in a panel taller than
        2.5 u, else keys u/3 wide and the keyboard at (w/4, 0, trunc(0.6 w), h). */
    void resized() override;

    int getPreferredWidth (int height) override;

    CorvMidiKeyboardComponent& getKeyboard() noexcept { return *keyboard; }

private:
    std::unique_ptr<CorvMidiKeyboardComponent> keyboard;
    std::unique_ptr<KeyboardEngineLink> link;

    JUCE_DECLARE_NON_COPYABLE (KeyboardVisualization)
};
