// The RFB byte streams: typed values, short data, strings, the zlib streams with their item
// budgets, the descriptor streams, the random stream, hex helpers and exception texts.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/FdInStream.h"
#include "ZODudu/rfb/FdOutStream.h"
#include "ZODudu/rfb/HexStream.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/RandomStream.h"
#include "ZODudu/rfb/ZlibInStream.h"
#include "ZODudu/rfb/ZlibOutStream.h"

using namespace rdr;

namespace {

std::vector<U8> bytesOf(MemOutStream& m) {
    const U8* p = static_cast<const U8*>(m.data());
    return std::vector<U8>(p, p + m.length());
}

// Deterministic bytes that deflate cannot shrink much.
std::vector<U8> noise(size_t n, uint32_t seed) {
    std::vector<U8> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = U8(seed >> 16);
    }
    return v;
}

// The text of the rdr::Exception that f throws ("" when it throws none).
template <typename F>
std::string thrownText(F f) {
    try {
        f();
    } catch (Exception& e) {
        return e.str();
    }
    return "";
}

// data deflated as one item, ended by the stream's closing flush.
std::vector<U8> compressed(const std::vector<U8>& data) {
    MemOutStream out;
    {
        ZlibOutStream z(&out);
        z.writeBytes(data.data(), int(data.size()));
    }
    return bytesOf(out);
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(0, ::pipe(fds)); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void closeWrite() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

}  // namespace

TEST(RdrStreams, TypedValuesAreBigEndianBothWays) {
    MemOutStream out(4);  // small, so that the writes grow it
    out.writeU8(0x81);
    out.writeU16(0x1234);
    out.writeU32(0xdeadbeef);
    out.writeS8(-2);
    out.writeS16(-3);
    out.writeS32(-4);
    out.pad(2);
    std::vector<U8> expect = {0x81, 0x12, 0x34, 0xde, 0xad, 0xbe, 0xef, 0xfe, 0xff, 0xfd,
                              0xff, 0xff, 0xff, 0xfc, 0x00, 0x00};
    ASSERT_EQ(expect, bytesOf(out));

    MemInStream in(expect.data(), int(expect.size()));
    EXPECT_EQ(0x81, in.readU8());
    EXPECT_EQ(0x1234, in.readU16());
    EXPECT_EQ(0xdeadbeefu, in.readU32());
    EXPECT_EQ(-2, in.readS8());
    EXPECT_EQ(-3, in.readS16());
    EXPECT_EQ(-4, in.readS32());
    in.skip(2);
    EXPECT_EQ(16, in.pos());
}

TEST(RdrStreams, ReadsPastTheDataThrowBadDataAndStayInside) {
    const U8 data[] = {0, 0, 0, 10, 'a', 'b', 'c'};
    struct Case {
        const char* what;
        int available;
        std::function<void(InStream&)> read;
    } cases[] = {
        {"readU8 of nothing", 0, [](InStream& s) { s.readU8(); }},
        {"readU16 of one byte", 1, [](InStream& s) { s.readU16(); }},
        {"readU32 of three bytes", 3, [](InStream& s) { s.readU32(); }},
        {"skip beyond the data", 4, [](InStream& s) { s.skip(5); }},
        {"string longer than the data", 7, [](InStream& s) { delete[] s.readString(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemInStream in(data, c.available);
        EXPECT_THROW(c.read(in), BadDataException);
        EXPECT_LE(in.getptr(), in.getend());
        EXPECT_LE(in.pos(), c.available);
    }
}

TEST(RdrStreams, ReadBytesCopiesWhatIsBufferedAndStops) {
    const U8 data[] = {1, 2, 3};
    MemInStream in(data, 3);
    U8 out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(3, in.readBytes(out, 6));
    EXPECT_EQ((std::vector<U8>{1, 2, 3, 9, 9, 9}), std::vector<U8>(out, out + 6));
    EXPECT_EQ(in.getend(), in.getptr());
}

TEST(RdrStreams, ReadStringUpToTheMaximumLength) {
    ASSERT_EQ(65535u, InStream::maxStringLength);
    MemOutStream out;
    out.writeU32(65535);
    std::vector<U8> text(65535, 'x');
    text[0] = 'a';
    text.back() = 'z';
    out.writeBytes(text.data(), int(text.size()));
    std::vector<U8> wire = bytesOf(out);
    MemInStream in(wire.data(), int(wire.size()));
    std::unique_ptr<char[]> s(in.readString());
    ASSERT_EQ(65535u, std::strlen(s.get()));
    EXPECT_EQ('a', s[0]);
    EXPECT_EQ('z', s[65534]);

    // One more is refused on its length alone: the stream holds no bytes after it, so any attempt
    // to read them would fail with another text.
    const U8 tooLong[] = {0, 1, 0, 0};
    MemInStream in2(tooLong, 4);
    EXPECT_EQ("InStream max string length exceeded", thrownText([&] { delete[] in2.readString(); }));
    const U8 huge[] = {0xff, 0xff, 0xff, 0xff};
    MemInStream in3(huge, 4);
    EXPECT_EQ("InStream max string length exceeded", thrownText([&] { delete[] in3.readString(); }));
}

TEST(RdrStreams, MemOutStreamGrowsAndKeepsItsBytes) {
    MemOutStream out(16);
    std::vector<U8> big = noise(10000, 7);
    out.writeU8(1);
    out.writeBytes(big.data(), int(big.size()));
    out.writeU32(0x01020304);
    std::vector<U8> got = bytesOf(out);
    ASSERT_EQ(10005u, got.size());
    EXPECT_EQ(0, std::memcmp(got.data() + 1, big.data(), big.size()));
    EXPECT_EQ(4, got.back());
    out.clear();
    EXPECT_EQ(0, out.length());
}

// Three items, each ended by a full flush, read back one by one with each item's compressed
// length as its budget.
TEST(RdrZlib, ItemsRoundTripAcrossFullFlushesWithinTheirBudgets) {
    std::vector<U8> first = noise(5000, 1);
    std::string second = "the second item, compressible compressible compressible";
    MemOutStream compressed;
    std::vector<int> ends;
    {
        ZlibOutStream z(&compressed, 1024, 9);  // smaller than the first item: it goes through overrun
        z.writeU32(0xcafebabe);
        z.writeBytes(first.data(), int(first.size()));
        z.flush();
        ends.push_back(compressed.length());
        EXPECT_EQ(5004, z.length());
        z.writeU16(U16(second.size()));
        z.writeBytes(second.data(), int(second.size()));
        z.flush();
        ends.push_back(compressed.length());
        for (int i = 0; i < 300; i++) z.writeU16(U16(i));
        // The third item is ended by the destructor's flush.
    }
    ends.push_back(compressed.length());
    std::vector<U8> wire = bytesOf(compressed);

    MemInStream in(wire.data(), int(wire.size()));
    ZlibInStream zis(256);  // smaller than the items: reads go through several refills
    zis.setUnderlying(&in, ends[0]);
    EXPECT_EQ(0xcafebabeu, zis.readU32());
    std::vector<U8> got(first.size());
    EXPECT_EQ(int(got.size()), zis.readBytes(got.data(), int(got.size())));
    EXPECT_EQ(first, got);
    // Nothing more belongs to this item: the next item's bytes stay untouched.
    EXPECT_EQ(0, zis.check(1));
    EXPECT_EQ(ends[0], in.pos());
    EXPECT_THROW(zis.readU8(), BadDataException);
    EXPECT_EQ(ends[0], in.pos());

    zis.setUnderlying(&in, ends[1] - ends[0]);
    ASSERT_EQ(second.size(), zis.readU16());
    std::string text(second.size(), '\0');
    zis.readBytes(text.data(), int(text.size()));
    EXPECT_EQ(second, text);
    EXPECT_EQ(ends[1], in.pos());

    zis.setUnderlying(&in, ends[2] - ends[1]);
    for (int i = 0; i < 300; i++) ASSERT_EQ(i, zis.readU16());
    EXPECT_EQ(ends[2], in.pos());
    EXPECT_EQ(5004 + 2 + int(second.size()) + 600, zis.pos());
}

TEST(RdrZlib, RefillWithTooFewCompressedBytesReturnsZeroAtOnce) {
    std::vector<U8> wire = compressed(noise(100, 3));
    MemInStream half(wire.data(), int(wire.size()) / 2);
    ZlibInStream zis;
    zis.setUnderlying(&half, int(wire.size()));
    EXPECT_EQ(0, zis.check(100));
    EXPECT_EQ(0, zis.check(100, 1, false));
}

TEST(RdrZlib, FlushWithNothingBufferedWritesNothing) {
    MemOutStream compressed;
    ZlibOutStream z(&compressed);
    z.flush();
    EXPECT_EQ(0, compressed.length());
    z.writeU8(42);
    z.flush();
    int afterOne = compressed.length();
    EXPECT_GT(afterOne, 0);
    z.flush();
    EXPECT_EQ(afterOne, compressed.length());
}

TEST(RdrZlib, ResetReturnsWhenTheSourceEndsBeforeTheBudget) {
    std::vector<U8> wire = compressed(noise(20000, 5));
    MemInStream part(wire.data(), 100);
    ZlibInStream zis;
    zis.setUnderlying(&part, int(wire.size()));
    zis.readU8();
    zis.reset();
    EXPECT_EQ(100, part.pos());
    // The source is detached.
    EXPECT_EQ("ZlibInStream overrun: no underlying stream", thrownText([&] { zis.readU8(); }));
}

TEST(RdrZlib, ResetDiscardsTheRestOfTheItem) {
    MemOutStream compressed;
    ZlibOutStream z(&compressed);
    for (int i = 0; i < 1000; i++) z.writeU32(U32(i));
    z.flush();
    int first = compressed.length();
    z.writeU32(77);
    z.flush();
    std::vector<U8> wire = bytesOf(compressed);
    MemInStream in(wire.data(), int(wire.size()));
    ZlibInStream zis(64);
    zis.setUnderlying(&in, first);
    EXPECT_EQ(0u, zis.readU32());
    zis.reset();
    EXPECT_EQ(first, in.pos());
    zis.setUnderlying(&in, int(wire.size()) - first);
    EXPECT_EQ(77u, zis.readU32());
}

// The underlying stream fails once in the middle of a flush (a time-out, say) and the owner
// flushes again: deflate already took part of the bytes, and none may be compressed twice.
TEST(RdrZlib, FlushAgainAfterTheUnderlyingStreamFailedCompressesEachByteOnce) {
    struct FailingOnce : MemOutStream {
        FailingOnce() : MemOutStream(16) {}
        bool armed = true;
        int overrun(int itemSize, int nItems) override {
            if (armed) {
                armed = false;
                throw TimedOut();
            }
            return MemOutStream::overrun(itemSize, nItems);
        }
    } sink;
    std::vector<U8> first = noise(5000, 17), second = noise(300, 19);
    {
        ZlibOutStream z(&sink, 8192);
        z.writeBytes(first.data(), int(first.size()));
        EXPECT_THROW(z.flush(), TimedOut);
        z.flush();
        z.writeBytes(second.data(), int(second.size()));
        z.flush();
        EXPECT_EQ(5300, z.length());
    }
    MemInStream in(sink.data(), sink.length());
    ZlibInStream zis;
    zis.setUnderlying(&in, sink.length());
    std::vector<U8> back(12000);
    back.resize(size_t(zis.readBytes(back.data(), int(back.size()))));
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, back);
}

TEST(RdrZlib, BadInputAndMisuseGiveClearErrors) {
    const U8 garbage[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    MemInStream bad(garbage, sizeof garbage);
    ZlibInStream corrupt;
    corrupt.setUnderlying(&bad, sizeof garbage);
    EXPECT_EQ("ZlibInStream: inflate failed", thrownText([&] { corrupt.readU8(); }));

    ZlibInStream detached;
    EXPECT_EQ("ZlibInStream overrun: no underlying stream", thrownText([&] { detached.readU8(); }));

    MemOutStream sink;
    EXPECT_EQ("ZlibOutStream: deflateInit failed", thrownText([&] { ZlibOutStream z(&sink, 0, 10); }));
    ZlibOutStream noSink(nullptr, 16);
    noSink.writeU8(1);
    EXPECT_NE("", thrownText([&] { noSink.flush(); }));
}

TEST(RdrStreams, ItemsLargerThanABufferAreRefused) {
    Pipe p;
    MemOutStream sink;
    struct Case {
        const char* text;
        std::function<void()> f;
    } cases[] = {
        {"ZlibInStream overrun: max itemSize exceeded", [] { ZlibInStream z(16); z.check(17); }},
        {"ZlibOutStream overrun: max itemSize exceeded", [&] { ZlibOutStream z(&sink, 16); z.check(17); }},
        {"FdOutStream overrun: max itemSize exceeded", [&] { FdOutStream o(p.fds[1], 0, 16); o.check(17); }},
        {"FdInStream overrun: max itemSize exceeded", [&] { FdInStream i(p.fds[0], 0, 16); i.check(17); }},
        {"RandomStream overrun: max itemSize exceeded", [] { RandomStream r; r.check(257); }},
    };
    for (auto& c : cases) EXPECT_EQ(c.text, thrownText(c.f));
}

TEST(RdrFd, PipeCarriesSmallAndLargeWritesWhole) {
    Pipe p;
    std::vector<U8> big = noise(3000, 11);
    {
        FdOutStream out(p.fds[1], -1, 64);
        out.writeU32(0x11223344);
        out.writeBytes(big.data(), int(big.size()));  // 1024 and more: straight to the descriptor
        for (int i = 0; i < 100; i++) out.writeU8(U8(i));  // past the 64-byte buffer
        out.flush();
        EXPECT_EQ(4 + 3000 + 100, out.length());
    }
    p.closeWrite();

    FdInStream in(p.fds[0], -1, 128);
    EXPECT_EQ(0x11223344u, in.readU32());
    std::vector<U8> got(big.size());
    EXPECT_EQ(int(got.size()), in.readBytes(got.data(), int(got.size())));
    EXPECT_EQ(big, got);
    for (int i = 0; i < 100; i++) ASSERT_EQ(i, in.readU8());
    EXPECT_EQ(3104, in.pos());
    EXPECT_THROW(in.readU8(), EndOfStream);
}

TEST(RdrFd, WaitsEndInTimeOutOrNothing) {
    Pipe p;
    FdInStream in(p.fds[0], 0);
    EXPECT_EQ(0, in.check(1, 1, false));
    EXPECT_THROW(in.readU8(), TimedOut);
}

// A socket and a pipe whose reading end is gone: the write fails with EPIPE instead of the
// process being ended by SIGPIPE.
TEST(RdrFd, WriteToAClosedPeerThrowsInsteadOfEndingTheProcess) {
    for (bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int fds[2];
        ASSERT_EQ(0, socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds));
        int reader = socket ? fds[1] : fds[0], writer = socket ? fds[0] : fds[1];
        ::close(reader);
        FdOutStream out(writer, 1000);
        out.writeU32(1);
        try {
            out.flush();
            ADD_FAILURE() << "flush to a closed peer succeeded";
        } catch (SystemException& e) {
            EXPECT_EQ(EPIPE, e.err);
            EXPECT_EQ(0, std::strncmp(e.str(), "write: ", 7)) << e.str();
        }
        ::close(writer);
    }
}

// A flush that times out after the descriptor took part of the buffer keeps only the unsent
// bytes: a later flush sends each byte once, and length counts each byte once.
TEST(RdrFd, FlushTimingOutPartWaySendsTheRestLater) {
    Pipe p;
    ASSERT_EQ(0, ::fcntl(p.fds[1], F_SETFL, O_NONBLOCK));
    ASSERT_EQ(0, ::fcntl(p.fds[0], F_SETFL, O_NONBLOCK));
    int capacity = ::fcntl(p.fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::vector<U8> data = noise(size_t(capacity) + 1000, 13);

    FdOutStream out(p.fds[1], 0, capacity + 1000);
    for (size_t at = 0; at < data.size(); at += 500)
        out.writeBytes(&data[at], int(std::min<size_t>(500, data.size() - at)));
    EXPECT_THROW(out.flush(), TimedOut);  // the pipe took what it holds, then had no room
    EXPECT_EQ(int(data.size()), out.length());

    std::vector<U8> got;
    auto drain = [&] {
        U8 buf[4096];
        ssize_t n;
        while ((n = ::read(p.fds[0], buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    };
    drain();
    EXPECT_NO_THROW(out.flush());
    drain();
    EXPECT_EQ(int(data.size()), out.length());
    EXPECT_EQ(data, got);
}

// A connection can move more than 2 GiB: the streams' byte counts wrap around instead of
// overflowing (the asan preset's UBSan stops at a signed overflow).
TEST(RdrFd, ByteCountsWrapPastTwoGibibytes) {
    struct NearLimitOut : FdOutStream {
        explicit NearLimitOut(int fd) : FdOutStream(fd, -1, 16) { offset = INT_MAX - 5; }
    };
    struct NearLimitIn : FdInStream {
        explicit NearLimitIn(int fd) : FdInStream(fd, -1, 16) { offset = INT_MAX - 5; }
    };
    const int wrapped = int(unsigned(INT_MAX - 5) + 40u);
    Pipe p;
    {
        NearLimitOut out(p.fds[1]);
        for (int i = 0; i < 40; i++) out.writeU8(U8(i));  // past the 16-byte buffer: flushes
        EXPECT_EQ(wrapped, out.length());
        out.flush();
        EXPECT_EQ(wrapped, out.length());
    }
    p.closeWrite();
    NearLimitIn in(p.fds[0]);
    for (int i = 0; i < 40; i++) ASSERT_EQ(i, in.readU8());
    EXPECT_EQ(wrapped, in.pos());
}

TEST(RdrRandom, GivesFreshBytesAcrossRefills) {
    RandomStream a, b;
    std::vector<U8> x(1000), y(1000);
    for (size_t i = 0; i < x.size(); i += 10) a.readBytes(&x[i], 10);
    b.readBytes(y.data(), int(y.size()));
    EXPECT_EQ(1000, a.pos());
    EXPECT_NE(x, y);
    // Not a stuck buffer: the bytes take many values.
    std::vector<bool> seen(256);
    int distinct = 0;
    for (U8 v : x)
        if (!seen[v]) seen[v] = true, distinct++;
    EXPECT_GT(distinct, 200);
}

TEST(RdrHex, DigitsAndTexts) {
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; i++) EXPECT_EQ(digits[i], HexOutStream::intToHex(i));
    EXPECT_EQ("intToHex failed", thrownText([] { HexOutStream::intToHex(16); }));
    EXPECT_EQ("intToHex failed", thrownText([] { HexOutStream::intToHex(-1); }));

    const char bin[] = {0x00, char(0xab), char(0xff), 0x10};
    std::unique_ptr<char[]> hex(HexOutStream::binToHexStr(bin, 4));
    EXPECT_STREQ("00abff10", hex.get());

    int v = 5;
    EXPECT_FALSE(HexInStream::readHexAndShift('g', &v));
    EXPECT_EQ(5, v);
    EXPECT_TRUE(HexInStream::readHexAndShift('F', &v));
    EXPECT_EQ(0x5f, v);
}

TEST(RdrHex, HexStrToBin) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<U8> bytes;
    } cases[] = {
        {"", true, {}},
        {"00abFF10", true, {0x00, 0xab, 0xff, 0x10}},
        {"abc", false, {}},
        {"0g", false, {}},
        {"g0", false, {}},
        {"ab cd ", false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        char* data = new char[3];  // an old buffer, freed by the call
        int len = 3;
        EXPECT_EQ(c.ok, HexInStream::hexStrToBin(c.text, &data, &len));
        ASSERT_EQ(int(c.bytes.size()), len);
        if (c.bytes.empty()) {
            EXPECT_EQ(nullptr, data);
        } else {
            EXPECT_EQ(0, std::memcmp(data, c.bytes.data(), c.bytes.size()));
        }
        delete[] data;
    }
}

TEST(RdrException, TextsAreCutAt255) {
    EXPECT_STREQ("Exception", Exception().str());
    std::string longText(300, 'e');
    EXPECT_EQ(std::string(255, 'e'), Exception(longText.c_str()).str());

    SystemException sys("open", ENOENT);
    EXPECT_EQ(std::string("open: ") + std::strerror(ENOENT) + " (2)", sys.str());
    EXPECT_EQ(ENOENT, sys.err);
    SystemException cut(longText.c_str(), ENOENT);
    EXPECT_EQ(std::string(255, 'e'), cut.str());
    std::string nearly(250, 'n');
    EXPECT_EQ(nearly + ": " + std::string(std::strerror(ENOENT)).substr(0, 3),
              SystemException(nearly.c_str(), ENOENT).str());

    EXPECT_STREQ("Timed out", TimedOut().str());
}
