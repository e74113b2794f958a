// The tour's media: the test card Alice's camera shows and the voice she speaks, made the same
// way on both sides of a meeting, so that a receiver regenerates exactly what was sent and
// measures what it got against it.
//
// The card (640 x 360, I420; a face of its own per participant, CardFace) carries its frame
// counter twice: as digits a person reads, and as a row of 32 blocks along the bottom edge (16
// bits of the counter, then the 16 bits inverted) that a program reads back from a decoded picture of any size (ReadCounter). The voice is a
// deterministic speech-like signal: a voiced tone at 140 Hz with its harmonics shaped by two
// formants, in syllables of 180 ms with short pauses between them, at -20 dBFS RMS while voiced.
//
// Everything here is a pure function of its arguments: any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tourmedia {

constexpr uint32_t kCardWidth = 640;
constexpr uint32_t kCardHeight = 360;
constexpr uint32_t kCounterBits = 16;

// A planar 4:2:0 picture (Y, then U, then V; even sizes).
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;

    uint8_t* Y() { return bytes.data(); }
    uint8_t* U() { return bytes.data() + size_t(width) * height; }
    uint8_t* V() { return U() + size_t(width / 2) * (height / 2); }
    const uint8_t* Y() const { return bytes.data(); }
    const uint8_t* U() const { return bytes.data() + size_t(width) * height; }
    const uint8_t* V() const { return U() + size_t(width / 2) * (height / 2); }
};

// Whose card: each remote participant of the sim shows a card of its own, told apart by the
// order of its colour bars (Bob's start three bars further on than Alice's), so that a check
// against the right face scores far above one against another's (about 10 dB).
enum class CardFace : uint32_t { Alice = 0, Bob = 1 };
// The face named "alice" or "bob"; nothing for another name.
std::optional<CardFace> CardFaceNamed(const std::string& name);

// The card of frame counter (the counter taken modulo 2^16) with the face's bars.
Picture Card(uint32_t counter, CardFace face = CardFace::Alice);

// The counter a shown card carries, read from its luma plane (any size, the card scaled to fill
// it); nothing when the blocks do not read as a counter and its inverse.
std::optional<uint32_t> ReadCounter(const uint8_t* luma, uint32_t width, uint32_t height, size_t stride);
// The same from a card shown cut at its sides (as a tile that fills its place with a wider
// picture shows it): the card scaled to cardWidth x height, of which the luma holds the columns
// from left on (width of them). Each bit is read from its block or its inverted block, whichever
// shows; four pairs at least must show both. A cut of up to 6 of the 32 blocks on each side
// still reads.
std::optional<uint32_t> ReadCounter(const uint8_t* luma, uint32_t width, uint32_t height, size_t stride,
                                    uint32_t cardWidth, uint32_t left);

// The picture scaled to width x height (bilinear, both even).
Picture Scaled(const Picture& picture, uint32_t width, uint32_t height);

// The luma of an RGBA picture as a shown view holds it (BT.601, limited range), in a Picture
// whose chroma is grey.
Picture FromRgba(const uint8_t* rgba, uint32_t width, uint32_t height);

// PSNR of the luma planes in dB (99 when equal); 0 when the sizes differ.
double PsnrY(const Picture& a, const Picture& b);

// The voice's sample rate and its samples from sample index `first` on (mono, 16 bits).
constexpr uint32_t kVoiceRate = 48000;
void Voice(uint64_t first, int16_t* out, size_t count);
std::vector<int16_t> Voice(uint64_t first, size_t count);

// The RMS level of samples in dBFS (-120 for silence).
double LevelDbfs(const int16_t* samples, size_t count);

// Where a played signal holds the voice spoken on the wall clock (its sample n spoken n / 48 ms
// after the epoch): the played samples (interleaved, the first channel used) at rate, the first
// of them played at playedStartMs (ms after the epoch). Both are brought to 8 kHz and the voice
// spoken lagMs earlier is laid over the played signal for every lag from 0 to maxLagMs; the lag
// of the highest normalised correlation wins.
struct VoiceMatch {
    double lagMs = 0;        // how long after it was spoken the voice was played
    double correlation = 0;  // -1 to 1; near 1 when the played signal is the voice
    double levelDbfs = -120; // RMS of the played signal while the voice is voiced
};
VoiceMatch MatchVoice(const int16_t* played, size_t frames, int channels, int rate, double playedStartMs,
                      double maxLagMs);

}  // namespace tourmedia
