/*
 * Serialises a song as a flat stream of one-byte tags, each followed by values in a fixed layout,
 * with nested lists closed by an end tag rather than preceded by a byte length. write() consults
 * canWrite() before the first byte, so a refused song leaves the stream untouched. Track headers
 * come before events and data, because those later records name their track by nothing but its
 * position in song.tracks. The helpers keep no state of their own: the file is defined by the
 * order of the calls, and that order must match what a reader expects.
 */
#include "instruments/song/TabFxWriter.h"

#include "instruments/song/TabFxTags.h"

namespace Tags = TabFxTags;

namespace
{
void writeTag (juce::OutputStream& out, int tag)
{
    out.writeByte ((char) tag);
}
// Keeps the low eight bits of the value, so 200 goes out as 0xC8 and -10 as 246, while 256 would
// become 0. Counts therefore have to be limited before they get here.
void writeByte (juce::OutputStream& out, int value)
{
    out.writeByte ((char) (uint8_t) value);
}
} // namespace

// Checks the counts that write(), writeEvent() and writeNote() later narrow to one byte without
// looking again. A new 8-bit count in the format needs its limit tested here too.
bool TabFxWriter::canWrite (const Song& song)
{
    if ((int) song.tracks.size() > maxTracks)
        return false;

    for (const auto& track : song.tracks)
        for (const auto* event : track->events)
        {
            if ((int) event->notes.size() > maxEntries)
                return false;

            for (const auto& note : event->notes)
                if (note.attributeMap.has_value() && (int) note.attributeMap->size() > maxEntries)
                    return false;
        }

    return true;
}

bool TabFxWriter::write (juce::OutputStream& out, const Song& song)
{
    if (! canWrite (song))
        return false;

    // The version leads the file so that a reader meets it before any record whose layout could
    // depend on it.
    writeTag (out, Tags::SongSection::version);
    out.writeInt (Tags::formatVersion);
    writeTag (out, Tags::SongSection::text1);
    out.writeString (song.text1);
    writeTag (out, Tags::SongSection::text2);
    out.writeString (song.text2);
    writeTag (out, Tags::SongSection::text3);
    out.writeString (song.text3);
    writeTag (out, Tags::SongSection::number);
    out.writeInt (song.number);

    for (const auto& track : song.tracks)
    {
        writeTag (out, Tags::SongSection::track);
        writeTag (out, Tags::TrackHeader::name);
        out.writeString (track->name);

        if (track->text2.isNotEmpty())
        {
            writeTag (out, Tags::TrackHeader::text2);
            out.writeString (track->text2);
        }

        // The settings carry no count: nine 16-bit values and two flag bytes make 20 bytes after
        // the tag. Changing Track::numSettings would change the file layout.
        writeTag (out, Tags::TrackHeader::settings);
        for (const auto setting : track->settings)
            out.writeShort (setting);
        writeByte (out, track->flagA ? 1 : 0);
        writeByte (out, track->flagB ? 1 : 0);

        const int strings = track->tuning.numStrings();
        writeTag (out, Tags::TrackHeader::tuning);
        writeByte (out, track->tuning.capo);
        // The count goes out before the pitches and tells how many bytes follow; tuning slots
        // beyond it are not stored.
        writeByte (out, strings);
        for (int i = 0; i < strings; ++i)
            writeByte (out, track->tuning.pitches[(size_t) i]);

        if (track->tempo > 0)
        {
            writeTag (out, Tags::TrackHeader::tempo);
            out.writeInt (track->tempo);
        }

        writeTag (out, Tags::end);
    }

    // Events need a second pass because the headers of all tracks must already be in the file.
    // Tracks without events are skipped, so each section states its index: if only tracks 0 and 2
    // have events, the sections name 0 and 2.
    for (size_t i = 0; i < song.tracks.size(); ++i)
    {
        const auto& track = *song.tracks[i];
        if (track.events.isEmpty())
            continue;

        writeTag (out, Tags::SongSection::events);
        writeByte (out, (int) i);
        out.writeInt (track.events.size());

        for (const auto* event : track.events)
            writeEvent (out, track, *event);
    }

    // Closes the song section. The data section follows directly, and its tags are read in another
    // context, where the same numbers can mean something else.
    writeTag (out, Tags::end);

    for (size_t i = 0; i < song.tracks.size(); ++i)
        if (const auto& audio = song.tracks[i]->audioData)
        {
            writeTag (out, Tags::DataSection::audio);
            writeByte (out, (int) i);
            writeBlock (out, *audio);
        }

    for (size_t i = 0; i < song.tracks.size(); ++i)
    {
        const auto& track = *song.tracks[i];
        // The block is useful only with its frame count, so a track lacking either one writes no
        // record.
        if (track.frameData != nullptr && track.frameCount > 0)
        {
            writeTag (out, Tags::DataSection::frames);
            writeByte (out, (int) i);
            out.writeInt (track.frameCount);
            writeBlock (out, *track.frameData);
        }
    }

    // A bank without encoded audio is left out whole, including its sound and groove records.
    for (size_t i = 0; i < song.tracks.size(); ++i)
        if (const auto& bank = song.tracks[i]->sampleBank; bank != nullptr && bank->data.getSize() > 0)
            writeSampleBank (out, (int) i, *bank);

    return true;
}

// Writes a fixed header of seven bytes after its tag (kind, four bytes of time, flags, grip), then
// the optional records, then the end tag that closes the event.
void TabFxWriter::writeEvent (juce::OutputStream& out, const Track& track, const TrackEvent& event)
{
    writeTag (out, Tags::Event::header);
    writeByte (out, (int) event.kind);
    out.writeInt (event.time);
    writeByte (out, event.flags);
    writeByte (out, event.grip);

    // Splits what TrackEvent::packMarker() joined: values 3 and 5 are kept as 0x53 and go out as
    // 3, then 5. For other kinds the field holds a chord kind, which is not written.
    if (event.kind == EventKind::marker && event.chordOrMarker != 0)
    {
        writeTag (out, Tags::Event::marker);
        writeByte (out, event.chordOrMarker & 0x0f);
        writeByte (out, event.chordOrMarker >> 4);
    }

    if (! event.notes.empty())
    {
        writeTag (out, Tags::Event::notes);
        writeByte (out, (int) event.notes.size());
        for (const auto& note : event.notes)
            writeNote (out, note);
    }

    // Controller changes live on the track, keyed by time, and are stored with the event of that
    // time. Events that share a time each carry the same changes.
    if (const auto changes = track.controllers.find (event.time); changes != track.controllers.end())
        for (const auto& [kind, value] : changes->second)
            if (kind >= 0 && kind < Track::numControllerKinds)
            {
                // The kind is coded in the tag itself, so kind 2 becomes tag 39. The range check
                // above keeps the tag within 37 to 42; a kind of 6 would give 43, outside the
                // controller tags.
                writeTag (out, Tags::Event::firstController + kind);
                writeByte (out, value);
            }

    writeTag (out, Tags::end);
}

void TabFxWriter::writeNote (juce::OutputStream& out, const TabNote& note)
{
    // The five values after this tag have no tags of their own, so their order is part of the
    // format. The records after them are optional and are left out when zero or empty.
    writeTag (out, Tags::Note::packed);
    writeByte (out, note.string);
    writeByte (out, note.fret);
    writeByte (out, note.attribute6);
    writeByte (out, note.attribute7);
    writeByte (out, note.finger);

    if (note.attribute8 != 0)
    {
        writeTag (out, Tags::Note::attribute8);
        writeByte (out, note.attribute8);
    }

    if (note.finger != 0)
    {
        writeTag (out, Tags::Note::finger);
        writeByte (out, note.finger);
    }

    if (note.attributeWord != 0)
    {
        writeTag (out, Tags::Note::attributeWord);
        out.writeInt ((int) note.attributeWord);
    }

    if (note.attributeMap.has_value() && ! note.attributeMap->empty())
    {
        writeTag (out, Tags::Note::attributeMap);
        writeByte (out, (int) note.attributeMap->size());
        for (const auto& [key, value] : *note.attributeMap)
        {
            writeByte (out, key);
            writeByte (out, value);
        }
    }

    writeTag (out, Tags::end);
}

// Writes both counts first, then exactly that many sound and groove records, then the shared audio
// block. The records have no opening tag; a reader tells them apart by the counts.
void TabFxWriter::writeSampleBank (juce::OutputStream& out, int trackIndex, const SampleBank& bank)
{
    writeTag (out, Tags::DataSection::sampleBank);
    writeByte (out, trackIndex);
    out.writeFloat (bank.gain);
    out.writeInt ((int) bank.sounds.size());
    out.writeInt ((int) bank.grooves.size());

    for (const auto& sound : bank.sounds)
    {
        out.writeInt (sound->getNumSamples());
        writeTag (out, Tags::Sound::keyRange);
        writeByte (out, sound->rootKey);
        writeByte (out, sound->lowKey);
        writeByte (out, sound->highKey);

        if (sound->auxValue != 0)
        {
            writeTag (out, Tags::Sound::auxValue);
            out.writeInt (sound->auxValue);
        }

        // One tag serves both ends of the velocity range, so only the order tells them apart: low
        // first, then high.
        writeTag (out, Tags::Sound::velocity);
        writeByte (out, sound->lowVelocity);
        writeTag (out, Tags::Sound::velocity);
        writeByte (out, sound->highVelocity);
        writeTag (out, Tags::Sound::loop);
        out.writeInt (sound->loopStart);
        out.writeInt (sound->loopEnd);
        writeTag (out, Tags::Sound::tuneCents);
        writeByte (out, sound->tuneCents);

        if (sound->channel > 0)
        {
            writeTag (out, Tags::Sound::channel);
            writeByte (out, sound->channel);
        }

        writeTag (out, Tags::end);
    }

    for (const auto& groove : bank.grooves)
    {
        // The number of positions is not stored. Each one is tagged, and the end tag closes the
        // list, so a groove without positions is just its length and the end tag.
        out.writeInt (groove->length);
        for (const auto position : groove->positions)
        {
            writeTag (out, Tags::Sound::position);
            out.writeInt (position);
        }
        writeTag (out, Tags::end);
    }

    writeTag (out, Tags::Bank::data);
    writeBlock (out, bank.data);
    writeTag (out, Tags::end);
}

// Puts a 32-bit byte count before the raw bytes, which lets a reader find the end of a block
// without understanding its content.
void TabFxWriter::writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block)
{
    out.writeInt ((int) block.getSize());
    out.write (block.getData(), block.getSize());
}
