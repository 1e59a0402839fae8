// The .tabfx format: a song with every field written and read back, a sample bank with Ogg Vorbis
// audio decoded into sounds and grooves of the right lengths and pitches, the reading rules of
// the older records, and files that must be refused (with a message and nothing kept) or read
// safely: truncations, huge and negative counts and lengths, newer versions, corrupt audio.

#include "instruments/song/TabFxFormat.h"
#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "instruments/song/TabFxReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A file built record by record. */
struct Bytes
{
    std::vector<uint8_t> data;

    // Keeps the low eight bits of the value, so -1 becomes 255. Like the other builders it returns
    // the object itself, so records can be chained in file order.
    Bytes& u8 (int v)
    {
        data.push_back ((uint8_t) v);
        return *this;
    }

    // Writes four bytes, lowest first: 0x3f000000 becomes 00 00 00 3f. The cast to unsigned makes
    // a negative value shift as its bit pattern, so -1 becomes four bytes of 255.
    Bytes& i32 (int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back ((uint8_t) ((uint32_t) v >> (8 * i)));
        return *this;
    }

    // Writes the characters up to the terminator and then the terminating zero, so a text holding
    // a zero or lacking its end has to be built with bytes() instead.
    Bytes& text (const char* s)
    {
        for (; *s != 0; ++s)
            data.push_back ((uint8_t) *s);
        return u8 (0);
    }

    Bytes& bytes (std::initializer_list<int> values)
    {
        for (const auto v : values)
            u8 (v);
        return *this;
    }
};

Song::Ptr readBytes (const void* data, size_t size, juce::String& error, bool stereo = false, bool headersOnly = false)
{
    // The stream reads the caller's memory without copying it. Callers often pass a temporary
    // Bytes and use the song after it is gone, so a song must own whatever it keeps.
    juce::MemoryInputStream in (data, size, false);
    return TabFxFormat (stereo).read (in, headersOnly, error);
}

Song::Ptr readBytes (const Bytes& file, juce::String& error, bool stereo = false, bool headersOnly = false)
{
    return readBytes (file.data.data(), file.data.size(), error, stereo, headersOnly);
}

// For files expected to read without a message. A message fails the test but does not stop it, so
// callers still check the song for null before using it.
Song::Ptr readBytes (const Bytes& file)
{
    juce::String error;
    auto song = readBytes (file, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return song;
}

juce::MemoryBlock writeSong (const Song& song)
{
    juce::MemoryBlock block;
    {
        // The inner scope ends the stream before the block is returned: a MemoryOutputStream grows
        // its block in advance and trims it to the written size when destroyed. Without the scope
        // the block could end in surplus bytes.
        juce::MemoryOutputStream out (block, false);
        EXPECT_TRUE (TabFxFormat().write (out, song));
    }
    return block;
}

/** Sines at these frequencies and lengths, one after the other, as one Ogg Vorbis stream. */
juce::MemoryBlock oggOfSines (const std::vector<std::pair<double, int>>& parts, int channels)
{
    juce::MemoryBlock block;
    juce::OggVorbisAudioFormat ogg;
    // The writer takes ownership of the memory stream, which in turn writes into block, so block
    // has to outlive the writer.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        ogg.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, (unsigned) channels, 16, {}, 8));
    EXPECT_NE (writer, nullptr);

    for (const auto& [frequency, length] : parts)
    {
        // Every part starts at phase zero and peaks at 0.5, with the same signal on all channels,
        // so a test may measure whichever channel it likes.
        juce::AudioBuffer<float> audio (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (
                    c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    // Destroying the writer finishes the Ogg stream and flushes its last pages into block.
    // Returning the block before this would give a truncated file.
    writer.reset();
    return block;
}

/** The frequency of a sine from its rising zero crossings, away from the ends. */
double frequencyOf (const float* samples, int length, double rate)
{
    // Counts whole periods between the first and the last rising crossing. The first crossing just
    // marks the start, so crossings ends up as the number of periods, not of crossings. A tenth is
    // skipped at each end, where the lossy codec may blur one sine into its neighbour: 8820
    // samples are searched from 882 to 7937. The length must be at least 10, or samples[i - 1]
    // would start before the array.
    int first = -1, last = -1, crossings = 0;
    for (int i = length / 10; i < length - length / 10; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    // With fewer than two crossings, first and last are equal or unset; 0 is returned instead of
    // dividing, and no expected frequency in these tests matches it.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Builds the song used for the round trip and for the truncation test. Values are picked to differ
// from defaults and to strain their storage, and the second track stays nearly empty so that
// absent fields are tested too.
Song::Ptr songWithEveryField()
{
    Song::Ptr song = new Song();
    song->text1 = "Title \xc3\xa9";
    song->text2 = "Artist";
    song->text3 = "Notes";
    song->number = -77;

    Track::Ptr first = new Track();
    first->name = "Bass";
    first->text2 = "second text";
    // The -2 and the 32000 need a signed field wider than one byte, so a setting stored too
    // narrowly would come back changed.
    first->settings = { 9, -2, 25, 127, 64, 1, 2, 3, 32000 };
    first->flagA = true;
    first->tuning = { 5, { 23, 28, 33, 38, 43, 48, 53 }, -2, 0 };
    first->tempo = 96;

    Track::Ptr second = new Track(); // tempo 0, default everything
    song->tracks = { first, second };

    // Events are created with the track's tuning, so the tuning has to be set before this point;
    // the round trip expects every event read back to carry its track's tuning.
    auto marker = std::make_unique<TrackEvent> (first->tuning);
    marker->time = 0;
    marker->chordOrMarker = TrackEvent::packMarker (3, 12);
    marker->flags = 5;
    // The three events lie at 0, 480 and 960 because addEvent merges events of equal time, which
    // would leave fewer than the test means to write.
    first->addEvent (std::move (marker));

    auto chord = std::make_unique<TrackEvent> (first->tuning);
    chord->kind = EventKind::notes;
    chord->time = 480;
    chord->grip = 7;
    TabNote full;
    full.string = 4;
    full.fret = 12;
    full.attribute6 = 6;
    full.attribute7 = 7;
    full.attribute8 = 8;
    full.finger = 3;
    // Uses the top bit of the 32, so a sign error or a narrower field would show.
    full.attributeWord = 0xdeadbeef;
    full.attributeMap = std::map<uint8_t, uint8_t> { { 9, 1 }, { 2, 200 } };
    chord->addNote (full);
    // A plain note straight after the full one shows whether attributes of one note leak into the
    // next.
    chord->addNote (TabNote {});
    first->addEvent (std::move (chord));

    auto extra = std::make_unique<TrackEvent> (first->tuning);
    extra->kind = EventKind::extra;
    extra->time = 960;
    first->addEvent (std::move (extra));

    // Setting changes are keyed by time, then by kind. These share the times of the chord and the
    // extra event, and the -3 checks that the sign survives.
    first->controllers[480] = { { 0, 100 }, { 5, -3 } };
    first->controllers[960] = { { 2, 7 } };

    // Just eight opaque bytes: the block is compared as stored, so it need not be playable audio.
    // One track has audio and the other has frames, so each block is also tested as absent.
    first->audioData = std::make_unique<juce::MemoryBlock> ("RIFF....", 8);
    second->frameData = std::make_unique<juce::MemoryBlock> ("frames", 6);
    second->frameCount = 3;
    return song;
}
} // namespace

TEST (TabFxFormat, ASongWithEveryFieldReadsBackAsWritten)
{
    const auto original = songWithEveryField();
    const auto file = writeSong (*original);

    juce::String error;
    const auto song = readBytes (file.getData(), file.getSize(), error);
    ASSERT_NE (song, nullptr) << error;

    EXPECT_EQ (song->text1, original->text1);
    EXPECT_EQ (song->text2, "Artist");
    EXPECT_EQ (song->text3, "Notes");
    EXPECT_EQ (song->number, -77);
    ASSERT_EQ (song->tracks.size(), 2u);

    for (size_t t = 0; t < 2; ++t)
    {
        const auto& a = *original->tracks[t];
        const auto& b = *song->tracks[t];
        EXPECT_EQ (b.name, a.name);
        EXPECT_EQ (b.text2, a.text2);
        EXPECT_EQ (b.settings, a.settings);
        EXPECT_EQ (b.flagA, a.flagA);
        EXPECT_EQ (b.flagB, a.flagB);
        EXPECT_EQ (b.tempo, a.tempo);
        EXPECT_EQ (b.controllers, a.controllers);
        EXPECT_EQ (b.markerIndex, a.markerIndex);
        EXPECT_EQ (b.frameCount, a.frameCount);
        // Presence is compared first, so a block lost or invented in reading fails here, while the
        // contents are compared only when both exist.
        EXPECT_EQ (b.audioData != nullptr, a.audioData != nullptr);
        if (a.audioData != nullptr && b.audioData != nullptr)
        {
            EXPECT_EQ (*b.audioData, *a.audioData);
        }
        if (a.frameData != nullptr)
        {
            ASSERT_NE (b.frameData, nullptr);
            EXPECT_EQ (*b.frameData, *a.frameData);
        }
        // An assertion rather than an expectation, as the loop below indexes both lists by the
        // original's count.
        ASSERT_EQ (b.events.size(), a.events.size());

        for (int e = 0; e < a.events.size(); ++e)
        {
            EXPECT_EQ (b.events[e]->kind, a.events[e]->kind);
            EXPECT_EQ (b.events[e]->time, a.events[e]->time);
            EXPECT_EQ (b.events[e]->flags, a.events[e]->flags);
            EXPECT_EQ (b.events[e]->grip, a.events[e]->grip);
            EXPECT_EQ (b.events[e]->chordOrMarker, a.events[e]->chordOrMarker);
            EXPECT_EQ (b.events[e]->notes, a.events[e]->notes);
            EXPECT_EQ (b.events[e]->tuning, a.tuning);
        }
    }

    // The tuning's unused slots follow the open-pitch rule, so compare what is used.
    EXPECT_EQ (song->tracks[0]->tuning.stringCount, 5);
    EXPECT_EQ (song->tracks[0]->tuning.capo, -2);
    EXPECT_EQ (song->tracks[0]->tuning.pitches[4], 43);
    EXPECT_EQ (song->tracks[1]->tuning, Tuning());
}

TEST (TabFxFormat, ASampleBankDecodesItsSoundsAndGroovesFromOneOggStream)
{
    const int lengths[] = { 8820, 13230, 6000 };
    // The records carry lengths but no offsets, so sounds and grooves are cut from the stream in
    // record order: samples 0 to 8819, 8820 to 22049, and the groove from 22050 to 28049. The
    // different pitches reveal a cut at the wrong place.
    const auto ogg = oggOfSines ({ { 440.0, lengths[0] }, { 220.0, lengths[1] }, { 110.0, lengths[2] } }, 2);

    Bytes file;
    file.bytes ({ 12, 1, 1 }); // one track; end of the song section
    // Opens the bank of track 0: the gain as the bits of a float, then the number of sounds, then
    // the number of grooves.
    file.u8 (31).u8 (0).i32 (0x3f000000 /* 0.5f */).i32 (2).i32 (1);
    // Root key 69 and keys 60 to 72, a loop from 100 to 8000, channel 2. The low key is expected
    // to read back as 0, not 60, because nothing on that channel lies lower.
    file.i32 (lengths[0]).bytes ({ 44, 69, 60, 72, 33 }).i32 (100).i32 (8000).bytes ({ 19, 2, 1 });
    file.i32 (lengths[1]).bytes ({ 44, 57, 40, 59, 34, 20, 1 });
    // Position 0 is given twice on purpose: the positions form a set, so 0, 3000, 0 reads as two
    // entries.
    file.i32 (lengths[2]).u8 (8).i32 (0).u8 (8).i32 (3000).u8 (8).i32 (0).u8 (1);
    file.u8 (32).i32 ((int32_t) ogg.getSize());
    file.data.insert (file.data.end(), (const uint8_t*) ogg.getData(), (const uint8_t*) ogg.getData() + ogg.getSize());
    file.u8 (1);

    // The same bytes are decoded both ways; the choice lies with the reader, not in the file.
    for (const bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo sounds" : "mono sounds");
        juce::String error;
        const auto song = readBytes (file, error, stereo);
        ASSERT_NE (song, nullptr) << error;

        const auto bank = song->tracks[0]->sampleBank;
        ASSERT_NE (bank, nullptr);
        EXPECT_FLOAT_EQ (bank->gain, 0.5f);
        ASSERT_EQ (bank->sounds.size(), 2u);
        ASSERT_EQ (bank->grooves.size(), 1u);
        EXPECT_EQ (bank->data.getSize(), ogg.getSize());

        const double expected[] = { 440.0, 220.0 };
        for (size_t i = 0; i < 2; ++i)
        {
            auto& sound = *bank->sounds[i];
            EXPECT_EQ (sound.getNumSamples(), lengths[i]);
            EXPECT_EQ (sound.sampleRate, 44100.0);

            std::vector<float> samples ((size_t) lengths[i]);
            // Stereo sounds hold float channels and mono sounds 16-bit samples. Both are brought
            // to floats here so that one frequency check serves them.
            if (stereo)
            {
                ASSERT_NE (dynamic_cast<StereoSound*> (&sound), nullptr);
                EXPECT_EQ (sound.getNumChannels(), 2);
                std::copy_n (sound.getChannelData (0), lengths[i], samples.begin());
            }
            else
            {
                ASSERT_NE (sound.getInt16Data(), nullptr);
                for (int s = 0; s < lengths[i]; ++s)
                    samples[(size_t) s] = sound.getInt16Data()[s] / MonoSound::sampleScale;
            }
            // One percent is 4.4 Hz at 440, loose enough for lossy audio and far too tight to
            // confuse 440 with 220.
            EXPECT_NEAR (frequencyOf (samples.data(), lengths[i], 44100.0), expected[i], expected[i] * 0.01);
        }

        EXPECT_EQ (bank->sounds[0]->rootKey, 69);
        EXPECT_EQ (bank->sounds[0]->lowKey, 0); // the lowest sound of channel 2
        EXPECT_EQ (bank->sounds[0]->loopStart, 100);
        EXPECT_EQ (bank->sounds[0]->loopEnd, 8000);
        EXPECT_EQ (bank->sounds[1]->tuneCents, 20);

        const auto& groove = *bank->grooves[0];
        EXPECT_EQ (groove.length, lengths[2]);
        EXPECT_EQ (groove.positions, (std::set<int32_t> { 0, 3000 }));
        ASSERT_NE (groove.audio, nullptr);
        EXPECT_EQ (groove.audio->getNumSamples(), lengths[2]);
        EXPECT_NEAR (frequencyOf (groove.audio->getReadPointer (0), lengths[2], 44100.0), 110.0, 1.5);
        EXPECT_NEAR (groove.peak, 0.5f, 0.05f);

        // Written again, the bank keeps its fields and its encoded audio unchanged.
        const auto again = writeSong (*song);
        const auto reread = readBytes (again.getData(), again.getSize(), error, stereo);
        ASSERT_NE (reread, nullptr) << error;
        const auto& bank2 = *reread->tracks[0]->sampleBank;
        // Equal bytes mean the writer stores the original Ogg data; encoding the decoded sounds
        // again would lose quality with each save.
        EXPECT_EQ (bank2.data, bank->data);
        ASSERT_EQ (bank2.sounds.size(), 2u);
        EXPECT_EQ (bank2.sounds[1]->getNumSamples(), lengths[1]);
        EXPECT_EQ (bank2.sounds[0]->channel, 2);
        EXPECT_EQ (bank2.grooves[0]->positions, groove.positions);
    }
}

TEST (TabFxFormat, SmallFilesAndOlderRecordsReadAsTheFormatSays)
{
    // The end tag alone is a complete file, so the version record is optional; the next line shows
    // version 2 accepted, while version 3 is refused in the test of bad files.
    EXPECT_NE (readBytes (Bytes().bytes ({ 1 })), nullptr);
    EXPECT_NE (readBytes (Bytes().bytes ({ 43, 2, 0, 0, 0, 1 })), nullptr);

    // The first track gives four pitches, and the unused slots continue in fourths from 43: 48,
    // 53, 58. The second gives a string count of 0, which yields six strings in standard tuning
    // while its capo of 2 is kept.
    const auto tuned = readBytes (Bytes().bytes ({ 12, 36, 2, 4, 28, 33, 38, 43, 1, 12, 36, 2, 0, 1, 1 }));
    ASSERT_NE (tuned, nullptr);
    EXPECT_EQ (tuned->tracks[0]->tuning, (Tuning { 4, { 28, 33, 38, 43, 48, 53, 58 }, 2, 0 }));
    EXPECT_EQ (tuned->tracks[1]->tuning, (Tuning { 6, { 40, 45, 50, 55, 59, 64, 69 }, 2, 0 }));

    // An older pitch note on 40 45 ...; two note events at one time leave the second.
    const auto notes = readBytes (Bytes()
                                      .bytes ({ 12, 1, 16, 0 })
                                      .i32 (2)
                                      .bytes ({ 18, 1, 21, 45, 1, 1 })
                                      .bytes ({ 18, 1, 29, 3, 3, 0, 0, 0, 1, 1 })
                                      .u8 (1));
    ASSERT_NE (notes, nullptr);
    ASSERT_EQ (notes->tracks[0]->events.size(), 1);
    EXPECT_EQ (notes->tracks[0]->events[0]->notes.front().string, 3);

    const auto older = readBytes (Bytes().bytes ({ 12, 1, 16, 0 }).i32 (1).bytes ({ 18, 1, 21, 45, 1, 1, 1 }));
    ASSERT_NE (older, nullptr);
    // Pitch 45 would also be the open string tuned to 45, but the expected place is fret 5 on the
    // string tuned to 40, as 45 - 40 = 5.
    EXPECT_EQ (older->tracks[0]->events[0]->notes.front().fret, 5);

    // A sound record with groove positions becomes a groove even among the sounds; keys 50, 40, 60.
    Bytes bank;
    bank.bytes ({ 12, 1, 1, 31, 0 }).i32 (0x3f800000).i32 (3).i32 (0);
    // Three single keys make one sound: the first, 50, becomes the root, and the range spans the
    // lowest to the highest, 40 to 60. Its low key stays 40 because the next sound lies lower on
    // the same channel.
    bank.i32 (10).bytes ({ 19, 3, 21, 50, 21, 40, 21, 60, 1 });
    bank.i32 (10).bytes ({ 19, 3, 44, 30, 30, 35, 1 });
    bank.i32 (10).u8 (8).i32 (4).u8 (8).i32 (4).u8 (1);
    bank.u8 (1);
    const auto banked = readBytes (bank);
    ASSERT_NE (banked, nullptr);
    const auto& b = *banked->tracks[0]->sampleBank;
    ASSERT_EQ (b.sounds.size(), 2u);
    ASSERT_EQ (b.grooves.size(), 1u);
    EXPECT_EQ (b.sounds[0]->lowKey, 40);
    EXPECT_EQ (b.sounds[0]->highKey, 60);
    EXPECT_EQ (b.sounds[0]->rootKey, 50);
    EXPECT_EQ (b.sounds[1]->lowKey, 0); // channel 3's lowest
    // The bank has no audio block, yet the sound keeps the length its record declares.
    EXPECT_EQ (b.sounds[1]->getNumSamples(), 10);

    // Headers only: the tracks without their events.
    juce::String error;
    const auto headers = readBytes (Bytes().bytes ({ 12, 3 }).text ("x").bytes ({ 1, 16, 0 }).i32 (1).bytes ({ 1, 1 }),
                                    error, false, true);
    ASSERT_NE (headers, nullptr);
    EXPECT_EQ (headers->tracks[0]->name, "x");
    EXPECT_TRUE (headers->tracks[0]->events.isEmpty());
}

TEST (TabFxFormat, BadFilesAreRefusedWithAMessage)
{
    struct Case
    {
        const char* what;
        Bytes file;
    };

    // Huge counts must be refused, not used to reserve memory. A count of -1 is refused as well,
    // unlike a block length of -1, which is read as the rest of the file.
    const Case cases[] = {
        { "empty", Bytes() },
        { "version 3", Bytes().bytes ({ 43, 3, 0, 0, 0, 1 }) },
        { "unknown song tag", Bytes().bytes ({ 99, 1 }) },
        { "no end of the song section", Bytes().bytes ({ 12, 1 }) },
        { "events of a missing track", Bytes().bytes ({ 16, 0 }).i32 (0).u8 (1) },
        { "event count 2^31-1", Bytes().bytes ({ 12, 1, 16, 0 }).i32 (0x7fffffff).u8 (1) },
        { "event count -1", Bytes().bytes ({ 12, 1, 16, 0 }).i32 (-1).u8 (1) },
        { "block length 0x7fffffff", Bytes().bytes ({ 12, 1, 1, 49, 0 }).i32 (0x7fffffff).bytes ({ 1, 2, 3 }) },
        { "frames of a missing track", Bytes().bytes ({ 1, 48, 0 }).i32 (1).i32 (0) },
        { "sound count 2^31-1", Bytes().bytes ({ 12, 1, 1, 31, 0 }).i32 (0).i32 (0x7fffffff).i32 (0).u8 (1) },
        { "sound count -1", Bytes().bytes ({ 12, 1, 1, 31, 0 }).i32 (0).i32 (-1).i32 (0).u8 (1) },
        { "groove count -1", Bytes().bytes ({ 12, 1, 1, 31, 0 }).i32 (0).i32 (0).i32 (-1).u8 (1) },
        { "sound length 0x7fffffff",
          Bytes().bytes ({ 12, 1, 1, 31, 0 }).i32 (0).i32 (1).i32 (0).i32 (0x7fffffff).bytes ({ 1, 1 }) },
        { "sound length -1", Bytes().bytes ({ 12, 1, 1, 31, 0 }).i32 (0).i32 (1).i32 (0).i32 (-1).bytes ({ 1, 1 }) },
        { "text without its end", Bytes().bytes ({ 3, 'a', 'b' }) },
    };

    for (const auto& c : cases)
    {
        // A fresh string per case, so a message from one case cannot stand in for a missing one in
        // the next.
        juce::String error;
        EXPECT_EQ (readBytes (c.file, error), nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
}

TEST (TabFxFormat, DamagedFilesAreReadSafely)
{
    // A block of length -1 takes the rest of the file.
    const auto rest = readBytes (Bytes().bytes ({ 12, 1, 1, 49, 0 }).i32 (-1).bytes ({ 7, 8, 9 }));
    ASSERT_NE (rest, nullptr);
    EXPECT_EQ (rest->tracks[0]->audioData->getSize(), 3u);

    // Audio that is no Ogg Vorbis leaves the sounds without samples; a loop end beyond the sound is
    // brought inside it.
    Bytes corrupt;
    corrupt.bytes ({ 12, 1, 1, 31, 0 }).i32 (0x3f800000).i32 (1).i32 (0);
    // The loop runs from 50 to 5000 in a sound of 100 samples: the end is brought down to 100 and
    // the start, already inside, stays.
    corrupt.i32 (100).u8 (33).i32 (50).i32 (5000).u8 (1);
    corrupt.u8 (32).i32 (4).bytes ({ 'O', 'g', 'g', 'X' }).u8 (1);
    const auto song = readBytes (corrupt);
    ASSERT_NE (song, nullptr);
    const auto& sound = *song->tracks[0]->sampleBank->sounds[0];
    // Failed decoding is no reading error: the song is returned and the sound has no sample data,
    // so code using it must be ready for null.
    EXPECT_EQ (sound.getInt16Data(), nullptr);
    EXPECT_EQ (sound.loopEnd, 100);
    EXPECT_EQ (sound.loopStart, 50);

    // Every prefix of a valid file is either refused with a message or read.
    const auto ogg = oggOfSines ({ { 440.0, 2000 } }, 1);
    auto full = writeSong (*songWithEveryField());
    Bytes bank;
    bank.bytes ({ 31, 0 }).i32 (0x3f800000).i32 (1).i32 (0).i32 (2000).bytes ({ 44, 60, 50, 70, 1, 32 });
    bank.i32 ((int32_t) ogg.getSize());
    // The bank section follows the finished song file directly, then its audio, then the end tag,
    // so the cuts below also fall inside records, the Ogg data and the gaps between sections.
    full.append (bank.data.data(), bank.data.size());
    full.append (ogg.getData(), ogg.getSize());
    full.append ("\x01", 1);

    juce::String error;
    // The whole file has to read first; otherwise the loop would be testing prefixes of a file
    // that was bad anyway.
    ASSERT_NE (readBytes (full.getData(), full.getSize(), error), nullptr) << error;

    for (size_t length = 0; length < full.getSize(); ++length)
    {
        const auto prefix = readBytes (full.getData(), length, error);
        // Both outcomes are allowed because a cut between two sections can leave a shorter file
        // that is complete in itself.
        EXPECT_TRUE (prefix != nullptr || error.isNotEmpty()) << length;
    }
}

TEST (TabFxFormat, ATextThatIsNotUtf8ReadsBackTheSameAfterWriting)
{
    // None of the bytes from 0xff on forms valid UTF-8 with its neighbours where it looks like a
    // lead byte, so each of the five becomes one character. The 0xc0 just before the zero must not
    // swallow the terminator, or the track record behind it would be read as text.
    const auto song = readBytes (Bytes().bytes ({ 5, 0xff, 0xdf, 0x01, 0x30, 0xc0, 0, 12, 3, 0xe9, 0, 1, 1 }));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->text3.length(), 5);

    const auto file = writeSong (*song);
    juce::String error;
    const auto again = readBytes (file.getData(), file.getSize(), error);
    ASSERT_NE (again, nullptr) << error;
    // The comparison is between the decoded texts, so the written bytes are free to differ from
    // those first read.
    EXPECT_EQ (again->text3, song->text3);
    EXPECT_EQ (again->tracks.at (0)->name, song->tracks.at (0)->name);
}

TEST (TabFxFormat, ATextHoldingAnEncodedZeroReadsBackAfterWriting)
{
    // 0xc0 0x80 decodes to the character zero, which must not cut the text short when written.
    const auto song = readBytes (Bytes().bytes ({ 5, 0xc0, 0x80, 0x07, 0, 1 }));
    ASSERT_NE (song, nullptr);

    const auto file = writeSong (*song);
    juce::String error;
    const auto again = readBytes (file.getData(), file.getSize(), error);
    ASSERT_NE (again, nullptr) << error << "\n" << juce::String::toHexString (file.getData(), (int) file.getSize());
    // Were the character written as a plain zero byte, the reader would end the text there and
    // take the following 0x07 for a record tag.
    EXPECT_EQ (again->text3, song->text3);
}
