#pragma once

// The record tags of the .tabfx format, one namespace per context: the same number means
// different things in different contexts. Every record list is closed by `end`.
//
// Threads: constants only.

namespace TabFxTags
{
constexpr int end = 1;
constexpr int formatVersion = 2; // the newest version read and the one written

namespace SongSection
{
constexpr int text1 = 3, text2 = 4, text3 = 5, number = 6, ignored = 10, track = 12, events = 16, version = 43;
}

namespace TrackHeader
{
constexpr int name = 3, text2 = 9, settings = 13, olderTuning = 14, tuning = 36, tempo = 47;
}

namespace Event
{
constexpr int kind = 2, time = 8, kindAndTime = 15, notes = 18, header = 28, marker = 30;
constexpr int firstController = 37; // tags 37 to 42: controller kinds 0 to 5
} // namespace Event

namespace Note
{
constexpr int older = 17, string = 19, fret = 20, olderPitch = 21, attribute7 = 22, attribute6 = 23, finger = 24,
              attributeWord = 25, attributeMap = 26, attribute8 = 27, packed = 29;
}

namespace DataSection
{
constexpr int restDiscarded = 11, sampleBank = 31, discardedBlock = 32, olderFrames = 45, olderAudio = 46, frames = 48,
              audio = 49;
}

namespace Bank
{
constexpr int data = 32;
}

namespace Sound
{
constexpr int position = 8, channel = 19, key = 21, velocity = 23, loop = 33, tuneCents = 34, keyRange = 44,
              auxValue = 50;
}
} // namespace TabFxTags
