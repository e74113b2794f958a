// 1080 x 1920 screen samples (BGRA, '420f', 'f420') to 720 x 1280 H.264, bottom row first:
// - ours: ServerEncoderH264::encode, timed from the call until the frame callback has the frame;
// - direct: libyuv turns and scales the same sample to 4:2:0 and x264 (the same settings:
//   ultrafast, zerolatency, Baseline, one thread, 75 kbit/s average) encodes it.
// Rounds alternate the two sides, one frame each, with a fresh picture each round. Prints ms a
// frame (min and median) and the ratios. The frame cadence leaves 100 ms a frame; run under
// `taskset -c 0` for one core.
#include <libyuv.h>
#include <x264.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/ServerEncoderH264.h"

namespace {

constexpr int kSrcW = 1080, kSrcH = 1920, kDstW = 720, kDstH = 1280, kRounds = 40;

using Clock = std::chrono::steady_clock;

std::shared_ptr<zmmedia::SampleBuffer> makeSample(uint32_t format, int round) {
    auto image = zmmedia::PixelBuffer::Create(kSrcW, kSrcH, format);
    image->lockBaseAddress();
    auto fill = [&](uint8_t* p, size_t stride, int w, int h, int bytes, int phase) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * bytes; ++x) p[y * stride + x] = uint8_t((x / bytes + y + phase) * (1 + x % bytes));
    };
    if (format == zmmedia::kPixelFormat32BGRA) {
        fill(image->baseAddress(), image->bytesPerRow(), kSrcW, kSrcH, 4, round * 7);
    } else {
        for (size_t i = 0; i < image->planeCount(); ++i)
            fill(image->planeBaseAddress(i), image->planeBytesPerRow(i), image->planeWidth(i), image->planeHeight(i),
                 format == zmmedia::kPixelFormat420BiPlanarFullRange && i == 1 ? 2 : 1, round * 7);
    }
    image->unlockBaseAddress();
    auto sample = std::make_shared<zmmedia::SampleBuffer>(image, int64_t(round) * 100000);
    sample->setAttachment(zmext::kRPVideoSampleOrientationKey, 1);
    return sample;
}

struct Direct {
    x264_t* enc = nullptr;
    std::vector<uint8_t> full, scaled;
    Direct() {
        x264_param_t p;
        x264_param_default_preset(&p, "ultrafast", "zerolatency");
        p.i_width = kDstW;
        p.i_height = kDstH;
        p.i_csp = X264_CSP_I420;
        p.i_fps_num = 10;
        p.i_fps_den = 1;
        p.i_bframe = 0;
        p.i_threads = 1;
        p.rc.i_lookahead = 0;
        p.i_sync_lookahead = 0;
        p.i_keyint_max = 10;
        p.b_annexb = 1;
        p.i_log_level = X264_LOG_NONE;
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = 75;
        x264_param_apply_profile(&p, "baseline");
        enc = x264_encoder_open(&p);
        full.resize(size_t(kSrcW) * kSrcH * 3 / 2);
        scaled.resize(size_t(kDstW) * kDstH * 3 / 2);
    }
    ~Direct() { x264_encoder_close(enc); }
    size_t encode(const zmmedia::PixelBuffer& image) {
        auto& img = const_cast<zmmedia::PixelBuffer&>(image);
        img.lockBaseAddress();
        uint8_t *y = full.data(), *u = y + kSrcW * kSrcH, *v = u + kSrcW * kSrcH / 4;
        // Bottom row first, as the wire carries it: a negative height turns the source over.
        if (image.pixelFormat() == zmmedia::kPixelFormat32BGRA)
            libyuv::ARGBToI420(img.baseAddress(), int(img.bytesPerRow()), y, kSrcW, u, kSrcW / 2, v, kSrcW / 2, kSrcW, -kSrcH);
        else if (image.pixelFormat() == zmmedia::kPixelFormat420BiPlanarFullRange)
            libyuv::NV12ToI420(img.planeBaseAddress(0), int(img.planeBytesPerRow(0)), img.planeBaseAddress(1),
                               int(img.planeBytesPerRow(1)), y, kSrcW, u, kSrcW / 2, v, kSrcW / 2, kSrcW, -kSrcH);
        else
            libyuv::I420Copy(img.planeBaseAddress(0), int(img.planeBytesPerRow(0)), img.planeBaseAddress(1),
                             int(img.planeBytesPerRow(1)), img.planeBaseAddress(2), int(img.planeBytesPerRow(2)), y, kSrcW,
                             u, kSrcW / 2, v, kSrcW / 2, kSrcW, -kSrcH);
        img.unlockBaseAddress();
        uint8_t *dy = scaled.data(), *du = dy + kDstW * kDstH, *dv = du + kDstW * kDstH / 4;
        libyuv::I420Scale(y, kSrcW, u, kSrcW / 2, v, kSrcW / 2, kSrcW, kSrcH, dy, kDstW, du, kDstW / 2, dv, kDstW / 2, kDstW,
                          kDstH, libyuv::kFilterBilinear);
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        in.img.plane[0] = dy, in.img.plane[1] = du, in.img.plane[2] = dv;
        in.img.i_stride[0] = kDstW, in.img.i_stride[1] = in.img.i_stride[2] = kDstW / 2;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int size = x264_encoder_encode(enc, &nals, &count, &in, &out);
        return size > 0 ? size_t(size) : 0;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
    zmext::setExtensionLogSink([](const char*) {});
    std::printf("%-6s %12s %12s %12s %12s %10s %10s\n", "format", "ours min", "ours median", "direct min",
                "direct med", "ratio min", "ratio med");
    const std::pair<uint32_t, const char*> formats[] = {{zmmedia::kPixelFormat32BGRA, "BGRA"},
                                                        {zmmedia::kPixelFormat420BiPlanarFullRange, "420f"},
                                                        {zmmedia::kPixelFormat420PlanarFullRange, "f420"}};
    for (const auto& [format, name] : formats) {
        auto encoder = zmext::ServerEncoderH264::create();
        std::mutex m;
        std::condition_variable cv;
        size_t got = 0;
        encoder->setEncodeCallBack([&](const std::vector<uint8_t>&, int32_t, int32_t, int32_t, bool, const std::vector<uint8_t>&) {
            std::lock_guard<std::mutex> lock(m);
            ++got;
            cv.notify_all();
        });
        Direct direct;
        std::vector<double> ours, theirs;
        for (int round = 0; round < kRounds + 2; ++round) {
            auto sample = makeSample(format, round);
            const bool oursFirst = round % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                const bool isOurs = (side == 0) == oursFirst;
                const auto start = Clock::now();
                if (isOurs) {
                    std::unique_lock<std::mutex> lock(m);
                    const size_t want = got + 1;
                    lock.unlock();
                    encoder->encode(sample);
                    lock.lock();
                    cv.wait(lock, [&] { return got >= want; });
                } else {
                    direct.encode(*sample->imageBuffer());
                }
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (round >= 2) (isOurs ? ours : theirs).push_back(ms);  // two rounds to warm up
            }
        }
        const double oMin = *std::min_element(ours.begin(), ours.end()), tMin = *std::min_element(theirs.begin(), theirs.end());
        std::printf("%-6s %10.2fms %10.2fms %10.2fms %10.2fms %10.2f %10.2f\n", name, oMin, median(ours), tMin,
                    median(theirs), oMin / tMin, median(ours) / median(theirs));
    }
    return 0;
}
