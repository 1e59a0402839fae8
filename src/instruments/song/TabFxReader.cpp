/*
 * Turns the bytes of a .tabfx file into a Song. The static read loads the whole stream into memory
 * and runs one reader over it; readSong goes through the tagged records and hands track headers,
 * events and the data section to methods that move the same cursor forward. Order matters: events
 * and data name their track by index, so its header must come earlier in the file, and events
 * start from the tuning that header gave. Refusals thrown at any depth, in the bank reader too,
 * end in read as a null song and a reason.
 */
#include "instruments/song/TabFxReader.h"

#include "instruments/song/TabFxTags.h"

namespace Tags = TabFxTags;

//==============================================================================
Song::Ptr TabFxReader::read (juce::InputStream& input, bool stereoSounds, bool headersOnly, juce::String& error)
{
    // A reason left from an earlier call would otherwise remain after a successful read.
    error.clear();

    try
    {
        juce::MemoryBlock file;
        const auto total = input.getTotalLength();

        // A first check that spares loading a file known to be too large. A stream that does not
        // know its length reports -1 and passes, so the bytes really read are checked again below.
        if (total > maxFileBytes)
            refuse ("the file is larger than " + juce::String (maxFileBytes >> 20) + " MB");

        // One byte more than allowed is asked for, so that a file of exactly the limit can be told
        // from a longer one.
        input.readIntoMemoryBlock (file, maxFileBytes + 1);

        if ((juce::int64) file.getSize() > maxFileBytes)
            refuse ("the file is larger than " + juce::String (maxFileBytes >> 20) + " MB");

        // The reader keeps a pointer into the block, so the block has to stay alive and unchanged
        // until readSong returns.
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
    : TabFxCursor (static_cast<const uint8_t*> (file.getData()), file.getSize()),
      stereo (stereoSounds)
{
}

//==============================================================================
Song::Ptr TabFxReader::readSong (bool headersOnly)
{
    song = new Song();

    for (;;)
    {
        // Gives a clearer reason than the refusal readInt8 would throw here. The song section must
        // be closed by its end tag, even in a file without a data section.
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
            // This tag has no value, so there is nothing to step over.
            case Tags::SongSection::ignored:
                break;

            case Tags::SongSection::track:
            {
                Track::Ptr track = new Track();
                readTrackHeader (*track);
                // The place in this list is the number by which events and data find the track, so
                // headers must be added in file order.
                song->tracks.push_back (track);
                break;
            }

            case Tags::SongSection::events:
                // Song records that stand after the first events are therefore missing from a
                // headers-only result.
                if (headersOnly)
                    return song;
                readEvents();
                break;

            case Tags::SongSection::version:
            {
                const auto version = readInt32();
                // Older versions are accepted, and so is a file without this record; the number
                // itself is not kept.
                if (version > Tags::formatVersion)
                    refuse ("the file has format version " + juce::String (version) + "; this program reads up to "
                            + juce::String (Tags::formatVersion));
                break;
            }

            default:
                // Nothing in the file gives the length of an unknown record, so the start of the
                // next one cannot be found.
                refuse ("unknown record " + juce::String (tag) + " in the song section");
        }
    }
}

// Fields whose tag is absent keep the track's defaults, and a repeated tag replaces the earlier
// value. Unlike in the song section, an unknown tag is passed over as one byte, so a new tag with
// a value needs a case that consumes it.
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
                // The size of track.settings sets how many 16-bit values are taken from the file;
                // changing that array changes the layout read here.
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
                // This form carries no capo, so one from an earlier tuning record must not remain.
                track.tuning.capo = 0;
                break;
            }

            case Tags::TrackHeader::tuning:
            {
                const auto capo = readInt8();
                // A negative count is read as no strings.
                const int count = juce::jmax (0, (int) readInt8());
                // Steps over all the given pitches at once, so the next tag is found however many
                // of them the tuning keeps.
                const auto* pitches = take ((size_t) count);
                track.tuning = Track::tuningFromOpenPitches (pitches, count);
                // Has to follow the assignment above, which replaces the whole tuning, its capo
                // included.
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

    // The number is a signed byte, so negative values are possible and are refused along with
    // those past the last track read so far.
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

// Builds one event from its tags, starting from the track's tuning, which readNote may need to
// work out a fret. Controller values go to the track and not into the event.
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
                // The tag itself implies the kind. A zero or negative count adds no notes.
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
                // Read into two variables because C++ does not fix the order in which function
                // arguments are evaluated, and the file's order must hold.
                const auto first = readUInt8();
                const auto second = readUInt8();
                event->chordOrMarker = TrackEvent::packMarker (first, second);
                break;
            }

            default:
                // The tag itself tells the controller: firstController + 2 is index 2. The value
                // is filed under the event's time as read so far, so the time tag has to come
                // before it; a later value for the same time and controller replaces the earlier
                // one.
                if (tag >= Tags::Event::firstController
                    && tag < Tags::Event::firstController + Track::numControllerKinds)
                    controllers[event->time][tag - Tags::Event::firstController] = readInt8();
                break;
        }
    }

    return event;
}

// Fields without a tag keep TabNote's defaults; the tuning is used only by the olderPitch tag.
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
                // Turns a pitch into a fret on string 0: pitch 45 on an open string of 40 with
                // capo 2 gives fret 3. The result is cut to 8 bits, so a capo of -1, cast to 255,
                // still counts as one fret more.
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
                    // Read ahead of the assignment below, where C++17 would evaluate the right
                    // side first and so swap key and value. A repeated key keeps its last value.
                    const auto key = readUInt8();
                    map[key] = readUInt8();
                }
                // Replaces the map of an earlier record as a whole; a zero or negative count
                // leaves an empty one.
                note.attributeMap = std::move (map);
                break;
            }

            case Tags::Note::attribute8:
                note.attribute8 = readUInt8();
                break;

            case Tags::Note::packed:
                // The same four bytes in the same order as the older form, followed by the finger.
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
            {
                auto& track = dataTrack (readUInt8());
                // The bank reader works on this very cursor, so afterwards the position is just
                // behind the bank's end tag and the loop goes on from there.
                track.sampleBank = TabFxBankReader::read (*this, stereo);
                break;
            }
            case Tags::DataSection::discardedBlock:
                // Read only to move past it; the copy is dropped at once.
                readBlock();
                break;

            case Tags::DataSection::olderFrames:
            case Tags::DataSection::frames:
            {
                // The older form has no track number byte and belongs to the first track; reading
                // one there would take a byte of the frame count.
                auto& track = dataTrack (tag == Tags::DataSection::frames ? readUInt8() : 0);
                const auto frameCount = readInt32();
                track.frameData = readBlock();
                // A negative count is stored as zero.
                track.frameCount = juce::jmax (0, frameCount);
                break;
            }

            case Tags::DataSection::olderAudio:
            case Tags::DataSection::audio:
            {
                auto& track = dataTrack (tag == Tags::DataSection::audio ? readUInt8() : 0);
                // A second audio record for the same track replaces the first.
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
    // No test for negative numbers is needed, as callers pass an unsigned byte or 0. In a song
    // without tracks even index 0 is refused, which covers the older records.
    if (index >= (int) song->tracks.size())
        refuse ("data for track " + juce::String (index) + ", but the file has "
                + juce::String ((int) song->tracks.size()) + " tracks");

    return *song->tracks[(size_t) index];
}
