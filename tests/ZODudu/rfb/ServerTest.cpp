// The server and its per-client connections over 127.0.0.1: time-outs, input rules, the
// blacklist, the key remapper, resizes and failures of single clients.

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/rfb/Blacklist.h"
#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/KeyRemapper.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/SMsgReader.h"
#include "ZODudu/rfb/ServerCore.h"
#include "ZODudu/rfb/SSecurity.h"
#include "ZODudu/rfb/StringUtil.h"
#include "ZODudu/rfb/VNCSConnectionST.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "tests/peers/vnc/VncServerPeer.h"

using namespace rfb;
using vncpeer::LoopbackServer;
using vncpeer::TestDesktop;
using vncpeer::ViewerConnection;

namespace {

const PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

class NoneFactory : public SSecurityFactory {
public:
    SSecurity* getSSecurity(rdr::U8, bool) override { return new SSecurityNone; }
    void getSecTypes(std::list<rdr::U8>* types, bool) override { types->push_back(secTypeNone); }
    bool isSecTypeSupported(rdr::U8 t) override { return t == secTypeNone; }
};

// Sets a parameter for one test and puts its old text back afterwards.
class ParamScope {
public:
    ParamScope(VoidParameter& p, const char* value) : p(p), old(p.getValueStr()) { p.setParam(value); }
    ~ParamScope() {
        p.setParam(old);
        delete[] old;
    }

private:
    VoidParameter& p;
    char* old;
};

// Drives the project clock from now on, frozen, for the lifetime of the object.
struct ClockScope {
    ClockScope() { WBASELIB::TestClock::Install(true); }
    ~ClockScope() { WBASELIB::TestClock::Uninstall(); }
    void advanceSeconds(int s) { WBASELIB::TestClock::Advance(uint64_t(s) * 1000); }
};

class ServerFixture : public testing::Test {
protected:
    ServerFixture() : desktop(rgb888, 64, 48), loop(&desktop, &factory) {}

    // A client in the normal state at both ends, with the given encodings.
    LoopbackServer::Client& connectViewer(std::vector<rdr::S32> encodings = {0}, const PixelFormat& pf = rgb888) {
        auto& c = loop.connect(std::make_unique<ViewerConnection>(pf, std::move(encodings)));
        EXPECT_TRUE(loop.pumpUntil([&] {
            VNCSConnectionST* s = loop.connectionOf(c);
            return c.conn->state() == CConnection::RFBSTATE_NORMAL && s && s->state() == SConnection::RFBSTATE_NORMAL &&
                   s->cp.nEncodings() > 0;
        }));
        return c;
    }
    ViewerConnection& viewer(LoopbackServer::Client& c) { return static_cast<ViewerConnection&>(*c.conn); }

    NoneFactory factory;
    TestDesktop desktop;
    LoopbackServer loop;
};

}  // namespace

TEST_F(ServerFixture, SocketTimeoutFollowsIdleAndClientWait) {
    const struct {
        const char* idle;
        const char* wait;
        int timeout;
    } cases[] = {
        {"0", "20000", 20000},
        {"10", "20000", 10000},
        {"0", "0", -1},
        {"30", "0", 30000},
        {"3000000", "20000", 20000},  // the product is capped, not wrapped
    };
    auto& c = connectViewer();
    VNCSConnectionST* s = loop.connectionOf(c);
    for (const auto& cs : cases) {
        ParamScope idle(Server::idleTimeout, cs.idle), wait(Server::clientWaitTimeMillis, cs.wait);
        s->setSocketTimeouts();
        EXPECT_EQ(c.served->inStream().getTimeout(), cs.timeout) << cs.idle << " " << cs.wait;
        EXPECT_EQ(c.served->outStream().getTimeout(), cs.timeout) << cs.idle << " " << cs.wait;
    }
}

TEST_F(ServerFixture, IdleTimeoutIsAtLeastFifteenSecondsDuringTheHandshake) {
    ClockScope clock;
    ParamScope idle(Server::idleTimeout, "5");
    // This one connects and says nothing.
    auto& waiting = loop.connect(nullptr);
    auto& normal = connectViewer();
    VNCSConnectionST* hs = loop.connectionOf(waiting);
    VNCSConnectionST* ns = loop.connectionOf(normal);
    ASSERT_TRUE(hs) << waiting.removed;
    ASSERT_TRUE(ns) << normal.error;
    ASSERT_NE(hs->state(), SConnection::RFBSTATE_NORMAL);
    EXPECT_EQ(hs->checkIdleTimeout(), 15000);
    EXPECT_EQ(ns->checkIdleTimeout(), 5000);
    EXPECT_EQ(loop.server.checkTimeouts(), 5000);

    clock.advanceSeconds(5);
    EXPECT_EQ(loop.server.checkTimeouts(), 10000);  // the normal one closed, the other has 10 s left
    EXPECT_STREQ(ns->getCloseReason(), "Idle timeout");
    clock.advanceSeconds(9);
    EXPECT_EQ(hs->checkIdleTimeout(), 1000);
    EXPECT_EQ(hs->getCloseReason(), nullptr);
    clock.advanceSeconds(1);
    EXPECT_EQ(hs->checkIdleTimeout(), 0);
    EXPECT_STREQ(hs->getCloseReason(), "Idle timeout");

    // A jump of more than a minute past the end restarts the period instead of closing.
    auto& late = connectViewer();
    clock.advanceSeconds(5 + 61);
    EXPECT_EQ(loop.connectionOf(late)->checkIdleTimeout(), 5000);
    EXPECT_EQ(loop.connectionOf(late)->getCloseReason(), nullptr);
}

TEST_F(ServerFixture, KeysReachTheDesktopByTheRules) {
    const struct {
        const char* what;
        std::vector<std::pair<rdr::U32, bool>> keys;
        std::vector<std::string> events;
    } cases[] = {
        {"left tab without shift", {{0xFE20, true}, {0xFE20, false}},
         {"key ffe1 down", "key ff09 down", "key ffe1 up", "key ffe1 down", "key ff09 up", "key ffe1 up"}},
        {"left tab with the right shift held", {{0xFFE2, true}, {0xFE20, true}, {0xFE20, false}, {0xFFE2, false}},
         {"key ffe2 down", "key ff09 down", "key ff09 up", "key ffe2 up"}},
        {"release without a press", {{0x61, false}, {0x62, true}, {0x62, false}, {0x62, false}},
         {"key 62 down", "key 62 up"}},
    };
    auto& c = connectViewer();
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        desktop.events.clear();
        for (const auto& k : cs.keys) c.conn->writer()->keyEvent(k.first, k.second);
        ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() >= cs.events.size(); }));
        loop.pumpIdle();
        EXPECT_EQ(desktop.events, cs.events);
    }

    // Keys still down when the client goes are released at the desktop.
    desktop.events.clear();
    c.conn->writer()->keyEvent(0x63, true);
    ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() == 1; }));
    c.sock->shutdown();
    ASSERT_TRUE(loop.pumpUntil([&] { return c.removed; }));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"key 63 down", "key 63 up"}));
}

TEST_F(ServerFixture, WhileOneClientHoldsAButtonTheOthersPointerIsIgnored) {
    auto& a = connectViewer();
    auto& b = connectViewer();
    a.conn->writer()->pointerEvent(Point(1, 1), 1);
    ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() == 1; }));
    b.conn->writer()->pointerEvent(Point(2, 2), 0);
    b.conn->writer()->pointerEvent(Point(3, 3), 4);
    loop.pumpIdle();
    a.conn->writer()->pointerEvent(Point(4, 4), 0);  // released
    ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() == 2; }));
    b.conn->writer()->pointerEvent(Point(5, 5), 0);
    ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() == 3; }));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"pointer 1,1 1", "pointer 4,4 0", "pointer 5,5 0"}));
}

TEST(KeyRemapper, MappingForms) {
    vncpeer::RecordingLogger log("remaptest");
    LogWriter::setLogParams("KeyRemapper:remaptest:100");
    const struct {
        const char* text;
        rdr::U32 a, b;  // what 0x61 and 0x62 become
        const char* warning;
    } cases[] = {
        {"0x61<>0x62", 0x62, 0x61, nullptr},
        {"0x61->0x62", 0x62, 0x62, nullptr},
        {"0x61=>0x62", 0x62, 0x62, "warning: unknown operation =>, assuming ->"},
        {"garbage", 0x61, 0x62, "warning: bad mapping garbage"},
        {"", 0x61, 0x62, nullptr},
        {"0x61->0x63,bad,0x62<>0x64", 0x63, 0x64, "warning: bad mapping bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t before = log.lines().size();
        KeyRemapper r(c.text);
        EXPECT_EQ(r.remapKey(0x61), c.a);
        EXPECT_EQ(r.remapKey(0x62), c.b);
        EXPECT_EQ(r.remapKey(0x65), 0x65u);
        std::vector<std::string> lines = log.lines();
        if (c.warning) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), c.warning);
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }
    // "RemapKeys" sets the process-wide remapper.
    VoidParameter* remap = nullptr;
    for (VoidParameter* p = Configuration::global()->head(); p; p = p->next())
        if (std::string(p->getName()) == "RemapKeys") remap = p;
    ASSERT_NE(remap, nullptr);
    remap->setParam("0x61->0x7a");
    EXPECT_EQ(KeyRemapper::defInstance.remapKey(0x61), 0x7Au);
    remap->setParam("");
    EXPECT_EQ(KeyRemapper::defInstance.remapKey(0x61), 0x61u);
    LogWriter::setLogParams("*::0");
}

TEST_F(ServerFixture, RemappedKeysReachTheDesktop) {
    VoidParameter* remap = nullptr;
    for (VoidParameter* p = Configuration::global()->head(); p; p = p->next())
        if (std::string(p->getName()) == "RemapKeys") remap = p;
    ASSERT_NE(remap, nullptr);
    ParamScope scope(*remap, "0x61<>0x62");
    auto& c = connectViewer();
    c.conn->writer()->keyEvent(0x61, true);
    c.conn->writer()->keyEvent(0x61, false);
    ASSERT_TRUE(loop.pumpUntil([&] { return desktop.events.size() == 2; }));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"key 62 down", "key 62 up"}));
}

TEST(Blacklist, FiveAttemptsThenDoublingBlocks) {
    ClockScope clock;
    Blacklist bl;
    for (int i = 0; i < 5; i++) EXPECT_FALSE(bl.isBlackmarked("10.0.0.1")) << i;
    for (int block : {10, 20, 40}) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(bl.isBlackmarked("10.0.0.1"));
        clock.advanceSeconds(block - 1);
        EXPECT_TRUE(bl.isBlackmarked("10.0.0.1"));
        clock.advanceSeconds(1);
        EXPECT_FALSE(bl.isBlackmarked("10.0.0.1"));  // one attempt, which starts the next block
    }
    EXPECT_FALSE(bl.isBlackmarked("10.0.0.2"));  // peers are counted apart
    bl.clearBlackmark("10.0.0.1");
    for (int i = 0; i < 5; i++) EXPECT_FALSE(bl.isBlackmarked("10.0.0.1")) << i;
}

TEST(Blacklist, BlockDoublingStopsAtTheEndsOfInt) {
    // Doubling 1.5e9 s would pass the largest int and wrap into a block that ends at once.
    ClockScope clock;
    ParamScope threshold(Blacklist::threshold, "0"), timeout(Blacklist::initialTimeout, "1500000000");
    Blacklist bl;
    EXPECT_FALSE(bl.isBlackmarked("10.0.0.3"));  // starts the first block
    EXPECT_TRUE(bl.isBlackmarked("10.0.0.3"));
    clock.advanceSeconds(1500000000);
    EXPECT_FALSE(bl.isBlackmarked("10.0.0.3"));  // starts the second block
    EXPECT_TRUE(bl.isBlackmarked("10.0.0.3"));
    clock.advanceSeconds(2147483646);
    EXPECT_TRUE(bl.isBlackmarked("10.0.0.3"));
    clock.advanceSeconds(1);
    EXPECT_FALSE(bl.isBlackmarked("10.0.0.3"));

    // A negative time-out (the parameter takes any int) ends every block before it starts, however
    // often it doubles: it must not wrap into a block of decades.
    ParamScope negative(Blacklist::initialTimeout, "-1500000000");
    for (int i = 0; i < 40; i++) EXPECT_FALSE(bl.isBlackmarked("10.0.0.4")) << i;
}

TEST_F(ServerFixture, BlacklistedPeerIsRefusedFromScratch) {
    // The block lasts 10 s of the frozen test clock, however slowly the steps below run.
    ClockScope clock;
    ParamScope threshold(Blacklist::threshold, "0");
    auto& first = loop.connect(std::make_unique<vncpeer::TestCConnection>(std::vector<rdr::U8>{1}));
    // The first attempt starts a block; the next one is refused before any version exchange.
    auto& refused = loop.connect(std::make_unique<vncpeer::TestCConnection>(std::vector<rdr::U8>{1}));
    EXPECT_TRUE(refused.served->isShutdown());
    EXPECT_EQ(loop.connectionOf(refused), nullptr);
    std::string wire(12 + 4 + 4 + 26, '\0');
    ASSERT_EQ(refused.sock->inStream().readBytes(wire.data(), int(wire.size())), int(wire.size()));
    EXPECT_EQ(wire, std::string("RFB 003.003\n\0\0\0\0\0\0\0\x1a", 20) + "Too many security failures");
    loop.server.removeSocket(refused.served.get());
    refused.removed = true;
    // A successful authentication clears the peer.
    ASSERT_TRUE(loop.pumpUntil([&] { return first.conn->state() == CConnection::RFBSTATE_NORMAL; }));
    auto& again = loop.connect(std::make_unique<vncpeer::TestCConnection>(std::vector<rdr::U8>{1}));
    EXPECT_FALSE(again.served->isShutdown());
}

TEST_F(ServerFixture, H264ClientGetsNoPixelRectangles) {
    // Stands in for the H.264 encoder, which this server never calls.
    struct NeverEncoder : Encoder {
        bool writeRect(const Rect&, ImageGetter*, Rect*) override {
            ADD_FAILURE() << "a pixel rectangle was encoded";
            return true;
        }
    };
    testing::internal::CaptureStderr();
    Encoder::registerEncoder(encodingVideo, [](SMsgWriter*) -> Encoder* { return new NeverEncoder; });
    testing::internal::GetCapturedStderr();

    auto& c = connectViewer({encodingVideo, encodingRaw});
    ASSERT_EQ(loop.connectionOf(c)->cp.currentEncoding(), encodingVideo);
    viewer(c).requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(c).updatesStarted == 1; }));
    EXPECT_TRUE(viewer(c).rectEncodings.empty());
    // The screen stays pending: every later request is answered, again without pixels.
    viewer(c).requestUpdate(true);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(c).updatesStarted == 2; }));
    EXPECT_TRUE(viewer(c).rectEncodings.empty());
    // A cursor this client cannot draw itself goes out in Tight, the one pixel rectangle it gets;
    // the client stays.
    std::vector<rdr::U32> shape(12, 0x00FFFFFF);
    std::vector<rdr::U8> mask(3, 0xC0);
    loop.server.setCursor(4, 3, Point(1, 1), shape.data(), mask.data());
    loop.server.setCursorPos(Point(10, 20));
    viewer(c).requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(c).updatesStarted == 3 || c.removed; }));
    loop.pumpIdle();
    EXPECT_EQ(c.closeReason, "");
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(viewer(c).rectEncodings, std::vector<unsigned>{unsigned(encodingTight)});
    testing::internal::CaptureStderr();
    Encoder::registerEncoder(encodingVideo, VideoEncoder::create);
    testing::internal::GetCapturedStderr();
}

TEST(Server, LargeDrawnCursorOfAnH264ClientGoesInTightPieces) {
    // A 64 x 64 cursor, white in its top-left 48 x 48 and many-coloured elsewhere: Tight cuts the
    // white block out, so the cursor takes three rectangles, which a counted update could not
    // announce.
    struct NeverEncoder : Encoder {
        bool writeRect(const Rect&, ImageGetter*, Rect*) override {
            ADD_FAILURE() << "a pixel rectangle was encoded";
            return true;
        }
    };
    testing::internal::CaptureStderr();
    Encoder::registerEncoder(encodingVideo, [](SMsgWriter*) -> Encoder* { return new NeverEncoder; });
    testing::internal::GetCapturedStderr();
    NoneFactory factory;
    TestDesktop desktop(rgb888, 128, 96);
    std::mt19937 rng(2);
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 128; x++) desktop.screen.fillRect(Rect(x, y, x + 1, y + 1), rng() & 0xFFFFFF);
    LoopbackServer loop(&desktop, &factory);
    auto& c = loop.connect(std::make_unique<ViewerConnection>(rgb888, std::vector<rdr::S32>{encodingVideo, encodingRaw}));
    ViewerConnection& v = static_cast<ViewerConnection&>(*c.conn);
    ASSERT_TRUE(loop.pumpUntil([&] {
        VNCSConnectionST* s = loop.connectionOf(c);
        return v.state() == CConnection::RFBSTATE_NORMAL && s && s->cp.nEncodings() > 0;
    }));
    std::vector<rdr::U32> shape(64 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) shape[size_t(y) * 64 + x] = x < 48 && y < 48 ? 0x00FFFFFF : rdr::U32(x * 3 + y * 500);
    std::vector<rdr::U8> mask(64 * 8, 0xFF);
    loop.server.setCursor(64, 64, Point(0, 0), shape.data(), mask.data());
    loop.server.setCursorPos(Point(20, 10));
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1 || c.removed; }));
    loop.pumpIdle();
    EXPECT_EQ(c.closeReason, "");
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(v.rectEncodings, std::vector<unsigned>(3, unsigned(encodingTight)));
    testing::internal::CaptureStderr();
    Encoder::registerEncoder(encodingVideo, VideoEncoder::create);
    testing::internal::GetCapturedStderr();
}

TEST_F(ServerFixture, ResizeClosesClientsWithoutDesktopSize) {
    auto& plain = connectViewer({encodingRaw});
    auto& resizing = connectViewer({encodingRaw, pseudoEncodingDesktopSize});
    ManagedPixelBuffer bigger(rgb888, 80, 60);
    bigger.fillRect(bigger.getRect(), 0x00123456);
    loop.server.setPixelBuffer(&bigger);
    EXPECT_STREQ(loop.connectionOf(plain)->getCloseReason(),
                 "VNCSConnectionST::pixelBufferChange Client does not support desktop resize");
    viewer(resizing).requestUpdate(true);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(resizing).updatesEnded == 1 && plain.removed; }));
    EXPECT_EQ(resizing.conn->cp.width, 80);
    EXPECT_EQ(resizing.conn->cp.height, 60);
    loop.server.setPixelBuffer(&desktop.screen);
}

TEST_F(ServerFixture, BadCallsFailClearly) {
    auto& c = connectViewer();
    network::TcpListener other;
    auto stray = network::TcpSocket::connectLocal(other.port(), 1000);
    try {
        loop.server.processSocketEvent(stray.get());
        ADD_FAILURE() << "accepted";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "invalid Socket in VNCServerST");
    }
    try {
        loop.server.setPixelBuffer(nullptr);
        ADD_FAILURE() << "accepted";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "setPixelBuffer: null PixelBuffer when desktopStarted?");
    }
    // The refused call left the screen in place: the client is still served from it.
    viewer(c).requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(c).updatesEnded == 1 || !c.error.empty() || c.removed; }));
    int stride = 0;
    const uint8_t* got = viewer(c).pic.fb.getPixels(viewer(c).pic.fb.getRect(), &stride);
    std::string where;
    EXPECT_TRUE(vncpeer::samePicture(desktop.screen, rgb888, got, stride * 4, &where)) << "first difference at " << where;
    loop.server.setPixelBuffer(&desktop.screen);
    EXPECT_EQ(c.error, "");
}

TEST(Server, DesktopThatGivesNoPixelsClosesTheClient) {
    NoneFactory factory;
    TestDesktop desktop(rgb888, 16, 16);
    desktop.givePixels = false;
    LoopbackServer loop(&desktop, &factory);
    // A second client admitted before the owner removed the first is refused the same way, not
    // served from a screen that is not there.
    loop.removeClosed = false;
    auto& a = loop.connect(std::make_unique<vncpeer::TestCConnection>(std::vector<rdr::U8>{1}));
    auto& b = loop.connect(std::make_unique<vncpeer::TestCConnection>(std::vector<rdr::U8>{1}));
    ASSERT_TRUE(loop.pumpUntil([&] { return a.served->isShutdown() && b.served->isShutdown(); }));
    for (auto* c : {&a, &b}) EXPECT_STREQ(loop.connectionOf(*c)->getCloseReason(), "SDesktop::start() did not set a valid PixelBuffer");
    EXPECT_EQ(desktop.starts, 1);
}

TEST_F(ServerFixture, AClientGoneMidUpdateIsClosedAndTheOthersGoOn) {
    auto& gone = connectViewer({encodingRaw});
    auto& stays = connectViewer({encodingRaw});
    ASSERT_EQ(desktop.starts, 1);
    // The first client asks for the screen and leaves before reading the answer.
    viewer(gone).requestUpdate(false);
    gone.sock->shutdown();
    gone.error = "left";
    ASSERT_TRUE(loop.pumpUntil([&] { return gone.removed; }));
    EXPECT_EQ(gone.closeReason, "Clean disconnection");
    viewer(stays).requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(stays).updatesEnded == 1; }));
    EXPECT_EQ(desktop.stops, 0);
    stays.sock->shutdown();
    stays.error = "left";
    ASSERT_TRUE(loop.pumpUntil([&] { return stays.removed; }));
    EXPECT_EQ(desktop.stops, 1);  // the last client took the desktop with it
}

// A client whose bytes make the server's side throw something other than the core's exceptions
// (here the desktop cannot take the client's text: out of memory, or a length it cannot hold) is
// closed with the exception's text as the reason and an error in the log; the server and its
// other client go on.
TEST_F(ServerFixture, ForeignExceptionFromAClientsBytesClosesOnlyThatClient) {
    vncpeer::RecordingLogger log{"rfbforeign"};
    ASSERT_TRUE(LogWriter::setLogParams("VNCSConnST:rfbforeign:0"));
    const struct {
        const char* what;
        std::function<void()> raise;
        const char* reason;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a length beyond what a string holds", [] { throw std::length_error("basic_string::_M_create"); },
         "basic_string::_M_create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& bad = connectViewer({encodingRaw});
        auto& stays = connectViewer({encodingRaw});
        desktop.onCutText = [&](const std::string& text) {
            if (text == "boom") c.raise();
        };
        char* peer = bad.served->getPeerEndpoint();
        const std::string endpoint = peer;
        strFree(peer);
        bad.conn->writer()->clientCutText("boom", 4);
        ASSERT_TRUE(loop.pumpUntil([&] { return bad.removed; }));
        EXPECT_EQ(bad.closeReason, c.reason);
        EXPECT_TRUE(log.has(endpoint + ": " + c.reason + " while handling its messages"))
            << testing::PrintToString(log.lines());
        // The other client is served as before.
        stays.conn->writer()->clientCutText("fine", 4);
        const int ended = viewer(stays).updatesEnded;
        viewer(stays).requestUpdate(false);
        ASSERT_TRUE(loop.pumpUntil([&] { return viewer(stays).updatesEnded == ended + 1; }));
        EXPECT_EQ(desktop.events.back(), "cut fine");
        EXPECT_TRUE(loop.connectionOf(stays)) << stays.closeReason;
        desktop.onCutText = nullptr;
        stays.sock->shutdown();
        stays.error = "left";
        ASSERT_TRUE(loop.pumpUntil([&] { return stays.removed; }));
    }
    LogWriter::setLogParams("*::0");
}

namespace {

bool viewerMatchesScreen(ManagedPixelBuffer& screen, ViewerConnection& v, std::string* where) {
    int stride = 0;
    const uint8_t* got = v.pic.fb.getPixels(v.pic.fb.getRect(), &stride);
    return vncpeer::samePicture(screen, v.cp.pf(), got, stride * v.cp.pf().bpp / 8, where);
}

}  // namespace

TEST_F(ServerFixture, OurClientSeesTheScreenInEveryEncodingAndFormat) {
    const struct {
        const char* name;
        PixelFormat pf;
    } formats[] = {
        {"8 bpp colour cube", PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0)},
        {"16 bpp rgb565", PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0)},
        {"32 bpp big-endian bgr888", PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16)},
        {"32 bpp little-endian rgb888", rgb888},
    };
    std::mt19937 rng(11);
    auto randomRect = [&](int maxW, int maxH) {
        int x = int(rng() % 60), y = int(rng() % 44);
        return Rect(x, y, std::min(64, x + 1 + int(rng() % maxW)), std::min(48, y + 1 + int(rng() % maxH)));
    };
    for (int encoding : {encodingRaw, encodingRRE, encodingHextile, encodingZRLE, encodingTight})
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(f.name) + ", encoding " + std::to_string(encoding));
            auto& c = connectViewer({encoding, encodingCopyRect}, f.pf);
            ViewerConnection& v = viewer(c);
            ASSERT_EQ(loop.connectionOf(c)->cp.currentEncoding(), encoding);
            v.requestUpdate(false);
            for (int step = 0; step < 8; step++) {
                SCOPED_TRACE(step);
                const int ended = v.updatesEnded;
                ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded > ended; }));
                std::string where;
                EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;

                // Scroll a band up or down, then draw over some of it and elsewhere.
                const int dy = step % 2 ? 5 : -3;
                const Rect band(4, 10, 60, 40);
                desktop.screen.copyRect(band, Point(0, dy));
                loop.server.add_copied(Region(band), Point(0, dy));
                for (int i = 0; i < 3; i++) {
                    Rect r = randomRect(20, 12);
                    if (i == 2) {
                        // A patch of noise, which Hextile and RRE cannot summarise.
                        for (int y = r.tl.y; y < r.br.y; y++)
                            for (int x = r.tl.x; x < r.br.x; x++)
                                desktop.screen.fillRect(Rect(x, y, x + 1, y + 1), rng() & 0xFFFFFF);
                    } else {
                        desktop.screen.fillRect(r, rng() & 0xFFFFFF);
                    }
                    loop.server.add_changed(Region(r));
                }
                v.requestUpdate(true);
                loop.pumpIdle(1);
                loop.server.tryUpdate();
            }
            ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded >= 9; }));
            std::string where;
            EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;
            if (encoding != encodingRaw || f.pf.bpp != 8) {
                bool copied = false;
                for (unsigned e : v.rectEncodings) copied |= e == unsigned(encodingCopyRect);
                EXPECT_TRUE(copied) << "no CopyRect was sent";
            }
            c.sock->shutdown();
            c.error = "done";
            ASSERT_TRUE(loop.pumpUntil([&] { return c.removed; }));
        }
}

TEST(Server, ZrleRectangleLargerThanTheClientsSocketBufferArrivesWhole) {
    // Noise does not compress: the rectangle's zlib data is many times what the client's socket
    // stream holds at once.
    NoneFactory factory;
    TestDesktop desktop(rgb888, 256, 128);
    std::mt19937 rng(6);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 256; x++) desktop.screen.fillRect(Rect(x, y, x + 1, y + 1), rng() & 0xFFFFFF);
    LoopbackServer loop(&desktop, &factory);
    auto& c = loop.connect(std::make_unique<ViewerConnection>(rgb888, std::vector<rdr::S32>{encodingZRLE}));
    ViewerConnection& v = static_cast<ViewerConnection&>(*c.conn);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.state() == CConnection::RFBSTATE_NORMAL; }));
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1 || !c.error.empty(); }));
    EXPECT_EQ(c.error, "");
    std::string where;
    EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;
}

TEST(Server, TightSendsAPhotoAsJpegWithinThirtyDecibels) {
    NoneFactory factory;
    TestDesktop desktop(rgb888, 128, 96);
    vncpeer::drawPhoto(desktop.screen, 21);
    LoopbackServer loop(&desktop, &factory);
    auto& c = loop.connect(std::make_unique<ViewerConnection>(
        rgb888, std::vector<rdr::S32>{encodingTight, pseudoEncodingQualityLevel0 + 6}));
    ViewerConnection& v = static_cast<ViewerConnection&>(*c.conn);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.state() == CConnection::RFBSTATE_NORMAL; }));
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1; }));
    int stride = 0;
    const uint8_t* got = v.pic.fb.getPixels(v.pic.fb.getRect(), &stride);
    const double snr = vncpeer::pictureSnr(desktop.screen, rgb888, got, stride * 4);
    EXPECT_LT(snr, 99) << "sent without loss, not as JPEG";
    EXPECT_GE(snr, 30);
}

TEST_F(ServerFixture, NonIncrementalRequestResendsTheUnchangedScreen) {
    auto& c = connectViewer({encodingRaw});
    ViewerConnection& v = viewer(c);
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1; }));
    // Nothing changed: an incremental request waits, a non-incremental one gets the screen.
    v.requestUpdate(true);
    loop.pumpIdle();
    EXPECT_EQ(v.updatesStarted, 1);
    const size_t before = v.pic.images.size();
    v.pic.fb.fillRect(v.pic.fb.getRect(), 0x00FF00FF);  // forget the picture
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 2; }));
    EXPECT_GT(v.pic.images.size(), before);
    std::string where;
    EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;
}

TEST_F(ServerFixture, CursorIsDrawnForClientsThatCannotDrawIt) {
    // A 4 x 3 cursor with hotspot (1, 1): its left half drawn in white, the rest transparent.
    std::vector<rdr::U32> shape(12, 0x00FFFFFF);
    std::vector<rdr::U8> mask(3, 0xC0);
    for (int i = 0; i < 48 * 64; i++)
        desktop.screen.fillRect(Rect(i % 64, i / 64, i % 64 + 1, i / 64 + 1), rdr::U32(i * 2654435761u) & 0xFFFFFF);
    auto& c = connectViewer({encodingHextile});  // no cursor pseudo-encoding
    ViewerConnection& v = viewer(c);
    // The cursor's shape is in the screen's format, so it is set once the desktop has started.
    loop.server.setCursor(4, 3, Point(1, 1), shape.data(), mask.data());
    loop.server.setCursorPos(Point(10, 20));
    v.requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1; }));

    auto expectCursorAt = [&](int x, int y) {
        ManagedPixelBuffer want(rgb888, 64, 48);
        int stride = 0;
        want.imageRect(want.getRect(), desktop.screen.getPixels(desktop.screen.getRect(), &stride), stride);
        want.fillRect(Rect(x - 1, y - 1, x + 1, y + 2), 0x00FFFFFF);
        std::string where;
        EXPECT_TRUE(viewerMatchesScreen(want, v, &where)) << "cursor at " << x << "," << y << ", first difference at " << where;
    };
    expectCursorAt(10, 20);

    // The cursor moves: the old place is repaired, the new one drawn.
    loop.server.setCursorPos(Point(30, 5));
    v.requestUpdate(true);
    loop.pumpIdle(1);
    loop.server.tryUpdate();
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 2; }));
    expectCursorAt(30, 5);
}

TEST_F(ServerFixture, RequestsReachingPastTheScreenAreServedForTheScreenPart) {
    // A client may still ask for a larger screen than there is (its request crossed a resize).
    auto& c = connectViewer({encodingRRE});
    ViewerConnection& v = viewer(c);
    c.conn->writer()->writeFramebufferUpdateRequest(Rect(0, 0, 100, 100), false);
    ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded == 1 || c.removed; }));
    EXPECT_EQ(c.closeReason, "");
    EXPECT_FALSE(c.removed);
    std::string where;
    EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;
}

TEST_F(ServerFixture, CompressedStreamsCarryOnAcrossEncodingAndFormatSwitches) {
    // One connection moves between ZRLE and Tight and between pixel formats; the zlib streams of
    // both ends go on through the switches, and every picture arrives exact.
    const struct {
        int encoding;
        PixelFormat pf;
    } steps[] = {
        {encodingZRLE, rgb888},
        {encodingTight, PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0)},
        {encodingZRLE, PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16)},
        {encodingTight, rgb888},
        {encodingZRLE, PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0)},
        {encodingTight, PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16)},
        {encodingZRLE, rgb888},
        {encodingTight, PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0)},
    };
    auto& c = connectViewer({encodingZRLE}, rgb888);
    ViewerConnection& v = viewer(c);
    std::mt19937 rng(5);
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        // Blocks of few colours (palettes, fills) and a patch of noise (full colour).
        for (int i = 0; i < 6; i++) {
            const int x = int(rng() % 56), y = int(rng() % 40);
            desktop.screen.fillRect(Rect(x, y, x + 8 + int(rng() % 8), y + 8), rng() & 0xFFFFFF);
        }
        for (int y = 30; y < 46; y++)
            for (int x = 40; x < 62; x++) desktop.screen.fillRect(Rect(x, y, x + 1, y + 1), rng() & 0xFFFFFF);
        loop.server.add_changed(Region(desktop.screen.getRect()));
        v.cp.setPF(s.pf);
        v.writer()->writeSetPixelFormat(s.pf);
        const rdr::U32 encodings[] = {rdr::U32(s.encoding)};
        v.writer()->writeSetEncodings(1, encodings);
        v.pic.reset(s.pf, v.cp.width, v.cp.height);
        const int ended = v.updatesEnded;
        v.requestUpdate(false);
        ASSERT_TRUE(loop.pumpUntil([&] { return v.updatesEnded > ended || !c.error.empty(); }));
        ASSERT_EQ(c.error, "");
        std::string where;
        EXPECT_TRUE(viewerMatchesScreen(desktop.screen, v, &where)) << "first difference at " << where;
    }
}

// A client that stops half-way through a message holds up no one: another connects and gets
// its first update while the first waits (not timed out) for the rest, which, once it comes,
// is handled as one message. A clipboard text over the limit is dropped as it arrives.
TEST_F(ServerFixture, AClientStoppedHalfWayThroughAMessageHoldsUpNoOne) {
    // Long enough that a server blocked on the stalled client would close it before the other
    // got anywhere; the test never waits for it.
    ParamScope wait(Server::clientWaitTimeMillis, "3000");
    ParamScope cut(maxCutText, "16");
    const std::string request("\x03\x00\x00\x00\x00\x00\x00\x40\x00\x30", 10);
    const struct {
        const char* what;
        std::string first, rest;
        const char* event;  // what the desktop records once the rest came
    } cases[] = {
        {"update request", request.substr(0, 3), request.substr(3), nullptr},
        {"encodings", std::string("\x02\x00\x00\x02\x00\x00\x00", 7), std::string("\x00\x00\x00\x00\x07", 5), nullptr},
        {"clipboard text", std::string("\x06\x00\x00\x00\x00\x00\x00\x05he", 10), "llo", "cut hello"},
        {"over-long clipboard text", std::string("\x06\x00\x00\x00\x00\x00\x01\x00", 8) + std::string(100, 'x'),
         std::string(156, 'y'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.events.clear();
        auto& stalled = connectViewer();
        ASSERT_EQ(::write(stalled.sock->getFd(), c.first.data(), c.first.size()), ssize_t(c.first.size()));
        loop.pumpIdle();

        auto& good = connectViewer();
        viewer(good).requestUpdate(false);
        ASSERT_TRUE(loop.pumpUntil([&] { return viewer(good).updatesEnded >= 1 || !good.error.empty(); }));
        EXPECT_EQ(good.error, "");
        VNCSConnectionST* waiting = loop.connectionOf(stalled);
        ASSERT_NE(waiting, nullptr) << stalled.closeReason;
        EXPECT_EQ(waiting->getCloseReason(), nullptr);

        ASSERT_EQ(::write(stalled.sock->getFd(), c.rest.data(), c.rest.size()), ssize_t(c.rest.size()));
        ASSERT_EQ(::write(stalled.sock->getFd(), request.data(), request.size()), ssize_t(request.size()));
        const int before = viewer(stalled).updatesEnded;
        ASSERT_TRUE(loop.pumpUntil([&] { return viewer(stalled).updatesEnded > before || !stalled.error.empty(); }));
        EXPECT_EQ(stalled.error, "");
        ASSERT_NE(loop.connectionOf(stalled), nullptr) << stalled.closeReason;
        EXPECT_EQ(loop.connectionOf(stalled)->getCloseReason(), nullptr);
        std::vector<std::string> expected;
        if (c.event) expected.push_back(c.event);
        EXPECT_EQ(desktop.events, expected);
    }
}

// A client that stops half-way through its protocol version (before the normal phase) holds
// up no one either: another connects and gets its first update while the first is still
// there, waiting for the rest of its version, not timed out.
TEST_F(ServerFixture, AClientStoppedHalfWayThroughItsVersionHoldsUpNoOne) {
    ParamScope wait(Server::clientWaitTimeMillis, "3000");
    auto& stalled = loop.connect(nullptr);
    // The server's version comes first; the client answers only the start of its own.
    ASSERT_TRUE(loop.pumpUntil([&] {
        int pending = 0;
        return ::ioctl(stalled.sock->getFd(), FIONREAD, &pending) == 0 && pending >= 12;
    }));
    ASSERT_EQ(::write(stalled.sock->getFd(), "RFB 003", 7), 7);
    loop.pumpIdle();

    auto& good = connectViewer();
    viewer(good).requestUpdate(false);
    ASSERT_TRUE(loop.pumpUntil([&] { return viewer(good).updatesEnded >= 1 || !good.error.empty(); }));
    EXPECT_EQ(good.error, "");
    VNCSConnectionST* waiting = loop.connectionOf(stalled);
    ASSERT_NE(waiting, nullptr) << stalled.closeReason;
    EXPECT_EQ(waiting->getCloseReason(), nullptr);
}
