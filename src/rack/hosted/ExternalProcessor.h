#pragma once

// The rack module around a hosted VST3 or LV2 plug-in instance made by JUCE's plug-in formats: it
// presents the instance through the VSTHostProcessor interface (name, programs, parameters, state,
// editor, description), so the player, the editors and the patch writer treat it like any built-in
// module, and it plays the recognised notes of each block to the instance as MIDI. The texts it
// passes on of an LV2 instance (name, description, program, parameter and unit names) are decoded
// as UTF-8 as the plug-in cache decodes them (PluginCache::decodeLv2Text()): JUCE's LV2 format
// hands them over one character per byte, and a name must read the same in the slot, in a patch
// and in the catalogue.
//
// The module always has two inputs and two outputs; prepare() fixes how they meet the instance's
// own channels, as five connections at most:
//   input 0 -> plug-in input 0; input 1 -> plug-in input 1, or onto plug-in input 0 (summed) when
//   the plug-in has one input; plug-in output 0 -> output 0; plug-in output 1 -> output 1, or
//   plug-in output 0 -> output 1 when the plug-in has one output; MIDI -> the plug-in when it
//   takes MIDI. A connection to a channel the plug-in lacks is left out (an instrument without
//   inputs is played by MIDI alone). The instance runs on the block in place when it has two
//   inputs and two outputs, else on a work buffer sized in prepare().
//
// A plug-in takes the values its parameters were given (from the module's window, from its own
// editor) only when it plays a block: JUCE's hosts keep them until then, and its state (an LV2
// plug-in's port values, a VST3 processor's) holds what it last played. The module counts the
// changes made and those a block took; getState() lets the plug-in take the rest first: while
// blocks are played it waits for the next one (a tenth of a second at most), else it plays the
// plug-in an empty block, for which an unprepared instance (no audio device runs) is prepared alone.
// prepare() keeps the values set while no block played (JUCE's LV2 host makes the plug-in anew
// from its last state there).
//
// Threads: construction, prepare(), release(), parameters, programs, state and the editor on the
// message thread; prepare() only while no block is processed (before the module reaches a slot, or
// from the player's prepare). process() on the render thread, where it allocates nothing, never
// prepares and never waits: it plays silence while the module is unprepared or while the message
// thread holds the instance's callback lock (a state being restored, the empty block of a
// getState() for which no block came), and blocks longer than the prepared block are played in pieces of that length.

#include "model/VSTHostProcessor.h"

#include "model/TarvexFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ExternalProcessor : public VSTHostProcessor
{
public:
    /** The two channels the module offers on each side. */
    static constexpr int numModuleChannels = 2;

    /** Bytes reserved for one block's MIDI: room for a busy frame's own events and its notes. */
    static constexpr int reservedMidiBytes = 4 * TarvexFrame::reservedMidiBytes;

    /** One connection between the module's channels and the instance's (see the file comment). */
    struct Connection
    {
        enum class Kind
        {
            audioIn,  // module input `from` -> plug-in input `to`
            audioOut, // plug-in output `from` -> module output `to`
            midi      // the block's MIDI -> the plug-in
        };

        Kind kind;
        int from;
        int to;

        bool operator== (const Connection& other) const noexcept
        {
            return kind == other.kind && from == other.from && to == other.to;
        }
    };

    /** Takes the instance, enables all its buses and keeps it for the module's life. A listed
        name (the catalogue's name of a plug-in that shares its name with another, which holds its
        identifier) is reported as the description's descriptiveName; none: the plug-in's own. */
    explicit ExternalProcessor (std::unique_ptr<juce::AudioPluginInstance> instance, juce::String listedName = {});

    /** Releases the instance's resources, then destroys it. Message thread. */
    ~ExternalProcessor() override;

    EditorKind getEditorKind() const override { return EditorKind::hostedPlugin; }

    /** The instance's own latency report. */
    int getLatencySamples() const override;

    //==============================================================================
    juce::String getName() override;
    int getNumPrograms() override;

    /** The instance's program name; the empty text for an index outside its programs. */
    juce::String getProgramName (int index) override;

    /** The name of the instance's current program, or of the program last chosen here when the
        instance reports none beyond the first. */
    juce::String getCurrentProgramName() override;

    /** Chooses one of the instance's programs; an index outside them changes nothing. */
    void setCurrentProgram (int index) override;

    int getNumParameters() override;
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Sets the instance's parameter (clamped to 0..1; NaN or an unknown index changes nothing),
        telling the plug-in's own listeners and editor. */
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;
    juce::String getParameterUnit (int index) override;

    //==============================================================================
    /** Appends the instance's state, after the instance took every parameter value set so far
        (see the file comment). */
    void getState (juce::MemoryBlock& state) override;

    /** Hands the bytes to the instance (a VST3 instance's XML state written again once the XML
        checks have read it, or nothing when they refuse it); an empty block changes nothing. */
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    int getNumInputChannels() override { return numModuleChannels; }
    int getNumOutputChannels() override { return numModuleChannels; }

    /** The base's channel adaptation, but never a prepare: an unprepared module plays silence.
        Render thread. */
    bool processWrapper (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position,
                         int sampleRate, TarvexFrame* frame) override;

    /** Plays the frame's notes (none without a frame) and the block through the instance.
        Render thread. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    //==============================================================================
    bool hasEditor() override;
    std::unique_ptr<juce::Component> createEditor() override;

    /** The instance's own description, so patches and the catalogue name the plug-in itself
        (with the listed name as its descriptiveName when it was given one). */
    void fillPluginDescription (juce::PluginDescription& description) override;

    //==============================================================================
    /** Prepares the instance for the rate and blocks of up to blockSize samples, and fixes the
        connections; the parameters keep their values. Message thread, while no block is
        processed. */
    void prepare (int sampleRate, int blockSize) override;

    /** Releases the instance's resources; the connections stay. */
    void release() override;

    /** Releases the instance when it is prepared. */
    void releaseActor() override;

    //==============================================================================
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    /** The connections the last prepare() made (none before). Message thread. */
    const std::vector<Connection>& getConnections() const noexcept { return connections; }

    /** The keys of the notes sent to the instance in the last block (channel, pitch). */
    const std::vector<NoteKey>& getSentKeys() const noexcept { return previousNotes; }

private:
    /** The instance's text as the program shows and stores it (see the file comment). */
    juce::String ownText (const juce::String& text) const;

    /** Counts every change of the instance's parameters' values, on whichever thread it comes. */
    class ChangeCounter : public juce::AudioProcessorParameter::Listener
    {
    public:
        explicit ChangeCounter (std::atomic<juce::uint32>& counted) noexcept
            : count (counted)
        {
        }

        void parameterValueChanged (int, float) override { count.fetch_add (1); }
        void parameterGestureChanged (int, bool) override {}

    private:
        std::atomic<juce::uint32>& count;
    };

    void connect();
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, juce::MidiBuffer& midi);

    /** Hands the state to the instance. */
    void handOverState (const void* data, int sizeInBytes);

    std::vector<float> readParameterValues() const;

    /** Gives each parameter whose value is no longer the one read its value again. */
    void restoreParameterValues (const std::vector<float>& values);

    /** Lets the instance take the parameter values it has not played yet (see the file comment).
        Message thread. */
    void applyParameterChanges();

    /** Waits, at most a tenth of a second, until a block has taken the given count of changes;
        false when none did. Message thread. */
    bool awaitBlockTaking (juce::uint32 changes) const;

    /** Plays the instance a block of no samples. Message thread, under the callback lock while
        prepared. */
    void playEmptyBlock();

    std::unique_ptr<juce::AudioPluginInstance> instance;
    const bool byteTexts;          // an LV2 instance, whose texts arrive one character per UTF-8 byte
    const juce::String listedName; // the name the catalogue lists it under, when it is not its own

    // The changes of the parameters' values made (any thread) and those the instance took: the
    // count a block saw when it started (stored by the render thread under the callback lock), or
    // every change counted when an empty block was played or a state handed over (message thread).
    std::atomic<juce::uint32> parameterChangesMade { 0 };
    std::atomic<juce::uint32> parameterChangesTaken { 0 };
    ChangeCounter changeCounter { parameterChangesMade };

    // Held by prepare(), release() and applyParameterChanges(), never by the render thread.
    std::mutex preparation;
    int currentProgram = -1; // message thread: the program last chosen here

    // Fixed by prepare() (message thread), read by process() (render thread), which never runs
    // at the same time.
    std::vector<Connection> connections;
    int pluginInputs = 0;
    int pluginOutputs = 0;
    bool takesMidi = false;
    bool runsInPlace = false; // two inputs and two outputs: the block itself is handed over
    int maxBlockSamples = 0;
    juce::AudioBuffer<float> work; // the plug-in's channels when it does not run in place

    // Render thread.
    std::vector<NoteKey> previousNotes;
    juce::MidiBuffer blockMidi;
    juce::MidiBuffer laterMidi; // the MIDI of a block's later pieces: none (the plug-in may write)
    juce::AudioBuffer<float> view;

    JUCE_DECLARE_NON_COPYABLE (ExternalProcessor)
};
