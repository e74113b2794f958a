// The tour's card and voice: the counter reads back from the card at the sizes a tile shows it
// (and not from what is no card), and the voice has the level and rhythm a listener's check
// relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/tourmedia/TourMedia.h"

namespace {

TEST(TourMediaCard, TheCounterReadsBackAtTheSizesATileShows) {
    struct Case {
        uint32_t width, height;
    };
    for (const Case size : {Case{640, 360}, Case{320, 180}, Case{750, 422}, Case{188, 106}, Case{1280, 720}})
        for (uint32_t counter : {0u, 1u, 255u, 4660u, 65535u}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " #" + std::to_string(counter));
            const tourmedia::Picture shown = tourmedia::Scaled(tourmedia::Card(counter), size.width, size.height);
            ASSERT_EQ(counter, tourmedia::ReadCounter(shown.Y(), shown.width, shown.height, shown.width));
        }
}

TEST(TourMediaCard, CardsDifferByCounterAndOnlyACardReads) {
    const tourmedia::Picture a = tourmedia::Card(10), b = tourmedia::Card(11);
    EXPECT_EQ(99, tourmedia::PsnrY(a, tourmedia::Card(10))) << "the same counter gives the same picture";
    EXPECT_LT(tourmedia::PsnrY(a, b), 30) << "a frame behind is told apart at the tour's threshold";
    EXPECT_EQ(10u, tourmedia::ReadCounter(a.Y(), a.width, a.height, a.width));
    EXPECT_EQ(tourmedia::ReadCounter(tourmedia::Card(70000).Y(), 640, 360, 640), 70000u % 65536u);

    // A grey picture, a black one, and a card whose inverted half was painted over read nothing.
    tourmedia::Picture grey = a;
    std::fill(grey.bytes.begin(), grey.bytes.end(), 128);
    EXPECT_FALSE(tourmedia::ReadCounter(grey.Y(), grey.width, grey.height, grey.width));
    tourmedia::Picture black = a;
    std::fill(black.bytes.begin(), black.bytes.end(), 16);
    EXPECT_FALSE(tourmedia::ReadCounter(black.Y(), black.width, black.height, black.width));
    tourmedia::Picture painted = a;
    for (uint32_t y = 340; y < 360; ++y)
        for (uint32_t x = 320; x < 640; ++x) painted.Y()[y * 640 + x] = a.Y()[y * 640 + x - 320];
    EXPECT_FALSE(tourmedia::ReadCounter(painted.Y(), 640, 360, 640));
    // Sizes that differ give no PSNR, nor does a picture too small for the blocks read.
    EXPECT_EQ(0, tourmedia::PsnrY(a, tourmedia::Scaled(a, 320, 180)));
    EXPECT_FALSE(tourmedia::ReadCounter(a.Y(), 40, 10, 640));
}

// Each participant's face: Alice's is the card as it always was; a tile checked against the
// wrong face scores far below the tour's threshold even when scaled as a tile shows it, while
// the counter reads the same from either.
TEST(TourMediaCard, EachParticipantsFaceIsToldApart) {
    const tourmedia::Picture alice = tourmedia::Card(77), bob = tourmedia::Card(77, tourmedia::CardFace::Bob);
    EXPECT_EQ(99, tourmedia::PsnrY(alice, tourmedia::Card(77, tourmedia::CardFace::Alice)));
    EXPECT_LT(tourmedia::PsnrY(alice, bob), 20);
    const tourmedia::Picture shownBob = tourmedia::Scaled(bob, 188, 106);
    EXPECT_LT(tourmedia::PsnrY(tourmedia::Scaled(alice, 188, 106), shownBob), 20);
    EXPECT_EQ(77u, tourmedia::ReadCounter(shownBob.Y(), shownBob.width, shownBob.height, shownBob.width));
    EXPECT_EQ(tourmedia::CardFace::Alice, tourmedia::CardFaceNamed("alice"));
    EXPECT_EQ(tourmedia::CardFace::Bob, tourmedia::CardFaceNamed("bob"));
    EXPECT_FALSE(tourmedia::CardFaceNamed("Bob"));
    EXPECT_FALSE(tourmedia::CardFaceNamed(""));
}

// A card shown cut at its sides, as a 4:3 tile filled with the 16:9 card shows it: the counter
// still reads from the columns shown, up to six blocks cut on each side; a cut of more, or a
// shown part that is no card, reads nothing.
TEST(TourMediaCard, TheCounterReadsFromACardCutAtItsSides) {
    struct Case {
        uint32_t cardWidth, height, shownWidth;
        bool reads;
    } cases[] = {
        {314, 176, 236, true},   // the strip's tile: about four blocks cut each side
        {640, 360, 480, true},   // four blocks
        {640, 360, 440, true},   // five
        {640, 360, 400, true},   // six
        {640, 360, 360, false},  // seven: too few bits show in both halves
    };
    for (const Case& c : cases)
        for (uint32_t counter : {0u, 4660u, 65535u}) {
            SCOPED_TRACE(std::to_string(c.shownWidth) + " of " + std::to_string(c.cardWidth) + " #" + std::to_string(counter));
            const tourmedia::Picture card = tourmedia::Scaled(tourmedia::Card(counter), c.cardWidth, c.height);
            const uint32_t left = (c.cardWidth - c.shownWidth) / 2;
            const std::optional<uint32_t> read =
                tourmedia::ReadCounter(card.Y() + left, c.shownWidth, c.height, c.cardWidth, c.cardWidth, left);
            if (c.reads)
                EXPECT_EQ(counter, read);
            else
                EXPECT_FALSE(read);
        }
    // A grey picture cut the same way reads nothing; a part beyond the card is refused.
    std::vector<uint8_t> grey(640 * 360, 128);
    EXPECT_FALSE(tourmedia::ReadCounter(grey.data(), 480, 360, 640, 640, 80));
    const tourmedia::Picture card = tourmedia::Card(9);
    EXPECT_FALSE(tourmedia::ReadCounter(card.Y(), 600, 360, 640, 640, 80));
}

TEST(TourMediaCard, TheLumaOfAShownRgbaCardMatchesTheCard) {
    // A card drawn as RGBA (grey levels only, so the conversion is exact up to rounding).
    const tourmedia::Picture card = tourmedia::Card(321);
    std::vector<uint8_t> rgba(size_t(card.width) * card.height * 4);
    for (size_t i = 0; i < size_t(card.width) * card.height; ++i) {
        const double full = (card.bytes[i] - 16.0) * 255.0 / 219.0;
        const uint8_t v = uint8_t(std::clamp(full + 0.5, 0.0, 255.0));
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
        rgba[i * 4 + 3] = 255;
    }
    const tourmedia::Picture back = tourmedia::FromRgba(rgba.data(), card.width, card.height);
    EXPECT_GT(tourmedia::PsnrY(card, back), 45);
    EXPECT_EQ(321u, tourmedia::ReadCounter(back.Y(), back.width, back.height, back.width));
}

TEST(TourMediaVoice, SpeaksInSyllablesAtMinusTwentyDbfs) {
    const std::vector<int16_t> voice = tourmedia::Voice(0, tourmedia::kVoiceRate * 2);
    EXPECT_EQ(voice, [] {
        // The same samples in pieces: a sender's blocks join up without a seam.
        std::vector<int16_t> joined;
        for (uint64_t first = 0; first < tourmedia::kVoiceRate * 2; first += 960) {
            const std::vector<int16_t> part = tourmedia::Voice(first, 960);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        return joined;
    }());
    // A syllable (180 ms) is at -20 dBFS; the pause after it (70 ms) is silent.
    const size_t syllable = tourmedia::kVoiceRate * 180 / 1000, pause = tourmedia::kVoiceRate * 70 / 1000;
    EXPECT_NEAR(-20, tourmedia::LevelDbfs(voice.data(), syllable), 0.5);
    EXPECT_EQ(-120, tourmedia::LevelDbfs(voice.data() + syllable, pause));
    EXPECT_EQ(-120, tourmedia::LevelDbfs(nullptr, 0));
    const double overall = tourmedia::LevelDbfs(voice.data(), voice.size());
    EXPECT_NEAR(-20 + 10 * std::log10(180.0 / 250.0), overall, 0.5) << "the pauses take their share";
}

}  // namespace

// The voice played back: a second of it spoken at a known time, delayed, scaled and brought to
// the rates a device plays at, is found at its lag (within a millisecond) and its level while
// voiced; the voice's syllables repeat every 250 ms, yet the match does not slip by a syllable
// (the pitch moves from one syllable to the next). A silent or unrelated signal correlates
// poorly, and bad arguments match nothing.
TEST(TourMediaVoice, MatchVoiceFindsTheLagAndTheLevel) {
    const double spokenMs = 1.7e12;  // some time in 2023, on the wall clock
    struct Case {
        int rate, channels;
        double lagMs, gain, level;
    } cases[] = {
        {16000, 1, 126, 1.0, -20}, {48000, 2, 40, 0.5, -26}, {44100, 1, 380, 1.0, -20}, {8000, 1, 0, 1.0, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Played from playedMs on: the voice spoken lagMs before each sample.
        const double playedMs = spokenMs + 2000;
        const size_t frames = size_t(c.rate);
        const uint64_t first = uint64_t((playedMs - c.lagMs) * tourmedia::kVoiceRate / 1000);
        const std::vector<int16_t> voice = tourmedia::Voice(first, tourmedia::kVoiceRate + 1);
        std::vector<int16_t> played(frames * size_t(c.channels));
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                played[i * size_t(c.channels) + size_t(ch)] =
                    int16_t(std::lround(c.gain * voice[i * tourmedia::kVoiceRate / size_t(c.rate)]));
        const tourmedia::VoiceMatch m =
            tourmedia::MatchVoice(played.data(), frames, c.channels, c.rate, playedMs, 1000);
        EXPECT_NEAR(m.lagMs, c.lagMs, 1.0);
        EXPECT_GT(m.correlation, 0.9);
        EXPECT_NEAR(m.levelDbfs, c.level, 1.5);
    }
    std::vector<int16_t> silence(16000);
    EXPECT_LT(tourmedia::MatchVoice(silence.data(), 16000, 1, 16000, spokenMs, 1000).correlation, 0.1);
    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(4000 * std::sin(2 * 3.14159265 * 1000 * double(i) / 16000));
    EXPECT_LT(tourmedia::MatchVoice(tone.data(), 16000, 1, 16000, spokenMs, 1000).correlation, 0.3);
    EXPECT_EQ(tourmedia::MatchVoice(nullptr, 16000, 1, 16000, spokenMs, 1000).correlation, 0);
    EXPECT_EQ(tourmedia::MatchVoice(tone.data(), 16000, 1, 4000, spokenMs, 1000).correlation, 0);
}
