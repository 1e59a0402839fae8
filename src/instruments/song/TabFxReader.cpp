#include "instruments/song/TabFxReader.h"

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "instruments/song/TabFxTags.h"

#include <cmath>
#include <cstring>

namespace Tags = TabFxTags;

namespace
{
/** Why a file is refused; caught in TabFxReader::read(), never leaves it. */
struct Refusal
{
    juce::String reason;
};

constexpr int numMarkedChannels = 7;      // channels 1 to 7 get the open low key rule
constexpr size_t minSoundRecordBytes = 5; // its length and its end tag
} // namespace

//==============================================================================
Song::Ptr TabFxReader::read (juce::InputStream& input, bool stereoSounds, bool headersOnly, juce::String& error)
{
    error.clear();

    try
    {
        juce::MemoryBlock file;
        const auto total = input.getTotalLength();

        if (total > maxFileBytes)
            refuse ("the file is larger than " + juce::String (maxFileBytes >> 20) + " MB");

        input.readIntoMemoryBlock (file, maxFileBytes + 1);

        if ((juce::int64) file.getSize() > maxFileBytes)
            refuse ("the file is larger than " + juce::String (maxFileBytes >> 20) + " MB");

        TabFxReader reader (file, stereoSounds);
        return reader.readSong (headersOnly);
    }
    catch (const Refusal& refusal)
    {
        error = refusal.reason;
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to read the file";
    }

    return {};
}

TabFxReader::TabFxReader (const juce::MemoryBlock& file, bool stereoSounds)
    : data (static_cast<const uint8_t*> (file.getData())),
      size (file.getSize()),
      stereo (stereoSounds)
{
}

void TabFxReader::refuse (const juce::String& reason)
{
    throw Refusal { reason };
}

//==============================================================================
Song::Ptr TabFxReader::readSong (bool headersOnly)
{
    song = new Song();

    for (;;)
    {
        if (atEnd())
            refuse ("the file ends inside its song section");

        const int tag = readInt8();

        switch (tag)
        {
            case Tags::end:
                if (! headersOnly)
                    readDataSection();
                return song;

            case Tags::SongSection::text1:
                song->text1 = readString();
                break;
            case Tags::SongSection::text2:
                song->text2 = readString();
                break;
            case Tags::SongSection::text3:
                song->text3 = readString();
                break;
            case Tags::SongSection::number:
                song->number = readInt32();
                break;
            case Tags::SongSection::ignored:
                break;

            case Tags::SongSection::track:
            {
                Track::Ptr track = new Track();
                readTrackHeader (*track);
                song->tracks.push_back (track);
                break;
            }

            case Tags::SongSection::events:
                if (headersOnly)
                    return song;
                readEvents();
                break;

            case Tags::SongSection::version:
            {
                const auto version = readInt32();
                if (version > Tags::formatVersion)
                    refuse ("the file has format version " + juce::String (version) + "; this program reads up to "
                            + juce::String (Tags::formatVersion));
                break;
            }

            default:
                refuse ("unknown record " + juce::String (tag) + " in the song section");
        }
    }
}

void TabFxReader::readTrackHeader (Track& track)
{
    for (int tag = readInt8(); tag != Tags::end; tag = readInt8())
    {
        switch (tag)
        {
            case Tags::TrackHeader::name:
                track.name = readString();
                break;
            case Tags::TrackHeader::text2:
                track.text2 = readString();
                break;

            case Tags::TrackHeader::settings:
                for (auto& setting : track.settings)
                    setting = readInt16();
                track.flagA = readUInt8() != 0;
                track.flagB = readUInt8() != 0;
                break;

            case Tags::TrackHeader::olderTuning:
            {
                const int count = readInt8();
                const int given = juce::jlimit (0, Tuning::maxStrings, count);
                track.tuning.stringCount = (uint8_t) given;
                for (int i = 0; i < given; ++i)
                    track.tuning.pitches[(size_t) i] = readUInt8();
                track.tuning.capo = 0;
                break;
            }

            case Tags::TrackHeader::tuning:
            {
                const auto capo = readInt8();
                const int count = juce::jmax (0, (int) readInt8());
                const auto* pitches = take ((size_t) count);
                track.tuning = Track::tuningFromOpenPitches (pitches, count);
                track.tuning.capo = capo;
                break;
            }

            case Tags::TrackHeader::tempo:
                track.tempo = readInt32();
                break;
            default:
                break;
        }
    }
}

void TabFxReader::readEvents()
{
    const int trackNumber = readInt8();

    if (trackNumber < 0 || trackNumber >= (int) song->tracks.size())
        refuse ("events for track " + juce::String (trackNumber) + ", but the file has "
                + juce::String ((int) song->tracks.size()) + " tracks");

    const auto count = readInt32();

    // Every event takes at least its end tag.
    if (count < 0 || (size_t) count > remaining())
        refuse ("an event count of " + juce::String (count) + " with " + juce::String ((juce::int64) remaining())
                + " bytes left");

    auto& track = *song->tracks[(size_t) trackNumber];

    for (int32_t i = 0; i < count; ++i)
        track.addEvent (readEvent (track));
}

std::unique_ptr<TrackEvent> TabFxReader::readEvent (Track& track)
{
    auto event = std::make_unique<TrackEvent> (track.tuning);
    auto& controllers = track.controllers;

    for (int tag = readInt8(); tag != Tags::end; tag = readInt8())
    {
        switch (tag)
        {
            case Tags::Event::kind:
                event->kind = (EventKind) readInt8();
                break;
            case Tags::Event::time:
                event->time = readInt32();
                break;

            case Tags::Event::kindAndTime:
                event->kind = (EventKind) readInt8();
                event->time = readInt32();
                break;

            case Tags::Event::notes:
            {
                event->kind = EventKind::notes;
                const int count = readInt8();
                for (int i = 0; i < count; ++i)
                    event->addNote (readNote (event->tuning));
                break;
            }

            case Tags::Event::header:
                event->kind = (EventKind) readInt8();
                event->time = readInt32();
                event->flags = readUInt8();
                event->grip = readUInt8();
                break;

            case Tags::Event::marker:
            {
                const auto first = readUInt8();
                const auto second = readUInt8();
                event->chordOrMarker = TrackEvent::packMarker (first, second);
                break;
            }

            default:
                if (tag >= Tags::Event::firstController
                    && tag < Tags::Event::firstController + Track::numControllerKinds)
                    controllers[event->time][tag - Tags::Event::firstController] = readInt8();
                break;
        }
    }

    return event;
}

TabNote TabFxReader::readNote (const Tuning& tuning)
{
    TabNote note;

    for (int tag = readInt8(); tag != Tags::end; tag = readInt8())
    {
        switch (tag)
        {
            case Tags::Note::older:
                note.string = readUInt8();
                note.fret = readUInt8();
                note.attribute6 = readUInt8();
                note.attribute7 = readUInt8();
                break;

            case Tags::Note::string:
                note.string = readUInt8();
                break;
            case Tags::Note::fret:
                note.fret = readUInt8();
                break;

            case Tags::Note::olderPitch:
                note.string = 0;
                note.fret = (uint8_t) (readUInt8() - tuning.pitches[0] - (uint8_t) tuning.capo);
                break;

            case Tags::Note::attribute7:
                note.attribute7 = readUInt8();
                break;
            case Tags::Note::attribute6:
                note.attribute6 = readUInt8();
                break;
            case Tags::Note::finger:
                note.finger = readUInt8();
                break;
            case Tags::Note::attributeWord:
                note.attributeWord = readUInt32();
                break;

            case Tags::Note::attributeMap:
            {
                std::map<uint8_t, uint8_t> map;
                const int count = readInt8();
                for (int i = 0; i < count; ++i)
                {
                    const auto key = readUInt8();
                    map[key] = readUInt8();
                }
                note.attributeMap = std::move (map);
                break;
            }

            case Tags::Note::attribute8:
                note.attribute8 = readUInt8();
                break;

            case Tags::Note::packed:
                note.string = readUInt8();
                note.fret = readUInt8();
                note.attribute6 = readUInt8();
                note.attribute7 = readUInt8();
                note.finger = readUInt8();
                break;

            default:
                break;
        }
    }

    return note;
}

//==============================================================================
void TabFxReader::readDataSection()
{
    // A tag that is the last byte of the file has nothing to act on.
    while (remaining() > 1)
    {
        const int tag = readInt8();

        switch (tag)
        {
            case Tags::end:
            case Tags::DataSection::restDiscarded:
                return;

            case Tags::DataSection::sampleBank:
                readSampleBank();
                break;
            case Tags::DataSection::discardedBlock:
                readBlock();
                break;

            case Tags::DataSection::olderFrames:
            case Tags::DataSection::frames:
            {
                auto& track = dataTrack (tag == Tags::DataSection::frames ? readUInt8() : 0);
                const auto frameCount = readInt32();
                track.frameData = readBlock();
                track.frameCount = juce::jmax (0, frameCount);
                break;
            }

            case Tags::DataSection::olderAudio:
            case Tags::DataSection::audio:
            {
                auto& track = dataTrack (tag == Tags::DataSection::audio ? readUInt8() : 0);
                track.audioData = readBlock();
                break;
            }

            default:
                break;
        }
    }
}

Track& TabFxReader::dataTrack (int index)
{
    if (index >= (int) song->tracks.size())
        refuse ("data for track " + juce::String (index) + ", but the file has "
                + juce::String ((int) song->tracks.size()) + " tracks");

    return *song->tracks[(size_t) index];
}

void TabFxReader::readSampleBank()
{
    auto& track = dataTrack (readUInt8());

    SampleBank::Ptr bank = new SampleBank();
    const auto gain = readFloat();
    bank->gain = std::isfinite (gain) ? gain : 1.0f;

    const auto soundCount = readInt32();
    const auto grooveCount = readInt32();
    const auto records = (juce::int64) soundCount + (juce::int64) grooveCount;

    if (soundCount < 0 || grooveCount < 0 || records * (juce::int64) minSoundRecordBytes > (juce::int64) remaining())
        refuse ("a sample bank of " + juce::String (soundCount) + " sounds and " + juce::String (grooveCount)
                + " grooves with " + juce::String ((juce::int64) remaining()) + " bytes left");

    std::vector<SoundRecord> sounds;
    for (int32_t i = 0; i < soundCount; ++i)
        sounds.push_back (readSoundRecord());

    // On each channel 1 to 7 the first sound with the lowest key reaches down to key 0.
    for (int channel = 1; channel <= numMarkedChannels; ++channel)
    {
        SoundRecord* lowest = nullptr;
        for (auto& sound : sounds)
            if (sound.channel == channel && sound.positions.empty()
                && (lowest == nullptr || sound.lowKey < lowest->lowKey))
                lowest = &sound;

        if (lowest != nullptr)
            lowest->lowKey = 0;
    }

    for (const auto& sound : sounds)
        addToBank (*bank, sound);

    for (int32_t i = 0; i < grooveCount; ++i)
        addToBank (*bank, readSoundRecord());

    bool hasData = false;

    for (int tag = readInt8(); tag != Tags::end; tag = readInt8())
    {
        if (tag == Tags::Bank::data)
        {
            const auto block = readBlock();
            bank->data.append (block->getData(), block->getSize());
            hasData = true;
        }
    }

    if (hasData && bank->data.getSize() > 0)
        decode (*bank);

    track.sampleBank = bank;
}

TabFxReader::SoundRecord TabFxReader::readSoundRecord()
{
    SoundRecord record;
    record.length = readInt32();

    if (record.length < 0 || record.length > maxSoundSamples)
        refuse ("a sound of " + juce::String (record.length) + " samples (at most " + juce::String (maxSoundSamples)
                + ")");

    for (int tag = readInt8(); tag != Tags::end; tag = readInt8())
    {
        switch (tag)
        {
            case Tags::Sound::position:
                record.positions.insert (readInt32());
                break;
            case Tags::Sound::channel:
                record.channel = readInt8();
                break;

            case Tags::Sound::key:
            {
                const int key = juce::jmax (1, (int) readInt8());
                for (auto* unset : { &record.lowKey, &record.highKey, &record.rootKey })
                    if (*unset == 0)
                        *unset = key;

                if (key < record.lowKey)
                {
                    record.rootKey = record.lowKey;
                    record.lowKey = key;
                }
                else if (key > record.highKey)
                {
                    record.rootKey = record.highKey;
                    record.highKey = key;
                }
                else
                {
                    record.rootKey = key;
                }
                break;
            }

            case Tags::Sound::velocity:
            {
                const int velocity = juce::jmax (1, (int) readInt8());
                if (record.lowVelocity == 0)
                    record.lowVelocity = velocity;
                if (record.highVelocity == 0)
                    record.highVelocity = velocity;
                record.lowVelocity = juce::jmin (record.lowVelocity, velocity);
                record.highVelocity = juce::jmax (record.highVelocity, velocity);
                break;
            }

            case Tags::Sound::loop:
                record.loopStart = readInt32();
                record.loopEnd = readInt32();
                break;

            case Tags::Sound::tuneCents:
                record.tuneCents = readInt8();
                break;

            case Tags::Sound::keyRange:
            {
                record.rootKey = readInt8();
                const int low = readInt8();
                record.highKey = readInt8();
                record.lowKey = juce::jmin (low, record.highKey);
                break;
            }

            case Tags::Sound::auxValue:
                record.auxValue = readInt32();
                break;
            default:
                break;
        }
    }

    // Loop points stay inside the sound; a loop start beyond its end plays no loop.
    record.loopEnd = juce::jlimit (0, record.length, record.loopEnd);
    record.loopStart = juce::jlimit (0, record.loopEnd, record.loopStart);
    return record;
}

void TabFxReader::addToBank (SampleBank& bank, const SoundRecord& record)
{
    if (! record.positions.empty())
    {
        Groove::Ptr groove = new Groove();
        groove->positions = record.positions;
        groove->length = record.length;
        bank.grooves.push_back (groove);
        return;
    }

    Sampler::Sound::Ptr sound;
    if (stereo)
        sound = new StereoSound();
    else
        sound = new MonoSound();

    sound->numSamples = record.length;
    sound->channel = record.channel;
    sound->lowKey = record.lowKey;
    sound->highKey = record.highKey;
    sound->rootKey = record.rootKey;
    sound->lowVelocity = record.lowVelocity;
    sound->highVelocity = record.highVelocity;
    sound->loopStart = record.loopStart;
    sound->loopEnd = record.loopEnd;
    sound->tuneCents = record.tuneCents;
    sound->auxValue = record.auxValue;
    bank.sounds.push_back (sound);
}

void TabFxReader::decode (SampleBank& bank)
{
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatReader> reader (
        ogg.createReaderFor (new juce::MemoryInputStream (bank.data, false), true));

    // Audio that does not open leaves the sounds and grooves without samples.
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0))
        return;

    juce::int64 total = 0;
    for (const auto& sound : bank.sounds)
        total += sound->numSamples;
    for (const auto& groove : bank.grooves)
        total += groove->length;

    if (total > reader->lengthInSamples)
        refuse ("the sample bank's sounds and grooves last " + juce::String (total) + " samples, its audio "
                + juce::String (reader->lengthInSamples));

    if (total * (juce::int64) reader->numChannels > maxBankValues)
        refuse ("the sample bank's audio is too long");

    juce::int64 start = 0;

    for (auto& sound : bank.sounds)
    {
        const int length = sound->numSamples;
        sound->sampleRate = reader->sampleRate;
        sound->readSamples (*reader, start, length);
        start += length;
    }

    for (auto& groove : bank.grooves)
    {
        auto audio = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, groove->length);
        audio->clear();
        reader->read (audio.get(), 0, groove->length, start, true, true);
        groove->setAudio (std::move (audio));
        start += groove->length;
    }
}

std::unique_ptr<juce::MemoryBlock> TabFxReader::readBlock()
{
    const auto count = readInt32();

    // A negative count stands for the rest of the file.
    const size_t length = count < 0 ? remaining() : (size_t) count;

    if (length > remaining())
        refuse ("a block of " + juce::String (count) + " bytes with " + juce::String ((juce::int64) remaining())
                + " bytes left");

    return std::make_unique<juce::MemoryBlock> (take (length), length);
}

//==============================================================================
const uint8_t* TabFxReader::take (size_t count)
{
    if (count > remaining())
        refuse ("the file ends inside a record");

    const auto* bytes = data + position;
    position += count;
    return bytes;
}

int16_t TabFxReader::readInt16()
{
    const auto* b = take (2);
    return (int16_t) (uint16_t) (b[0] | (b[1] << 8));
}

uint32_t TabFxReader::readUInt32()
{
    const auto* b = take (4);
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}

int32_t TabFxReader::readInt32()
{
    return (int32_t) readUInt32();
}

float TabFxReader::readFloat()
{
    const auto bits = readUInt32();
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String TabFxReader::readString()
{
    if (atEnd())
        refuse ("the file ends inside a text");

    const auto* start = data + position;
    const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));

    if (zero == nullptr)
        refuse ("the file ends inside a text");

    const auto length = (size_t) (zero - start);
    take (length + 1);
    const auto* text = reinterpret_cast<const char*> (start);

    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    // Not UTF-8: one character per byte, so that what is written again reads back the same.
    juce::String latin1;
    latin1.preallocateBytes (length * 2);
    for (size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) start[i]);
    return latin1;
}
