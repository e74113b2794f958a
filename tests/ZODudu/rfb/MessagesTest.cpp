// The RFB messages at both ends: what the server reads and writes, what the client reads and
// writes, byte for byte.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/SMsgHandler.h"
#include "ZODudu/rfb/SMsgReader.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/UpdateTracker.h"

using namespace rfb;

namespace {

// Big-endian wire bytes built up by a test.
struct Wire {
    std::string b;
    Wire& u8(unsigned v) { b.push_back(char(v)); return *this; }
    Wire& u16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
    Wire& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Wire& bytes(const std::string& s) { b += s; return *this; }
    Wire& fill(size_t n, char c = 'x') { b.append(n, c); return *this; }
    // A 12-byte rectangle header.
    Wire& rect(int x, int y, int w, int h, int32_t enc) { return u16(x).u16(y).u16(w).u16(h).u32(uint32_t(enc)); }
};

std::string bytesOf(rdr::MemOutStream& os) {
    return std::string(static_cast<const char*>(os.data()), size_t(os.length()));
}

class RecordingSHandler : public SMsgHandler {
public:
    void keyEvent(rdr::U32 key, bool down) override { events.push_back("key " + std::to_string(key) + (down ? " down" : " up")); }
    void pointerEvent(const Point& p, int mask) override {
        events.push_back("pointer " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(mask));
    }
    void clientCutText(const char* text, int len) override {
        events.push_back("cut " + std::to_string(len));
        cutText.assign(text, size_t(len));
        cutTerminated = text[len] == '\0';
    }
    void setEncodings(int n, const rdr::U32* e) override {
        SMsgHandler::setEncodings(n, e);
        events.push_back("encodings " + std::to_string(n));
    }
    void framebufferUpdateRequest(const Rect& r, bool inc, bool) override {
        events.push_back("fbur " + std::to_string(r.tl.x) + "," + std::to_string(r.tl.y) + "-" + std::to_string(r.br.x) +
                         "," + std::to_string(r.br.y) + (inc ? " inc" : " full"));
    }
    std::vector<std::string> events;
    std::string cutText;
    bool cutTerminated = false;
};

std::vector<std::string> readAllServerSide(const std::string& wire, RecordingSHandler* h) {
    rdr::MemInStream is(wire.data(), int(wire.size()));
    SMsgReaderV3 reader(h, &is);
    while (is.check(1, 1, false) > 0) reader.readMsg();
    return h->events;
}

}  // namespace

TEST(ServerReader, ReadsEachClientMessage) {
    std::string cut(5, 'c');
    const struct {
        const char* what;
        std::string wire;
        std::vector<std::string> events;
    } cases[] = {
        {"update request as a rectangle", Wire().u8(3).u8(1).u16(10).u16(20).u16(30).u16(40).b, {"fbur 10,20-40,60 inc"}},
        {"full update request", Wire().u8(3).u8(0).u16(0).u16(0).u16(1).u16(1).b, {"fbur 0,0-1,1 full"}},
        {"key", Wire().u8(4).u8(1).u16(0).u32(0xFF0D).b, {"key 65293 down"}},
        {"pointer", Wire().u8(5).u8(5).u16(700).u16(65535).b, {"pointer 700,65535 5"}},
        {"encodings, none", Wire().u8(2).u8(0).u16(0).b, {"encodings 0"}},
        {"cut text then key", Wire().u8(6).fill(3, 0).u32(5).bytes(cut).u8(4).u8(0).u16(0).u32(97).b,
         {"cut 5", "key 97 up"}},
    };
    for (const auto& c : cases) {
        RecordingSHandler h;
        EXPECT_EQ(readAllServerSide(c.wire, &h), c.events) << c.what;
    }
}

TEST(ServerReader, EmptyEncodingListClearsEveryCapability) {
    RecordingSHandler h;
    rdr::U32 before[] = {rdr::U32(pseudoEncodingCursor), rdr::U32(pseudoEncodingDesktopSize), 1};
    h.cp.setEncodings(3, before);
    ASSERT_TRUE(h.cp.supportsLocalCursor && h.cp.supportsDesktopResize && h.cp.useCopyRect);
    readAllServerSide(Wire().u8(2).u8(0).u16(0).b, &h);
    EXPECT_EQ(h.cp.nEncodings(), 0);
    EXPECT_FALSE(h.cp.supportsLocalCursor || h.cp.supportsDesktopResize || h.cp.useCopyRect);
}

TEST(ServerReader, SetPixelFormatAndEncodingsReachTheParameters) {
    RecordingSHandler h;
    PixelFormat rgb565(16, 16, true, true, 31, 63, 31, 11, 5, 0);
    rdr::MemOutStream pfBytes;
    rgb565.write(&pfBytes);
    std::string wire = Wire().u8(0).fill(3, 0).bytes(bytesOf(pfBytes)).u8(2).u8(0).u16(2).u32(1).u32(uint32_t(-223)).b;
    readAllServerSide(wire, &h);
    EXPECT_TRUE(h.cp.pf().equal(rgb565));
    EXPECT_TRUE(h.cp.useCopyRect);
    EXPECT_TRUE(h.cp.supportsDesktopResize);
}

TEST(ServerReader, CutTextUpToTheLimitIsDeliveredLongerIsSkipped) {
    const int limit = maxCutText;
    for (int len : {limit, limit + 1}) {
        RecordingSHandler h;
        std::string wire = Wire().u8(6).fill(3, 0).u32(uint32_t(len)).fill(size_t(len), 'q').u8(3).u8(0).u16(1).u16(2).u16(3).u16(4).b;
        auto events = readAllServerSide(wire, &h);
        if (len == limit) {
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0], "cut " + std::to_string(limit));
            EXPECT_EQ(h.cutText, std::string(size_t(limit), 'q'));
            EXPECT_TRUE(h.cutTerminated);
        } else {
            ASSERT_EQ(events.size(), 1u) << "the long text reached the handler";
        }
        EXPECT_EQ(events.back(), "fbur 1,2-4,6 full") << "the message after the text was not read";
    }
}

TEST(ServerReader, HugeCutTextLengthIsSkippedNotAllocated) {
    // 2^31 and more read as a negative int would pass a signed comparison with the limit.
    for (uint32_t len : {0x80000000u, 0xFFFFFFFFu}) {
        RecordingSHandler h;
        std::string wire = Wire().u8(6).fill(3, 0).u32(len).fill(64).b;
        EXPECT_THROW(readAllServerSide(wire, &h), rdr::BadDataException) << len;
        EXPECT_TRUE(h.events.empty());
    }
}

TEST(ServerReader, BadMessagesFailClearly) {
    const struct {
        std::string wire;
        const char* text;
    } cases[] = {
        {Wire().u8(7).b, "unknown message type"},
        {Wire().u8(255).b, "unknown message type"},
        {Wire().u8(3).u8(0).u16(1).b, "InStream: read past the end of the data"},
        {Wire().u8(6).fill(3, 0).u32(10).bytes("short").b, "InStream: read past the end of the data"},
        {Wire().u8(2).u8(0).u16(3).u32(1).b, "InStream: read past the end of the data"},
    };
    for (const auto& c : cases) {
        RecordingSHandler h;
        try {
            readAllServerSide(c.wire, &h);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.text);
        }
    }
}

namespace {

struct WriterFixture {
    WriterFixture() : writer(&cp, &os) {
        cp.width = 640;
        cp.height = 480;
        cp.setPF(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
    }
    ConnParams cp;
    rdr::MemOutStream os;
    SMsgWriterV3 writer;
};

class CountingCursorCallback : public WriteSetCursorCallback {
public:
    explicit CountingCursorCallback(SMsgWriter* w) : w(w) {}
    void writeSetCursorCallback() override {
        calls++;
        w->writeSetCursor(0, 0, Point(), nullptr, nullptr);
    }
    SMsgWriter* w;
    int calls = 0;
};

}  // namespace

TEST(ServerWriter, CountedUpdateOf0xFFFFEndsWithLastRect) {
    WriterFixture f;
    f.writer.writeFramebufferUpdateStart(0xFFFF);
    f.writer.writeCopyRect(Rect(0, 0, 10, 10), 20, 30);
    f.writer.writeCopyRect(Rect(10, 0, 20, 10), 40, 50);
    EXPECT_NO_THROW(f.writer.writeFramebufferUpdateEnd());
    std::string expect = Wire().u8(0).u8(0).u16(0xFFFF)
                             .rect(0, 0, 10, 10, 1).u16(20).u16(30)
                             .rect(10, 0, 10, 10, 1).u16(40).u16(50)
                             .rect(0, 0, 0, 0, -224).b;
    EXPECT_EQ(bytesOf(f.os), expect);
    EXPECT_EQ(f.writer.getUpdatesSent(), 1);
    EXPECT_EQ(f.writer.getRectsSent(encodingCopyRect), 2);
    EXPECT_EQ(f.writer.getBytesSent(encodingCopyRect), 32);
}

TEST(ServerWriter, BufferedUpdateCountsThePendingDesktopSize) {
    WriterFixture f;
    ASSERT_TRUE(f.writer.writeSetDesktopSize());
    EXPECT_TRUE(f.writer.needFakeUpdate());
    f.writer.writeFramebufferUpdateStart();
    for (int i = 0; i < 3; i++) f.writer.writeCopyRect(Rect(i, 0, i + 1, 1), 0, 0);
    EXPECT_EQ(f.os.length(), 0) << "a buffered update went out before its end";
    f.writer.writeFramebufferUpdateEnd();
    Wire expect;
    expect.u8(0).u8(0).u16(4);
    for (int i = 0; i < 3; i++) expect.rect(i, 0, 1, 1, 1).u16(0).u16(0);
    expect.rect(0, 0, 640, 480, -223);
    EXPECT_EQ(bytesOf(f.os), expect.b);
    EXPECT_FALSE(f.writer.needFakeUpdate());

    // The buffer is emptied: the next update carries only its own rectangles.
    f.os.clear();
    f.writer.writeFramebufferUpdateStart();
    f.writer.writeCopyRect(Rect(0, 0, 1, 1), 0, 0);
    f.writer.writeFramebufferUpdateEnd();
    EXPECT_EQ(bytesOf(f.os), Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 1).u16(0).u16(0).b);
}

TEST(ServerWriter, CountedUpdateAnnouncesOnlyWhatItWrites) {
    // A pending cursor change calls its callback, which writes nothing: it is not counted.
    WriterFixture f;
    CountingCursorCallback cb(&f.writer);
    f.writer.cursorChange(&cb);
    EXPECT_TRUE(f.writer.needFakeUpdate());
    ASSERT_TRUE(f.writer.writeSetDesktopSize());
    f.writer.writeFramebufferUpdateStart(1);
    f.writer.writeCopyRect(Rect(0, 0, 2, 2), 5, 5);
    EXPECT_NO_THROW(f.writer.writeFramebufferUpdateEnd());
    EXPECT_EQ(cb.calls, 1);
    EXPECT_EQ(bytesOf(f.os), Wire().u8(0).u8(0).u16(2).rect(0, 0, 2, 2, 1).u16(5).u16(5).rect(0, 0, 640, 480, -223).b);
}

TEST(ServerWriter, CountMismatchesThrow) {
    {
        WriterFixture f;
        f.writer.writeFramebufferUpdateStart(1);
        f.writer.writeCopyRect(Rect(0, 0, 1, 1), 0, 0);
        try {
            f.writer.writeCopyRect(Rect(0, 0, 1, 1), 0, 0);
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::startRect: nRects out of sync");
        }
    }
    {
        WriterFixture f;
        f.writer.writeFramebufferUpdateStart(2);
        f.writer.writeCopyRect(Rect(0, 0, 1, 1), 0, 0);
        try {
            f.writer.writeFramebufferUpdateEnd();
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
        }
    }
    {
        WriterFixture f;
        f.writer.writeFramebufferUpdateStart();
        try {
            f.writer.writeBell();
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "startMsg called while writing an update?");
        }
    }
}

TEST(ServerWriter, StatisticsHoldMoreThanAnIntCounts) {
    // One 65535 x 65535 rectangle at 32 bits per pixel stands for 17 GB of raw pixels.
    WriterFixture f;
    f.writer.writeFramebufferUpdateStart();
    for (int i = 0; i < 2; i++) {
        f.writer.startRect(Rect(0, 0, 65535, 65535), encodingRaw);
        f.writer.endRect();
    }
    EXPECT_EQ(f.writer.getRawBytesEquivalent(), 2 * (12 + 65535LL * 65535 * 4));
    EXPECT_EQ(f.writer.getBytesSent(encodingRaw), 24);
}

TEST(ServerWriter, MoreRectanglesThanTheHeaderHoldsAreRefusedBeforeAnythingIsSent) {
    {
        WriterFixture f;
        try {
            f.writer.writeFramebufferUpdateStart(0x10000);
            ADD_FAILURE() << "a count of 65536 was announced";
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::writeFramebufferUpdateStart: too many rectangles");
        }
        ASSERT_EQ(f.os.length(), 0);
    }
    {
        WriterFixture f;
        f.writer.writeFramebufferUpdateStart();
        for (int i = 0; i < 0x10000; i++) f.writer.writeCopyRect(Rect(0, 0, 1, 1), 1, 1);
        try {
            f.writer.writeFramebufferUpdateEnd();
            ADD_FAILURE() << "65536 rectangles went out under a 16-bit count";
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::writeFramebufferUpdateEnd: too many rectangles");
        }
        ASSERT_EQ(f.os.length(), 0);
        f.writer.writeBell();  // the writer is back on its own stream
        EXPECT_EQ(bytesOf(f.os), Wire().u8(2).b);
    }
}

TEST(ServerWriter, DesktopSizeOnlyForClientsThatTakeIt) {
    WriterFixture f;
    rdr::U32 rawOnly[] = {0};
    f.cp.setEncodings(1, rawOnly);
    EXPECT_FALSE(f.writer.writeSetDesktopSize());
    EXPECT_FALSE(f.writer.needFakeUpdate());
}

TEST(ServerWriter, UpdateFromTrackerSendsCopiesInASafeOrder) {
    // Copied rectangles moving down-right go bottom-right first, each with its source.
    WriterFixture f;
    UpdateInfo ui;
    ui.copied = Region(Rect(0, 0, 10, 10)).union_(Region(Rect(20, 20, 30, 30)));
    ui.copy_delta = Point(5, 5);
    Region updated;
    f.writer.writeFramebufferUpdate(ui, nullptr, &updated);
    std::string expect = Wire().u8(0).u8(0).u16(2)
                             .rect(20, 20, 10, 10, 1).u16(15).u16(15)
                             .rect(0, 0, 10, 10, 1).u16(uint16_t(-5)).u16(uint16_t(-5)).b;
    EXPECT_EQ(bytesOf(f.os), expect);
    EXPECT_TRUE(updated.equals(ui.copied));
}

TEST(ServerWriter, ChangedRectWithoutEncoderFails) {
    // CoRRE has a name but no encoder.
    WriterFixture f;
    Rect actual;
    EXPECT_THROW(f.writer.writeRect(Rect(0, 0, 4, 4), unsigned(encodingCoRRE), nullptr, &actual), rdr::Exception);
}

TEST(ServerWriter, SmallMessages) {
    WriterFixture f;
    f.cp.setName("desk");
    f.writer.writeServerInit();
    f.writer.writeBell();
    f.writer.writeServerCutText("hi", 2);
    rdr::MemOutStream pf;
    f.cp.pf().write(&pf);
    std::string expect = Wire().u16(640).u16(480).bytes(bytesOf(pf)).u32(4).bytes("desk")
                             .u8(2)
                             .u8(3).fill(3, 0).u32(2).bytes("hi").b;
    EXPECT_EQ(bytesOf(f.os), expect);
}

TEST(ServerWriter, ImageBufferGrowsOnlyAndKeepsToTheIdealSize) {
    WriterFixture f;  // 4 bytes per pixel
    f.writer.imageBufIdealSize = 400;
    int n = 0;
    f.writer.getImageBuf(10, 1000, &n);
    EXPECT_EQ(n, 100);
    f.writer.getImageBuf(200, 0, &n);
    EXPECT_EQ(n, 200);
    f.writer.getImageBuf(1, 1, &n);
    EXPECT_EQ(n, 200);
}

namespace {

class RecordingCHandler : public CMsgHandler {
public:
    void framebufferUpdateStart() override { events.push_back("start"); }
    void framebufferUpdateEnd() override { events.push_back("end"); }
    void bell() override { events.push_back("bell"); }
    void serverCutText(const char* text, int len) override {
        events.push_back("cut " + std::to_string(len));
        cutTerminated = text[len] == '\0';
    }
    void copyRect(const Rect& r, int sx, int sy) override {
        events.push_back("copy " + std::to_string(r.tl.x) + "," + std::to_string(r.tl.y) + "-" +
                         std::to_string(r.br.x) + "," + std::to_string(r.br.y) + " from " + std::to_string(sx) + "," +
                         std::to_string(sy));
    }
    void setDesktopSize(int w, int h) override {
        CMsgHandler::setDesktopSize(w, h);
        events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void setCursor(int w, int h, const Point& hot, void* data, void* mask) override {
        events.push_back("cursor " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(hot.x) +
                         "," + std::to_string(hot.y));
        cursorData.assign(static_cast<char*>(data), size_t(w * h * 4));
        cursorMask.assign(static_cast<char*>(mask), size_t((w + 7) / 8 * h));
    }
    void setColourMapEntries(int first, int n, rdr::U16* rgbs) override {
        events.push_back("colours " + std::to_string(first) + "+" + std::to_string(n) + " " + std::to_string(rgbs[0]) +
                         "," + std::to_string(rgbs[3 * n - 1]));
    }
    void serverInit() override { events.push_back("init " + std::string(cp.name())); }
    std::vector<std::string> events;
    bool cutTerminated = false;
    std::string cursorData, cursorMask;
};

struct ClientSide {
    ClientSide() {
        h.cp.width = 100;
        h.cp.height = 50;
        h.cp.setPF(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
    }
    std::vector<std::string> read(const std::string& wire) {
        rdr::MemInStream is(wire.data(), int(wire.size()));
        CMsgReaderV3 reader(&h, &is);
        while (is.check(1, 1, false) > 0) reader.readMsg();
        return h.events;
    }
    RecordingCHandler h;
};

}  // namespace

TEST(ClientReader, ReadsEachServerMessage) {
    const struct {
        const char* what;
        std::string wire;
        std::vector<std::string> events;
    } cases[] = {
        {"update of no rectangles has no end; the next byte is a message",
         Wire().u8(0).u8(0).u16(0).u8(2).b, {"start", "bell"}},
        {"update ended by LastRect", Wire().u8(0).u8(0).u16(0xFFFF).rect(1, 2, 3, 4, 1).u16(7).u16(8).rect(0, 0, 0, 0, -224).u8(2).b,
         {"start", "copy 1,2-4,6 from 7,8", "end", "bell"}},
        {"counted update", Wire().u8(0).u8(0).u16(2).rect(0, 0, 1, 1, 1).u16(0).u16(0).rect(0, 0, 320, 200, -223).b,
         {"start", "copy 0,0-1,1 from 0,0", "size 320x200", "end"}},
        {"cursor", Wire().u8(0).u8(0).u16(1).rect(1, 2, 9, 2, -239).fill(9 * 2 * 4, 'p').fill(2 * 2, 'm').b,
         {"start", "cursor 9x2 at 1,2", "end"}},
        {"colour map", Wire().u8(1).u8(0).u16(3).u16(2).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).b, {"colours 3+2 1,6"}},
        {"rectangle at the very edge", Wire().u8(0).u8(0).u16(1).rect(90, 40, 10, 10, 1).u16(0).u16(0).b,
         {"start", "copy 90,40-100,50 from 0,0", "end"}},
    };
    for (const auto& c : cases) {
        ClientSide cs;
        EXPECT_EQ(cs.read(c.wire), c.events) << c.what;
    }
}

TEST(ClientReader, CursorBytesGoToTheHandler) {
    ClientSide cs;
    cs.read(Wire().u8(0).u8(0).u16(1).rect(0, 0, 9, 2, -239).fill(9 * 2 * 4, 'p').bytes("ABCD").u8(2).b);
    EXPECT_EQ(cs.h.cursorData, std::string(72, 'p'));
    EXPECT_EQ(cs.h.cursorMask, "ABCD");
    EXPECT_EQ(cs.h.events.back(), "bell");
}

TEST(ClientReader, ServerCutTextUpTo262144IsDeliveredLongerIsSkipped) {
    for (uint32_t len : {262144u, 262145u}) {
        ClientSide cs;
        testing::internal::CaptureStderr();
        auto events = cs.read(Wire().u8(3).fill(3, 0).u32(len).fill(len).u8(2).b);
        std::string err = testing::internal::GetCapturedStderr();
        if (len == 262144u) {
            EXPECT_EQ(events, (std::vector<std::string>{"cut 262144", "bell"}));
            EXPECT_TRUE(cs.h.cutTerminated);
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"bell"}));
            EXPECT_EQ(err, "cut text too long (262145 bytes) - ignoring\n");
        }
    }
}

TEST(ClientReader, BadMessagesFailClearly) {
    const struct {
        std::string wire;
        const char* text;
        bool badData;
    } cases[] = {
        {Wire().u8(9).b, "unknown message type", false},
        {Wire().u8(0).u8(0).u16(1).rect(95, 0, 10, 10, 1).u16(0).u16(0).b, "Rect too big", true},
        {Wire().u8(0).u8(0).u16(1).rect(0, 45, 1, 6, 1).u16(0).u16(0).b, "Rect too big", true},
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 4).b, "Unknown rect encoding", true},
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 1, 1, 300).b, "Unknown rect encoding", true},
        {Wire().u8(3).fill(3, 0).u32(9).bytes("abc").b, "InStream: read past the end of the data", true},
        // Refused before its pixels are allocated (65535 x 65533 x 4 bytes here).
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 65535, 65533, -239).b, "Cursor too big", true},
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 101, 1, -239).b, "Cursor too big", true},
        // A copy whose source lies partly outside the framebuffer.
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 10, 10, 1).u16(91).u16(0).b, "Rect too big", true},
        {Wire().u8(0).u8(0).u16(1).rect(0, 0, 10, 10, 1).u16(0).u16(41).b, "Rect too big", true},
    };
    for (const auto& c : cases) {
        ClientSide cs;
        testing::internal::CaptureStderr();
        try {
            cs.read(c.wire);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (rdr::BadDataException& e) {
            EXPECT_TRUE(c.badData) << c.text;
            EXPECT_STREQ(e.str(), c.text);
        } catch (rdr::Exception& e) {
            EXPECT_FALSE(c.badData) << c.text;
            EXPECT_STREQ(e.str(), c.text);
        }
        std::string err = testing::internal::GetCapturedStderr();
        if (std::string(c.text) == "unknown message type") {
            EXPECT_EQ(err, "unknown message type 9\n");
        }
    }
}

namespace {

// Runs read in a child whose address space may grow by 1 GB at most: a reader that believes a
// length field and allocates before the bytes have arrived dies of it. Exit code 0: the reader
// threw rdr::BadDataException for the missing bytes.
void expectShortDataFailsWithinOneGigabyte(const std::function<void()>& read) {
    EXPECT_EXIT(
        {
            long vmKb = 0;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) vmKb = std::stol(line.substr(7));
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = rlim_t(vmKb) * 1024 + (rlim_t(1) << 30);
            ::setrlimit(RLIMIT_AS, &lim);
            int rc = 2;
            try {
                read();
            } catch (rdr::BadDataException&) {
                rc = 0;
            } catch (std::bad_alloc&) {
                rc = 1;
            } catch (...) {
            }
            std::_Exit(rc);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(Readers, LengthFieldsAloneAllocateNothingBig) {
    // The framebuffer size is the server's word as much as the cursor's: 65535 x 65535 x 4 bytes
    // of cursor would be 17 GB, and only 64 bytes follow.
    expectShortDataFailsWithinOneGigabyte([] {
        ClientSide cs;
        cs.h.cp.width = cs.h.cp.height = 65535;
        cs.read(Wire().u8(0).u8(0).u16(1).rect(0, 0, 65535, 65535, -239).fill(64).b);
    });
    // A server that accepts clipboard texts of any length still waits for the bytes.
    expectShortDataFailsWithinOneGigabyte([] {
        maxCutText.setParam(0x7FFFFFFF);
        RecordingSHandler h;
        readAllServerSide(Wire().u8(6).fill(3, 0).u32(0x7FFFFFFE).fill(64).b, &h);
    });
}

// The screen size a server announces is bounded before the handler hears of it, in ServerInit
// and in a desktop-size rectangle alike: every real screen (and wall of screens) is taken; a size
// whose framebuffer alone would take gigabytes is bad data and leaves the size as it was.
TEST(ClientReader, AnnouncedScreenSizesAreBounded) {
    const struct {
        int w, h;
        bool taken;
    } cases[] = {
        {1920, 1080, true},   {7680, 4320, true},  {23040, 4320, true}, {32768, 4096, true},
        {16384, 8192, true},  {1, 1, true},        {65535, 65535, false}, {32769, 1, false},
        {1, 32769, false},    {16384, 8193, false}, {65535, 2048, false},
    };
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        for (bool atInit : {true, false}) {
            ClientSide cs;
            std::string got;
            try {
                if (atInit) {
                    // ServerInit: the size, a 32-bit true-colour format, the name "d".
                    const std::string wire = Wire().u16(unsigned(c.w)).u16(unsigned(c.h)).u8(32).u8(24).u8(0).u8(1)
                                                 .u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).fill(3, 0).u32(1)
                                                 .bytes("d").b;
                    rdr::MemInStream is(wire.data(), int(wire.size()));
                    CMsgReaderV3 reader(&cs.h, &is);
                    reader.readServerInit();
                } else {
                    cs.read(Wire().u8(0).u8(0).u16(1).rect(0, 0, c.w, c.h, pseudoEncodingDesktopSize).b);
                }
            } catch (rdr::BadDataException& e) {
                got = e.str();
            }
            if (c.taken) {
                EXPECT_EQ(got, "") << (atInit ? "ServerInit" : "desktop size");
                EXPECT_EQ(cs.h.cp.width, c.w);
                EXPECT_EQ(cs.h.cp.height, c.h);
            } else {
                EXPECT_EQ(got, "screen size " + size + " beyond the viewer's bound") << (atInit ? "ServerInit" : "desktop size");
                EXPECT_EQ(cs.h.cp.width, 100);
                EXPECT_EQ(cs.h.cp.height, 50);
                for (const std::string& e : cs.h.events) EXPECT_EQ(e.rfind("size", 0), std::string::npos) << e;
            }
        }
    }
}

TEST(ClientReader, ReadsTheServerInitTheServerWrites) {
    WriterFixture f;
    f.cp.setName("Büro");
    f.writer.writeServerInit();
    ClientSide cs;
    rdr::MemInStream is(f.os.data(), f.os.length());
    CMsgReaderV3 reader(&cs.h, &is);
    reader.readServerInit();
    EXPECT_EQ(cs.h.cp.width, 640);
    EXPECT_EQ(cs.h.cp.height, 480);
    EXPECT_TRUE(cs.h.cp.pf().equal(f.cp.pf()));
    EXPECT_EQ(cs.h.events, (std::vector<std::string>{"size 640x480", "init Büro"}));
}

namespace {
struct ClientWriterFixture {
    ClientWriterFixture() : writer(&cp, &os) {
        cp.width = 1280;
        cp.height = 720;
    }
    ConnParams cp;
    rdr::MemOutStream os;
    CMsgWriterV3 writer;
};
}  // namespace

TEST(ClientWriter, PointerIsClampedToTheFramebuffer) {
    const struct {
        int x, y, wx, wy;
    } cases[] = {{-5, 5000, 0, 719}, {1280, -1, 1279, 0}, {640, 360, 640, 360}, {1279, 719, 1279, 719}};
    for (const auto& c : cases) {
        ClientWriterFixture f;
        f.writer.pointerEvent(Point(c.x, c.y), 3);
        EXPECT_EQ(bytesOf(f.os), Wire().u8(5).u8(3).u16(c.wx).u16(c.wy).b) << c.x << "," << c.y;
    }
}

TEST(ClientWriter, WritesEachClientMessageAsTheServerReadsIt) {
    ClientWriterFixture f;
    PixelFormat pf(16, 16, true, true, 31, 63, 31, 11, 5, 0);
    f.writer.writeSetPixelFormat(pf);
    rdr::U32 encs[] = {16, 1, rdr::U32(-223)};
    f.writer.writeSetEncodings(3, encs);
    f.writer.writeFramebufferUpdateRequest(Rect(10, 20, 40, 60), true);
    f.writer.keyEvent(0xFF0D, true);
    f.writer.pointerEvent(Point(3, 4), 1);
    f.writer.clientCutText("clip", 4);

    RecordingSHandler h;
    std::vector<std::string> events = readAllServerSide(bytesOf(f.os), &h);
    EXPECT_EQ(events, (std::vector<std::string>{"encodings 3", "fbur 10,20-40,60 inc", "key 65293 down", "pointer 3,4 1",
                                                "cut 4"}));
    EXPECT_TRUE(h.cp.pf().equal(pf));
    EXPECT_EQ(h.cutText, "clip");
}

TEST(ClientWriter, EncodingListFromCapabilities) {
    // Decoders are registered for Raw, RRE, Hextile, Tight, Video and ZRLE: the preferred one first when it has a
    // decoder, then CopyRect when asked for, then the others from the highest number down.
    ClientWriterFixture f;
    f.cp.supportsLocalCursor = true;
    f.cp.supportsDesktopResize = true;
    f.writer.writeSetEncodings(2, true);
    EXPECT_EQ(bytesOf(f.os),
              Wire().u8(2).u8(0).u16(9).u32(uint32_t(-239)).u32(uint32_t(-223)).u32(2).u32(1).u32(16).u32(8).u32(7).u32(5).u32(0).b);
    f.os.clear();
    f.cp.supportsLocalCursor = f.cp.supportsDesktopResize = false;
    f.writer.writeSetEncodings(16, false);
    EXPECT_EQ(bytesOf(f.os), Wire().u8(2).u8(0).u16(6).u32(16).u32(8).u32(7).u32(5).u32(2).u32(0).b);
}

TEST(ClientWriter, ClientInit) {
    ClientWriterFixture f;
    f.writer.writeClientInit(true);
    f.writer.writeClientInit(false);
    EXPECT_EQ(bytesOf(f.os), Wire().u8(1).u8(0).b);
}
