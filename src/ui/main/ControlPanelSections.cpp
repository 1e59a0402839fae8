/*
 * Ties each PanelSection value to its name and to the function that builds its component. The
 * concrete section classes are included here and not in the header, so code that uses the table
 * sees them just as CorvComponent. Making the table builds no section: a component comes into
 * being when a line's maker is called with a PanelSectionSource, and the caller then owns it. A
 * new section needs an enumerator, a case in getPanelSectionName() and a line in the table.
 */
#include "ui/main/ControlPanelSections.h"

#include "ui/main/AmpOutputComponent.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/HelpRackComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MIDIMachineComponent.h"
#include "ui/main/MIDIPitchComponent.h"
#include "ui/main/MIDIRoutingComponent.h"
#include "ui/main/MIDIVelocityComponent.h"
#include "ui/main/MainComponent.h"
#include "ui/main/MasterOutputComponent.h"
#include "ui/main/PatchManagerComponent.h"
#include "ui/main/PluginDetailsComponent.h"
#include "ui/main/PluginStatusComponent.h"
#include "ui/main/RecognitionComponent2.h"
#include "ui/main/TopRightComponent.h"

// Any edition other than guitar gives "Bass". AmpOutputComponent uses the result as its title and,
// in lower case, inside its meter's tooltip, so the word has to read well in both places.
juce::String getInstrumentName (Edition edition)
{
    return edition == Edition::guitar ? "Guitar" : "Bass";
}

juce::String getPanelSectionName (PanelSection section)
{
    // There is no default case, which lets a compiler that checks switches over enums point out an
    // enumerator without a name.
    switch (section)
    {
        case PanelSection::helpRack:
            return "helpRack";
        case PanelSection::topRight:
            return "topRight";
        case PanelSection::footer:
            return "footer";
        case PanelSection::pluginDetails:
            return "pluginDetails";
        case PanelSection::patchManager:
            return "patchManager";
        case PanelSection::pluginStatus:
            return "pluginStatus";
        case PanelSection::midiRouting:
            return "midiRouting";
        case PanelSection::ampOutput:
            return "ampOutput";
        case PanelSection::recognition:
            return "recognition";
        case PanelSection::midiVelocity:
            return "midiVelocity";
        case PanelSection::midiPitch:
            return "midiPitch";
        case PanelSection::midiMachines:
            return "midiMachines";
        case PanelSection::instrumentOutput:
            return "instrumentOutput";
        case PanelSection::masterOutput:
            return "masterOutput";
    }

    // Reached just for a value outside the enumerators, for example one cast from an integer; the
    // name is then empty.
    return {};
}

// The order of the lines is the order of construction, while the panel stores each component under
// its enum value. A section left out of the table therefore shifts no other: its place stays null,
// and callers of getSection() have to allow for that.
std::vector<PanelSectionLine> makePanelSectionTable()
{
    // clang-format off
    return {
        { PanelSection::helpRack,         [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              // The hint box and the CPU area are built from the
                                              // context alone; the makers below also pass the main
                                              // window. The source holds references to both, so
                                              // they must be alive when a maker runs, not when the
                                              // table is made.
                                              return std::make_unique<HelpRackComponent> (source.context);
                                          } },
        { PanelSection::topRight,         [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<TopRightComponent> (source.context);
                                          } },
        { PanelSection::footer,           [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<FooterComponent> (source.main, source.context);
                                          } },
        { PanelSection::pluginDetails,    [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<PluginDetailsComponent> (source.main, source.context);
                                          } },
        { PanelSection::patchManager,     [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<PatchManagerComponent> (source.main, source.context);
                                          } },
        { PanelSection::pluginStatus,     [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<PluginStatusComponent> (source.main, source.context);
                                          } },
        { PanelSection::midiRouting,      [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<MIDIRoutingComponent> (source.main, source.context);
                                          } },
        { PanelSection::ampOutput,        [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              // One of the three makers that pass the edition on,
                                              // with recognition and midiPitch. Here it decides
                                              // the section's title and the wording of the meter's
                                              // tooltip.
                                              return std::make_unique<AmpOutputComponent> (source.main, source.context, source.edition);
                                          } },
        { PanelSection::recognition,      [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<RecognitionComponent2> (source.main, source.context, source.edition);
                                          } },
        { PanelSection::midiVelocity,     [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<MIDIVelocityComponent> (source.main, source.context);
                                          } },
        { PanelSection::midiPitch,        [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<MIDIPitchComponent> (source.main, source.context, source.edition);
                                          } },
        { PanelSection::midiMachines,     [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<MIDIMachineComponent> (source.main, source.context);
                                          } },
        { PanelSection::instrumentOutput, [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              return std::make_unique<InstrumentOutputComponent> (source.main, source.context);
                                          } },
        { PanelSection::masterOutput,     [] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
                                              // masterOutput must stay the last enumerator,
                                              // because numPanelSections is its value plus one: 13
                                              // + 1 = 14. The panel's array has that size, so an
                                              // enumerator added after it would index past the
                                              // end.
                                              return std::make_unique<MasterOutputComponent> (source.main, source.context);
                                          } },
    };
    // clang-format on
}
