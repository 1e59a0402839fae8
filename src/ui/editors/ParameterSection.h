#pragma once

// One section of a module's parameter grid (VSTEditorViewport): a dark rounded panel holding the
// widgets of a run of parameters side by side, each as many square cells wide as it says, the
// cell being the section's height. The viewport builds the widgets into it; the section places
// them, passes the main window's tick on to them and brings them back in line with the module
// after a program change (refreshValues()).
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/editors/ParameterWidget.h"

#include <memory>
#include <vector>

class MainWindow;

class ParameterSection : public CorvComponent
{
public:
    static constexpr juce::uint32 panelColour = 0xff404040;

    /** The panel's corner is u / cornersPerUnit (u the unit size). */
    static constexpr int cornersPerUnit = 6;

    /** The section of the module shown in the rack slot; the style and the main window (null
        outside it: a file parameter then shows as text) must outlive it. */
    ParameterSection (UiStyle& style, MainWindow* main, int slot, VSTHostProcessor::Ptr processor);
    ~ParameterSection() override;

    /** Makes the widget for the module's parameter by its kind (a file field, a text panel, else
        a knob; a file parameter outside the main window a text panel), shows it after the others
        and answers it. */
    ParameterWidget& addWidgetFor (int parameterIndex);

    /** How many cells wide the widget addWidgetFor() makes for the parameter is, in a section
        inside the main window (withMainWindow) or outside it. */
    static int cellsFor (VSTHostProcessor& processor, int parameterIndex, bool withMainWindow);

    /** The cells the widgets take side by side; 0 without widgets. */
    int getWidthInCells() const noexcept;

    /** Each widget shows the module's value again, in order (knobs and value texts without a
        change notification, file fields announcing their text). */
    void refreshValues();

    /** Passes the tick on to the widgets. */
    void update() override;

    /** The widgets from left to right, each at (x, 0, cells x h, h). */
    void resized() override;

    /** The rounded panel over the whole section. */
    void paint (juce::Graphics& g) override;

    int getNumWidgets() const noexcept { return (int) widgets.size(); }
    ParameterWidget& getWidget (int index) const { return *widgets[(size_t) index]; }
    int getSlot() const noexcept { return slot; }

private:
    enum class WidgetKind
    {
        fileField,
        textPanel,
        knob
    };

    static WidgetKind kindFor (VSTHostProcessor& processor, int parameterIndex, bool withMainWindow);

    MainWindow* const main;
    const int slot;
    const VSTHostProcessor::Ptr processor;
    std::vector<std::unique_ptr<ParameterWidget>> widgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSection)
};
