// The renderer on the files a user really hands it, and on the outputs a user really names:
//  - WAV files written through a pipe carry a placeholder length, and are read for what they hold;
//  - a file cut short renders what it holds with a warning that gives both lengths; one that
//    holds no samples is an error;
//  - a header no recording has (a flipped byte in the channel count, a rate of gigahertz) is refused at
//    once instead of sending the reader into an endless loop;
//  - a note still sounding when the recording ends is closed there in the MIDI file;
//  - the MIDI file is written through a device, a named pipe or a symbolic link rather than
//    replacing it, and a write that fails is an error;
//  - an LV2 bundle whose library is cut short is refused before it is loaded, and the bundle
//    named is the one that runs, whatever other bundle of its URI lies beside it.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace
{
using namespace render;

constexpr double exampleRate = 44100.0;
constexpr juce::uint32 streamedSize = 0xffffffffu; // sox and ffmpeg through a pipe
constexpr juce::uint32 arecordSize = 0x7ffff000u;  // arecord through a pipe

/** The first seconds of the bundled example, mono. */
juce::AudioBuffer<float> exampleExcerpt (double seconds)
{
    double rate = 0.0;
    auto audio = readAudioFile (exampleRecording, rate);
    EXPECT_EQ (rate, exampleRate);

    juce::AudioBuffer<float> excerpt (1, juce::jmin (audio.getNumSamples(), (int) (seconds * exampleRate)));
    excerpt.copyFrom (0, 0, audio, 0, 0, excerpt.getNumSamples());
    return excerpt;
}

/** The bytes of a 16-bit WAV file of the audio. */
juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::MemoryOutputStream (bytes, false), exampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}

/** Where a chunk's content starts in a WAV file's bytes (after its type and size), or -1. */
int findChunk (const juce::MemoryBlock& bytes, const char* type)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, type, 4) == 0)
            return (int) i + 8;

    return -1;
}

void writeUint32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (bytes.getData())[offset + i] = (juce::uint8) (value >> (8 * i));
}

juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

/** The line of the renderer's report that describes its input. */
juce::String inputLine (const Render& render)
{
    juce::StringArray lines;
    lines.addLines (render.out);

    for (const auto& line : lines)
        if (line.startsWith ("input:"))
            return line;

    return {};
}

bool isFileOfKind (const juce::File& file, mode_t kind)
{
    struct stat info;
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}
} // namespace

//==============================================================================
TEST (RenderInput, AWavWrittenThroughAPipeIsReadForWhatItHolds)
{
    const auto folder = makeTemporaryFolder ("render-input");
    const auto bytes = wavBytes (exampleExcerpt (3.0));
    const auto dataStart = findChunk (bytes, "data");
    ASSERT_GT (dataStart, 0);

    const auto whole = runRenderer ({ writeFile (folder.getChildFile ("whole.wav"), bytes).getFullPathName() });
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    ASSERT_FALSE (pitchesOf (whole).empty());

    for (const auto size : { streamedSize, arecordSize })
    {
        auto streamed = bytes;
        writeUint32 (streamed, 4, size == streamedSize ? streamedSize : size + (juce::uint32) dataStart - 8);
        writeUint32 (streamed, dataStart - 4, size);
        const auto file = writeFile (folder.getChildFile ("streamed.wav"), streamed);

        const auto result = runRenderer ({ file.getFullPathName() });
        const auto what = juce::String::toHexString ((juce::int64) size);

        EXPECT_EQ (result.exitCode, 0) << what << "\n" << result.err;
        EXPECT_TRUE (inputLine (result).contains ("3.00 s)")) << what << "\n" << result.out;
        EXPECT_FALSE (result.err.contains ("warning")) << what << "\n" << result.err;
        EXPECT_EQ (pitchesOf (result), pitchesOf (whole)) << what;
    }
}

TEST (RenderInput, AFileCutShortRendersWhatItHoldsAndSaysSo)
{
    const auto folder = makeTemporaryFolder ("render-input");
    auto wav = wavBytes (exampleExcerpt (6.0));
    const auto dataStart = findChunk (wav, "data");
    ASSERT_GT (dataStart, 0);
    wav.setSize ((size_t) dataStart + (size_t) (3.0 * exampleRate) * 2);

    juce::MemoryBlock flac;
    ASSERT_TRUE (exampleRecording.loadFileAsData (flac));
    flac.setSize (flac.getSize() / 2);

    struct Case
    {
        const char* what;
        juce::File file;
        const char* announced;
        const char* held; // empty: the whole length is not known beforehand
    };

    const Case cases[] = {
        { "half of a WAV file", writeFile (folder.getChildFile ("half.wav"), wav), "announces 6.00 s", "holds 3.00 s" },
        { "half of a FLAC file", writeFile (folder.getChildFile ("half.flac"), flac), "announces 9.60 s", "" },
    };

    for (const auto& c : cases)
    {
        const auto result = runRenderer ({ c.file.getFullPathName() });

        EXPECT_EQ (result.exitCode, 0) << c.what << "\n" << result.err;
        EXPECT_TRUE (
            result.err.contains ("pelvanore_render: warning: " + c.file.getFileName() + " ends before its header says"))
            << c.what << "\n"
            << result.err;
        EXPECT_TRUE (result.err.contains (c.announced)) << c.what << "\n" << result.err;

        if (juce::String (c.held).isNotEmpty())
            EXPECT_TRUE (result.err.contains (c.held) && inputLine (result).contains ("3.00 s)"))
                << c.what << "\n"
                << result.err << result.out;

        // The true duration is reported, well short of the header's.
        const auto seconds = inputLine (result).fromLastOccurrenceOf (", ", false, false).getDoubleValue();
        EXPECT_GT (seconds, 1.0) << c.what << "\n" << result.out;
        EXPECT_LT (seconds, 6.0) << c.what << "\n" << result.out;
        EXPECT_FALSE (pitchesOf (result).empty()) << c.what;
    }
}

TEST (RenderInput, AFileWithoutSamplesIsAnError)
{
    const auto folder = makeTemporaryFolder ("render-input");
    auto wav = wavBytes (exampleExcerpt (3.0));
    const auto dataStart = findChunk (wav, "data");
    ASSERT_GT (dataStart, 0);
    wav.setSize ((size_t) dataStart);
    const auto file = writeFile (folder.getChildFile ("header-only.wav"), wav);

    const auto result = runRenderer ({ file.getFullPathName() });

    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("header-only.wav holds no samples (its header announces 3.00 s)")) << result.err;
    EXPECT_FALSE (result.midiFile.exists());
}

TEST (RenderInput, AHeaderNoRecordingHasIsRefusedAtOnce)
{
    const auto folder = makeTemporaryFolder ("render-input");
    const auto wav = wavBytes (exampleExcerpt (1.0));
    const auto format = findChunk (wav, "fmt ");
    ASSERT_GT (format, 0);

    struct Case
    {
        const char* what;
        int offset; // from the format chunk's content: format tag, channels, rate, bytes per second, ...
        juce::uint32 value;
        int numBytes;
        const char* message;
    };

    const Case cases[] = {
        { "a flipped byte in the channel count", 3, 0x37, 1, "its header gives it 14081 channels" },
        { "a rate of two gigahertz", 4, 0x7fffffff, 4, "a sample rate of 2147483647 Hz" },
        { "12-bit samples", 14, 12, 1, "samples of 12 bits" },
    };

    for (const auto& c : cases)
    {
        auto damaged = wav;

        for (int i = 0; i < c.numBytes; ++i)
            static_cast<juce::uint8*> (damaged.getData())[format + c.offset + i] = (juce::uint8) (c.value >> (8 * i));

        const auto file = writeFile (folder.getChildFile ("damaged.wav"), damaged);
        const auto result = runRenderer ({ file.getFullPathName() });

        EXPECT_EQ (result.exitCode, 1) << c.what << "\n" << result.err;
        EXPECT_TRUE (result.err.contains ("damaged.wav cannot be rendered: ")) << c.what << "\n" << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << c.what << "\n" << result.err;
        EXPECT_FALSE (result.midiFile.exists()) << c.what;
    }
}

TEST (RenderInput, MetadataTheWavReaderCannotSurviveIsRefusedAtOnce)
{
    // Each chunk follows the samples of a good recording, inside the RIFF size.
    const auto folder = makeTemporaryFolder ("render-input");
    const auto wav = wavBytes (exampleExcerpt (1.0));

    const auto withChunk = [&wav] (const char* type, const juce::MemoryBlock& content, juce::uint32 declaredSize) {
        auto bytes = wav;
        juce::MemoryOutputStream out (bytes, true);
        out.write (type, 4);
        out.writeInt ((int) declaredSize);
        out.write (content.getData(), content.getSize());
        out.flush();
        writeUint32 (bytes, 4, (juce::uint32) bytes.getSize() - 8);
        return bytes;
    };

    const auto bytesOf = [] (std::initializer_list<juce::uint32> words, const juce::String& text = {}) {
        juce::MemoryOutputStream out;

        for (const auto word : words)
            out.writeInt ((int) word);

        out << text;
        return out.getMemoryBlock();
    };

    const auto fourCC = [] (const char* name) { return juce::ByteOrder::littleEndianInt (name); };

    juce::String deep;

    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* message;
    };

    const Case cases[] = {
        // Taken at its word, the reader lists 131075 cue points of nothing.
        { "a cue chunk announcing megabytes", withChunk ("cue ", bytesOf ({ 0x00020003u }), 0x00810010u),
          "its \"cue \" chunk announces 8454160 bytes where the file holds 4 more" },
        // The reader goes round in place at the end of the file for ever.
        { "a list of labels running past the end",
          withChunk ("LIST", bytesOf ({ fourCC ("adtl"), fourCC ("labl"), 8u, 1u }), 4096u),
          "its \"LIST\" chunk announces 4096 bytes" },
        // The reader reads the rest of the file again for each.
        { "a label shorter than its header",
          withChunk ("LIST", bytesOf ({ fourCC ("adtl"), fourCC ("labl"), 0u, fourCC ("ltxt"), 4u, 0u }), 24u),
          "a \"labl\" entry of its list of labels has 0 bytes, fewer than its own header" },
        // The reader hands the text to the XML parser, whose recursion overflows the stack.
        { "deeply nested XML", withChunk ("iXML", bytesOf ({}, deep), (juce::uint32) deep.length()),
          "its \"iXML\" chunk holds XML that cannot be read (it is nested deeper than" },
    };

    for (const auto& c : cases)
    {
        const auto file = writeFile (folder.getChildFile ("metadata.wav"), c.bytes);
        const auto result = runRenderer ({ file.getFullPathName() });

        EXPECT_EQ (result.exitCode, 1) << c.what << "\n" << result.err;
        EXPECT_TRUE (result.err.contains ("metadata.wav cannot be rendered: " + juce::String (c.message)))
            << c.what << "\n"
            << result.err;
        EXPECT_FALSE (result.midiFile.exists()) << c.what;
    }

    // The same kinds of chunk, whole and sound, are read past.
    const auto sound = withChunk ("LIST", bytesOf ({ fourCC ("adtl"), fourCC ("labl"), 8u, 1u, fourCC ("abc") }), 20u);
    const auto result = runRenderer ({ writeFile (folder.getChildFile ("labelled.wav"), sound).getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

TEST (RenderInput, ANoteSoundingAtTheEndIsClosedThere)
{
    // The example's last note, E1, sounds from 6.6 s to 8.1 s.
    constexpr double endSeconds = 7.5;
    const auto folder = makeTemporaryFolder ("render-input");
    const auto file = writeFile (folder.getChildFile ("cut.wav"), wavBytes (exampleExcerpt (endSeconds)));

    const auto result = runRenderer ({ file.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("still sounding when the recording ended, closed there: E1 (28)")) << result.out;

    const auto midi = readMidiFile (result.midiFile);
    ASSERT_NE (midi, nullptr);

    int noteOns = 0, noteOffs = 0;
    double lastOff = 0.0;

    for (int t = 0; t < midi->getNumTracks(); ++t)
        for (const auto* holder : *midi->getTrack (t))
        {
            noteOns += holder->message.isNoteOn() ? 1 : 0;

            if (holder->message.isNoteOff())
            {
                ++noteOffs;
                lastOff = juce::jmax (lastOff, holder->message.getTimeStamp());
            }
        }

    EXPECT_GT (noteOns, 0);
    EXPECT_EQ (noteOns, noteOffs);
    EXPECT_NEAR (lastOff, endSeconds, 0.01);
    ASSERT_FALSE (notesOf (*midi).empty());
    EXPECT_EQ (notesOf (*midi).back().pitch, 28);
}

//==============================================================================
TEST (RenderOutput, TheMidiFileIsWrittenThroughDevicesPipesAndLinks)
{
    const auto folder = makeTemporaryFolder ("render-output");
    const auto input = writeFile (folder.getChildFile ("take.wav"), wavBytes (exampleExcerpt (2.0))).getFullPathName();
    const auto render = [&input] (const juce::File& midiFile) {
        return runRenderer ({ "--midi", midiFile.getFullPathName(), input }, false);
    };

    // A regular file is replaced whole.
    const auto regular = folder.getChildFile ("regular.mid");
    ASSERT_TRUE (regular.replaceWithText ("old"));
    EXPECT_EQ (render (regular).exitCode, 0);
    EXPECT_TRUE (regular.loadFileAsString().startsWith ("MThd"));

    // A link to a regular file writes the file it names and stays a link.
    const auto target = folder.getChildFile ("target.mid");
    const auto link = folder.getChildFile ("link.mid");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    const auto throughLink = render (link);
    EXPECT_EQ (throughLink.exitCode, 0) << throughLink.err;
    EXPECT_TRUE (isFileOfKind (link, S_IFLNK));
    EXPECT_TRUE (target.loadFileAsString().startsWith ("MThd"));

    // A write that fails (a link to a full device) is an error, and the link stays.
    const auto full = folder.getChildFile ("full.mid");
    ASSERT_TRUE (juce::File ("/dev/full").createSymbolicLink (full, true));
    const auto toFull = render (full);
    EXPECT_EQ (toFull.exitCode, 1) << toFull.err;
    EXPECT_TRUE (toFull.err.contains ("cannot write " + full.getFullPathName() + ": No space left on device"))
        << toFull.err;
    EXPECT_TRUE (isFileOfKind (full, S_IFLNK));
    EXPECT_TRUE (isFileOfKind (juce::File ("/dev/full"), S_IFCHR));

    // A device node of the user's own (where the system lets one be made) stays a device.
    const auto device = folder.getChildFile ("null.mid");

    if (mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) == 0)
    {
        EXPECT_EQ (render (device).exitCode, 0);
        EXPECT_TRUE (isFileOfKind (device, S_IFCHR));
    }

    // A named pipe is written through: what reads it gets the MIDI file.
    const auto pipe = folder.getChildFile ("pipe.mid");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const int reader = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);

    const auto throughPipe = render (pipe);
    EXPECT_EQ (throughPipe.exitCode, 0) << throughPipe.err;
    EXPECT_TRUE (isFileOfKind (pipe, S_IFIFO));

    char received[4] = {};
    EXPECT_EQ (::read (reader, received, sizeof (received)), (ssize_t) sizeof (received));
    EXPECT_EQ (std::memcmp (received, "MThd", 4), 0);
    ::close (reader);
}

//==============================================================================
class RenderLv2 : public ::testing::Test
{
protected:
    /** A copy of the built LV2 bundle under this name in folder, its library cut short if asked. */
    static juce::File copyBundle (const juce::File& folder, const juce::String& name, bool cutShort)
    {
        const auto copy = folder.getChildFile (name + ".lv2");
        EXPECT_TRUE (lv2Bundle.copyDirectoryTo (copy));

        if (cutShort)
            for (const auto& library : copy.findChildFiles (juce::File::findFiles, false, "*.so"))
                EXPECT_EQ (truncate (library.getFullPathName().toRawUTF8(), library.getSize() / 2), 0);

        return copy;
    }

    static Render renderWith (const juce::File& bundle)
    {
        return runRenderer ({ "--lv2", bundle.getFullPathName(), exampleRecording.getFullPathName() });
    }
};

TEST_F (RenderLv2, ABundleWhoseLibraryIsCutShortIsRefused)
{
    const auto folder = makeTemporaryFolder ("render-lv2");
    const auto damaged = copyBundle (folder, "Damaged", true);

    const auto result = renderWith (damaged);

    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("the LV2 bundle's library cannot be loaded: ")) << result.err;
    EXPECT_TRUE (result.err.contains ("is cut short")) << result.err;
    EXPECT_FALSE (result.midiFile.exists());
}

TEST_F (RenderLv2, TheBundleNamedRunsNotAnotherOfItsUriBesideIt)
{
    // Two bundles of one URI side by side: whichever is named is the one that runs.
    const auto folder = makeTemporaryFolder ("render-lv2");
    const auto good = copyBundle (folder, "Good", false);
    const auto damaged = copyBundle (folder, "Damaged", true);

    const auto fromGood = renderWith (good);
    EXPECT_EQ (fromGood.exitCode, 0) << fromGood.err;
    EXPECT_FALSE (pitchesOf (fromGood).empty());

    const auto fromDamaged = renderWith (damaged);
    EXPECT_EQ (fromDamaged.exitCode, 1) << fromDamaged.err;
    EXPECT_TRUE (fromDamaged.err.contains ("is cut short")) << fromDamaged.err;
}
