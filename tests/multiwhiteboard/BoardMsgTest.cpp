#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meetingcore/protocol/XmlMsgCodec.h"
#include "multiwhiteboard/XMLDocMsgHandler.h"
#include "multiwhiteboard/XMLDocMsgWriter.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "tests/support/RecordingSessionManager.h"

using namespace multiwhiteboard;
using wbtest::Bytes;
using wbtest::Plain;

namespace {

constexpr uint16_t kSession = 9;

class BoardMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        sessions.AddSession(kSession);
        ASSERT_TRUE(writer.Init(&sessions, pool.get(), kSession));
        ASSERT_TRUE(reader.Init(&parser, &sessions, pool.get(), kSession));
    }
    // The blocks sent so far, unframed.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const auto& f : sessions.Frames()) out.push_back(zmtest::RecordingSessionManager::Text(f));
        return out;
    }
    bool Feed(const std::string& frame) {
        return reader.ProcessMsg(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
    }

    wbtest::TestPool pool;
    zmtest::RecordingSessionManager sessions;
    wbtest::RecordingParser parser;
    XMLDocMsgWriter writer;
    XMLDocMsgHandler reader;
};

TEST_F(BoardMsgTest, OnlyTheLoginRequestLeavesBeforeTheLoginReply) {
    const _GUID doc = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};
    EXPECT_FALSE(writer.WriteBye());
    EXPECT_FALSE(writer.WriteGetDocReq());
    EXPECT_FALSE(writer.WriteClearDoc());
    EXPECT_FALSE(writer.WriteInsertDocNode(2, 0, "WBItem ID=1", nullptr, "<Obj/>"));
    EXPECT_FALSE(writer.WriteModifyDocNode("WBSel", "<WBSel Sel=\"0\"/>"));
    EXPECT_FALSE(writer.WriteDelDocNode("WBItem ID=1"));
    EXPECT_TRUE(sessions.Frames().empty());

    ASSERT_TRUE(writer.WriteLoginReq(0x01020304, 0xA0B0C0D0, doc));
    const std::string expected = Bytes()
                                     .U16(0x1500)
                                     .U16(0)
                                     .U32(0x01020304)
                                     .U32(0xA0B0C0D0)
                                     .U32(0x11223344)
                                     .U16(0x5566)
                                     .U16(0x7788)
                                     .Raw("\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01")
                                     .str();
    ASSERT_EQ(Sent(), std::vector<std::string>{expected});
    EXPECT_EQ(expected.size(), 28u);
}

TEST_F(BoardMsgTest, EveryBlockHasItsLayoutAndReadsBackAsWritten) {
    writer.SetLogin(true);
    ASSERT_TRUE(writer.WriteBye());
    ASSERT_TRUE(writer.WriteGetDocReq());
    ASSERT_TRUE(writer.WriteClearDoc());
    ASSERT_TRUE(writer.WriteInsertDocNode(2, 1, nullptr, nullptr, "<WBSel Sel=\"0\"/>"));
    ASSERT_TRUE(writer.WriteInsertDocNode(2, 0, "WBItem ID=3/Doc/Page Id=1", nullptr, "<Obj/>"));
    ASSERT_TRUE(writer.WriteModifyDocNode("WBItem ID=3/Tool", "<Tool Sel=\"2\" Zoom=\"100\"/>"));
    ASSERT_TRUE(writer.WriteDelDocNode("WBItem ID=3"));
    const std::vector<std::string> expected = {
        Bytes().U16(0x1501).U16(0).str(),
        Bytes().U16(0x1503).U16(0).str(),
        Bytes().U16(0x1504).U16(0).str(),
        Bytes().U16(0x1505).U8(2).U8(1).U16(0).U16(0).Text("<WBSel Sel=\"0\"/>").str(),
        Bytes().U16(0x1505).U8(2).U8(0).Text("WBItem ID=3/Doc/Page Id=1").U16(0).Text("<Obj/>").str(),
        Bytes().U16(0x1506).Text("WBItem ID=3/Tool").Text("<Tool Sel=\"2\" Zoom=\"100\"/>").str(),
        Bytes().U16(0x1507).Text("WBItem ID=3").str(),
    };
    ASSERT_EQ(Sent(), expected);

    // The same frames, as another participant receives them.
    // A client reads no GetDocReq.
    std::vector<bool> taken;
    for (const auto& frame : sessions.Frames())
        taken.push_back(reader.ProcessMsg(frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size())));
    EXPECT_EQ(taken, (std::vector<bool>{true, false, true, true, true, true, true}));
    const std::vector<std::string> calls = {
        "Bye",
        "ClearDoc",
        "Insert 2 1 (null) (null) \"<WBSel Sel=\"0\"/>\"",
        "Insert 2 0 \"WBItem ID=3/Doc/Page Id=1\" (null) \"<Obj/>\"",
        "Modify \"WBItem ID=3/Tool\" \"<Tool Sel=\"2\" Zoom=\"100\"/>\"",
        "Del \"WBItem ID=3\"",
    };
    EXPECT_EQ(parser.Calls(), calls);
}

TEST_F(BoardMsgTest, BlocksPastSixtyFiveThousandBytesAreRefusedWithNothingSent) {
    writer.SetLogin(true);
    // Insert: 10 bytes of header and counts, an empty parent and node text of n - 1 bytes + NUL.
    const std::string node(65000 - 10 - 2 - 1, 'x');
    ASSERT_TRUE(writer.WriteInsertDocNode(2, 0, "a", nullptr, node.c_str()));
    ASSERT_EQ(sessions.Frames().size(), 1u);
    EXPECT_EQ(Sent()[0].size(), 65000u);
    const std::string longer = node + "x";
    EXPECT_FALSE(writer.WriteInsertDocNode(2, 0, "a", nullptr, longer.c_str()));
    EXPECT_FALSE(writer.WriteModifyDocNode("p", std::string(65000, 'm').c_str()));
    EXPECT_FALSE(writer.WriteDelDocNode(std::string(65000 - 4, 'd').c_str()));
    // A text whose count cannot be written in 16 bits.
    EXPECT_FALSE(writer.WriteModifyDocNode("p", std::string(70000, 'm').c_str()));
    EXPECT_EQ(sessions.Frames().size(), 1u);
    // The largest delete goes out.
    EXPECT_TRUE(writer.WriteDelDocNode(std::string(65000 - 5, 'd').c_str()));
    EXPECT_EQ(sessions.Frames().size(), 2u);
}

TEST_F(BoardMsgTest, BlocksAbove256BytesGoCompressed) {
    writer.SetLogin(true);
    struct Case {
        size_t blockSize;
        uint8_t flag;
    } cases[] = {{200, 0}, {256, 0}, {257, 1}, {300, 1}};
    for (const Case& c : cases) {
        sessions.Clear();
        // Delete: 4 bytes and a path of size - 5 characters and its NUL.
        ASSERT_TRUE(writer.WriteDelDocNode(std::string(c.blockSize - 5, 'p').c_str()));
        const auto frames = sessions.Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].bytes[0], c.flag) << c.blockSize;
        EXPECT_EQ(zmtest::RecordingSessionManager::Text(frames[0]).size(), c.blockSize);
    }
}

TEST_F(BoardMsgTest, WithoutASessionOrSetUpNothingIsSent) {
    XMLDocMsgWriter unset;
    EXPECT_FALSE(unset.WriteLoginReq(1, 2, _GUID{}));
    EXPECT_FALSE(unset.Init(nullptr, pool.get(), kSession));
    EXPECT_FALSE(unset.Init(&sessions, nullptr, kSession));
    XMLDocMsgWriter noSession;
    ASSERT_TRUE(noSession.Init(&sessions, pool.get(), 0));
    EXPECT_FALSE(noSession.WriteLoginReq(1, 2, _GUID{}));
    XMLDocMsgWriter unknownSession;
    ASSERT_TRUE(unknownSession.Init(&sessions, pool.get(), 77));  // the session manager refuses it
    EXPECT_FALSE(unknownSession.WriteLoginReq(1, 2, _GUID{}));
    EXPECT_TRUE(sessions.Frames().empty());
    XMLDocMsgHandler unsetReader;
    EXPECT_FALSE(unsetReader.Init(&parser, nullptr, pool.get(), kSession));
    EXPECT_FALSE(unsetReader.Init(&parser, &sessions, nullptr, kSession));
}

// Each frame alone against a fresh reader: what reaches the parser, if anything.
TEST_F(BoardMsgTest, EachBlockIsCheckedAgainstItsLayout) {
    struct Case {
        const char* name;
        std::string frame;
        std::vector<std::string> calls;  // empty: dropped
    };
    const std::string insertHead = Bytes().U16(0x1505).U8(2).U8(0).str();
    const Case cases[] = {
        {"bye", Plain(Bytes().U16(0x1501).U16(0).str()), {"Bye"}},
        {"bye of 5 bytes", Plain(Bytes().U16(0x1501).U16(0).U8(0).str()), {}},
        {"bye of 3 bytes", Plain(Bytes().U16(0x1501).U8(0).str()), {}},
        {"clear", Plain(Bytes().U16(0x1504).U16(0).str()), {"ClearDoc"}},
        {"clear of 6 bytes", Plain(Bytes().U16(0x1504).U32(0).str()), {}},
        {"login reply", Plain(Bytes().U16(0x1510).U16(7).U16(0).str()), {"LoginRep 7"}},
        {"login reply of 5 bytes", Plain(Bytes().U16(0x1510).U16(0).U8(0).str()), {}},
        {"login reply of 7 bytes", Plain(Bytes().U16(0x1510).U16(0).U16(0).U8(0).str()), {}},
        {"insert, three counts 0", Plain(Bytes().Raw(insertHead).U16(0).U16(0).U16(0).str()),
         {"Insert 2 0 (null) (null) (null)"}},
        {"insert, bytes after the third text ignored",
         Plain(Bytes().Raw(insertHead).Text("p").U16(0).Text("<n/>").Raw("tail").str()),
         {"Insert 2 0 \"p\" (null) \"<n/>\""}},
        {"insert, texts without NUL get one in place of their last byte",
         Plain(Bytes().Raw(insertHead).Counted(3, "abc").Counted(2, "rf").Counted(1, "x").str()),
         {"Insert 2 0 \"ab\" \"r\" \"\""}},
        {"insert of 5 bytes", Plain(Bytes().Raw(insertHead).U8(0).str()), {}},
        {"insert, parent count past the end", Plain(Bytes().Raw(insertHead).Counted(5, "abcd").str()), {}},
        {"insert, no room for the reference count", Plain(Bytes().Raw(insertHead).Text("p").U8(0).str()), {}},
        {"insert, node count past the end", Plain(Bytes().Raw(insertHead).U16(0).U16(0).Counted(9, "<n/>").str()),
         {}},
        {"modify", Plain(Bytes().U16(0x1506).Text("WBSel").Text("<WBSel/>").str()), {"Modify \"WBSel\" \"<WBSel/>\""}},
        {"modify of 3 bytes", Plain(Bytes().U16(0x1506).U8(0).str()), {}},
        {"modify without the node count", Plain(Bytes().U16(0x1506).Text("WBSel").str()), {}},
        {"modify, node count past the end", Plain(Bytes().U16(0x1506).Text("WBSel").Counted(4, "<a").str()), {}},
        {"delete", Plain(Bytes().U16(0x1507).Text("WBItem ID=1").str()), {"Del \"WBItem ID=1\""}},
        {"delete whose count is one short", Plain(Bytes().U16(0x1507).Counted(11, "WBItem ID=1").U8(0).str()), {}},
        {"delete whose count is one long", Plain(Bytes().U16(0x1507).Counted(13, "WBItem ID=1").U8(0).str()), {}},
        {"delete of 3 bytes", Plain(Bytes().U16(0x1507).U8(0).str()), {}},
        {"login request is no message a client reads", Plain(Bytes().U16(0x1500).U16(0).str()), {}},
        {"unused type", Plain(Bytes().U16(0x1502).U16(0).str()), {}},
        {"frame of 1 byte", std::string(1, '\0'), {}},
        {"frame of 2 bytes", Plain("\x01"), {}},
        {"frame with flag 2", std::string(1, '\2') + Bytes().U16(0x1501).U16(0).str(), {}},
        {"zlib flag on plain bytes", std::string(1, '\1') + Bytes().U16(0x1501).U16(0).str(), {}},
    };
    for (const Case& c : cases) {
        XMLDocMsgHandler fresh;
        wbtest::RecordingParser calls;
        ASSERT_TRUE(fresh.Init(&calls, &sessions, pool.get(), kSession));
        const bool taken = fresh.ProcessMsg(reinterpret_cast<const uint8_t*>(c.frame.data()),
                                            static_cast<uint32_t>(c.frame.size()));
        EXPECT_EQ(taken, !c.calls.empty()) << c.name;
        EXPECT_EQ(calls.Calls(), c.calls) << c.name;
    }
    EXPECT_FALSE(reader.ProcessMsg(nullptr, 10));
}

TEST_F(BoardMsgTest, ADocumentInThreeBlocksReachesTheParserOnceWithItsExactLength) {
    const std::string doc = "<WBDoc><WBItem ID=\"1\" Name=\"a\"/><WBSel Sel=\"1\"/></WBDoc>";
    const uint32_t total = static_cast<uint32_t>(doc.size());
    const std::string parts[] = {doc.substr(0, 20), doc.substr(20, 20), doc.substr(40)};
    EXPECT_TRUE(Feed(Plain(Bytes().U16(0x1513).U32(total).U16(0).U16(20).Raw(parts[0]).str())));
    EXPECT_TRUE(reader.IsAssembling());
    // A new first block while the document is still incomplete: dropped, the assembly stays.
    EXPECT_FALSE(Feed(Plain(Bytes().U16(0x1513).U32(total).U16(0).U16(3).Raw("xyz").str())));
    EXPECT_TRUE(Feed(Plain(Bytes().U16(0x1513).U32(total).U16(1).U16(20).Raw(parts[1]).str())));
    EXPECT_TRUE(parser.Calls().empty());
    const std::string last = parts[2];
    EXPECT_TRUE(Feed(Plain(
        Bytes().U16(0x1513).U32(total).U16(2).U16(static_cast<uint16_t>(last.size())).Raw(last).str())));
    ASSERT_EQ(parser.Documents(), std::vector<std::string>{doc});
    EXPECT_EQ(parser.Calls().size(), 1u);
    EXPECT_EQ(parser.Calls()[0], "GetDocRep " + std::to_string(total) + " \"" + doc + "\"");
    EXPECT_FALSE(reader.IsAssembling());
    // A fourth block: no document is being assembled.
    EXPECT_FALSE(Feed(Plain(Bytes().U16(0x1513).U32(total).U16(3).U16(2).Raw("ab").str())));
    EXPECT_EQ(parser.Calls().size(), 1u);
    // A document in one block.
    EXPECT_TRUE(Feed(Plain(Bytes().U16(0x1513).U32(4).U16(0).U16(4).Raw("<a/>").str())));
    EXPECT_EQ(parser.Documents().back(), "<a/>");
}

TEST_F(BoardMsgTest, DocumentBlocksThatDoNotFitTheDocumentAreDropped) {
    reader.SetMaxDocumentBytes(1000);
    auto block = [](uint32_t total, uint16_t cont, const std::string& chunk) {
        return Plain(Bytes().U16(0x1513).U32(total).U16(cont).U16(static_cast<uint16_t>(chunk.size())).Raw(chunk).str());
    };
    // A total past the cap is not allocated; nor is a first block larger than its total.
    EXPECT_FALSE(Feed(block(1001, 0, "abc")));
    EXPECT_FALSE(Feed(block(0xFFFFFFFF, 0, "abc")));
    EXPECT_FALSE(Feed(block(2, 0, "abc")));
    EXPECT_FALSE(reader.IsAssembling());
    // Length field and block size must agree; 10 bytes carry no text.
    EXPECT_FALSE(Feed(Plain(Bytes().U16(0x1513).U32(5).U16(0).U16(4).Raw("abc").str())));
    EXPECT_FALSE(Feed(Plain(Bytes().U16(0x1513).U32(5).U16(0).U16(0).str())));

    ASSERT_TRUE(Feed(block(1000, 0, std::string(600, 'a'))));
    // Later blocks must keep the first block's total and stay within it.
    EXPECT_FALSE(Feed(block(1001, 1, std::string(400, 'b'))));
    EXPECT_FALSE(Feed(block(999, 1, std::string(399, 'b'))));
    EXPECT_FALSE(Feed(block(1000, 1, std::string(401, 'b'))));
    EXPECT_TRUE(parser.Calls().empty());
    ASSERT_TRUE(Feed(block(1000, 1, std::string(400, 'b'))));
    ASSERT_EQ(parser.Documents().size(), 1u);
    EXPECT_EQ(parser.Documents()[0], std::string(600, 'a') + std::string(400, 'b'));

    // An unfinished document dropped when its session ends blocks nothing after it.
    ASSERT_TRUE(Feed(block(10, 0, "abcde")));
    reader.ResetAssembly();
    EXPECT_FALSE(Feed(block(10, 1, "fghij")));
    EXPECT_TRUE(Feed(block(3, 0, "xyz")));
    EXPECT_EQ(parser.Documents().back(), "xyz");
}

TEST_F(BoardMsgTest, ACompressedDocumentBlockIsAssembledToo) {
    const std::string doc = "<WBDoc>" + std::string(3000, ' ') + "</WBDoc>";
    // Frame the block the way the server does: through a codec with compression on.
    CXmlMsgCodec codec;
    ASSERT_TRUE(codec.Init(&sessions, 1));
    const std::string block =
        Bytes().U16(0x1513).U32(static_cast<uint32_t>(doc.size())).U16(0).U16(static_cast<uint16_t>(doc.size())).Raw(doc).str();
    unsigned char* frame = nullptr;
    uint32_t frameLen = 0;
    ASSERT_TRUE(codec.PackFrame(block.data(), static_cast<uint32_t>(block.size()), frame, frameLen));
    ASSERT_EQ(frame[0], 1);
    ASSERT_LT(frameLen, block.size());
    EXPECT_TRUE(reader.ProcessMsg(frame, frameLen));
    EXPECT_EQ(parser.Documents(), std::vector<std::string>{doc});
}

}  // namespace
