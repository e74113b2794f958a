// The host's RFB connection over two framing processors joined in memory, with our client as the
// viewer: handshake, configuration, the H.264 frame path, the desktop path and the framed
// rectangles on the wire.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/SConnection.h"
#include "ZODudu/rfb/ServerCore.h"
#include "ZODudu/rfb/StringUtil.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/screenshare/FramedUpdate.h"

namespace {

using namespace rfb;
using sspeer::FramedViewer;
using sspeer::HostEnd;

const PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

using sspeer::FramedRect;
using sspeer::h264Frame;
using sspeer::parseUpdate;
using sspeer::u16At;
using sspeer::u32At;

// The update as the plain form (no length words), for our client's reader.
std::string plainUpdate(int count, const std::vector<FramedRect>& rects) {
    std::string out{0, 0, char(count >> 8), char(count)};
    for (const FramedRect& fr : rects) {
        const int w = fr.r.width(), h = fr.r.height();
        const char head[12] = {char(fr.r.tl.x >> 8), char(fr.r.tl.x), char(fr.r.tl.y >> 8), char(fr.r.tl.y),
                               char(w >> 8),        char(w),        char(h >> 8),        char(h),
                               char(fr.encoding >> 24), char(fr.encoding >> 16), char(fr.encoding >> 8),
                               char(fr.encoding)};
        out.append(head, 12);
        out += fr.payload;
    }
    return out;
}

VNCHostConfig hostConfig(uint32_t mode, VNCHostRect share) {
    VNCHostConfig c;
    c.nShareMode = mode;
    c.rcShare = share;
    return c;
}

// The host's end and a viewer asking for pf and encodings, in session.
struct Session {
    Session(const VNCHostConfig& config, const PixelFormat& pf, std::vector<rdr::S32> encodings)
        : host(config), viewer(std::make_unique<vncpeer::ViewerConnection>(pf, std::move(encodings))) {
        sspeer::pump(host, viewer);
    }
    bool inSession() const {
        return viewer.inSession() && host.conn && host.conn->state() == SConnection::RFBSTATE_NORMAL;
    }
    // Delivers everything; returns the blocks the viewer got meanwhile.
    std::vector<std::string> exchange() {
        const size_t before = viewer.blocks.size();
        sspeer::pump(host, viewer);
        return std::vector<std::string>(viewer.blocks.begin() + long(before), viewer.blocks.end());
    }
    // The host's own update request for the whole screen, as its pacing makes one.
    std::vector<std::string> push(bool incremental) {
        host.conn->framebufferUpdateRequest(Rect(0, 0, host.conn->cp.width, host.conn->cp.height), incremental, false);
        return exchange();
    }
    HostEnd host;
    FramedViewer viewer;
};

class HostConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        VideoEncoder::forceKeyFrame.setParam(false);
    }
    void TearDown() override {
        VideoEncoder::forceKeyFrame.setParam(false);
        WBASELIB::TestClock::Uninstall();
    }
};

TEST_F(HostConnectionTest, HandshakeCompletesOverTheFraming) {
    Session s(hostConfig(kVncShareH264, {0, 0, 320, 240}), rgb888, {encodingVideo});
    ASSERT_EQ(s.viewer.error, "");
    EXPECT_TRUE(s.inSession());
    EXPECT_EQ(s.viewer.client->cp.majorVersion, 3);
    EXPECT_EQ(s.viewer.client->cp.minorVersion, 8);
    EXPECT_EQ(s.viewer.client->cp.width, 320);
    EXPECT_EQ(s.viewer.client->cp.height, 240);
    EXPECT_STREQ(s.host.conn->getPeerEndpoint(), "127.0.0.1::0");
    char* peer = s.host.sock->getPeerAddress();
    EXPECT_STREQ(peer, "127.0.0.1");
    strFree(peer);
    EXPECT_TRUE(s.host.sock->sameMachine());
    EXPECT_TRUE(s.viewer.blocks.empty());  // nothing but the handshake so far
    // Admission is over: a second decision is refused.
    try {
        s.host.conn->approveConnection(true);
        ADD_FAILURE() << "approved twice";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "SConnection::approveConnection: invalid state");
    }
}

TEST_F(HostConnectionTest, ClientInitOffersTheConfiguredEncodings) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint8_t copyRect, cursor, desktopSize;
        std::vector<rdr::S32> want;
        rdr::S32 current;
    };
    const Case cases[] = {
        {"mode 4 defaults", kVncShareH264, 1, 1, 1, {pseudoEncodingCursor, pseudoEncodingDesktopSize, encodingVideo},
         encodingVideo},
        {"mode 0 keeps CopyRect", kVncShareDesktop, 1, 1, 1,
         {encodingCopyRect, pseudoEncodingCursor, pseudoEncodingDesktopSize, encodingVideo}, encodingVideo},
        // What the client announced already matches: its own (empty) list stays.
        {"nothing offered", kVncShareRect, 1, 0, 0, {}, encodingRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNCHostConfig config = hostConfig(c.mode, {0, 0, 64, 48});
        config.bUseCopyRect = c.copyRect;
        config.bSupportsLocalCursor = c.cursor;
        config.bSupportsDesktopResize = c.desktopSize;
        HostEnd host(config);
        FramedViewer viewer(std::make_unique<vncpeer::ViewerConnection>(rgb888, std::vector<rdr::S32>{}));
        // Up to the client's initialisation, before the viewer's own messages arrive.
        ASSERT_TRUE(sspeer::pump(host, viewer, [&] { return host.conn->state() == SConnection::RFBSTATE_NORMAL; }));
        std::vector<rdr::S32> got(host.conn->cp.encodings(), host.conn->cp.encodings() + host.conn->cp.nEncodings());
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(host.conn->cp.currentEncoding(), c.current);
        EXPECT_EQ(host.conn->config().bUseCopyRect, c.mode == kVncShareDesktop ? 1 : 0);
    }
}

TEST_F(HostConnectionTest, NewConfigTellsTheClientTheServersFormat) {
    Session s(hostConfig(kVncShareH264, {0, 0, 64, 48}), rgb565, {encodingVideo});
    ASSERT_TRUE(s.inSession());
    ASSERT_EQ(s.host.conn->cp.pf().bpp, 16);
    VNCHostConfig config = s.host.config;
    s.host.conn->SetConfig(&config);
    std::vector<std::string> got = s.exchange();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 20u);
    EXPECT_EQ(got[0].substr(0, 4), std::string("\x0a\0\0\0", 4));
    rdr::MemInStream is(got[0].data() + 4, 16);
    PixelFormat sent;
    sent.read(&is);
    EXPECT_TRUE(sent.equal(s.host.server->getPixelBuffer()->getPF()));
    EXPECT_TRUE(s.host.conn->cp.pf().equal(s.host.server->getPixelBuffer()->getPF()));
    // Once the formats agree, nothing more is said.
    s.host.conn->SetConfig(&config);
    EXPECT_TRUE(s.exchange().empty());
}

TEST_F(HostConnectionTest, ReadyFramesLeaveAsOneBlockEach) {
    Session s(hostConfig(kVncShareH264, {0, 0, 320, 240}), rgb888, {encodingVideo});
    ASSERT_TRUE(s.inSession());
    // Before any frame, a request sends nothing.
    EXPECT_TRUE(s.push(true).empty());

    const std::string key = h264Frame(1000, true, '\x11');
    s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
    std::vector<std::string> got = s.push(true);
    ASSERT_EQ(got.size(), 1u);
    int count = 0;
    std::vector<FramedRect> rects;
    std::string why;
    ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(rects[0].r.equals(Rect(0, 0, 320, 240)));
    EXPECT_EQ(rects[0].encoding, encodingVideo);
    EXPECT_EQ(rects[0].length, 1005u);
    EXPECT_EQ(u32At(rects[0].payload, 0), 1001u);
    EXPECT_EQ(rdr::U8(rects[0].payload[4]), 0x31);
    EXPECT_EQ(rects[0].payload.substr(5), key);

    // No new frame: nothing goes out (the last frame again would be drawn over itself).
    EXPECT_TRUE(s.push(true).empty());

    // Two frames waiting: one per request, in order, the second without the key flag.
    const std::string p1 = h264Frame(300, false, '\x22'), p2 = h264Frame(400, false, '\x33');
    s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(p1.data()), int32_t(p1.size()));
    s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(p2.data()), int32_t(p2.size()));
    for (const std::string* frame : {&p1, &p2}) {
        got = s.push(true);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(rdr::U8(rects[0].payload[4]), 0x30);
        EXPECT_EQ(rects[0].payload.substr(5), *frame);
    }

    // A frame of more than 1 MiB goes whole, in one block of many framing packets.
    const std::string huge = h264Frame(0x100000 + 12345, true, '\x44');
    s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(huge.data()), int32_t(huge.size()));
    got = s.push(true);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
    EXPECT_EQ(rects[0].payload.substr(5), huge);
}

TEST_F(HostConnectionTest, PendingDesktopSizeComesFirstWithoutLength) {
    Session s(hostConfig(kVncShareH264, {0, 0, 320, 240}), rgb888,
              {pseudoEncodingDesktopSize, encodingVideo});
    ASSERT_TRUE(s.inSession());
    s.host.desktop.setShareRect(Rect(0, 0, 480, 360));
    EXPECT_TRUE(s.exchange().empty());  // waits for the next frame
    const std::string key = h264Frame(500, true, '\x55');
    s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
    std::vector<std::string> got = s.push(true);
    ASSERT_EQ(got.size(), 1u);
    int count = 0;
    std::vector<FramedRect> rects;
    std::string why;
    ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rects[0].encoding, pseudoEncodingDesktopSize);
    EXPECT_TRUE(rects[0].r.equals(Rect(0, 0, 480, 360)));
    EXPECT_EQ(rects[1].encoding, encodingVideo);
    EXPECT_TRUE(rects[1].r.equals(Rect(0, 0, 480, 360)));
    EXPECT_EQ(rects[1].length, 505u);
}

TEST_F(HostConnectionTest, ClientWithoutDesktopSizeIsClosedOnAResize) {
    // Before the change is pending, the connection's own check closes it; a client that drops the
    // capability while a change is pending is closed by the writer.
    {
        VNCHostConfig config = hostConfig(kVncShareH264, {0, 0, 320, 240});
        config.bSupportsDesktopResize = 0;
        Session s(config, rgb888, {encodingVideo});
        ASSERT_TRUE(s.inSession());
        s.host.desktop.setShareRect(Rect(0, 0, 480, 360));
        EXPECT_STREQ(s.host.conn->getCloseReason(),
                     "VNCSConnectionST::pixelBufferChange Client does not support desktop resize");
    }
    {
        Session s(hostConfig(kVncShareH264, {0, 0, 320, 240}), rgb888, {pseudoEncodingDesktopSize, encodingVideo});
        ASSERT_TRUE(s.inSession());
        s.host.desktop.setShareRect(Rect(0, 0, 480, 360));
        s.viewer.sendEncodings({encodingVideo});
        s.exchange();
        const std::string key = h264Frame(500, true, '\x66');
        s.host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
        s.viewer.client->requestUpdate(true);
        EXPECT_TRUE(s.exchange().empty());
        EXPECT_STREQ(s.host.conn->getCloseReason(),
                     "CVNCHostMsgWriter::writeFramebufferUpdateEnd Client does not support desktop resize");
    }
}

// The owner's picture for the desktop modes.
struct OwnerPicture {
    static const int w = 64, h = 48;
    uint32_t pixels[w * h];
    OwnerPicture() {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                pixels[y * w + x] = uint32_t((x * 4) << 16 | (y * 5) << 8 | ((x + y) & 0xFF));
    }
};
OwnerPicture g_ownerPicture;

void* ownerImageSource(int32_t* w, int32_t* h, int32_t* stride) {
    *w = OwnerPicture::w;
    *h = OwnerPicture::h;
    *stride = OwnerPicture::w;
    return g_ownerPicture.pixels;
}

// Draws the plain form of a framed update's rectangles as a viewer in format pf would, and checks
// that it shows the owner's picture.
void ExpectTheOwnersPicture(int count, const std::vector<FramedRect>& rects, const PixelFormat& pf) {
    vncpeer::PictureHandler viewer(pf, 64, 48);
    const std::string plain = plainUpdate(count, rects);
    rdr::MemInStream is(plain.data(), int(plain.size()));
    CMsgReaderV3 reader(&viewer, &is);
    while (is.check(1, 1, false) > 0) reader.readMsg();
    ManagedPixelBuffer truth(rgb888, 64, 48);
    truth.imageRect(truth.getRect(), g_ownerPicture.pixels);
    int stride = 0;
    const uint8_t* pixels = viewer.pic.fb.getPixels(viewer.pic.fb.getRect(), &stride);
    std::string where;
    EXPECT_TRUE(vncpeer::samePicture(truth, pf, pixels, stride * (pf.bpp / 8), &where)) << where;
}

TEST_F(HostConnectionTest, DesktopModeSendsTheClientsEncodingFramed) {
    for (rdr::S32 encoding : {encodingHextile, encodingZRLE, encodingRaw}) {
        SCOPED_TRACE(encodingName(unsigned(encoding)));
        VNCHostConfig config = hostConfig(kVncShareRect, {0, 0, 64, 48});
        config.imageSource = ownerImageSource;
        Session s(config, rgb888, {pseudoEncodingCursor, pseudoEncodingDesktopSize, encoding});
        ASSERT_TRUE(s.inSession());
        EXPECT_EQ(s.host.conn->cp.currentEncoding(), encoding);
        std::vector<std::string> got = s.push(false);
        ASSERT_EQ(got.size(), 1u);
        int count = 0;
        std::vector<FramedRect> rects;
        std::string why;
        ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
        ASSERT_GE(count, 1);
        for (const FramedRect& fr : rects) EXPECT_EQ(fr.encoding, encoding);
        // Without the length words the update is a plain one our client draws as the owner's picture.
        ExpectTheOwnersPicture(count, rects, rgb888);
    }
}

// A viewer's requests are answered at once, each with a whole screen when it is not incremental.
// While the transport takes nothing, the host stops adding updates to the send queue once
// kHostSendQueueHold packets wait there, and keeps the request; once the queue drained, the
// update held back goes out with the screen as it is then.
TEST_F(HostConnectionTest, RequestsWhileTheTransportIsFullQueueNoMoreThanTheHold) {
    VNCHostConfig config = hostConfig(kVncShareRect, {0, 0, 64, 48});
    config.imageSource = ownerImageSource;
    Session s(config, rgb888, {pseudoEncodingCursor, pseudoEncodingDesktopSize, encodingRaw});
    ASSERT_TRUE(s.inSession());
    s.host.outbox.full = true;
    // A thousand requests for the whole screen in one block of the viewer's; each answer is one
    // packet (64 x 48 x 4 bytes of Raw).
    std::string requests;
    for (int i = 0; i < 1000; i++) requests += std::string{3, 0, 0, 0, 0, 0, 0, 64, 0, 48};
    s.host.OnData(reinterpret_cast<const uint8_t*>(requests.data()), uint32_t(requests.size()));
    const uint32_t queued = s.host.processor.GetBufferSize();
    EXPECT_EQ(queued, vnchost::kHostSendQueueHold);
    EXPECT_TRUE(s.host.conn->updateHeld());
    EXPECT_EQ(s.host.conn->state(), SConnection::RFBSTATE_NORMAL);

    // Nothing goes out while the queue is as long.
    s.host.conn->ResumeHeldUpdate();
    EXPECT_EQ(s.host.processor.GetBufferSize(), queued);

    s.host.outbox.full = false;
    s.host.processor.SendData();
    s.host.conn->ResumeHeldUpdate();
    EXPECT_FALSE(s.host.conn->updateHeld());
    const std::vector<std::string> got = s.exchange();
    ASSERT_EQ(got.size(), size_t(queued) + 1);
    int count = 0;
    std::vector<FramedRect> rects;
    std::string why;
    ASSERT_TRUE(parseUpdate(got.back(), &count, &rects, &why)) << why;
    ExpectTheOwnersPicture(count, rects, rgb888);

    // The request was answered: nothing more is held.
    s.host.conn->ResumeHeldUpdate();
    EXPECT_TRUE(s.exchange().empty());
}

// A viewer choosing a colour-mapped format makes the host write its colour map at once: 20 bytes
// of the viewer's become a packet of 1302. While the transport takes nothing such a choice is held
// back with the update (the last format chosen counts), so a viewer repeating it cannot grow the
// queue; once the queue drained, the colour map goes out once, before the update it belongs to.
TEST_F(HostConnectionTest, ColourMappedFormatsWhileTheTransportIsFullQueueNoMoreThanTheHold) {
    // With the cursor pseudo-encoding the format's change writes the update itself.
    for (const std::vector<rdr::S32>& encodings :
         {std::vector<rdr::S32>{encodingRaw}, std::vector<rdr::S32>{pseudoEncodingCursor, encodingRaw}}) {
        SCOPED_TRACE(encodings.size());
        VNCHostConfig config = hostConfig(kVncShareRect, {0, 0, 64, 48});
        config.imageSource = ownerImageSource;
        Session s(config, rgb888, encodings);
        ASSERT_TRUE(s.inSession());
        s.host.outbox.full = true;
        const std::string request{3, 0, 0, 0, 0, 0, 0, 64, 0, 48};
        std::string fill;
        for (int i = 0; i < 100; i++) fill += request;
        s.host.OnData(reinterpret_cast<const uint8_t*>(fill.data()), uint32_t(fill.size()));
        const uint32_t queued = s.host.processor.GetBufferSize();
        ASSERT_EQ(queued, vnchost::kHostSendQueueHold);

        // Colour-mapped 8 bits and true-colour 16 bits in turn, a thousand times, the colour map last.
        const PixelFormat mapped(8, 8, false, false, 0, 0, 0, 0, 0, 0);
        const std::string toMapped{0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::string to565{0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
        std::string formats;
        for (int i = 0; i < 1000; i++) formats += toMapped + to565;
        formats += toMapped + request;
        s.host.OnData(reinterpret_cast<const uint8_t*>(formats.data()), uint32_t(formats.size()));
        EXPECT_EQ(s.host.processor.GetBufferSize(), queued);
        ASSERT_EQ(s.host.conn->state(), SConnection::RFBSTATE_NORMAL);

        s.host.outbox.full = false;
        s.host.processor.SendData();
        s.host.conn->ResumeHeldUpdate();
        const std::vector<std::string> got = s.exchange();
        ASSERT_EQ(got.size(), size_t(queued) + 2);
        // The colour map (type 1: first entry 0, 216 entries), then the update in the mapped format.
        const std::string& map = got[queued];
        ASSERT_EQ(map.size(), 6u + 216 * 6);
        EXPECT_EQ(map.substr(0, 6), std::string("\x01\0\0\0\0\xd8", 6));
        int count = 0;
        std::vector<FramedRect> rects;
        std::string why;
        ASSERT_TRUE(parseUpdate(got.back(), &count, &rects, &why)) << why;
        ExpectTheOwnersPicture(count, rects, mapped);
        EXPECT_TRUE(s.exchange().empty());

        // The host's own format, set while a viewer's waits, replaces the viewer's as it would
        // have at once: message 10 and an update in the host's format, no colour map.
        VNCHostConfig same = s.host.config;
        s.host.conn->SetConfig(&same);
        s.exchange();
        const PixelFormat hostPF = s.host.server->getPixelBuffer()->getPF();
        ASSERT_TRUE(s.host.conn->cp.pf().equal(hostPF));
        s.host.outbox.full = true;
        s.host.OnData(reinterpret_cast<const uint8_t*>(fill.data()), uint32_t(fill.size()));
        ASSERT_EQ(s.host.processor.GetBufferSize(), queued);
        const std::string mappedAgain = toMapped + request;
        s.host.OnData(reinterpret_cast<const uint8_t*>(mappedAgain.data()), uint32_t(mappedAgain.size()));
        s.host.conn->SetConfig(&same);
        s.host.outbox.full = false;
        s.host.processor.SendData();
        s.host.conn->ResumeHeldUpdate();
        const std::vector<std::string> after = s.exchange();
        ASSERT_EQ(after.size(), size_t(queued) + 2);
        EXPECT_EQ(after[queued].substr(0, 4), std::string("\x0a\0\0\0", 4));
        EXPECT_TRUE(s.host.conn->cp.pf().equal(hostPF));
        ASSERT_TRUE(parseUpdate(after.back(), &count, &rects, &why)) << why;
        EXPECT_GE(count, 1);
    }
}

// The host pushes on its own clock: before the viewer's handshake reached the session, and after
// a connection that never got there closed, a push finds no screen and sends nothing.
TEST_F(HostConnectionTest, PushesOutsideTheSessionSendNothing) {
    struct Case {
        const char* name;
        uint32_t mode;
    };
    for (const Case& c : {Case{"ready frames", kVncShareH264}, Case{"owner's picture", kVncShareRect}}) {
        SCOPED_TRACE(c.name);
        VNCHostConfig config = hostConfig(c.mode, {0, 0, 64, 48});
        if (c.mode == kVncShareRect) config.imageSource = ownerImageSource;
        const std::string key = h264Frame(300, true, '\x11');
        {
            HostEnd host(config);
            host.pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
            FramedViewer viewer(std::make_unique<vncpeer::ViewerConnection>(rgb888, std::vector<rdr::S32>{encodingRaw}));
            const size_t sent = host.outbox.packets.size();  // the server's version
            for (bool incremental : {false, true})
                host.conn->framebufferUpdateRequest(Rect(0, 0, 64, 48), incremental, false);
            EXPECT_EQ(host.outbox.packets.size(), sent);
            // The session then starts as usual, and the next push sends the first update.
            sspeer::pump(host, viewer);
            ASSERT_TRUE(viewer.inSession());
            host.conn->framebufferUpdateRequest(Rect(0, 0, 64, 48), false, false);
            sspeer::pump(host, viewer);
            EXPECT_EQ(viewer.blocks.size(), 1u);
        }
        {
            // A peer that is no RFB client: closed while reading the version, before any screen.
            HostEnd host(config);
            const std::string bogus = "HTTP/1.1 200";
            host.OnData(reinterpret_cast<const uint8_t*>(bogus.data()), uint32_t(bogus.size()));
            ASSERT_EQ(host.conn->state(), SConnection::RFBSTATE_CLOSING);
            const size_t sent = host.outbox.packets.size();
            host.conn->framebufferUpdateRequest(Rect(0, 0, 64, 48), false, false);
            EXPECT_EQ(host.outbox.packets.size(), sent);
        }
    }
}

TEST_F(HostConnectionTest, OnlyNonIncrementalRequestsForceKeyFrames) {
    VNCHostConfig config = hostConfig(kVncShareRect, {0, 0, 64, 48});
    config.imageSource = ownerImageSource;
    Session s(config, rgb888, {pseudoEncodingCursor, pseudoEncodingDesktopSize, encodingVideo});
    ASSERT_TRUE(s.inSession());
    ASSERT_EQ(s.host.conn->cp.currentEncoding(), encodingVideo);
    struct Step {
        bool incremental;
        int keyFlag;
    };
    for (const Step& step : {Step{false, 1}, Step{true, 0}, Step{true, 0}, Step{false, 1}, Step{true, 0}}) {
        std::vector<std::string> got = s.push(step.incremental);
        ASSERT_EQ(got.size(), 1u);
        int count = 0;
        std::vector<FramedRect> rects;
        std::string why;
        ASSERT_TRUE(parseUpdate(got[0], &count, &rects, &why)) << why;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(rects[0].encoding, encodingVideo);
        EXPECT_TRUE(rects[0].r.equals(Rect(0, 0, 64, 48)));
        EXPECT_EQ(rects[0].length, u32At(rects[0].payload, 0) + 4);
        EXPECT_EQ(rdr::U8(rects[0].payload[4]) & 0x0F, step.keyFlag) << "incremental " << step.incremental;
        EXPECT_FALSE(VideoEncoder::forceKeyFrame);
        EXPECT_TRUE(s.host.conn->allIncremental());
    }
}

TEST_F(HostConnectionTest, PointerOutsideTheSharedAreaIsIgnored) {
    VNCHostConfig config = hostConfig(kVncShareRect, {0, 0, 50, 50});
    config.imageSource = ownerImageSource;
    Session s(config, rgb888, {pseudoEncodingDesktopSize, encodingRaw});
    ASSERT_TRUE(s.inSession());
    ASSERT_EQ(s.push(false).size(), 1u);  // the shared area is known once an update went out
    // Far positions too, up to the largest the message can carry: ignored, the session goes on.
    for (const Point& far : {Point(100, 100), Point(32763, 10), Point(10, 40000), Point(65535, 65535)}) {
        SCOPED_TRACE(testing::Message() << far.x << ", " << far.y);
        s.viewer.sendPointer(far.x, far.y, 1);
        s.exchange();
        EXPECT_FALSE(s.host.conn->holdsPointer());
        EXPECT_FALSE(s.host.conn->pointerPos().equals(far));
        EXPECT_STREQ(s.host.conn->getCloseReason(), nullptr);
    }
    // The 5 x 5 square from the position must meet the area (the screen is 64 x 48).
    s.viewer.sendPointer(51, 40, 1);
    s.exchange();
    EXPECT_FALSE(s.host.conn->holdsPointer());
    s.viewer.sendPointer(46, 40, 1);
    s.exchange();
    EXPECT_TRUE(s.host.conn->holdsPointer());
    EXPECT_TRUE(s.host.conn->pointerPos().equals(Point(46, 40)));
    s.viewer.sendPointer(46, 40, 0);
    s.exchange();
    EXPECT_FALSE(s.host.conn->holdsPointer());
    EXPECT_EQ(s.host.conn->getCloseReason(), nullptr);
}

TEST_F(HostConnectionTest, InputRulesFollowTheConfiguration) {
    VNCHostConfig config = hostConfig(kVncShareH264, {0, 0, 64, 48});
    config.bAcceptKeyboardEvent = 0;
    config.bAcceptPointerEvent = 1;
    config.bAcceptClipboard = 0;
    config.bSendClipboard = 1;
    HostEnd host(config);
    EXPECT_FALSE(Server::acceptKeyEvents);
    EXPECT_TRUE(Server::acceptPointerEvents);
    EXPECT_FALSE(Server::acceptCutText);
    EXPECT_TRUE(Server::sendCutText);
    VNCHostConfig defaults;
    host.conn->SetConfig(&defaults);
    EXPECT_TRUE(Server::acceptKeyEvents);
    EXPECT_TRUE(Server::acceptCutText);
    EXPECT_FALSE(Server::sendCutText);
}

TEST_F(HostConnectionTest, OutputStreamGrowsByWhatIsWritten) {
    vncmp::CVncMPMsgProcessor processor;
    sspeer::UnusedAllocator allocator;
    sspeer::Outbox outbox;
    sspeer::IgnoredReader reader;
    ASSERT_TRUE(processor.Init(&allocator, &reader, &outbox, 2048, false));
    vnchost::CVNCHostOutStream os(&processor, 8);
    os.writeU32(0x01020304);
    os.writeU32(0x05060708);
    EXPECT_EQ(os.capacity(), 8);
    os.writeU8(9);
    EXPECT_EQ(os.capacity(), 9);  // by exactly the one byte
    const std::string big(100, 'x');
    os.writeBytes(big.data(), int(big.size()));
    EXPECT_EQ(os.capacity(), 109);
    EXPECT_EQ(os.length(), 109);
    EXPECT_TRUE(outbox.packets.empty());  // nothing leaves before the flush
    os.flush();
    EXPECT_EQ(os.length(), 0);
    ASSERT_EQ(outbox.packets.size(), 1u);
    const std::vector<uint8_t>& packet = outbox.packets[0];
    ASSERT_EQ(packet.size(), vncmp::VNCMP_DATA_HEADER + 109);
    EXPECT_EQ(packet[vncmp::VNCMP_DATA_HEADER], 1);
    EXPECT_EQ(packet[vncmp::VNCMP_DATA_HEADER + 8], 9);
    os.flush();  // nothing written: no block
    EXPECT_EQ(outbox.packets.size(), 1u);

    // Input is read in place and never refilled.
    vnchost::CVNCHostInStream is;
    const uint8_t block[5] = {1, 2, 3, 4, 5};
    is.SetData(block, 5);
    EXPECT_EQ(is.readU32(), 0x01020304u);
    EXPECT_EQ(is.Pos(), 4);
    EXPECT_TRUE(is.HasData());
    EXPECT_EQ(is.getptr(), block + 4);
    EXPECT_THROW(is.readU16(), rdr::BadDataException);
}


}  // namespace
