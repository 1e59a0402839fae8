#include "midimachines/lua/LuaMidiProcessor.h"

#include "midimachines/lua/LuaMachineState.h"
#include "midimachines/lua/ScriptText.h"
#include "model/UserFile.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
/** A number as the generic editor shows it: six significant digits, C locale. */
juce::String numberText (double value)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text.precision (6);
    text << value;
    return text.str();
}
} // namespace

LuaMidiProcessor::LuaMidiProcessor (const juce::File& script, const juce::File& folder)
    : MidiProcessor (EditorKind::parameters),
      scriptFile (script),
      scriptsFolder (folder)
{
}

LuaMidiProcessor::~LuaMidiProcessor()
{
    if (api != nullptr)
    {
        endScript();
        api->removeListener (this);
    }

    while (! widgets.empty())
        widgets.pop_back();

    api.reset();
}

void LuaMidiProcessor::endScript()
{
    if (api == nullptr || ended)
        return;

    ended = true;
    api->callEnd (clock);
    api->markEnded();

    // What the script had to say at its end (an error of OnEnd, its stop) has no later turn of the
    // message thread to be asked for.
    if (lastLines)
        for (juce::String line; popLogLine (line);)
            lastLines (line);
}

void LuaMidiProcessor::setAPI (std::unique_ptr<LuaAPI> binding)
{
    api = std::move (binding);

    if (api != nullptr)
        api->setRenderingOffline (renderingOffline.load());
}

void LuaMidiProcessor::listenToScript()
{
    if (api != nullptr)
        api->addListener (this);
}

//==============================================================================
void LuaMidiProcessor::addText (const std::string& text, int group)
{
    widgets.push_back (std::make_unique<TextWidget> (text, group));
}

void LuaMidiProcessor::addKnob (const std::string& name, int group, double minimum, double maximum, double step)
{
    ScriptKnob::makeKnobRange (minimum, maximum, step);
    widgets.push_back (std::make_unique<Knob> (name, group, minimum, maximum, step));
}

void LuaMidiProcessor::addList (const std::string& name, int group, const std::vector<std::string>& items)
{
    widgets.push_back (std::make_unique<List> (name, group, items));
}

void LuaMidiProcessor::addFile (const std::string& name, int group)
{
    widgets.push_back (std::make_unique<FileWidget> (name, group));
}

const ScriptWidget* LuaMidiProcessor::getWidget (int index) const noexcept
{
    return index >= 0 && index < (int) widgets.size() ? widgets[(size_t) index].get() : nullptr;
}

juce::String LuaMidiProcessor::getParameterName (int index)
{
    const auto* widget = getWidget (index);
    return api != nullptr && widget != nullptr ? ScriptText::toDisplayString (widget->name) : juce::String();
}

double LuaMidiProcessor::getParameter (int index)
{
    const auto* widget = getWidget (index);

    if (api == nullptr || widget == nullptr)
        return 0.0;

    return widget->mirroredValue.load();
}

void LuaMidiProcessor::setParameter (int index, double value)
{
    const auto* widget = getWidget (index);

    if (api == nullptr || widget == nullptr || widget->getKind() == ScriptWidget::file || std::isnan (value))
        return;

    renewCutOffScript();

    const juce::ScopedLock sl (api->getScriptLock());

    if (api->setNumberGlobal (widget->name, widget->limit (value)))
        widget->mirroredValue.store (api->peekNumberGlobal (widget->name));
}

void LuaMidiProcessor::refreshParameterMirrors()
{
    if (api == nullptr)
        return;

    renewCutOffScript();

    const juce::ScopedLock sl (api->getScriptLock());
    readMirrors (true);
}

void LuaMidiProcessor::readMirrors (bool withPaths)
{
    for (const auto& widget : widgets)
    {
        // A text widget stands for the number global of its text.
        if (auto* file = dynamic_cast<const FileWidget*> (widget.get()))
        {
            if (withPaths)
                file->path = api->getStringGlobal (widget->name).value_or (std::string());
        }
        else
        {
            widget->mirroredValue.store (api->peekNumberGlobal (widget->name));
        }
    }
}

void LuaMidiProcessor::setParameterText (int index, const juce::String& text)
{
    const auto* widget = getWidget (index);

    if (api == nullptr || widget == nullptr || widget->getKind() != ScriptWidget::file)
        return;

    renewCutOffScript();
    loadFileWidget (*widget, text);
}

void LuaMidiProcessor::loadFileWidget (const Widget& widget, const juce::String& text)
{
    if (text.startsWith ("~") || text.startsWith ("/"))
    {
        const juce::File chosen (text);
        juce::MemoryBlock bytes;
        juce::String problem;

        // Regular files only: a device or a pipe named in a patch could be read for ever.
        if (UserFile::read (chosen, maxLoadedFileBytes, bytes, problem))
        {
            juce::StringArray lines;
            lines.addLines (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
            api->callFileLoaded (ScriptText::toDisplayString (widget.name), lines);
        }
        else if (problem == UserFile::describeTooLong (maxLoadedFileBytes))
        {
            api->report ("File " + ScriptText::toDisplayString (widget.name) + ": " + chosen.getFullPathName()
                         + " is larger than " + juce::String (maxLoadedFileBytes >> 20)
                         + " MB: OnFileLoaded is not called");
        }
    }

    const auto utf8 = text.toStdString();
    const juce::ScopedLock sl (api->getScriptLock());
    api->setStringGlobal (widget.name, utf8);
    readMirrors (true); // OnFileLoaded may have changed any of them
}

void LuaMidiProcessor::renewCutOffScript()
{
    if (api != nullptr && api->isCutOff())
        api->renewIfCutOff (description, link, &renewalLine);
}

void LuaMidiProcessor::scriptLoadedAgain()
{
    // The values the widgets had go into the fresh globals; a chosen file is handed to the script
    // again.
    for (const auto& widget : widgets)
    {
        if (auto* file = dynamic_cast<const FileWidget*> (widget.get()))
        {
            if (! file->path.empty())
                loadFileWidget (*widget, ScriptText::toDisplayString (file->path));
        }
        else if (widget->getKind() != ScriptWidget::text)
        {
            api->setNumberGlobal (widget->name, widget->mirroredValue.load());
        }
    }

    readMirrors (true);
}

void LuaMidiProcessor::getParameterNames (juce::StringArray& names)
{
    if (api == nullptr)
        return;

    for (const auto& widget : widgets)
        names.add (ScriptText::toDisplayString (widget->name));
}

int LuaMidiProcessor::getParameterKind (int index)
{
    const auto* widget = getWidget (index);
    return widget != nullptr ? widget->getKind() : ScriptWidget::number;
}

void LuaMidiProcessor::getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = maximum = step = 0.0;
    discrete = false;

    if (const auto* widget = getWidget (index))
        widget->getRange (minimum, maximum, step);
}

juce::String LuaMidiProcessor::getParameterText (int index)
{
    const auto* widget = getWidget (index);

    if (api == nullptr || widget == nullptr)
        return {};

    switch (widget->getKind())
    {
        case ScriptWidget::file:
            // The path goes back to the script through the saved state as it came.
            return ScriptText::toValueString (static_cast<const FileWidget*> (widget)->path);

        case ScriptWidget::text:
            return ScriptText::toDisplayString (widget->name);

        default:
            break;
    }

    const double value = getParameter (index);

    if (const auto* list = dynamic_cast<const List*> (widget))
    {
        const double item = std::floor (value + 0.5);

        if (item >= 1.0 && item <= (double) list->items.size())
            return list->itemText ((int) item);
    }

    return numberText (value);
}

void LuaMidiProcessor::getParameterLayout (int columns, std::vector<int>& order)
{
    ScriptWidgetLayout::append ((int) widgets.size(), columns, order);
}

void LuaMidiProcessor::releaseRetired()
{
    // A script whose call was cut off (its thread cancelled inside it) is loaded again here, so
    // that the render thread, which skips it meanwhile, finds it again soon.
    renewCutOffScript();

    // Close the files the script's collections on the render thread (an offline render's) let go
    // of.
    if (api != nullptr)
    {
        api->closeWaitingFiles();

        if (auto* sound = api->getSound())
            sound->releaseRetired();
    }
}

bool LuaMidiProcessor::popLogLine (juce::String& line)
{
    if (api == nullptr)
        return false;

    // Named only once there is something to say: the line is asked for often, mostly in vain.
    const auto scriptName = [this] { return "Script \"" + getName() + "\" (" + scriptFile.getFullPathName() + ")"; };

    if (const int lost = getLostDeferredEvents(); lost > 0 && ! lostEventsSaid)
    {
        lostEventsSaid = true;
        line = scriptName() + ": " + juce::String (lost) + " " + lostEventsNotice;
        return true;
    }

    // What the output lost, said on the script's console too; what the widgets' bounds cut was
    // said there as it happened.
    if (juce::String loss; outputLosses.popLine (loss))
    {
        api->report (loss);
        line = scriptName() + ": " + loss;
        return true;
    }

    if (juce::String cut; api->getWidgetLimits().popLogLine (cut))
    {
        line = scriptName() + ": " + cut;
        return true;
    }

    if (renewalLine.isNotEmpty())
    {
        line = scriptName() + ": " + renewalLine;
        renewalLine.clear();
        return true;
    }

    std::string message;

    if (! api->popErrorReport (message))
        return false;

    line = describeScriptError (scriptFile, message);
    return true;
}

//==============================================================================
void LuaMidiProcessor::getState (juce::MemoryBlock& state)
{
    if (api != nullptr && scriptFile.getFullPathName().isNotEmpty())
        LuaMachineState::write (*this, scriptFile.getFullPathName(), state);
}

void LuaMidiProcessor::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    LuaMachineState::read (*this, data, (std::size_t) sizeInBytes, [this] (const juce::String& line) {
        if (api != nullptr)
            api->report (line);
    });
}

void LuaMidiProcessor::setRenderingOffline (bool offline) noexcept
{
    renderingOffline.store (offline);

    if (api != nullptr)
        api->setRenderingOffline (offline);
}

void LuaMidiProcessor::fillPluginDescription (juce::PluginDescription& result)
{
    makeMidiMachineDescription (result, scriptFile);
}

//==============================================================================
void LuaMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    if (frame == nullptr)
        return;

    if (std::isfinite (frame->frameDuration))
        clock += frame->frameDuration;

    const auto& ended = findEndedNotes (*frame);
    TarvexFrame::collectNoteKeys (*frame, previousNoteKeys);

    // Everything of the frame but its notes; the MIDI that leaves is what the handlers pass on.
    // What the machine's MIDI drops at its ceiling is said by the machine (outputLosses), not
    // counted on along the rack.
    copyFrameData (*frame);
    outputFrame.midi.clear();
    const int droppedBefore = outputFrame.midiDropped;
    startedKeys.clear();

    if (api != nullptr)
        api->beginOutputBlock();

    // A script switched off leaves the machine passing its input through, from the notes held now.
    const bool switchedOff = api != nullptr && api->isSwitchedOff();

    if (switchedOff && ! passingThrough)
        passInputThrough (*frame);

    // The script only when the message thread does not hold it: the render thread never waits.
    const bool withScript =
        api != nullptr && ! switchedOff
        && api->tryBeginRenderBlock (std::isfinite (frame->frameDuration) ? frame->frameDuration : 0.0, timeShare);
    deferring = api != nullptr && ! withScript && ! switchedOff;

    try
    {
        if (api != nullptr)
            api->applyPendingEdits (outputFrame);

        if (withScript || switchedOff)
            replayDeferred();

        processFrame (*frame, ended);
        followPlayedNotes (*frame);

        if (withScript)
        {
            TarvexAPI::FrameValues values;
            values.frameDuration = frame->frameDuration;
            api->callFrame (values, clock);
            readMirrors (false);
        }
    }
    catch (...)
    {
        // A host that cancels this thread inside the script's call finds the script given back,
        // and cut off: it is loaded again before it runs again.
        if (withScript)
        {
            api->markCutOff();
            api->endRenderBlock();
        }
        throw;
    }

    if (withScript)
        api->endRenderBlock();

    deferring = false;
    outputLosses.addDroppedMidi (outputFrame.midiDropped - droppedBefore);
    outputFrame.midiDropped = droppedBefore;
    outputLosses.setRefusedNoteStarts (refusedPassedOn + (api != nullptr ? api->getRefusedNoteStarts() : 0));

    for (auto& note : outputFrame.notes)
        ++note.frames;
}

void LuaMidiProcessor::passInputThrough (const TarvexFrame& input)
{
    // The script's notes end, but for those of the keys held at the input, which sound on; the held
    // keys the script did not play start (those that start in this block start as their events
    // come).
    passingThrough = true;

    for (auto i = (int) outputFrame.notes.size(); --i >= 0;)
    {
        const auto& note = outputFrame.notes[(size_t) i];

        if (TarvexFrame::findNote (input.notes, note.channel, note.pitch) < 0)
            TarvexFrame::removeNote (outputFrame.notes, note.channel, note.pitch);
    }

    for (const auto& note : input.notes)
        if (note.frames != 1 && TarvexFrame::findNote (outputFrame.notes, note.channel, note.pitch) < 0
            && addNoteWithStealing (outputFrame.notes, note.channel, note.pitch, false, (uint8_t) note.velocity()))
            --outputFrame.notes.back().frames; // a start in this block, as a note passed through is
}

void LuaMidiProcessor::replayDeferred()
{
    // What the script could not take (its budget is spent) waits again, ahead of this block's own
    // events.
    if (! deferred.replay ([this] (const DeferredEvent& event) { return handle (event); }))
        deferring = true;
}

bool LuaMidiProcessor::handle (const DeferredEvent& event)
{
    if (event.kind == DeferredEvent::Kind::control)
        return handleControl (event.channel, event.key, event.value);

    const bool starts = event.value > 0;
    const int slot = KeyBits::slotOf (event.channel, event.key);

    // Notes that waited and reach the script together sound together for a block; a key starts
    // once a block (a second start of it would end the first before it sounded), and a block
    // gathers no more than half the output's notes so (the rest follow in the next).
    if (starts && startedKeys.test (slot))
        return false;

    if (starts && api != nullptr && api->getNumEndsPutOff() > 0 && (int) outputFrame.notes.size() >= maxNotesGathered)
        return false;

    // Passed through once the script is switched off, a note that waited sounds for a block too: its
    // end waits for the next.
    if (! starts && passingThrough && startedKeys.test (slot))
        return false;

    if (! handleNote (event.channel, event.key, (uint8_t) event.value))
        return false;

    if (starts)
        startedKeys.set (slot);

    return true;
}

void LuaMidiProcessor::receive (const DeferredEvent& event)
{
    // The end of a note whose start was lost to a full ring is lost with it.
    if (deferred.dropsEndOfLostStart (event))
        return;

    // Once an event of the block waits, the block's later events wait behind it, in order.
    if (deferring || ! handle (event))
    {
        deferring = true;

        // A ring of nothing but note ends: this one still ends its output note, or it would hang.
        if (! deferred.push (event))
            TarvexFrame::removeNote (outputFrame.notes, event.channel, event.key);
    }
}

void LuaMidiProcessor::followPlayedNotes (const TarvexFrame& played) noexcept
{
    for (auto& note : outputFrame.notes)
    {
        for (const auto& source : played.notes)
        {
            if (source.channel == note.channel && source.pitch == note.pitch)
            {
                note.brightness = source.brightness;
                note.loudness = source.loudness;
                note.harmonics = source.harmonics;
                break;
            }
        }
    }
}

void LuaMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    receive ({ DeferredEvent::Kind::note, channel, pitch, velocity });
}

bool LuaMidiProcessor::handleNote (int channel, int pitch, uint8_t velocity)
{
    const auto delivery = api != nullptr ? api->deliverNote (channel, pitch, velocity) : LuaAPI::Delivery::noCallback;

    if (delivery != LuaAPI::Delivery::noCallback)
        return delivery == LuaAPI::Delivery::ran;

    if (velocity >= 1)
    {
        if (findsNotesFull (outputFrame.notes, channel, pitch))
            ++refusedPassedOn;

        if (addNoteWithStealing (outputFrame.notes, channel, pitch, false, velocity))
            --outputFrame.notes.back().frames;
    }
    else
    {
        TarvexFrame::removeNote (outputFrame.notes, channel, pitch);
    }

    return true;
}

void LuaMidiProcessor::notePressure (int channel, int pitch, int pressure)
{
    if (api != nullptr && ! deferring)
        api->callAfterTouch (channel, pitch, pressure, clock);
}

void LuaMidiProcessor::pitchBend (int channel, int pitch, double deviation)
{
    if (deferring)
        return; // the next block's frame brings the bend again

    if (api != nullptr && api->callBend (channel, pitch, clock, deviation))
        return;

    if (const int index = TarvexFrame::findNote (outputFrame.notes, channel, pitch); index >= 0)
        outputFrame.notes[(size_t) index].pitchHistory.push ((float) (pitch + deviation));
}

void LuaMidiProcessor::midiMessage (const juce::MidiMessage& message)
{
    if (! message.isController())
        outputFrame.addMidi (message);
    else
        receive ({ DeferredEvent::Kind::control, message.getChannel(), message.getControllerNumber(),
                   message.getControllerValue() });
}

bool LuaMidiProcessor::handleControl (int channel, int controller, int value)
{
    const auto delivery =
        api != nullptr ? api->deliverControl (channel, controller, value) : LuaAPI::Delivery::noCallback;

    if (delivery != LuaAPI::Delivery::noCallback)
        return delivery == LuaAPI::Delivery::ran;

    outputFrame.addMidi (juce::MidiMessage::controllerEvent (channel, controller, value));
    return true;
}
