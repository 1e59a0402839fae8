// Loading the samples of an SFZ bank: the frames, rate and sampler-chunk loop of a WAV file, one
// load per file however many regions use it, and the files a bank may name that must not be
// trusted: missing ones, text named .wav, WAV files cut short or whose header claims more frames
// than the file holds. Each refusal is one error naming the file and the reason; the region
// stays silent and everything else loads.

#include "instruments/sfz/SfzSound.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class SfzSample : public ::testing::Test
{
protected:
    SfzSample()
        : folder (fixtures::makeTemporaryFolder ("sfz-sample-"))
    {
    }

    ~SfzSample() override { folder.deleteRecursively(); }

    juce::File folder;
};

/** The WAV file's bytes with the data chunk's size (the last 4 bytes before "data"'s frames)
    replaced. */
void claimFrames (const juce::File& file, juce::uint32 dataBytes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            const auto le = juce::ByteOrder::swapIfBigEndian (dataBytes);
            std::memcpy (data + i + 4, &le, 4);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            return;
        }
    }

    FAIL() << "no data chunk";
}
} // namespace

TEST_F (SfzSample, AWavFileLoadsWithItsRateLengthAndLoopOncePerFile)
{
    fixtures::SineWav sine;
    sine.loopStart = 1000;
    sine.loopEnd = 2999;
    sine.channels = 2;
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("a.wav"), sine));

    fixtures::SineWav wide;
    wide.channels = 6;
    wide.frames = 100;
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("six.wav"), wide));

    const auto sound = fixtures::loadBank (folder, "<region> sample=a.wav key=1\n<region> sample=A.WAV key=2\n"
                                                   "<region> sample=six.wav\n");
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
    ASSERT_EQ (sound->getNumSamples(), 2);

    const auto* a = sound->getRegion (0).sample;
    ASSERT_EQ (a, sound->getRegion (1).sample);
    ASSERT_NE (a->getBuffer(), nullptr);
    EXPECT_EQ (a->getSampleRate(), 44000.0);
    EXPECT_EQ (a->getSampleLength(), 4400);
    EXPECT_EQ (a->getBuffer()->getNumChannels(), 2);
    EXPECT_EQ (a->getBuffer()->getNumSamples(), 4400 + sfzero::Sample::paddingFrames);
    EXPECT_EQ (a->getLoopStart(), 1000);
    EXPECT_EQ (a->getLoopEnd(), 2999);
    EXPECT_EQ (a->getBuffer()->getMagnitude (4400, sfzero::Sample::paddingFrames), 0.0f);
    EXPECT_NEAR (a->getBuffer()->getSample (1, 25), 0.5f, 1.0e-4f) << "a quarter period of 440 Hz at 44 kHz";

    const auto* six = sound->getRegion (2).sample;
    ASSERT_NE (six->getBuffer(), nullptr);
    EXPECT_EQ (six->getBuffer()->getNumChannels(), sfzero::Sample::maxChannels);
    EXPECT_EQ (six->getLoopStart(), 0);
    EXPECT_EQ (six->getLoopEnd(), 0);
}

TEST_F (SfzSample, FilesThatCannotBeTrustedAreRefusedWithTheirReason)
{
    fixtures::SineWav sine;
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("good.wav"), sine));

    // Cut short: half the frames are gone.
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("cut.wav"), sine));
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile ("cut.wav").loadFileAsData (bytes));
        ASSERT_TRUE (folder.getChildFile ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    // A header that claims 4 GB of frames in a small file.
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("huge.wav"), sine));
    claimFrames (folder.getChildFile ("huge.wav"), 0xfffffff0u);

    folder.getChildFile ("text.wav").replaceWithText ("not audio at all");

    const auto sound = fixtures::loadBank (folder, "<region> sample=good.wav\n<region> sample=cut.wav\n"
                                                   "<region> sample=huge.wav\n<region> sample=text.wav\n"
                                                   "<region> sample=missing.wav\n");
    ASSERT_EQ (sound->getNumRegions(), 5);
    EXPECT_NE (sound->getRegion (0).sample->getBuffer(), nullptr);

    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (sound->getRegion (i).sample->getBuffer(), nullptr) << i;

    juce::StringArray errors (sound->getErrors());
    errors.sort (false);
    ASSERT_EQ (errors.size(), 4) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].startsWith ("Couldn't load sample \"cut.wav\" (its header claims 4400 frames, more than"))
        << errors[0];
    EXPECT_TRUE (errors[1].startsWith ("Couldn't load sample \"huge.wav\" (its header claims")) << errors[1];
    EXPECT_EQ (errors[2], "Couldn't load sample \"missing.wav\" (the file does not exist)");
    EXPECT_EQ (errors[3], "Couldn't load sample \"text.wav\" (not an audio file that can be read)");
}

TEST_F (SfzSample, ASampleBeyondWhatTheBankMayStillTakeOrAFolderIsRefused)
{
    fixtures::SineWav sine;
    ASSERT_TRUE (fixtures::writeSineWav (folder.getChildFile ("a.wav"), sine));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    sfzero::Sample tooBig (folder.getChildFile ("a.wav"));
    EXPECT_TRUE (tooBig.load (formats, 4400).startsWith ("the bank's samples would take more than"));
    EXPECT_EQ (tooBig.getBuffer(), nullptr);
    EXPECT_EQ (tooBig.getNumValues(), 0);

    sfzero::Sample fits (folder.getChildFile ("a.wav"));
    EXPECT_EQ (fits.load (formats, 4404), "");
    EXPECT_EQ (fits.getNumValues(), 4404);

    sfzero::Sample aFolder (folder);
    EXPECT_EQ (aFolder.load (formats, 1 << 20), "it is a folder");
}
