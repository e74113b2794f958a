#include "app/MediaCommands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "app/SharedScreenPicture.h"
#include "platform/audio/AudioStreams.h"
#include "platform/audio/VirtualAudioUnit.h"
#include "platform/shell/InputInjector.h"
#include "platform/shell/ScriptDriver.h"
#include "tools/tourmedia/TourMedia.h"

using namespace zmplatform;

namespace kaldoapp {

namespace {

// The loudspeaker's samples (set up once, before the device opens; read on the main thread).
std::shared_ptr<MemorySink>& PlayedSink() {
    static std::shared_ptr<MemorySink> sink;
    return sink;
}

// The video view at or inside view (depth first), the first one that has presented a picture
// preferred.
wvideo::VideoRenderEx* VideoViewIn(UIView* view) {
    if (view == nullptr) return nullptr;
    if (auto* video = dynamic_cast<wvideo::VideoRenderEx*>(view)) return video;
    wvideo::VideoRenderEx* found = nullptr;
    for (const UIViewRef& child : view->subviews()) {
        wvideo::VideoRenderEx* inner = VideoViewIn(child.get());
        if (inner == nullptr) continue;
        if (inner->drawable() && inner->drawable()->presentedImage().sequence > 0) return inner;
        if (found == nullptr) found = inner;
    }
    return found;
}

struct Check {
    std::chrono::steady_clock::time_point at;
    uint64_t sequence = 0;  // the view's presents up to this picture
    bool card = false;             // the counter read
    uint32_t counter = 0;
    double psnr = 0;
    std::string why;               // when no card was read
};

// The luma of columns [x, x + width) of a picture, in a picture of its own (grey chroma).
tourmedia::Picture LumaColumns(const uint8_t* luma, size_t stride, int x, int y, int width, int height) {
    tourmedia::Picture part;
    part.width = uint32_t(width);
    part.height = uint32_t(height);
    part.bytes.assign(size_t(width) * height * 3 / 2, 128);
    for (int row = 0; row < height; ++row)
        std::copy_n(luma + size_t(y + row) * stride + x, width, part.Y() + size_t(row) * width);
    return part;
}

// The luma PSNR of a shown image against the card drawn as the view draws it: the picture
// centred, picture x picture pixels in size (not rounded: a tile that fills its place places it
// between pixels), each shown pixel sampled from the card at its centre, bilinearly (as a GL
// texture with linear filtering). Only the pixels the picture covers count.
double DrawnPsnr(const tourmedia::Picture& card, const tourmedia::Picture& shown, double pictureWidth,
                 double pictureHeight) {
    const int iw = int(shown.width), ih = int(shown.height), cw = int(card.width), ch = int(card.height);
    const double left = (iw - pictureWidth) / 2, top = (ih - pictureHeight) / 2;
    const int x0 = std::max(0, int(std::ceil(left))), x1 = std::min(iw, int(std::floor(left + pictureWidth)));
    const int y0 = std::max(0, int(std::ceil(top))), y1 = std::min(ih, int(std::floor(top + pictureHeight)));
    if (x1 <= x0 || y1 <= y0) return 0;
    auto at = [&](int x, int y) { return double(card.Y()[size_t(std::clamp(y, 0, ch - 1)) * cw + size_t(std::clamp(x, 0, cw - 1))]); };
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        const double v = (y + 0.5 - top) / pictureHeight * ch - 0.5;
        const int vy = int(std::floor(v));
        const double fy = v - vy;
        for (int x = x0; x < x1; ++x) {
            const double u = (x + 0.5 - left) / pictureWidth * cw - 0.5;
            const int ux = int(std::floor(u));
            const double fx = u - ux;
            const double drawn = (at(ux, vy) * (1 - fx) + at(ux + 1, vy) * fx) * (1 - fy) +
                                 (at(ux, vy + 1) * (1 - fx) + at(ux + 1, vy + 1) * fx) * fy;
            const double d = double(shown.Y()[size_t(y) * iw + x]) - drawn;
            sum += d * d;
        }
    }
    const double mse = sum / (double(x1 - x0) * double(y1 - y0));
    return mse == 0 ? 99 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One presented picture against the card: where the view draws the picture (its vertices in
// the view's coordinates, -1 to 1), the counter read there and the card of that counter laid
// over the shown part. A picture wider than the view (a tile that fills its place) is checked
// on the part the view shows; one taller than the view is refused (the counter's row is cut).
Check CheckPicture(const PresentedImage& image, const std::array<float, 8>& vertices, tourmedia::CardFace face) {
    Check c;
    const int iw = image.width, ih = image.height;
    const double ws = std::fabs(vertices[2]), hs = std::fabs(vertices[5]);
    // The picture's rectangle in the image's pixels (it may reach beyond the image when it fills it).
    const int pw = std::max(2, int(std::lround(ws * iw)) & ~1), ph = std::max(2, int(std::lround(hs * ih)) & ~1);
    const int ox = (iw - pw) / 2, oy = (ih - ph) / 2;
    // The columns of the picture the view shows: from left on, width of them (even).
    const int left = std::max(0, -ox), width = std::min(pw, iw) & ~1;
    if (oy < 0 || width < 2) {
        c.why = "the view crops the picture (" + std::to_string(pw) + "x" + std::to_string(ph) + " in " +
                std::to_string(iw) + "x" + std::to_string(ih) + ")";
        return c;
    }
    const tourmedia::Picture shown = tourmedia::FromRgba(image.rgba.data(), uint32_t(iw), uint32_t(ih));
    const tourmedia::Picture part = LumaColumns(shown.Y(), size_t(iw), std::max(0, ox), oy, width, ph);
    const std::optional<uint32_t> counter =
        tourmedia::ReadCounter(part.Y(), part.width, part.height, part.width, uint32_t(pw), uint32_t(left));
    if (!counter) {
        c.why = "no card's counter reads in the picture";
        return c;
    }
    c.card = true;
    c.counter = *counter;
    c.psnr = DrawnPsnr(tourmedia::Card(*counter, face), shown, ws * iw, hs * ih);
    return c;
}

ScriptDriver::Result ExpectVideo(ScriptDriver& driver, const std::vector<std::string>& args) {
    ScriptDriver::Result r;
    auto fail = [&r](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    const char* kUsage = "expect-video takes <view id> card [of alice|bob] [psnr <dB>] [frames <n>] [fps <n>]";
    if (args.size() < 2 || args[1] != "card" || args.size() % 2 != 0) return fail(kUsage);
    double minPsnr = 30;
    int frames = 2;
    double minFps = 0;
    tourmedia::CardFace face = tourmedia::CardFace::Alice;
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
        char* end = nullptr;
        if (args[i] == "of") {
            const std::optional<tourmedia::CardFace> named = tourmedia::CardFaceNamed(args[i + 1]);
            if (!named) return fail("expect-video: of takes alice or bob, not \"" + args[i + 1] + "\"");
            face = *named;
        } else if (args[i] == "psnr") {
            minPsnr = std::strtod(args[i + 1].c_str(), &end);
            if (end == args[i + 1].c_str() || *end != '\0' || !(minPsnr > 0 && minPsnr < 100))
                return fail("expect-video: psnr takes decibels between 0 and 100, not \"" + args[i + 1] + "\"");
        } else if (args[i] == "frames") {
            const long n = std::strtol(args[i + 1].c_str(), &end, 10);
            if (end == args[i + 1].c_str() || *end != '\0' || n < 1 || n > 1000)
                return fail("expect-video: frames takes a count from 1 to 1000, not \"" + args[i + 1] + "\"");
            frames = int(n);
        } else if (args[i] == "fps") {
            minFps = std::strtod(args[i + 1].c_str(), &end);
            if (end == args[i + 1].c_str() || *end != '\0' || !(minFps > 0 && minFps <= 120))
                return fail("expect-video: fps takes pictures a second above 0, up to 120, not \"" + args[i + 1] + "\"");
        } else {
            return fail(kUsage);
        }
    }
    const InputInjector::Found found = InputInjector::find(args[0]);
    if (found.view == nullptr) return fail(found.error);

    // Each new picture is checked once; a run of passing pictures with rising counters ends it.
    uint64_t lastSequence = 0;
    std::vector<Check> run;
    Check last;
    uint64_t pictures = 0;
    bool noVideoView = true;
    const uint32_t bound = 10000 + 200 * uint32_t(frames);
    // The loop may ask again once the run is complete (within the same turn): the answer stays.
    bool complete = false;
    const bool passed = driver.clock().runUntil(
        [&] {
            if (complete) return true;
            // The view is looked up again each time: the wall may have moved the tile.
            const InputInjector::Found now = InputInjector::find(args[0]);
            wvideo::VideoRenderEx* video = VideoViewIn(now.view);
            // A screen-share view (its GL view): a picture drawn again (a layout) is no new one.
            std::optional<SharedScreenPicture> shared;
            if (video == nullptr || !video->drawable()) shared = ReadSharedScreenPicture(now.view);
            if ((video == nullptr || !video->drawable()) && !shared) return false;
            noVideoView = false;
            const PresentedImage image = shared ? shared->image : video->drawable()->presentedImage();
            if (image.sequence == 0 || image.sequence == lastSequence || image.width <= 0 || image.height <= 0)
                return false;
            lastSequence = image.sequence;
            Check check = CheckPicture(image, shared ? shared->vertices : video->imageVertices(), face);
            if (shared && check.card && last.card && check.counter == last.counter) return false;
            ++pictures;
            last = check;
            last.at = std::chrono::steady_clock::now();
            last.sequence = image.sequence;
            if (!last.card || last.psnr < minPsnr || (!run.empty() && last.counter <= run.back().counter)) {
                run.clear();
                if (last.card && last.psnr >= minPsnr) run.push_back(last);
                return false;
            }
            run.push_back(last);
            complete = int(run.size()) >= frames;
            return complete;
        },
        bound);
    if (!passed) {
        if (noVideoView) return fail("expect-video: " + args[0] + " holds no video view");
        if (pictures == 0) return fail("expect-video: " + args[0] + " showed no picture within " + std::to_string(bound) + " ms");
        std::string why = "expect-video: " + args[0] + " showed " + std::to_string(pictures) + " pictures, no " +
                          std::to_string(frames) + " of the card in a row at " + std::to_string(int(minPsnr)) + " dB";
        if (last.card) {
            char text[128];
            std::snprintf(text, sizeof text, " (the last: counter %u at %.1f dB)", last.counter, last.psnr);
            why += text;
        } else {
            why += " (the last: " + last.why + ")";
        }
        return fail(why);
    }
    double low = 100;
    for (const Check& c : run) low = std::min(low, c.psnr);
    char text[256];
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(run.back().at - run.front().at).count();
    const unsigned long long shown = run.back().sequence - run.front().sequence;
    // The rate the tile took new pictures at over the run (every present counted, also those
    // between two looks).
    const double fps = ms > 0 ? double(shown) * 1000.0 / double(ms) : 0;
    if (minFps > 0 && fps < minFps) {
        std::snprintf(text, sizeof text, "expect-video: %s showed %.1f pictures a second over %lld ms, below %.0f",
                      args[0].c_str(), fps, ms, minFps);
        return fail(text);
    }
    std::snprintf(text, sizeof text,
                  "video %s: card frames %u to %u, PSNR %.1f dB at least, %llu pictures shown in %lld ms (%.1f a second)",
                  args[0].c_str(), run.front().counter, run.back().counter, low, shown, ms, fps);
    r.output = std::string(text) + "\n";
    return r;
}

struct Heard {
    bool enough = false;  // a second of played samples was there
    tourmedia::VoiceMatch match;
};

// The last second the loudspeaker played against the voice, its last sample taken as played now.
Heard HearVoice(const MemorySink& sink) {
    Heard h;
    const AudioFormat format = sink.format();
    uint64_t first = 0;
    const std::vector<int16_t> samples = sink.samples(&first);
    const double nowMs =
        double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count()) / 1000.0;
    const size_t channels = size_t(std::max(1, format.channels));
    const size_t frames = samples.size() / channels, window = size_t(format.sampleRate);
    if (format.sampleRate <= 0 || frames < window) return h;
    h.enough = true;
    const double startMs = nowMs - double(window) * 1000.0 / format.sampleRate;
    h.match = tourmedia::MatchVoice(samples.data() + (frames - window) * channels, window, int(channels),
                                    format.sampleRate, startMs, 1000);
    return h;
}

ScriptDriver::Result ExpectAudio(ScriptDriver& driver, const std::vector<std::string>& args) {
    ScriptDriver::Result r;
    auto fail = [&r](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    const char* kUsage = "expect-audio takes voice [level <dBFS>] [lag <ms>] [gap <ms>|report]";
    if (args.empty() || args[0] != "voice" || args.size() % 2 != 1) return fail(kUsage);
    double level = -20, maxLag = 500, maxGap = 0;  // maxGap 0: the silence is only reported
    bool measureGap = false;
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        char* end = nullptr;
        const double value = std::strtod(args[i + 1].c_str(), &end);
        const bool number = end != args[i + 1].c_str() && *end == '\0';
        if (args[i] == "level") {
            if (!number || !(value >= -90 && value <= 0))
                return fail("expect-audio: level takes dBFS from -90 to 0, not \"" + args[i + 1] + "\"");
            level = value;
        } else if (args[i] == "lag") {
            if (!number || !(value > 0 && value <= 1000))
                return fail("expect-audio: lag takes milliseconds up to 1000, not \"" + args[i + 1] + "\"");
            maxLag = value;
        } else if (args[i] == "gap") {
            if (args[i + 1] == "report") {
                measureGap = true;
                continue;
            }
            if (!number || !(value >= 20 && value <= 2000))
                return fail("expect-audio: gap takes milliseconds from 20 to 2000 or report, not \"" + args[i + 1] + "\"");
            maxGap = value;
            measureGap = true;
        } else {
            return fail(kUsage);
        }
    }
    const std::shared_ptr<MemorySink> sink = PlayedSink();
    if (!sink) return fail("expect-audio: the app's audio output is not set up");
    // Within a tolerance of 4 dB (the codec, the mix and the device's processing on the way),
    // the voice recognised (correlation 0.5 or more) and no later than the lag.
    constexpr double kTolerance = 4, kRecognised = 0.5;
    constexpr uint32_t kBound = 15000;
    constexpr uint32_t kGapSpanMs = 3000;
    uint64_t lastLook = 0;
    Heard last;
    bool heard = false;
    auto holds = [&](const Heard& h) {
        return h.enough && h.match.correlation >= kRecognised && std::fabs(h.match.levelDbfs - level) <= kTolerance &&
               h.match.lagMs <= maxLag;
    };
    const bool passed = driver.clock().runUntil(
        [&] {
            // A look every quarter of a second of new sound.
            const uint64_t written = sink->written();
            const AudioFormat format = sink->format();
            // Asked again after it held (the loop may, within a turn), the answer stays.
            if (heard) return true;
            if (written < lastLook + uint64_t(format.sampleRate) * uint64_t(std::max(1, format.channels)) / 4)
                return false;
            lastLook = written;
            last = HearVoice(*sink);
            heard = holds(last);
            return heard;
        },
        kBound);
    char text[256];
    if (!passed) {
        if (sink->written() == 0) return fail("expect-audio: nothing was played within " + std::to_string(kBound) + " ms");
        if (!last.enough) return fail("expect-audio: less than a second was played within " + std::to_string(kBound) + " ms");
        std::snprintf(text, sizeof text,
                      "expect-audio: the voice was not heard at %.0f dBFS within %.0f ms (the last second: "
                      "correlation %.2f, level %.1f dBFS, lag %.0f ms)",
                      level, maxLag, last.match.correlation, last.match.levelDbfs, last.match.lagMs);
        return fail(text);
    }
    std::snprintf(text, sizeof text, "audio voice: level %.1f dBFS, lag %.0f ms, correlation %.2f\n",
                  last.match.levelDbfs, last.match.lagMs, last.match.correlation);
    r.output = text;
    if (measureGap) {
        // The played sound over the next seconds, once the voice was heard: its longest silence
        // (10-ms stretches below -50 dBFS in a row) against the voice's own pauses (70 ms, with
        // the quiet ends of its syllables about 100 ms), so a longer one is sound that went missing.
        const AudioFormat format = sink->format();
        const uint64_t channels = uint64_t(std::max(1, format.channels));
        const uint64_t from = sink->written();
        const uint64_t span = uint64_t(kGapSpanMs) * uint64_t(std::max(0, format.sampleRate)) / 1000 * channels;
        const bool heard = driver.clock().runUntil([&] { return sink->written() >= from + span; }, kGapSpanMs + kBound);
        uint64_t first = 0;
        const std::vector<int16_t> samples = sink->samples(&first);
        if (!heard || format.sampleRate <= 0 || first > from) {
            return fail("expect-audio: the output played less than " + std::to_string(kGapSpanMs) +
                        " ms after the voice was heard");
        }
        const size_t window = size_t(format.sampleRate) / 100;  // 10 ms of frames
        std::vector<int16_t> mono(window);
        int run = 0, longest = 0;
        for (uint64_t at = from - first; at + window * channels <= samples.size(); at += window * channels) {
            for (size_t i = 0; i < window; ++i) mono[i] = samples[size_t(at) + i * channels];
            run = tourmedia::LevelDbfs(mono.data(), window) < -50 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        const double gapMs = longest * 10.0;
        if (maxGap > 0 && gapMs > maxGap) {
            std::snprintf(text, sizeof text, "expect-audio: the output fell silent for %.0f ms (more than %.0f) within %u ms",
                          gapMs, maxGap, kGapSpanMs);
            return fail(text);
        }
        std::snprintf(text, sizeof text, "audio voice: longest silence %.0f ms in %u ms\n", gapMs, kGapSpanMs);
        r.output += text;
    }
    return r;
}

}  // namespace

void SetUpAudio(bool realTime) {
    auto hardware = AudioHardware::shared();
    // -20 dBFS RMS: a sine's peak is its RMS times the square root of 2.
    const auto amplitude = int16_t(std::lround(32768.0 * std::pow(10.0, -20.0 / 20.0) * std::sqrt(2.0)));
    hardware->setCaptureSource(std::make_shared<ToneSource>(1000.0, amplitude));
    // A minute at 48 kHz stereo at most.
    PlayedSink() = std::make_shared<MemorySink>(size_t(48000) * 2 * 60);
    hardware->setPlaybackSink(PlayedSink());
    hardware->setRealTime(realTime);
}

void PumpAudio(uint32_t ms) { AudioHardware::shared()->pumpFor(ms); }

void RegisterMediaCommands(ScriptDriver& driver) {
    ScriptDriver* d = &driver;
    driver.addCommand("expect-video",
                      [d](const std::vector<std::string>& args, const std::string&) { return ExpectVideo(*d, args); });
    driver.addCommand("expect-audio",
                      [d](const std::vector<std::string>& args, const std::string&) { return ExpectAudio(*d, args); });
}

}  // namespace kaldoapp
