#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ZODudu/rfb/Exception.h"
#include "tests/ZODudu/ROdaVU/FramingFakes.h"

namespace {

using vnctest::Bytes;
using vnctest::DataPacket;
using vnctest::PatternBlock;
using vnctest::ReadHeader;

constexpr uint32_t kMax = vncmp::VNCMP_MAX_PACKET_DATA;
const _GUID kRoom = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(proc.Init(&alloc, &reader, &writer, 0x400000, false)); }

    // Feeds messages the writer sent to the processor (as the other end would).
    void Deliver(vncmp::CVncMPMsgProcessor& to, const std::vector<Bytes>& messages) {
        for (const Bytes& m : messages) to.ProcessMsg(m.data(), static_cast<uint32_t>(m.size()));
    }
    HRESULT Receive(const Bytes& m) { return proc.ProcessMsg(m.data(), static_cast<uint32_t>(m.size())); }

    vnctest::LogBinding logs;
    vnctest::NullAllocator alloc;
    vnctest::FakeWriter writer;
    vnctest::RecordingReader reader;
    vncmp::CVncMPMsgProcessor proc;
};

TEST_F(FramingTest, BlocksAreCutIntoNumberedPacketsThatReassembleToTheBlock) {
    struct Case {
        uint32_t length;
        std::vector<uint32_t> payloads;
    } cases[] = {
        {1, {1}},
        {kMax - 1, {kMax - 1}},
        {kMax, {kMax}},
        {kMax + 1, {kMax, 1}},
        {3 * kMax, {kMax, kMax, kMax}},
        {3 * kMax + 17, {kMax, kMax, kMax, 17}},
    };
    vnctest::RecordingReader far;
    vnctest::FakeWriter farWriter;
    vncmp::CVncMPMsgProcessor receiver;
    ASSERT_TRUE(receiver.Init(&alloc, &far, &farWriter, 0x400000, false));
    uint16_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        writer.messages.clear();
        const Bytes block = PatternBlock(c.length, c.length);
        proc.WriteData(block.data(), c.length);
        ASSERT_EQ(writer.messages.size(), c.payloads.size());
        for (size_t k = 0; k < c.payloads.size(); ++k) {
            const auto h = ReadHeader(writer.messages[k]);
            EXPECT_EQ(writer.messages[k].size(), c.payloads[k] + 6);
            EXPECT_EQ(h.id, 0x1304);
            EXPECT_EQ(h.seq, seq);
            EXPECT_EQ(h.count, c.payloads.size());
            EXPECT_EQ(h.index, k);
        }
        Deliver(receiver, writer.messages);
        ASSERT_FALSE(far.blocks.empty());
        EXPECT_EQ(far.blocks.back(), block);
        ++seq;
    }
    EXPECT_EQ(far.blocks.size(), std::size(cases));
}

TEST_F(FramingTest, BlocksOfTwoHundredFiftyFivePacketsOrMoreAreRefusedWithoutTakingANumber) {
    const Bytes big(vncmp::VNCMP_MAX_BLOCK, 0x5A);
    for (bool allowLarge : {false, true}) {
        SCOPED_TRACE(allowLarge);
        vnctest::FakeWriter w;
        vncmp::CVncMPMsgProcessor p;
        ASSERT_TRUE(p.Init(&alloc, &reader, &w, 2048, allowLarge));
        logs.log.Clear();
        p.WriteData(big.data(), vncmp::VNCMP_MAX_BLOCK);
        EXPECT_TRUE(w.messages.empty());
        EXPECT_EQ(logs.log.Lines(), std::vector<std::string>{"Write data too big.\n"});
        // One byte shorter is the largest block: 255 packets under the number the refused one did not use.
        p.WriteData(big.data(), vncmp::VNCMP_MAX_BLOCK - 1);
        ASSERT_EQ(w.messages.size(), 255u);
        EXPECT_EQ(ReadHeader(w.messages.back()).seq, 0);
        EXPECT_EQ(ReadHeader(w.messages.back()).count, 255);
        EXPECT_EQ(ReadHeader(w.messages.back()).index, 254);
        EXPECT_EQ(w.messages.back().size(), kMax - 1 + 6);
    }
}

// An empty flush used to take a sequence number, and the receiver then took the next block for
// a lost one and ended the connection.
TEST_F(FramingTest, AnEmptyBlockSendsNothingAndTakesNoNumber) {
    const Bytes one = {42};
    proc.WriteData(one.data(), 1);
    proc.WriteData(one.data(), 0);
    proc.WriteData(nullptr, 5);
    proc.WriteData(one.data(), 1);
    ASSERT_EQ(writer.messages.size(), 2u);
    EXPECT_EQ(ReadHeader(writer.messages[1]).seq, 1);
    vncmp::CVncMPMsgProcessor receiver;
    vnctest::RecordingReader far;
    ASSERT_TRUE(receiver.Init(&alloc, &far, &writer, 2048, false));
    EXPECT_NO_THROW(Deliver(receiver, writer.messages));
    EXPECT_EQ(far.blocks.size(), 2u);
}

TEST_F(FramingTest, SequenceNumbersWrapAndTheReceiverFollows) {
    vncmp::CVncMPMsgProcessor receiver;
    vnctest::RecordingReader far;
    vnctest::FakeWriter farWriter;
    ASSERT_TRUE(receiver.Init(&alloc, &far, &farWriter, 2048, false));
    writer.keepCopies = false;
    const Bytes one = {1};
    for (int i = 0; i < 65535; ++i) proc.WriteData(one.data(), 1);
    writer.keepCopies = true;
    for (int i = 0; i < 2; ++i) proc.WriteData(one.data(), 1);
    ASSERT_EQ(writer.messages.size(), 2u);
    EXPECT_EQ(ReadHeader(writer.messages[0]).seq, 65535);
    EXPECT_EQ(ReadHeader(writer.messages[1]).seq, 0);
    // The receiver starts at whatever comes first, takes 0 after 65535, and 0 after any number.
    for (uint16_t seq : {65534, 65535, 0, 1, 2, 0, 1}) {
        SCOPED_TRACE(seq);
        EXPECT_NO_THROW(receiver.ProcessMsg(DataPacket(seq, 1, 0, one).data(), 7));
    }
    EXPECT_EQ(far.blocks.size(), 7u);
}

TEST_F(FramingTest, AMissingBlockAfterAReceivedOneThrowsBadData) {
    const Bytes p = {9, 9};
    EXPECT_EQ(Receive(DataPacket(7, 1, 0, p)), reader.status);  // any first block is taken
    EXPECT_EQ(Receive(DataPacket(8, 1, 0, p)), reader.status);
    try {
        Receive(DataPacket(10, 1, 0, p));
        FAIL() << "no exception";
    } catch (const rdr::BadDataException& e) {
        EXPECT_STREQ(e.str(), "BadData exception");
    }
    EXPECT_EQ(logs.log.Count("Lost frame,last recv seqnum = 8,current data seqnum = 10,sub seqnum = 0"), 1);

    // The same after a multi-packet block: block 5 then block 7.
    vncmp::CVncMPMsgProcessor viewer;
    ASSERT_TRUE(viewer.Init(&alloc, &reader, &writer, 0x400000, false));
    const Bytes a = DataPacket(5, 2, 0, p), b = DataPacket(5, 2, 1, p), c = DataPacket(7, 2, 0, p);
    viewer.ProcessMsg(a.data(), 8);
    viewer.ProcessMsg(b.data(), 8);
    EXPECT_THROW(viewer.ProcessMsg(c.data(), 8), rdr::BadDataException);
}

TEST_F(FramingTest, ABlockThatDoesNotStartAtItsFirstPacketIsIgnoredUntilItDoes) {
    const Bytes p = PatternBlock(100);
    EXPECT_EQ(Receive(DataPacket(3, 2, 1, p)), 0);
    EXPECT_EQ(logs.log.Count("Invalid vnc begin data,last recv seqnum = 0,current data seqnum = 3,sub seqnum = 1,sub "
                             "count = 2,datalen = 100"),
              1);
    EXPECT_TRUE(reader.calls.empty());
    EXPECT_EQ(Receive(DataPacket(3, 2, 0, p)), 1);
    EXPECT_EQ(Receive(DataPacket(3, 2, 1, p)), reader.status);
    ASSERT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(reader.blocks[0].size(), 200u);
}

TEST_F(FramingTest, PacketsThatDoNotFitTheBlockBeingGatheredDropItAndResetTheGathering) {
    const Bytes p = PatternBlock(1000);
    struct Case {
        const char* what;
        std::vector<Bytes> packets;
    } cases[] = {
        {"index skipped", {DataPacket(1, 3, 0, p), DataPacket(1, 3, 2, p)}},
        {"index repeated", {DataPacket(1, 3, 0, p), DataPacket(1, 3, 1, p), DataPacket(1, 3, 1, p)}},
        {"index past the count", {DataPacket(1, 2, 0, p), DataPacket(1, 2, 1, p), DataPacket(1, 2, 2, p)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vnctest::RecordingReader r;
        vncmp::CVncMPMsgProcessor viewer;
        ASSERT_TRUE(viewer.Init(&alloc, &r, &writer, 0x400000, false));
        logs.log.Clear();
        for (const Bytes& m : c.packets) viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size()));
        EXPECT_EQ(logs.log.Count("Invalid vnc frame data,seqnum = 1"), 1);
        // The rest of the dropped block finds nothing gathered; the next block arrives whole.
        const Bytes rest = DataPacket(1, 3, 2, p);
        viewer.ProcessMsg(rest.data(), static_cast<uint32_t>(rest.size()));
        EXPECT_EQ(logs.log.Count("Invalid vnc frame data,seqnum = 1"), 2);
        EXPECT_TRUE(r.blocks.size() <= 1u);   // "index past the count" completed its block first
        const size_t before = r.blocks.size();
        for (uint8_t i = 0; i < 2; ++i) {
            const Bytes m = DataPacket(2, 2, i, p);
            EXPECT_NO_THROW(viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size())));
        }
        ASSERT_EQ(r.blocks.size(), before + 1);
        EXPECT_EQ(r.blocks.back().size(), 2000u);
    }
}

// Packets of one sequence number that disagree with the block's first packet: whatever is
// delivered must be a block as its sender cut it, never bytes of two attempts or a short block.
TEST_F(FramingTest, SubPacketsThatContradictTheirBlockNeverDeliverMixedBytes) {
    const Bytes a = PatternBlock(1000, 1), b = PatternBlock(1000, 2), c = PatternBlock(1000, 3);
    Bytes abc = a;
    abc.insert(abc.end(), b.begin(), b.end());
    abc.insert(abc.end(), c.begin(), c.end());
    struct Case {
        const char* what;
        std::vector<Bytes> packets;
        std::vector<Bytes> delivered;
    } cases[] = {
        {"count shrinks after the first packet", {DataPacket(1, 3, 0, a), DataPacket(1, 2, 1, b)}, {}},
        {"count grows after the first packet",
         {DataPacket(1, 2, 0, a), DataPacket(1, 3, 1, b), DataPacket(1, 3, 2, c)},
         {}},
        {"first packet sent again restarts the block",
         {DataPacket(1, 3, 0, a), DataPacket(1, 3, 1, b), DataPacket(1, 3, 0, a), DataPacket(1, 3, 1, b),
          DataPacket(1, 3, 2, c)},
         {abc}},
        {"whole block in the middle of a gathered one",
         {DataPacket(1, 3, 0, a), DataPacket(1, 1, 0, c), DataPacket(1, 3, 1, b), DataPacket(1, 3, 2, c)},
         {c}},
        {"single packet with an index past its count", {DataPacket(1, 3, 0, a), DataPacket(1, 1, 1, b)}, {}},
        {"count of zero", {DataPacket(1, 0, 0, a)}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vnctest::RecordingReader r;
        vncmp::CVncMPMsgProcessor viewer;
        ASSERT_TRUE(viewer.Init(&alloc, &r, &writer, 0x400000, false));
        for (const Bytes& m : k.packets) EXPECT_NO_THROW(viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size())));
        EXPECT_EQ(r.blocks, k.delivered);
        // The next block still arrives whole.
        for (uint8_t i = 0; i < 3; ++i) {
            const Bytes m = DataPacket(2, 3, i, i == 0 ? a : i == 1 ? b : c);
            EXPECT_NO_THROW(viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size())));
        }
        ASSERT_FALSE(r.blocks.empty());
        EXPECT_EQ(r.blocks.back(), abc);
    }
}

TEST_F(FramingTest, ABlockLargerThanTheReceiveBufferIsDropped) {
    vnctest::RecordingReader r;
    vncmp::CVncMPMsgProcessor host;
    ASSERT_TRUE(host.Init(&alloc, &r, &writer, 2048, false));
    const Bytes p = PatternBlock(1500);
    host.ProcessMsg(DataPacket(0, 2, 0, p).data(), 1506);
    EXPECT_EQ(host.ProcessMsg(DataPacket(0, 2, 1, p).data(), 1506), 0);
    EXPECT_TRUE(r.blocks.empty());
    EXPECT_EQ(logs.log.Count("Invalid vnc frame data,seqnum = 0,sub seqnum = 1,sub count = 2,datalen = 1500;last sub "
                             "seqnum = 0,sub count = 2,recved len = 1500.\n"),
              1);
    // A whole block of the same size still fits: single packets are not gathered.
    const Bytes whole = PatternBlock(3000);
    host.ProcessMsg(DataPacket(1, 1, 0, whole).data(), 3006);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0], whole);
}

TEST_F(FramingTest, ReceivedMessagesReachTheReaderOnlyWithTheirExactLength) {
    auto message = [](uint16_t id, size_t length) {
        Bytes m(length);
        for (size_t i = 0; i < length; ++i) m[i] = static_cast<uint8_t>(i);
        m[0] = static_cast<uint8_t>(id);
        m[1] = static_cast<uint8_t>(id >> 8);
        if (id == 0x1304 && length >= 6) {   // block 0, one packet
            m[2] = m[3] = m[5] = 0;
            m[4] = 1;
        }
        return m;
    };
    // Byte i of each message is i, so each field shows where it was read from.
    struct Case {
        uint16_t id;
        size_t length;
        const char* call;
        std::vector<size_t> ignored;
    } cases[] = {
        {0x1301, 24, "HostBye 07060504-0908-0b0a-0c13 387323156", {3, 23, 25}},
        {0x1303, 28, "ViewBye 07060504-0908-0b0a-0c13 387323156 454695192", {27, 29}},
        {0x1305, 12, "FeedBack 1284 1798 2312 2826", {11, 13}},
        {0x1310, 26, "HostRep 09080706-0b0a-0d0c-0e15 421009174 1284 2", {25, 27}},
        {0x1312, 30, "ViewRep 09080706-0b0a-0d0c-0e15 421009174 488381210 1284", {29, 31}},
        {0x1304, 7, "Data 1", {3, 5, 6}},
        {0x1304, 64518, "Data 64512", {64519}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (size_t length : c.ignored) {
            const Bytes m = message(c.id, length);
            EXPECT_EQ(proc.ProcessMsg(m.data(), static_cast<uint32_t>(length)), 0) << length;
        }
        EXPECT_TRUE(reader.calls.empty());
        const Bytes m = message(c.id, c.length);
        EXPECT_EQ(proc.ProcessMsg(m.data(), static_cast<uint32_t>(c.length)), reader.status);
        EXPECT_EQ(reader.calls, std::vector<std::string>{c.call});
        reader.calls.clear();
        proc.DataUninit();
    }
    EXPECT_EQ(logs.log.Count("process vnddata fail, data is too large:64513,  vncdatalen:64513"), 1);
    EXPECT_EQ(logs.log.Count("invalid cmdid"), 0);

    // Ids only a server reads, and unknown ones; messages too short to read at all.
    for (uint16_t id : {0x1300, 0x1302, 0x1311, 0x2000}) {
        const Bytes m = message(id, 28);
        EXPECT_EQ(proc.ProcessMsg(m.data(), 28), 0);
        EXPECT_EQ(logs.log.Count("invalid cmdid type " + std::to_string(id) + ", datalen:28"), 1);
    }
    const Bytes shortOne = message(0x1301, 2);
    EXPECT_EQ(proc.ProcessMsg(shortOne.data(), 2), 0);
    EXPECT_EQ(proc.ProcessMsg(nullptr, 24), 0);
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(FramingTest, ControlMessagesGoOutAtOnceWithTheirLayout) {
    EXPECT_EQ(proc.WriteHostReq(kRoom, 0x11223344, 0xA1B2C3D4), 0);
    EXPECT_EQ(proc.WriteHostBye(kRoom, 5), 0);
    EXPECT_EQ(proc.WriteViewReq(kRoom, 6, 7, 8), 0);
    writer.answers = {vncmp::VNCMP_SEND_WINDOW_FULL};
    EXPECT_EQ(proc.WriteViewBye(kRoom, 9, 10), vncmp::VNCMP_SEND_WINDOW_FULL);
    EXPECT_EQ(proc.GetBufferSize(), 0u);   // control messages never wait in the queue
    const Bytes room = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    auto with = [&](Bytes head, Bytes tail) {
        head.insert(head.end(), room.begin(), room.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    ASSERT_EQ(writer.messages.size(), 4u);
    EXPECT_EQ(writer.messages[0], with({0x00, 0x13, 1, 0}, {0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(writer.messages[1], with({0x01, 0x13, 0, 0}, {5, 0, 0, 0}));
    EXPECT_EQ(writer.messages[2], with({0x02, 0x13, 1, 0}, {6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(writer.messages[3], with({0x03, 0x13, 0, 0}, {9, 0, 0, 0, 10, 0, 0, 0}));
    // The goodbyes are read back by the other end as they were written.
    Deliver(proc, {writer.messages[1], writer.messages[3]});
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"HostBye 01020304-0506-0708-0910 5",
                                                      "ViewBye 01020304-0506-0708-0910 9 10"}));
}

TEST_F(FramingTest, AFullTransportQueuesEveryLaterPacketUntilSendDataGetsThrough) {
    const Bytes first = PatternBlock(3 * kMax - 100, 1), second = PatternBlock(kMax + 5, 2);
    writer.answers = {0, vncmp::VNCMP_SEND_WINDOW_FULL};
    proc.WriteData(first.data(), static_cast<uint32_t>(first.size()));
    EXPECT_EQ(proc.GetBufferSize(), 2u);
    EXPECT_EQ(writer.messages.size(), 2u);   // the third packet was not offered: it queued behind the second
    proc.WriteData(second.data(), static_cast<uint32_t>(second.size()));
    EXPECT_EQ(proc.GetBufferSize(), 4u);
    EXPECT_EQ(writer.messages.size(), 2u);

    // The transport takes one packet, then is full again: the rest stays, in order.
    writer.answers = {0, vncmp::VNCMP_SEND_WINDOW_FULL};
    proc.SendData();
    EXPECT_EQ(proc.GetBufferSize(), 3u);
    writer.answers = {0, static_cast<HRESULT>(0x80004005)};   // a failure keeps the packet at the head
    proc.SendData();
    EXPECT_EQ(proc.GetBufferSize(), 2u);
    proc.SendData();
    EXPECT_EQ(proc.GetBufferSize(), 0u);

    // What the transport accepted, in order, is both blocks.
    std::vector<Bytes> accepted;
    for (size_t i = 0; i < writer.messages.size(); ++i)
        if (writer.answered[i] >= 0) accepted.push_back(writer.messages[i]);
    ASSERT_EQ(accepted.size(), 5u);
    const std::pair<uint16_t, uint8_t> expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadHeader(accepted[i]).seq, expected[i].first);
        EXPECT_EQ(ReadHeader(accepted[i]).index, expected[i].second);
    }
    vncmp::CVncMPMsgProcessor receiver;
    vnctest::RecordingReader far;
    ASSERT_TRUE(receiver.Init(&alloc, &far, &writer, 0x400000, false));
    Deliver(receiver, accepted);
    EXPECT_EQ(far.blocks, (std::vector<Bytes>{first, second}));
}

// A transport may answer a positive status (bytes written) for a packet that went out; a queued
// packet answered so must leave the queue, or the next SendData sends it a second time.
TEST_F(FramingTest, AnyStatusOfZeroOrMoreSendsAQueuedPacketOnce) {
    const Bytes block = PatternBlock(2 * kMax, 5);
    for (HRESULT sent : {HRESULT(0), HRESULT(1), HRESULT(64518)}) {
        SCOPED_TRACE(sent);
        vnctest::FakeWriter w;
        vncmp::CVncMPMsgProcessor sender;
        ASSERT_TRUE(sender.Init(&alloc, &reader, &w, 2048, false));
        w.answers = {sent, vncmp::VNCMP_SEND_WINDOW_FULL, sent, sent};
        sender.WriteData(block.data(), static_cast<uint32_t>(block.size()));
        EXPECT_EQ(sender.GetBufferSize(), 1u);
        sender.SendData();
        EXPECT_EQ(sender.GetBufferSize(), 0u);
        sender.SendData();
        std::vector<Bytes> accepted;
        for (size_t i = 0; i < w.messages.size(); ++i)
            if (w.answered[i] >= 0) accepted.push_back(w.messages[i]);
        ASSERT_EQ(accepted.size(), 2u);
        EXPECT_EQ(ReadHeader(accepted[0]).index, 0);
        EXPECT_EQ(ReadHeader(accepted[1]).index, 1);
    }
}

TEST_F(FramingTest, ATransportFailureDropsTheRestOfTheBlockOnly) {
    const Bytes block = PatternBlock(3 * kMax, 3), next = PatternBlock(10, 4);
    writer.answers = {0, static_cast<HRESULT>(0x80004005)};
    proc.WriteData(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(writer.messages.size(), 2u);
    EXPECT_EQ(proc.GetBufferSize(), 0u);
    proc.WriteData(next.data(), static_cast<uint32_t>(next.size()));
    ASSERT_EQ(writer.messages.size(), 3u);
    EXPECT_EQ(ReadHeader(writer.messages[2]).seq, 1);
    EXPECT_EQ(Bytes(writer.messages[2].begin() + 6, writer.messages[2].end()), next);
}

TEST_F(FramingTest, DataUninitRestartsNumberingAndDropsTheQueue) {
    const Bytes p = PatternBlock(50);
    writer.answers = {vncmp::VNCMP_SEND_WINDOW_FULL};
    proc.WriteData(p.data(), 50);
    proc.WriteData(p.data(), 50);
    Receive(DataPacket(40, 2, 0, p));
    EXPECT_EQ(proc.GetBufferSize(), 2u);
    proc.DataUninit();
    EXPECT_EQ(proc.GetBufferSize(), 0u);
    proc.WriteData(p.data(), 50);
    EXPECT_EQ(ReadHeader(writer.messages.back()).seq, 0);
    // The receiver forgot block 40 and its half-gathered bytes: 2 is a first block again.
    EXPECT_NO_THROW(Receive(DataPacket(2, 1, 0, p)));
    EXPECT_EQ(reader.blocks.size(), 1u);
}

TEST_F(FramingTest, SinglePacketBlocksReachTheReaderInPlace) {
    const Bytes m = DataPacket(0, 1, 0, PatternBlock(300));
    Receive(m);
    ASSERT_EQ(reader.blockPointers.size(), 1u);
    EXPECT_EQ(reader.blockPointers[0], m.data() + 6);
}

TEST(FramingInit, RefusesMissingPartsAndCanStartAgainAfterRelease) {
    vnctest::NullAllocator alloc;
    vnctest::FakeWriter writer;
    vnctest::RecordingReader reader;
    vncmp::CVncMPMsgProcessor proc;
    EXPECT_FALSE(proc.Init(nullptr, &reader, &writer, 2048, false));
    EXPECT_FALSE(proc.Init(&alloc, nullptr, &writer, 2048, false));
    EXPECT_FALSE(proc.Init(&alloc, &reader, nullptr, 2048, false));
    EXPECT_FALSE(proc.Init(&alloc, &reader, &writer, 0, false));
    ASSERT_TRUE(proc.Init(&alloc, &reader, &writer, 2048, false));
    proc.Release();
    ASSERT_TRUE(proc.Init(&alloc, &reader, &writer, 2048, false));
    const Bytes p = PatternBlock(1000);
    for (uint8_t i = 0; i < 2; ++i) proc.ProcessMsg(DataPacket(0, 2, i, p).data(), 1006);
    EXPECT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(proc.ProcessKeyFrameEvent(), 1);
    EXPECT_EQ(proc.ProcessRenderFirstFrameEvent(), 1);
}

// A second Init with a larger size used to keep the smaller buffer of the first, and gathering
// wrote past its end.
TEST(FramingInit, ALargerReceiveSizeOnASecondInitGetsABufferThatHoldsIt) {
    vnctest::NullAllocator alloc;
    vnctest::FakeWriter writer;
    vnctest::RecordingReader reader;
    vncmp::CVncMPMsgProcessor proc;
    ASSERT_TRUE(proc.Init(&alloc, &reader, &writer, 2048, false));
    ASSERT_TRUE(proc.Init(&alloc, &reader, &writer, 0x400000, false));
    const Bytes block = PatternBlock(4 * kMax, 9);
    for (uint8_t i = 0; i < 4; ++i) {
        const Bytes m = DataPacket(0, 4, i, Bytes(block.begin() + i * kMax, block.begin() + (i + 1) * kMax));
        proc.ProcessMsg(m.data(), static_cast<uint32_t>(m.size()));
    }
    ASSERT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(reader.blocks[0], block);
}

}  // namespace

// A block that loses a packet is reported once, when the loss shows, and the blocks after it
// come on: a lost middle packet shows at the next one, a lost last packet when the next block
// begins, a lost first packet at the block's second packet.
TEST_F(FramingTest, ABlockThatLostAPacketIsReportedOnceAndTheNextArrives) {
    const Bytes p = PatternBlock(500);
    const struct {
        const char* what;
        std::vector<Bytes> packets;
    } cases[] = {
        {"middle packet", {DataPacket(2, 3, 0, p), DataPacket(2, 3, 2, p)}},
        {"last packet", {DataPacket(2, 3, 0, p), DataPacket(2, 3, 1, p)}},
        {"first packet", {DataPacket(2, 3, 1, p), DataPacket(2, 3, 2, p)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vnctest::RecordingReader r;
        vncmp::CVncMPMsgProcessor viewer;
        ASSERT_TRUE(viewer.Init(&alloc, &r, &writer, 0x400000, false));
        logs.log.Clear();
        std::vector<Bytes> all = {DataPacket(1, 1, 0, p)};
        all.insert(all.end(), c.packets.begin(), c.packets.end());
        for (uint8_t i = 0; i < 2; ++i) all.push_back(DataPacket(3, 2, i, p));
        for (const Bytes& m : all) EXPECT_NO_THROW(viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size())));
        EXPECT_EQ(r.calls, (std::vector<std::string>{"Data 500", "Lost 2", "Data 1000"}));
        EXPECT_EQ(logs.log.Count("Lost vnc block data,seqnum = 2."), 1);
    }
    // Before anything was received, a block joined half-way is no loss of the viewer's.
    vnctest::RecordingReader r;
    vncmp::CVncMPMsgProcessor viewer;
    ASSERT_TRUE(viewer.Init(&alloc, &r, &writer, 0x400000, false));
    const Bytes m = DataPacket(5, 2, 1, p);
    viewer.ProcessMsg(m.data(), static_cast<uint32_t>(m.size()));
    EXPECT_TRUE(r.calls.empty());
}
