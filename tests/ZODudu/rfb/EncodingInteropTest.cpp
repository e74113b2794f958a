// Raw, RRE, Hextile, ZRLE and Tight against third parties on 127.0.0.1, pixel for pixel: libvncclient viewing
// our server, and our client core viewing an in-process libvncserver and Xtigervnc. Our clients
// send explicit encoding lists without 8 (ZlibHex to these peers). Peers that are not installed
// are skipped with the reason; every wait is bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/VNCSConnectionST.h"
#include "tests/peers/vnc/VncServerPeer.h"
#include "tests/peers/vnc/VncSocket.h"
#include "tests/peers/vnc/VncViewer.h"
#include "tests/peers/vnc/VncXvnc.h"

#ifdef ZM_HAVE_VNCCLIENT
#include <rfb/rfbclient.h>
#endif
#ifdef ZM_HAVE_VNCSERVER
#include <rfb/rfb.h>
#endif
#ifdef XTIGERVNC_PROGRAM
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

using namespace rfb;

namespace {

const int timeoutMs = 10000;

struct Encoding {
    const char* name;  // as libvncclient names it
    int number;
} const encodings[] = {{"raw", encodingRaw}, {"rre", encodingRRE}, {"hextile", encodingHextile}, {"zrle", encodingZRLE},
                     {"tight", encodingTight}};

// Pixel formats the third parties are asked for: 16-bit rgb565 and 32-bit rgb888.
const PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

// A picture colour: any 24-bit colour at 32 bits per pixel; at 16, one of the eight colours
// whose components are 0 or 255, which every server turns into the same 16-bit value whatever
// its rounding.
rdr::U32 pictureColour(std::mt19937& rng, int clientBpp) {
    rdr::U32 c = rng() & 0xFFFFFF;
    if (clientBpp == 16) c = (c & 0x800000 ? 0xFF0000 : 0) | (c & 0x8000 ? 0xFF00 : 0) | (c & 0x80 ? 0xFF : 0);
    return c;
}

// A picture of blocks, a patch of noise and a band of two-colour text-like marks, in the
// format rgb888 (0x00RRGGBB).
void drawPicture(rdr::U32* pixels, int w, int h, int clientBpp, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; i++) pixels[i] = 0;
    for (int b = 0; b < 12; b++) {
        int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
        int x1 = std::min(w, x0 + 4 + int(rng() % 40)), y1 = std::min(h, y0 + 3 + int(rng() % 30));
        rdr::U32 c = pictureColour(rng, clientBpp);
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) pixels[y * w + x] = c;
    }
    for (int y = h / 2; y < h / 2 + 12 && y < h; y++)
        for (int x = 0; x < w / 2; x++) pixels[y * w + x] = (x * 7 + y * 3) % 5 == 0 ? 0xFFFFFF : 0x0000FF;
    for (int y = 4; y < 20 && y < h; y++)
        for (int x = w - 24; x < w - 4; x++) pixels[y * w + x] = pictureColour(rng, clientBpp);
}

// Serves our client's connection: reads server messages until done() holds.
bool driveViewer(network::TcpSocket& sock, vncpeer::ViewerConnection& v, const std::function<void()>& serveOnce,
                 const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (serveOnce) serveOnce();
        pollfd pf{sock.getFd(), POLLIN, 0};
        if (::poll(&pf, 1, serveOnce ? 1 : 20) > 0) {
            do {
                v.processMsg();
            } while (sock.inStream().check(1, 1, false) > 0);
        }
    }
    return true;
}

bool viewerShows(vncpeer::ViewerConnection& v, PixelBuffer& truth, std::string* where) {
    int stride = 0;
    const uint8_t* got = v.pic.fb.getPixels(v.pic.fb.getRect(), &stride);
    return vncpeer::samePicture(truth, v.cp.pf(), got, stride * v.cp.pf().bpp / 8, where);
}

PixelFormat formatOfBpp(int bpp) { return bpp == 16 ? rgb565 : rgb888; }

}  // namespace

#ifdef ZM_HAVE_VNCCLIENT
namespace {

// libvncclient keeps the JPEG decoder it makes for Tight until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:tjInitDecompress\n"; }

std::atomic<int> libUpdatesFinished{0};
void libUpdateFinished(rfbClient*) { libUpdatesFinished++; }
char* libPassword(rfbClient*) { return ::strdup("enc pass"); }
void quietLog(const char*, ...) {}

// libvncclient on a thread of its own, viewing 127.0.0.1:port; jpegQuality -1 turns its JPEG
// off, else it lists that quality level (its default is 5).
class LibClient {
public:
    LibClient(int port, int bpp, const char* encodingList, int jpegQuality = 5) {
        thread = std::thread([this, port, bpp, encodingList, jpegQuality] {
            rfbClient* c = bpp == 16 ? rfbGetClient(5, 3, 2) : rfbGetClient(8, 3, 4);
            ::free(c->serverHost);
            c->serverHost = ::strdup("127.0.0.1");
            c->serverPort = port;
            c->GetPassword = libPassword;
            c->FinishedFrameBufferUpdate = libUpdateFinished;
            c->appData.encodingsString = encodingList;
            c->appData.enableJPEG = jpegQuality >= 0;
            if (jpegQuality >= 0) c->appData.qualityLevel = jpegQuality;
            if (!rfbInitClient(c, nullptr, nullptr)) {  // frees the client when it fails
                failed = true;
                return;
            }
            client.store(c);
            while (!stop) {
                int n = WaitForMessage(c, 20000);
                if (n < 0 || (n > 0 && !HandleRFBServerMessage(c))) break;
            }
            client.store(nullptr);
            ::free(c->frameBuffer);  // the library leaves its picture to the caller
            rfbClientCleanup(c);
        });
    }
    ~LibClient() {
        stop = true;
        thread.join();
    }
    std::atomic<rfbClient*> client{nullptr};
    std::atomic<bool> failed{false};

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace
#endif

TEST(EncodingInterop, LibVncClientViewsOurServer) {
#ifndef ZM_HAVE_VNCCLIENT
    GTEST_SKIP() << "libvncclient (Debian libvncserver-dev) was not found when the tests were built";
#else
    rfbClientLog = quietLog;
    rfbClientErr = quietLog;
    SSecurityFactoryStandard::sec_types.setParam("VncAuth");
    vncpeer::setServerPassword("enc pass");
    SSecurityFactoryStandard factory;
    for (int bpp : {16, 32})
        for (const Encoding& enc : encodings) {
            SCOPED_TRACE(std::string(enc.name) + " at " + std::to_string(bpp) + " bpp");
            vncpeer::TestDesktop desktop(rgb888, 96, 64);
            vncpeer::LoopbackServer loop(&desktop, &factory);
            const std::string list = std::string(enc.name) + " copyrect";
            const int finishedBefore = libUpdatesFinished;
            LibClient lib(loop.listener.port(), bpp, list.c_str());
            auto& served = loop.acceptExternal();
            std::mt19937 rng(unsigned(bpp * 10 + enc.number));
            for (int step = 0; step < 5; step++) {
                SCOPED_TRACE(step);
                if (step > 0) {
                    // Scroll a band, redraw a part, add a patch of noise.
                    const Rect band(0, 8, 96, 56);
                    const Point delta(0, step % 2 ? 4 : -6);
                    desktop.screen.copyRect(band, delta);
                    loop.server.add_copied(rfb::Region(band), delta);
                    const Rect patch(int(rng() % 60), int(rng() % 40), 0, 0);
                    const Rect r(patch.tl.x, patch.tl.y, patch.tl.x + 30, patch.tl.y + 20);
                    for (int y = r.tl.y; y < r.br.y; y++)
                        for (int x = r.tl.x; x < r.br.x; x++)
                            desktop.screen.fillRect(Rect(x, y, x + 1, y + 1), pictureColour(rng, bpp));
                    loop.server.add_changed(rfb::Region(r));
                    loop.server.tryUpdate();
                } else {
                    std::vector<rdr::U32> pic(96 * 64);
                    drawPicture(pic.data(), 96, 64, bpp, 3);
                    desktop.screen.imageRect(desktop.screen.getRect(), pic.data());
                }
                ASSERT_TRUE(loop.pumpUntil([&] { return lib.failed || libUpdatesFinished > finishedBefore + step; }))
                    << "no update reached libvncclient";
                ASSERT_FALSE(lib.failed) << "libvncclient did not connect";
                rfbClient* c = lib.client.load();
                ASSERT_NE(c, nullptr);
                const rfbPixelFormat& f = c->format;
                PixelFormat pf(f.bitsPerPixel, f.depth, f.bigEndian != 0, f.trueColour != 0, f.redMax, f.greenMax,
                               f.blueMax, f.redShift, f.greenShift, f.blueShift);
                EXPECT_EQ(pf.bpp, bpp);
                std::string where;
                EXPECT_TRUE(vncpeer::samePicture(desktop.screen, pf, c->frameBuffer, c->width * bpp / 8, &where))
                    << "first difference at " << where;
            }
            VNCSConnectionST* conn = loop.connectionOf(served);
            ASSERT_NE(conn, nullptr);
            EXPECT_EQ(conn->cp.currentEncoding(), enc.number);
        }
    SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
#endif
}

TEST(EncodingInterop, LibVncClientDecodesOurTightJpeg) {
#ifndef ZM_HAVE_VNCCLIENT
    GTEST_SKIP() << "libvncclient (Debian libvncserver-dev) was not found when the tests were built";
#else
    rfbClientLog = quietLog;
    rfbClientErr = quietLog;
    SSecurityFactoryStandard::sec_types.setParam("VncAuth");
    vncpeer::setServerPassword("enc pass");
    SSecurityFactoryStandard factory;
    vncpeer::TestDesktop desktop(rgb888, 128, 96);
    vncpeer::drawPhoto(desktop.screen, 13);
    vncpeer::LoopbackServer loop(&desktop, &factory);
    const int finishedBefore = libUpdatesFinished;
    LibClient lib(loop.listener.port(), 32, "tight");
    loop.acceptExternal();
    ASSERT_TRUE(loop.pumpUntil([&] { return lib.failed || libUpdatesFinished > finishedBefore; }))
        << "no update reached libvncclient";
    ASSERT_FALSE(lib.failed) << "libvncclient did not connect";
    rfbClient* c = lib.client.load();
    ASSERT_NE(c, nullptr);
    const rfbPixelFormat& f = c->format;
    PixelFormat pf(f.bitsPerPixel, f.depth, f.bigEndian != 0, f.trueColour != 0, f.redMax, f.greenMax, f.blueMax,
                   f.redShift, f.greenShift, f.blueShift);
    const double snr = vncpeer::pictureSnr(desktop.screen, pf, c->frameBuffer, c->width * 4);
    EXPECT_LT(snr, 99) << "sent without loss, not as JPEG";
    EXPECT_GE(snr, 30);
    SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
#endif
}

// A photo over Tight: pixel for pixel to libvncclient with its JPEG off (at 32 and 16 bits per
// pixel) and to one at 16 bits that asked for JPEG; as JPEG only to one at 32 bits that asked.
TEST(EncodingInterop, LibVncClientGetsTightJpegOnlyWhenItAsked) {
#ifndef ZM_HAVE_VNCCLIENT
    GTEST_SKIP() << "libvncclient (Debian libvncserver-dev) was not found when the tests were built";
#else
    rfbClientLog = quietLog;
    rfbClientErr = quietLog;
    SSecurityFactoryStandard::sec_types.setParam("VncAuth");
    vncpeer::setServerPassword("enc pass");
    SSecurityFactoryStandard factory;
    const struct {
        const char* what;
        int bpp;
        int quality;
        bool jpeg;
    } cases[] = {
        {"32 bpp, JPEG off", 32, -1, false},
        {"16 bpp, JPEG off", 16, -1, false},
        {"16 bpp, quality 9", 16, 9, false},
        {"32 bpp, quality 9", 32, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vncpeer::TestDesktop desktop(rgb888, 128, 96);
        vncpeer::drawPhoto(desktop.screen, 13);
        vncpeer::LoopbackServer loop(&desktop, &factory);
        const int finishedBefore = libUpdatesFinished;
        LibClient lib(loop.listener.port(), c.bpp, "tight", c.quality);
        auto& served = loop.acceptExternal();
        ASSERT_TRUE(loop.pumpUntil([&] { return lib.failed || libUpdatesFinished > finishedBefore; }))
            << "no update reached libvncclient";
        ASSERT_FALSE(lib.failed) << "libvncclient did not connect";
        rfbClient* client = lib.client.load();
        ASSERT_NE(client, nullptr);
        const rfbPixelFormat& f = client->format;
        PixelFormat pf(f.bitsPerPixel, f.depth, f.bigEndian != 0, f.trueColour != 0, f.redMax, f.greenMax, f.blueMax,
                       f.redShift, f.greenShift, f.blueShift);
        VNCSConnectionST* conn = loop.connectionOf(served);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->cp.qualityLevel, c.quality);
        std::string where;
        if (!c.jpeg) {
            EXPECT_TRUE(vncpeer::samePicture(desktop.screen, pf, client->frameBuffer, client->width * c.bpp / 8, &where))
                << "first difference at " << where;
            continue;
        }
        const double snr = vncpeer::pictureSnr(desktop.screen, pf, client->frameBuffer, client->width * 4);
        EXPECT_LT(snr, 99) << "sent without loss, not as JPEG";
        EXPECT_GE(snr, 30);
    }
    SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
#endif
}

TEST(EncodingInterop, OurClientViewsLibVncServer) {
#ifndef ZM_HAVE_VNCSERVER
    GTEST_SKIP() << "libvncserver (Debian libvncserver-dev) was not found when the tests were built";
#else
    rfbLogEnable(0);
    const int w = 96, h = 64;
    for (int bpp : {16, 32})
        for (const Encoding& enc : encodings) {
            SCOPED_TRACE(std::string(enc.name) + " at " + std::to_string(bpp) + " bpp");
            std::vector<rdr::U32> pixels(size_t(w) * h);
            drawPicture(pixels.data(), w, h, bpp, 5);
            // The port was free when picked; when another program took it before the server
            // could listen there, the server goes and a new one tries another port.
            rfbScreenInfoPtr screen = nullptr;
            for (int attempt = 0; attempt < 4 && !screen; attempt++) {
                screen = rfbGetScreen(nullptr, nullptr, w, h, 8, 3, 4);
                screen->frameBuffer = reinterpret_cast<char*>(pixels.data());
                screen->port = network::freeLocalPort();
                screen->ipv6port = 0;
                screen->listenInterface = htonl(INADDR_LOOPBACK);
                screen->alwaysShared = TRUE;
                rfbInitServer(screen);
                if (!network::holdsLocalPort(int(::getpid()), screen->port)) {
                    rfbShutdownServer(screen, TRUE);
                    screen->frameBuffer = nullptr;
                    rfbScreenCleanup(screen);
                    screen = nullptr;
                }
            }
            ASSERT_NE(screen, nullptr) << "libvncserver could not listen on a free port";

            const rfbPixelFormat& f = screen->serverFormat;
            PixelFormat serverPF(f.bitsPerPixel, f.depth, f.bigEndian != 0, f.trueColour != 0, f.redMax, f.greenMax,
                                 f.blueMax, f.redShift, f.greenShift, f.blueShift);
            FullFramePixelBuffer truth(serverPF, w, h, reinterpret_cast<uint8_t*>(pixels.data()));
            {
                vncpeer::ViewerConnection v(formatOfBpp(bpp), {enc.number, encodingCopyRect, pseudoEncodingCursor});
                v.setShared(true);
                auto sock = network::TcpSocket::connectLocal(screen->port, timeoutMs);
                v.setStreams(&sock->inStream(), &sock->outStream());
                v.initialiseProtocol();
                auto serve = [&] { rfbProcessEvents(screen, 1000); };
                ASSERT_TRUE(driveViewer(*sock, v, serve, [&] { return v.state() == CConnection::RFBSTATE_NORMAL; }));
                v.requestUpdate(false);
                ASSERT_TRUE(driveViewer(*sock, v, serve, [&] { return v.updatesEnded >= 1; }));
                std::string where;
                EXPECT_TRUE(viewerShows(v, truth, &where)) << "first difference at " << where;

                // A changed area, then an incremental request.
                std::vector<rdr::U32> next(pixels.size());
                drawPicture(next.data(), w, h, bpp, 6);
                for (int y = 10; y < 50; y++)
                    for (int x = 20; x < 90; x++) pixels[size_t(y) * w + x] = next[size_t(y) * w + x];
                rfbMarkRectAsModified(screen, 20, 10, 90, 50);
                v.requestUpdate(true);
                ASSERT_TRUE(driveViewer(*sock, v, serve, [&] { return v.updatesEnded >= 2; }));
                EXPECT_TRUE(viewerShows(v, truth, &where)) << "first difference at " << where;
                bool sawEncoding = false;
                for (unsigned e : v.rectEncodings) sawEncoding |= e == unsigned(enc.number);
                EXPECT_TRUE(sawEncoding);
            }
            rfbShutdownServer(screen, TRUE);
            screen->frameBuffer = nullptr;
            rfbScreenCleanup(screen);
        }
#endif
}

TEST(EncodingInterop, OurClientViewsXtigervnc) {
#ifndef XTIGERVNC_PROGRAM
    GTEST_SKIP() << "Xtigervnc (Debian tigervnc-standalone-server) was not found when the tests were built";
#else
    const int w = 96, h = 64;
    vncpeer::Xtigervnc xvnc;
    std::string why = xvnc.start(XTIGERVNC_PROGRAM, {"-SecurityTypes", "None", "-geometry", "96x64", "-depth", "24"});
    if (!why.empty()) GTEST_SKIP() << why;
    Display* dpy = XOpenDisplay(xvnc.display.c_str());
    if (!dpy) GTEST_SKIP() << "cannot open the X display " << xvnc.display << " of Xtigervnc";
    const Window root = DefaultRootWindow(dpy);

    // Fills the root window with a picture and reads back what the server holds. The picture
    // keeps to eight colours: with more, Xtigervnc sends RRE clients Raw rectangles.
    auto paint = [&](unsigned seed) {
        XImage* img = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, 0,
                                   static_cast<char*>(std::malloc(size_t(w) * h * 4)), w, h, 32, 0);
        std::vector<rdr::U32> pic(size_t(w) * h);
        drawPicture(pic.data(), w, h, 16, seed);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) XPutPixel(img, x, y, pic[size_t(y) * w + x]);
        XPutImage(dpy, root, DefaultGC(dpy, DefaultScreen(dpy)), img, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XSync(dpy, False);
        XDestroyImage(img);
    };
    auto readBack = [&](std::vector<rdr::U32>* out, PixelFormat* pf) {
        XImage* img = XGetImage(dpy, root, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->bits_per_pixel, 32);
        auto shiftOf = [](unsigned long mask) {
            int s = 0;
            while (mask && !(mask & 1)) mask >>= 1, s++;
            return s;
        };
        *pf = PixelFormat(32, 24, img->byte_order == MSBFirst, true, 255, 255, 255, shiftOf(img->red_mask),
                          shiftOf(img->green_mask), shiftOf(img->blue_mask));
        out->resize(size_t(w) * h);
        for (int y = 0; y < h; y++) std::memcpy(&(*out)[size_t(y) * w], img->data + size_t(y) * img->bytes_per_line, size_t(w) * 4);
        XDestroyImage(img);
    };

    for (int bpp : {16, 32})
        for (const Encoding& enc : encodings) {
            SCOPED_TRACE(std::string(enc.name) + " at " + std::to_string(bpp) + " bpp");
            paint(7);
            std::vector<rdr::U32> held;
            PixelFormat heldPF;
            readBack(&held, &heldPF);
            vncpeer::ViewerConnection v(formatOfBpp(bpp), {enc.number, encodingCopyRect, pseudoEncodingCursor});
            v.setShared(true);
            auto sock = network::TcpSocket::connectLocal(xvnc.port, timeoutMs);
            v.setStreams(&sock->inStream(), &sock->outStream());
            v.initialiseProtocol();
            ASSERT_TRUE(driveViewer(*sock, v, nullptr, [&] { return v.state() == CConnection::RFBSTATE_NORMAL; }));
            ASSERT_EQ(v.cp.width, w);
            ASSERT_EQ(v.cp.height, h);

            std::string where;
            for (unsigned seed : {7u, 8u}) {
                SCOPED_TRACE(seed);
                if (seed != 7) {
                    paint(seed);
                    readBack(&held, &heldPF);
                }
                FullFramePixelBuffer truth(heldPF, w, h, reinterpret_cast<uint8_t*>(held.data()));
                // The server may send the change over several updates: ask until the picture matches.
                int asked = v.updatesEnded;
                v.requestUpdate(seed != 7);
                bool same = driveViewer(*sock, v, nullptr, [&] {
                    if (v.updatesEnded == asked) return false;
                    if (viewerShows(v, truth, &where)) return true;
                    asked = v.updatesEnded;
                    v.requestUpdate(true);
                    return false;
                });
                EXPECT_TRUE(same) << "first difference at " << where;
            }
            bool sawEncoding = false;
            for (unsigned e : v.rectEncodings) sawEncoding |= e == unsigned(enc.number);
            EXPECT_TRUE(sawEncoding) << [&] { std::string t; for (unsigned e : v.rectEncodings) t += std::to_string(int(e)) + " "; return t; }();
        }
    XCloseDisplay(dpy);
#endif
}
