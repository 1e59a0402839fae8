// The program's editor table: one row per module editor, from the module's editor kind to the
// maker that builds it for a rack slot. A kind without a row (and EditorKind::none) shows no
// editor; the description slot's editor is not a row (ModuleEditorFactory builds it for that slot
// whatever it holds).

#include "model/VSTHostProcessor.h"
#include "ui/bridge/EditorRegistry.h"
#include "ui/editors/AudioProcessorEditorMode2.h"
#include "ui/editors/BasslineEditorComponent.h"
#include "ui/editors/ChordWheelVisualization.h"
#include "ui/editors/DeepToneEditor.h"
#include "ui/editors/ExternalProcessorEditor.h"
#include "ui/editors/ImpulseEditorComponent.h"
#include "ui/editors/KeyboardVisualization.h"
#include "ui/editors/MidiMonitorVisualization.h"
#include "ui/editors/Nimbrello2Editor.h"
#include "ui/editors/OscilloscopeVisualization.h"
#include "ui/editors/PolyTuneVisualization.h"
#include "ui/editors/ProcessorEditor.h"
#include "ui/editors/ReverbEditorComponent.h"
#include "ui/editors/SamplerEditorComponent.h"
#include "ui/editors/ScriptedNHXComponent.h"
#include "ui/editors/SpectrogramVisualization.h"
#include "ui/editors/SustainEditorComponent.h"
#include "ui/editors/TransposeEditorComponent.h"
#include "ui/editors/WaveformVisualization.h"

namespace
{
EditorRegistry makeModuleEditorTable()
{
    EditorRegistry registry;
    registry.add (EditorKind::parameters, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<AudioProcessorEditorMode2> (context, main, slot);
    });
    registry.add (EditorKind::hostedPlugin, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<ExternalProcessorEditor> (context, main, slot);
    });
    registry.add (EditorKind::sustain, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<SustainEditorComponent> (context, main, slot);
    });
    registry.add (EditorKind::transposer, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<TransposeEditorComponent> (context, main, slot);
    });
    registry.add (EditorKind::bassline, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<BasslineEditorComponent> (context, main, slot);
    });
    registry.add (EditorKind::padSynth, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<Nimbrello2Editor> (context, main, slot);
    });
    registry.add (EditorKind::sampler, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<SamplerEditorComponent> (context, main, slot);
    });
    // The tool slot's displays are bound to that slot, whichever slot asks.
    registry.add (EditorKind::waveform, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<WaveformVisualization> (context, main);
    });
    registry.add (EditorKind::polyTuner, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<PolyTuneVisualization> (context, main);
    });
    registry.add (EditorKind::midiMonitor, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<MidiMonitorVisualization> (context, main);
    });
    registry.add (EditorKind::chordWheel, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<ChordWheelVisualization> (context, main);
    });
    registry.add (EditorKind::oscilloscope, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<OscilloscopeVisualization> (context, main);
    });
    registry.add (EditorKind::keyboard, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<KeyboardVisualization> (context, main);
    });
    registry.add (EditorKind::spectrogram, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<SpectrogramVisualization> (context, main);
    });
    registry.add (EditorKind::frequencyResponse, [] (UiContext& context, MainWindow& main, int) {
        return std::make_unique<DeepToneEditor> (context, main);
    });
    registry.add (EditorKind::scriptedEffect, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<ScriptedNHXComponent> (context, main, slot);
    });
    registry.add (EditorKind::cabinet, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<ImpulseEditorComponent> (context, main, slot);
    });
    registry.add (EditorKind::reverb, [] (UiContext& context, MainWindow& main, int slot) {
        return std::make_unique<ReverbEditorComponent> (context, main, slot);
    });
    return registry;
}
} // namespace

const EditorRegistry& EditorRegistry::program()
{
    static const EditorRegistry registry = makeModuleEditorTable();
    return registry;
}

std::unique_ptr<ProcessorEditor> EditorRegistry::makeEditor (UiContext& context, MainWindow& main, int slot,
                                                             const VSTHostProcessor& module) const
{
    if (const auto* maker = find (module.getEditorKind()))
        return (*maker) (context, main, slot);

    return nullptr;
}
