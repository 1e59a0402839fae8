/*
 * Guards the passage between the host and a module's entry points: before a module entry is used,
 * its binding and the module's fault state are tested, and a refused call gets a neutral answer or
 * the base class's. loadModuleInfo() has to come first, since the names it collects set the
 * parameter count that bounds indices, layouts and states. Results are clamped on the way back.
 * Editor records pass through the spare panel, and a frame's notes through member arrays that
 * callProcessFrame() refills.
 */
#include "effects/native/ScriptedEffect.h"

#include "effects/native/NativeModuleState.h"
#include "model/TarvexFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* defaultProgramName = "Default";
constexpr const char* equaliserFormatName = "EQX";
constexpr const char* voiceFormatName = "NHX";

/** A module's zero-terminated 8-bit text as Latin-1 characters, at most maxBytes of it. */
juce::String fromModuleText (const char* text, int maxBytes = NativeModule::maxTextBytes)
{
    if (text == nullptr)
        return {};

    // One element more than the longest text, so the terminator written after the loop fits even
    // when the limit cuts the text off.
    juce::juce_wchar characters[NativeModule::maxTextBytes + 1];
    const int limit = juce::jlimit (0, NativeModule::maxTextBytes, maxBytes);
    int length = 0;

    while (length < limit && text[length] != 0)
    {
        // Without the unsigned step a byte such as 0xE9 could widen from -23 into a huge code
        // point; with it the byte becomes 233.
        characters[length] = (juce::juce_wchar) (unsigned char) text[length];
        ++length;
    }

    characters[length] = 0;
    return juce::String (juce::CharPointer_UTF32 (characters));
}

// The finiteness test comes first because not-a-number fails every comparison and would slip
// through jlimit. Infinity gives 0 as well, not 1.
double clampedValue (double value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
}
} // namespace

ScriptedEffect::ScriptedEffect (const juce::String& effectName, uint8_t mode, const juce::String& path,
                                std::unique_ptr<NativeModule> nativeModule)
    : Effect (effectName, {}),
      instrumentMode (mode),
      modulePath (path),
      module (std::move (nativeModule)),
      sparePanel (std::make_unique<SparePanel>())
{
    jassert (module != nullptr);
}

ScriptedEffect::~ScriptedEffect() = default;

// The fault state is tested again before each step, because the step before may have been the one
// that faulted. Names gathered up to that point stay in the list.
bool ScriptedEffect::loadModuleInfo()
{
    // Keeps a second call from appending the names again, which would double the parameter count.
    parameterNames.clear();

    if (module->binds (NativeEntry::getParameterName))
    {
        // "Until it answers null", but never more than a module may declare: a module that always
        // answers would otherwise keep the host here for ever.
        for (int i = 0; i < nativeMaxParameters && ! module->hasFaulted(); ++i)
        {
            const char* name = module->getParameterName (i);

            if (name == nullptr)
                break;

            parameterNames.add (fromModuleText (name));
        }
    }

    if (module->binds (NativeEntry::construct) && ! module->hasFaulted())
        module->construct();

    if (module->binds (NativeEntry::getProgramName) && ! module->hasFaulted())
        currentProgramName = fromModuleText (module->getProgramName (0));
    else
        currentProgramName = defaultProgramName;

    return ! module->hasFaulted();
}

//==============================================================================
int ScriptedEffect::getNumPrograms()
{
    if (! module->binds (NativeEntry::getNumPrograms) || module->hasFaulted())
        return 1;

    // A module answering 0 still has one program, and an answer of 5000 becomes 1024.
    return juce::jlimit (1, maxPrograms, module->getNumPrograms());
}

juce::String ScriptedEffect::getProgramName (int index)
{
    // getNumPrograms() itself calls the module, so the fault test stands last in order to see a
    // fault raised there.
    if (index < 0 || index >= getNumPrograms() || ! module->binds (NativeEntry::getProgramName) || module->hasFaulted())
        return {};

    return fromModuleText (module->getProgramName (index));
}

void ScriptedEffect::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms() || module->hasFaulted())
        return;

    if (module->binds (NativeEntry::setCurrentProgram))
        module->setCurrentProgram (index);

    // Read back after the selection, so the name shown is the one the module gives once it has
    // switched.
    currentProgramName = getProgramName (index);
}

double ScriptedEffect::getParameter (int index)
{
    // With 12 parameters the upper limit is 255, so indices 12 to 255 still reach the module. The
    // parameter count matters only when it exceeds 256.
    if (index < 0 || index > juce::jmax (maxMeterIndex, getNumParameters() - 1)
        || ! module->binds (NativeEntry::getParameterValue) || module->hasFaulted())
        return 0.0;

    return clampedValue (module->getParameterValue (index));
}

void ScriptedEffect::setParameter (int index, double value)
{
    // Stricter than getParameter(): meter indices are refused here, and an infinite value is
    // dropped rather than clamped to 1.
    if (index < 0 || index >= getNumParameters() || ! std::isfinite (value)
        || ! module->binds (NativeEntry::setParameterValue) || module->hasFaulted())
        return;

    module->setParameterValue (index, juce::jlimit (0.0, 1.0, value));
}

juce::String ScriptedEffect::getParameterText (int index)
{
    // Tested before the index, so without the entry the base class answers for whatever index was
    // asked.
    if (! module->binds (NativeEntry::getParameterText))
        return Effect::getParameterText (index);

    if (index < 0 || index >= getNumParameters() || module->hasFaulted())
        return {};

    // Zeroed and sixteen times the contract's 32 bytes: a module that writes past its 32 bytes
    // writes into the host's spare room, and the last byte stays a terminator.
    char text[parameterTextBufferBytes] {};
    char unit[parameterTextBufferBytes] {};
    int number = 0;

    module->getParameterText (index, text, &number, unit);

    // A call that faulted midway may have left half-written text, so nothing of it is shown.
    if (module->hasFaulted())
        return {};

    // fromModuleText() stops at the module text limit, which is not tied to this buffer's size;
    // the forced zero ends the read inside the buffer.
    text[parameterTextBufferBytes - 1] = 0;
    unit[parameterTextBufferBytes - 1] = 0;

    return fromModuleText (text) + juce::String (number) + fromModuleText (unit);
}

void ScriptedEffect::getParameterLayout (int groups, std::vector<int>& layout)
{
    const int count = getNumParameters();
    const int numGroups = juce::jlimit (1, maxLayoutGroups, groups);
    // Rounds up: 10 parameters in 4 groups give (10 + 3) / 4 = 3, so the runs are 3, 3, 3 and 1.
    const int perGroup = (count + numGroups - 1) / numGroups;
    int next = 0;

    for (int group = 0; group < numGroups; ++group)
    {
        // A break is pushed even when no index is left: 4 parameters in 3 groups give runs of 2, 2
        // and 0, and the layout ends with a break.
        if (group > 0)
            layout.push_back (layoutGroupBreak);

        for (int k = 0; k < perGroup && next < count; ++k)
            layout.push_back (next++);
    }
}

//==============================================================================
void ScriptedEffect::getState (juce::MemoryBlock& state)
{
    std::vector<float> values;

    // Reading through getParameter() means the block holds only numbers within 0..1.
    for (int i = 0; i < getNumParameters(); ++i)
        values.push_back ((float) getParameter (i));

    NativeModuleState::write (state, values, currentProgramName);
}

void ScriptedEffect::setState (const void* data, int sizeInBytes)
{
    const auto state = NativeModuleState::read (data, sizeInBytes, getNumParameters());

    // A short block yields fewer values, and the parameters after them keep what they have.
    for (size_t i = 0; i < state.values.size(); ++i)
        setParameter ((int) i, (double) state.values[i]);

    if (state.hasProgramName)
        currentProgramName = state.programName;
}

//==============================================================================
void ScriptedEffect::prepare (int rate, int blockSize)
{
    // Kept as given, even 0; ScriptedNHXEffect substitutes its fallback rate when it reads the
    // value.
    sampleRate = (double) rate;
    Effect::prepare (rate, blockSize);
}

void ScriptedEffect::fillPluginDescription (juce::PluginDescription& description)
{
    Effect::fillPluginDescription (description);

    const auto* format = module->binds (NativeEntry::processEq) ? equaliserFormatName : voiceFormatName;
    description.pluginFormatName = format;
    description.category = format;

    if (modulePath.isNotEmpty())
        description.fileOrIdentifier = modulePath;
}

//==============================================================================
bool ScriptedEffect::fillPanel (bool create, int editorIndex, CustomEditorCommands* commands)
{
    if (commands == nullptr || ! module->binds (create ? NativeEntry::createEditor : NativeEntry::paint)
        || module->hasFaulted())
        return false;

    // The buffer is reused for every call, so without clearing it a module that writes little
    // would show parts of the previous panel.
    std::memset (sparePanel.get(), 0, sizeof (SparePanel));
    auto& panel = sparePanel->panel;

    if (create)
        module->createEditor (editorIndex, &panel);
    else
        module->paint (editorIndex, &panel);

    // Set before the fault test, so a failed call leaves an empty record instead of old commands.
    commands->length = 0;

    if (module->hasFaulted())
        return false;

    // The smaller capacity bounds both the read from the panel and the write into commands; a
    // negative length becomes 0.
    const int length =
        juce::jlimit (0, juce::jmin ((int) PanelBuffer::capacity, CustomEditorCommands::capacity), (int) panel.length);
    std::memcpy (commands->bytes, panel.bytes, (size_t) length);
    commands->length = length;
    return true;
}

bool ScriptedEffect::createCustomEditor (int editorIndex, CustomEditorCommands* commands)
{
    return fillPanel (true, editorIndex, commands);
}

bool ScriptedEffect::paintCustomEditor (int editorIndex, CustomEditorCommands* commands)
{
    return fillPanel (false, editorIndex, commands);
}

int ScriptedEffect::getEditorWidth (int editorIndex)
{
    if (! module->binds (NativeEntry::getEditorWidth) || module->hasFaulted())
        return defaultEditorWidth;

    const int width = module->getEditorWidth (editorIndex);
    // The fault state is asked again because the call above may have raised it, and its width is
    // then worthless.
    return module->hasFaulted() ? defaultEditorWidth : juce::jlimit (1, maxEditorWidth, width);
}

//==============================================================================
void ScriptedEffect::callProcessFrame (const TarvexFrame& frame)
{
    if (! module->binds (NativeEntry::processFrame) || module->hasFaulted())
        return;

    // The argument arrays have nativeMaxNotes entries; notes after that are not passed on.
    const int count = juce::jmin ((int) frame.notes.size(), nativeMaxNotes);

    for (int i = 0; i < count; ++i)
    {
        const auto& note = frame.notes[(size_t) i];
        const auto frequency = TrackedNote::pitchToFrequency ((double) note.currentPitch());

        // Clamped before narrowing, since a pitch of 200 would otherwise wrap to -56.
        framePitches[(size_t) i] = (signed char) juce::jlimit (-128, 127, (int) note.pitch);
        frameAges[(size_t) i] = (float) note.frames * frame.frameDuration;
        frameFrequencies[(size_t) i] = std::isfinite (frequency) ? (float) frequency : 0.0f;

        auto& amplitudes = frameHarmonics[(size_t) i];
        for (int h = 0; h < nativeHarmonics; ++h)
            amplitudes[(size_t) h] = note.harmonics[(size_t) h].amplitude;

        // Points into the effect's own copy, not into the frame. Entries from count onwards may be
        // left from earlier blocks, so the count must go along with the pointers.
        frameHarmonicPointers[(size_t) i] = amplitudes.data();
    }

    // Also called with a count of 0, which is how the module learns that no note sounds.
    module->processFrame (count, framePitches.data(), frameAges.data(), frameFrequencies.data(),
                          frameHarmonicPointers.data());
}
