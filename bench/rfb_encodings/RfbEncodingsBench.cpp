// Raw, RRE, Hextile, ZRLE and Tight on 1920 x 1080 frames made here (UI, terminal text,
// photo-like, video-like; 32-bit rgb888 screens) for clients of 16 and 32 bits per pixel: our
// encoder (translation included) and decoder in MPixel/s, beside libvncserver's encoder of the
// same frame, format and encoding (an in-process rfbScreenInfo, one client,
// rfbSendFramebufferUpdate of the full frame). Both send the update over a socketpair whose
// other end a thread drains, so both pay the same writes: ours encodes into memory and writes
// the update at once, as the host's output stream hands one block on. Bytes per frame (counted
// by the drains) and ratio lines (best and median of the repetitions) at the end. The
// repetitions of all benchmarks run interleaved in random order, so that a change of the
// machine's load does not fall on one side only.
//
// ZRLE runs zlib level 9 on both sides ("ZlibLevel" 9; libvncserver's compress level 9). Tight
// does not compare like with like at each side's own settings: libvncserver's compress level 9
// deflates its full-colour stream at level 5 and its two-colour and palette streams at 7, and
// sends JPEG to 16-bit clients too, where ours deflates every stream at 9 and sends JPEG to 32-bit
// clients only (both at quality level 6, which the client lists). So Tight runs twice more: like
// for like (ours at zlib 5/7/7, libvncserver without JPEG for 16-bit clients), and ours at zlib
// level 1, whose time bounds from below the share of our Tight time spent in zlib at level 9.
//
// A second yardstick for ZRLE and Tight: Xtigervnc serving the same frame (put on its root window)
// to our client, which asks for the whole screen again and again; its CPU time per frame comes
// from /proc. Only where Xtigervnc is installed.
#include <benchmark/benchmark.h>
#include <rfb/rfb.h>
extern "C" {
#include <rfb/rfbregion.h>  // declared without C linkage of its own
}
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/Tight.h"
#include "ZODudu/rfb/TransImageGetter.h"
#include "bench/common/BenchCommon.h"

#ifdef XTIGERVNC_PROGRAM
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "tests/peers/vnc/VncPeers.h"
#include "tests/peers/vnc/VncSocket.h"
#include "tests/peers/vnc/VncViewer.h"
#include "tests/peers/vnc/VncXvnc.h"
#endif

namespace {

constexpr int kW = 1920, kH = 1080, kRepetitions = 5;
const rfb::PixelFormat kScreen(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const rfb::PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

struct Frame {
    const char* name;
    std::vector<uint32_t> pixels;
};

uint32_t rgb(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

void fill(std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(kH, y1); y++)
        for (int x = std::max(0, x0); x < std::min(kW, x1); x++) p[size_t(y) * kW + x] = c;
}

// Windows with title bars, buttons, borders and a little text.
std::vector<uint32_t> uiFrame() {
    std::vector<uint32_t> p(size_t(kW) * kH, rgb(236, 236, 236));
    std::mt19937 rng(1);
    fill(p, 0, kH - 40, kW, kH, rgb(40, 44, 52));  // task bar
    for (int w = 0; w < 7; w++) {
        int x = int(rng() % 1400), y = int(rng() % 700), ww = 300 + int(rng() % 500), wh = 200 + int(rng() % 300);
        fill(p, x - 1, y - 1, x + ww + 1, y + wh + 1, rgb(120, 120, 120));
        fill(p, x, y, x + ww, y + wh, rgb(255, 255, 255));
        fill(p, x, y, x + ww, y + 28, rgb(52, 101, 164));
        for (int b = 0; b < 4; b++) fill(p, x + 16 + b * 90, y + wh - 40, x + 96 + b * 90, y + wh - 14, rgb(210, 210, 210));
        for (int line = 0; line < (wh - 90) / 18; line++)
            for (int cx = x + 16; cx < x + ww - 20; cx += 8)
                if (rng() % 4)
                    for (int gy = 0; gy < 10; gy++)
                        for (int gx = 0; gx < 6; gx++)
                            if ((rng() & 3) == 0) p[size_t(y + 44 + line * 18 + gy) * kW + cx + gx] = rgb(30, 30, 30);
    }
    return p;
}

// A full screen of 8 x 16 character cells, light on dark, a few coloured words.
std::vector<uint32_t> terminalFrame() {
    std::vector<uint32_t> p(size_t(kW) * kH, rgb(0, 0, 0));
    std::mt19937 rng(2);
    const uint32_t colours[] = {rgb(204, 204, 204), rgb(78, 154, 6), rgb(52, 101, 164), rgb(204, 0, 0)};
    for (int row = 0; row < kH / 16; row++)
        for (int col = 0; col < kW / 8; col++) {
            if (rng() % 5 == 0) continue;  // spaces
            uint32_t c = colours[rng() % 8 < 6 ? 0 : rng() % 4];
            for (int gy = 3; gy < 14; gy++)
                for (int gx = 1; gx < 7; gx++)
                    if (rng() % 3 == 0) p[size_t(row * 16 + gy) * kW + col * 8 + gx] = c;
        }
    return p;
}

// Smooth gradients with grain.
std::vector<uint32_t> photoFrame() {
    std::vector<uint32_t> p(size_t(kW) * kH);
    std::mt19937 rng(3);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            int n = int(rng() % 9) - 4;
            p[size_t(y) * kW + x] = rgb(int(128 + 100 * std::sin(x / 210.0)) + n, int(120 + 90 * std::cos(y / 170.0)) + n,
                                        int((x + y) * 255 / (kW + kH)) + n);
        }
    return p;
}

// Macroblocks of moving content: every 16 x 16 block a gradient of its own with noise.
std::vector<uint32_t> videoFrame() {
    std::vector<uint32_t> p(size_t(kW) * kH);
    std::mt19937 rng(4);
    for (int by = 0; by < kH; by += 16)
        for (int bx = 0; bx < kW; bx += 16) {
            int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256), dx = int(rng() % 5) - 2;
            for (int y = by; y < std::min(kH, by + 16); y++)
                for (int x = bx; x < bx + 16; x++) {
                    int n = int(rng() % 5) - 2;
                    p[size_t(y) * kW + x] = rgb(r + (x - bx) * dx + n, g + (y - by) * dx + n, b + n);
                }
        }
    return p;
}

std::vector<Frame>& Frames() {
    static std::vector<Frame> frames = {
        {"ui", uiFrame()}, {"terminal", terminalFrame()}, {"photo", photoFrame()}, {"video", videoFrame()}};
    return frames;
}

struct Encoding {
    const char* name;
    int number;
};
const Encoding kEncodings[] = {{"raw", rfb::encodingRaw},   {"rre", rfb::encodingRRE},
                               {"hextile", rfb::encodingHextile}, {"zrle", rfb::encodingZRLE},
                               {"tight", rfb::encodingTight}};

// A socketpair whose second end a thread reads and counts; an encoder writes to the first.
class Drain {
public:
    Drain() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
        writeFd = sv[0];
        readFd = sv[1];
        thread = std::thread([this] {
            char buf[1 << 16];
            ssize_t n;
            while ((n = ::read(readFd, buf, sizeof buf)) > 0) drained += size_t(n);
        });
    }
    ~Drain() {
        ::shutdown(readFd, SHUT_RDWR);
        thread.join();
        ::close(readFd);
        if (writeFd >= 0) ::close(writeFd);
    }
    void send(const void* data, int length) {
        const char* p = static_cast<const char*>(data);
        while (length > 0) {
            const ssize_t n = ::write(writeFd, p, size_t(length));
            if (n <= 0) std::abort();
            p += n;
            length -= int(n);
        }
    }
    // Waits until everything sent has been read (nothing more for 20 ms).
    size_t settledBytes() {
        size_t last = drained;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (drained == last) return last;
            last = drained;
        }
    }
    int writeFd;  // -1 once its owner has closed it

private:
    int readFd;
    std::atomic<size_t> drained{0};
    std::thread thread;
};

// Our side: a writer with the client's format reading through the translation into memory.
struct OurEncoder {
    OurEncoder(Frame& f, const rfb::PixelFormat& pf)
        : screen(kScreen, kW, kH, reinterpret_cast<uint8_t*>(f.pixels.data())), writer(&cp, &os) {
        cp.setPF(pf);
        cp.width = kW;
        cp.height = kH;
        // Tight sends JPEG only to a client that lists a quality level; libvncserver's client gets 6.
        const rdr::U32 list[] = {rdr::U32(rfb::pseudoEncodingQualityLevel0 + 6)};
        cp.setEncodings(1, list);
        writer.imageBufIdealSize = kW * kH * 4;
        getter.init(&screen, pf);
    }
    // One update of the whole frame, counted at its end: Tight may write several rectangles, and
    // ZRLE stops a rectangle at its size limit, the rest following as another.
    int encode(int encoding) {
        os.clear();
        writer.writeFramebufferUpdateStart();
        rfb::Rect rest = screen.getRect(), actual;
        while (!rest.is_empty()) {
            actual = rest;
            if (writer.writeRect(rest, unsigned(encoding), &getter, &actual)) break;
            rest.tl.y = actual.br.y;
        }
        writer.writeFramebufferUpdateEnd();
        return os.length();
    }
    rfb::FullFramePixelBuffer screen;
    rfb::ConnParams cp;
    rdr::MemOutStream os{1 << 20};
    rfb::TransImageGetter getter;
    rfb::SMsgWriterV3 writer;
};

// A client's picture drawn from the decoded pixels.
class PictureHandler : public rfb::CMsgHandler {
public:
    explicit PictureHandler(const rfb::PixelFormat& pf) : fb(pf, kW, kH) {
        cp.setPF(pf);
        cp.width = kW;
        cp.height = kH;
    }
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override { fb.fillRect(r, pix); }
    void imageRect(const rfb::Rect& r, void* pixels, const rfb::RectInfo&) override { fb.imageRect(r, pixels); }
    rfb::ManagedPixelBuffer fb;
};

// libvncserver: the frame in an rfbScreenInfo, one client on a drained socketpair.
class LibEncoder {
public:
    // jpeg: the client lists quality level 6 (else none, and Tight sends no JPEG).
    LibEncoder(Frame& f, const rfb::PixelFormat& pf, int encoding, bool jpeg = true) {
        screen = rfbGetScreen(nullptr, nullptr, kW, kH, 8, 3, 4);
        screen->serverFormat.redShift = 16;
        screen->serverFormat.greenShift = 8;
        screen->serverFormat.blueShift = 0;
        screen->frameBuffer = reinterpret_cast<char*>(f.pixels.data());
        screen->port = 0;
        screen->ipv6port = 0;
        screen->autoPort = FALSE;
        screen->listenInterface = htonl(INADDR_LOOPBACK);
        rfbInitServer(screen);
        client = rfbNewClient(screen, drain.writeFd);
        client->format.bitsPerPixel = uint8_t(pf.bpp);
        client->format.depth = uint8_t(pf.depth);
        client->format.bigEndian = pf.bigEndian;
        client->format.trueColour = pf.trueColour;
        client->format.redMax = uint16_t(pf.redMax);
        client->format.greenMax = uint16_t(pf.greenMax);
        client->format.blueMax = uint16_t(pf.blueMax);
        client->format.redShift = uint8_t(pf.redShift);
        client->format.greenShift = uint8_t(pf.greenShift);
        client->format.blueShift = uint8_t(pf.blueShift);
        rfbSetTranslateFunction(client);
        client->preferredEncoding = encoding;
        client->tightCompressLevel = 9;
        client->zlibCompressLevel = 9;
        // Its Tight takes JPEG's quality (1-100) from the TurboVNC field, -1 for none; level 6 is
        // quality 79 there as in ours.
        client->tightQualityLevel = jpeg ? 6 : -1;
        client->turboQualityLevel = jpeg ? 79 : -1;
        client->useCopyRect = FALSE;
        client->state = rfbClientRec::RFB_NORMAL;
    }
    ~LibEncoder() {
        rfbClientConnectionGone(client);  // the socket is the client's from rfbNewClient on
        drain.writeFd = -1;
        screen->frameBuffer = nullptr;
        rfbScreenCleanup(screen);
    }
    // The whole frame, as if the client asked for it and all of it changed.
    void encode() {
        sraRegion* all = sraRgnCreateRect(0, 0, kW, kH);
        sraRgnOr(client->requestedRegion, all);
        sraRgnOr(client->modifiedRegion, all);
        rfbSendFramebufferUpdate(client, all);
        sraRgnDestroy(all);
    }
    Drain drain;

private:
    rfbScreenInfoPtr screen;
    rfbClientPtr client;
};

std::string key(const char* side, const Frame& f, int bpp, const Encoding& e) {
    return std::string(side) + "_" + f.name + "_" + std::to_string(bpp) + "_" + e.name;
}

const rfb::PixelFormat& formatOf(int bpp) { return bpp == 16 ? kRgb565 : kScreen; }

std::map<std::string, double> bytesPerFrame;

// Our Tight's zlib levels while one benchmark runs (full colour, two colours, palette); back to
// 9 each after it.
struct TightLevels {
    TightLevels(int full, int mono, int indexed) { rfb::vncEncodeTight::setZlibLevels(full, mono, indexed); }
    ~TightLevels() { rfb::vncEncodeTight::setZlibLevels(9, 9, 9); }
};

// Ours at the given Tight zlib levels, registered as side.
void registerOurs(const std::string& name, Frame& f, int bpp, const Encoding& e, int full, int mono, int indexed) {
    benchmark::RegisterBenchmark(name.c_str(), [&f, bpp, e, name, full, mono, indexed](benchmark::State& s) {
        TightLevels levels(full, mono, indexed);
        Drain drain;
        OurEncoder enc(f, formatOf(bpp));
        const size_t start = drain.settledBytes();
        size_t frames = 0;
        for (auto _ : s) {
            drain.send(enc.os.data(), enc.encode(e.number));
            frames++;
        }
        bytesPerFrame[name] = double(drain.settledBytes() - start) / double(frames ? frames : 1);
    })->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
}

// libvncserver, with or without JPEG, registered as name.
void registerLib(const std::string& name, Frame& f, int bpp, const Encoding& e, bool jpeg) {
    benchmark::RegisterBenchmark(name.c_str(), [&f, bpp, e, name, jpeg](benchmark::State& s) {
        LibEncoder enc(f, formatOf(bpp), e.number, jpeg);
        const size_t start = enc.drain.settledBytes();
        size_t frames = 0;
        for (auto _ : s) {
            enc.encode();
            frames++;
        }
        bytesPerFrame[name] = double(enc.drain.settledBytes() - start) / double(frames ? frames : 1);
    })->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
}

void registerAll() {
    for (Frame& f : Frames())
        for (int bpp : {16, 32})
            for (const Encoding& e : kEncodings) {
                if (e.number == rfb::encodingTight) {
                    // Like for like: libvncserver's levels for its compress level 9, and JPEG for
                    // 32-bit clients only on both sides.
                    registerOurs(key("OursEncodeLike", f, bpp, e), f, bpp, e, 5, 7, 7);
                    registerLib(key("LibEncodeLike", f, bpp, e), f, bpp, e, bpp == 32);
                    registerOurs(key("OursEncodeZlib1", f, bpp, e), f, bpp, e, 1, 1, 1);
                }
                registerOurs(key("OursEncode", f, bpp, e), f, bpp, e, 9, 9, 9);
                registerLib(key("LibEncode", f, bpp, e), f, bpp, e, true);
                benchmark::RegisterBenchmark(key("OursDecode", f, bpp, e).c_str(), [&f, bpp, e](benchmark::State& s) {
                    OurEncoder enc(f, formatOf(bpp));
                    const int len = enc.encode(e.number);
                    std::vector<uint8_t> wire(static_cast<const uint8_t*>(enc.os.data()),
                                              static_cast<const uint8_t*>(enc.os.data()) + len);
                    PictureHandler h(formatOf(bpp));
                    for (auto _ : s) {
                        rdr::MemInStream is(wire.data(), len);
                        rfb::CMsgReaderV3 reader(&h, &is);
                        reader.imageBufIdealSize = kW * kH * 4;
                        while (is.check(1, 1, false) > 0) reader.readMsg();
                    }
                })->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
            }
}

std::vector<double> mpixels(const std::vector<double>& ms) {
    std::vector<double> v;
    for (double t : ms) v.push_back(t > 0 ? double(kW) * kH / (t * 1000) : 0);
    return v;
}

void ratios(const std::string& what, const std::vector<double>& ours, const std::vector<double>& lib) {
    if (ours.empty() || lib.empty()) return;
    zmbench::PrintRatioLine((what + ", best").c_str(), "ours", *std::max_element(ours.begin(), ours.end()), "libvncserver",
                            *std::max_element(lib.begin(), lib.end()), "ours/libvncserver", 1, " MPixel/s");
    zmbench::PrintRatioLine((what + ", median").c_str(), "ours", zmbench::Percentile(ours, 0.5), "libvncserver",
                            zmbench::Percentile(lib, 0.5), "ours/libvncserver", 1, " MPixel/s");
}

double medianMPixels(std::map<std::string, std::vector<double>>& t, const std::string& k) {
    return t.count(k) ? zmbench::Percentile(mpixels(t[k]), 0.5) : 0;
}

#ifdef XTIGERVNC_PROGRAM
// User and system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* fields = std::strrchr(buf, ')');  // the fields after the command name
    unsigned long utime = 0, stime = 0;
    if (!fields || std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Xtigervnc serving each frame to our client in ZRLE and Tight, beside our encoder's median.
void xtigervncYardstick(std::map<std::string, std::vector<double>>& t) {
    vncpeer::Xtigervnc xvnc;
    const std::string why = xvnc.start(XTIGERVNC_PROGRAM, {"-SecurityTypes", "None", "-geometry", "1920x1080", "-depth", "24"});
    Display* dpy = why.empty() ? XOpenDisplay(xvnc.display.c_str()) : nullptr;
    if (!dpy) {
        std::printf("Xtigervnc yardstick skipped: %s\n", why.empty() ? "no X display" : why.c_str());
        return;
    }
    const int frames = 5;
    for (Frame& f : Frames()) {
        XImage* img = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, 0,
                                   static_cast<char*>(std::malloc(size_t(kW) * kH * 4)), kW, kH, 32, 0);
        std::memcpy(img->data, f.pixels.data(), size_t(kW) * kH * 4);  // its visual is 0x00RRGGBB, as the frames
        XPutImage(dpy, DefaultRootWindow(dpy), DefaultGC(dpy, DefaultScreen(dpy)), img, 0, 0, 0, 0, kW, kH);
        XSync(dpy, False);
        XDestroyImage(img);
        for (int bpp : {16, 32})
            for (const Encoding& e : kEncodings) {
                if (e.number != rfb::encodingZRLE && e.number != rfb::encodingTight) continue;
                vncpeer::ViewerConnection v(formatOf(bpp), {e.number, rfb::pseudoEncodingCursor});
                v.setShared(true);
                auto sock = network::TcpSocket::connectLocal(xvnc.port, 10000);
                sock->inStream().setTimeout(30000);
                v.setStreams(&sock->inStream(), &sock->outStream());
                v.initialiseProtocol();
                auto step = [&] { v.processMsg(); };
                vncpeer::driveUntil(sock->inStream(), [&] { return v.state() == rfb::CConnection::RFBSTATE_NORMAL; }, step);
                v.requestUpdate(false);  // the first one warms up
                vncpeer::driveUntil(sock->inStream(), [&] { return v.updatesEnded == 1; }, step);
                const double cpu0 = cpuSeconds(xvnc.processId());
                const int pos0 = sock->inStream().pos();
                for (int i = 0; i < frames; i++) {
                    v.requestUpdate(false);
                    vncpeer::driveUntil(sock->inStream(), [&] { return v.updatesEnded == 2 + i; }, step);
                }
                const double cpuMs = (cpuSeconds(xvnc.processId()) - cpu0) * 1000 / frames;
                const double bytes = double(sock->inStream().pos() - pos0) / frames;
                const std::string what = std::string(f.name) + " 1080p, " + std::to_string(bpp) + " bpp, " + e.name;
                const double theirs = cpuMs > 0 ? double(kW) * kH / (cpuMs * 1000) : 0;
                zmbench::PrintRatioLine((what + " encode vs Xtigervnc CPU, median").c_str(), "ours",
                                        medianMPixels(t, key("OursEncode", f, bpp, e)), "Xtigervnc", theirs,
                                        "ours/Xtigervnc", 1, " MPixel/s");
                zmbench::PrintRatioLine((what + " bytes per frame vs Xtigervnc").c_str(), "ours",
                                        bytesPerFrame[key("OursEncode", f, bpp, e)], "Xtigervnc", bytes,
                                        "ours/Xtigervnc", 0, "");
            }
    }
    XCloseDisplay(dpy);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    rfbLogEnable(0);
    registerAll();
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;
    std::printf("\n");
    auto& t = reporter.times;
    for (Frame& f : Frames())
        for (int bpp : {16, 32})
            for (const Encoding& e : kEncodings) {
                const std::string what = std::string(f.name) + " 1080p, " + std::to_string(bpp) + " bpp, " + e.name;
                const std::string ours = key("OursEncode", f, bpp, e), lib = key("LibEncode", f, bpp, e);
                if (!t.count(ours) || !t.count(lib)) continue;
                const bool tight = e.number == rfb::encodingTight;
                const std::string own = tight ? " at each side's own settings (ours: zlib 9 on every stream, JPEG for "
                                                "32 bpp only; libvncserver compress level 9: zlib 5/7/7, JPEG for 16 and "
                                                "32 bpp)"
                                              : "";
                ratios(what + own + " encode", mpixels(t[ours]), mpixels(t[lib]));
                zmbench::PrintRatioLine((what + own + " bytes per frame").c_str(), "ours", bytesPerFrame[ours],
                                        "libvncserver", bytesPerFrame[lib], "ours/libvncserver", 0, "");
                if (tight) {
                    const std::string oursLike = key("OursEncodeLike", f, bpp, e), libLike = key("LibEncodeLike", f, bpp, e);
                    const std::string like = what + " like for like (zlib 5 full colour, 7 two colours, 7 palette; JPEG " +
                                             (bpp == 32 ? "quality 6" : "none") + " on both)";
                    if (t.count(oursLike) && t.count(libLike)) {
                        ratios(like + " encode", mpixels(t[oursLike]), mpixels(t[libLike]));
                        zmbench::PrintRatioLine((like + " bytes per frame").c_str(), "ours", bytesPerFrame[oursLike],
                                                "libvncserver", bytesPerFrame[libLike], "ours/libvncserver", 0, "");
                    }
                    const std::string zlib1 = key("OursEncodeZlib1", f, bpp, e);
                    if (t.count(zlib1)) {
                        const double at9 = zmbench::Percentile(t[ours], 0.5), at1 = zmbench::Percentile(t[zlib1], 0.5);
                        std::printf("%s: ours %.1f ms per frame at zlib 9, %.1f ms at zlib 1 (medians): zlib at level 9 "
                                    "takes at least %.0f %% of our Tight time\n",
                                    what.c_str(), at9, at1, at9 > 0 ? std::max(0.0, (at9 - at1) / at9 * 100) : 0.0);
                    }
                }
                const std::vector<double> dec = mpixels(t[key("OursDecode", f, bpp, e)]);
                if (!dec.empty())
                    std::printf("%s decode: ours best %.1f MPixel/s, median %.1f MPixel/s\n", what.c_str(),
                                *std::max_element(dec.begin(), dec.end()), zmbench::Percentile(dec, 0.5));
            }
#ifdef XTIGERVNC_PROGRAM
    std::printf("\n");
    xtigervncYardstick(t);
#endif
    return 0;
}
