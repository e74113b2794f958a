#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meetingcore/records/VoteInfo.h"
#include "support/TestSupport.h"

namespace {

VoteItem Question(const std::string& text, std::vector<std::string> options, int32_t type = 1) {
    VoteItem item;
    item.nType = type;
    item.strContent = text;
    for (auto& o : options) {
        VoteOption opt;
        opt.strText = o;
        item.lsOption.push_back(opt);
    }
    return item;
}

VoteItemResult Answer(int32_t item, std::list<int32_t> sel) {
    VoteItemResult r;
    r.nItem = item;
    r.lsSel = std::move(sel);
    return r;
}

std::vector<int32_t> Counts(const CVoteInfo& v, int32_t item) {
    VoteItem q;
    std::vector<int32_t> out;
    if (!v.FindItem(item, q)) return out;
    for (const auto& o : q.lsOption) out.push_back(o.nVotedCount);
    return out;
}

std::vector<bool> LocalMarks(const CVoteInfo& v, int32_t item) {
    VoteItem q;
    std::vector<bool> out;
    if (!v.FindItem(item, q)) return out;
    for (const auto& o : q.lsOption) out.push_back(o.bLocalSel);
    return out;
}

class VoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        vote.strName = "Lunch";
        vote.lsVoteItem.push_back(Question("Where?", {"A", "B", "C"}));
        vote.lsVoteItem.push_back(Question("When?", {"12", "13"}));
        vote.lsVoteItem.push_back(Question("Who pays?", {"me", "you"}, 2));
        vote.StartVote();
    }
    CVoteInfo vote;
};

}  // namespace

TEST(VoteIds, NewVoteHasStartValuesAndDistinctIds) {
    CVoteInfo a;
    CVoteInfo b;
    EXPECT_EQ(a.nDurationMinute, 15);
    EXPECT_FALSE(a.bVoting);
    EXPECT_FALSE(a.bRememName);
    EXPECT_EQ(a.GetAllUserCount(), 0u);
    EXPECT_TRUE(a.lsVoteItem.empty());
    // The counter sits in the low bits: consecutive votes differ there even within one tick.
    EXPECT_NE(a.dwVoteID, b.dwVoteID);
    EXPECT_EQ(static_cast<uint16_t>(b.dwVoteID - a.dwVoteID), 1);

    // Initialize draws a new id and resets the header but keeps texts and questions.
    a.strName = "keep";
    a.nDurationMinute = 60;
    a.lsVoteItem.push_back(Question("q", {"x"}));
    uint32_t before = a.dwVoteID;
    a.Initialize();
    EXPECT_NE(a.dwVoteID, before);
    EXPECT_EQ(a.nDurationMinute, 15);
    EXPECT_EQ(a.strName, "keep");
    EXPECT_EQ(a.lsVoteItem.size(), 1u);
    a.RemvoeAll();
    EXPECT_TRUE(a.lsVoteItem.empty());
}

TEST_F(VoteTest, TallyCountsValidChoicesAndSkipsUnknownQuestionsAndOptions) {
    // Question 5 and -1 do not exist; option 7 and -1 do not exist; option 1 listed twice
    // counts twice; a second answer to question 0 in the same call is skipped.
    EXPECT_EQ(vote.AddVoteResult(10, false,
                                 {Answer(0, {1, 1, 7, -1}), Answer(5, {0}), Answer(-1, {0}), Answer(1, {0}),
                                  Answer(0, {2})}),
              1);
    EXPECT_EQ(Counts(vote, 0), (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(Counts(vote, 1), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Counts(vote, 2), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(vote.GetVotedUserCount(), 1u);

    // A user whose answers all miss still counts as having voted.
    EXPECT_EQ(vote.AddVoteResult(11, false, {Answer(3, {0})}), 1);
    EXPECT_EQ(vote.GetVotedUserCount(), 2u);
    EXPECT_EQ(vote.lsVotedUser, (std::list<uint32_t>{10, 11}));

    VoteItem q;
    ASSERT_TRUE(vote.FindItem(0, q));
    ASSERT_EQ(q.mapVoteRet.count(10), 1u);
    EXPECT_EQ(q.mapVoteRet[10], (std::list<int32_t>{1, 1, 7, -1}));
}

TEST_F(VoteTest, EachUserTakesPartOnce) {
    ASSERT_EQ(vote.AddVoteResult(1, false, {Answer(0, {0})}), 1);
    ASSERT_EQ(vote.AddVoteResult(2, true, {}), 1);

    const struct {
        uint32_t user;
        bool giveup;
    } refused[] = {{1, false}, {1, true}, {2, true}, {2, false}};
    for (const auto& r : refused)
        EXPECT_EQ(vote.AddVoteResult(r.user, r.giveup, {Answer(0, {0}), Answer(1, {1})}), 0) << r.user << r.giveup;

    EXPECT_EQ(vote.GetVotedUserCount(), 1u);
    EXPECT_EQ(vote.GetGiveupUserCount(), 1u);
    EXPECT_EQ(vote.lsVotedUser, (std::list<uint32_t>{1}));
    EXPECT_EQ(vote.lsGiveupUser, (std::list<uint32_t>{2}));
    EXPECT_EQ(Counts(vote, 0), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(Counts(vote, 1), (std::vector<int32_t>{0, 0}));
}

TEST_F(VoteTest, StartVoteClearsTallyChoicesAndLocalMarks) {
    vote.AddVoteResult(1, false, {Answer(0, {0}), Answer(2, {1})});
    vote.AddVoteResult(2, true, {});
    vote.UpdateLocalResult({Answer(0, {2})});
    vote.StopVote();
    EXPECT_FALSE(vote.bVoting);

    vote.StartVote();
    EXPECT_TRUE(vote.bVoting);
    EXPECT_EQ(vote.GetVotedUserCount(), 0u);
    EXPECT_EQ(vote.GetGiveupUserCount(), 0u);
    EXPECT_TRUE(vote.lsVotedUser.empty());
    EXPECT_TRUE(vote.lsGiveupUser.empty());
    for (int i = 0; i < 3; ++i) {
        VoteItem q;
        ASSERT_TRUE(vote.FindItem(i, q));
        EXPECT_TRUE(q.mapVoteRet.empty());
        for (const auto& o : q.lsOption) {
            EXPECT_EQ(o.nVotedCount, 0);
            EXPECT_FALSE(o.bLocalSel);
        }
    }
    // A user from before may take part again.
    EXPECT_EQ(vote.AddVoteResult(1, false, {Answer(0, {0})}), 1);
}

TEST_F(VoteTest, LocalResultStopsAtTheFirstUnknownQuestionOrOption) {
    vote.UpdateLocalResult({Answer(0, {0, 9, 2}), Answer(1, {1}), Answer(7, {0}), Answer(2, {0})});
    EXPECT_EQ(LocalMarks(vote, 0), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(LocalMarks(vote, 1), (std::vector<bool>{false, true}));
    EXPECT_EQ(LocalMarks(vote, 2), (std::vector<bool>{false, false}));
    // Marks accumulate; nothing is cleared first.
    vote.UpdateLocalResult({Answer(0, {1})});
    EXPECT_EQ(LocalMarks(vote, 0), (std::vector<bool>{true, true, false}));
}

TEST_F(VoteTest, UpdateVoteResultTakesOverTheTallyButKeepsLocalMarks) {
    CVoteInfo remote = vote;
    remote.dwAllUserCount = 30;
    remote.AddVoteResult(5, false, {Answer(0, {2}), Answer(1, {0})});
    remote.AddVoteResult(6, true, {});
    remote.lsVoteItem.front().lsOption.back().strText = "C'";
    remote.lsVoteItem.pop_back();   // the remote copy knows one question less

    vote.UpdateLocalResult({Answer(0, {0}), Answer(2, {1})});
    vote.UpdateVoteResult(remote);
    EXPECT_EQ(vote.GetAllUserCount(), 30u);
    EXPECT_EQ(vote.GetVotedUserCount(), 1u);
    EXPECT_EQ(vote.GetGiveupUserCount(), 1u);
    EXPECT_EQ(vote.lsGiveupUser, (std::list<uint32_t>{6}));
    EXPECT_EQ(Counts(vote, 0), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(Counts(vote, 1), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(vote.lsVoteItem.size(), 3u);
    EXPECT_EQ(vote.lsVoteItem.front().lsOption.back().strText, "C'");
    EXPECT_EQ(LocalMarks(vote, 0), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(LocalMarks(vote, 2), (std::vector<bool>{false, true}));

    CVoteInfo before = vote;
    vote.UpdateVoteResult(vote);
    EXPECT_EQ(vote.lsVotedUser, before.lsVotedUser);
    EXPECT_EQ(Counts(vote, 0), Counts(before, 0));
}

TEST_F(VoteTest, ItemOperationsIgnoreIndexesOutOfRange) {
    VoteItem out = Question("untouched", {"x"});
    for (int32_t bad : {-1, 3, 1000}) {
        EXPECT_EQ(vote.FindItem(bad, out), 0);
        vote.UpdateItem(bad, Question("new", {"n"}));
        vote.DeleteItem(bad);
    }
    EXPECT_EQ(out.strContent, "untouched");
    EXPECT_EQ(vote.lsVoteItem.size(), 3u);
    EXPECT_EQ(vote.FindItem("When?"), 1);
    EXPECT_EQ(vote.FindItem("when?"), 0);
    EXPECT_EQ(vote.FindItem(static_cast<const char*>(nullptr)), 0);

    vote.UpdateItem(1, Question("Day?", {"Mon", "Tue", "Wed"}, 3));
    vote.DeleteItem(0);
    ASSERT_EQ(vote.FindItem(0, out), 1);
    EXPECT_EQ(out.strContent, "Day?");
    EXPECT_EQ(out.nType, 3);
    EXPECT_EQ(out.lsOption.size(), 3u);
    EXPECT_EQ(vote.FindItem("Where?"), 0);
}

TEST(VoteFile, SaveAndLoadRoundTripKeepsUtf8TextsButNoTally) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "vote.xml").string();

    CVoteInfo src;
    src.strName = "午餐投票 <Menu> & \"more\"";
    src.strDesc = " Choisissez  un café\nmerci ";   // blanks and line breaks read back as written
    src.nDurationMinute = 42;
    src.bRememName = true;
    src.lsVoteItem.push_back(Question("去哪里？", {"北京", "Zürich", "a & b", "x ]]> y"}, 1));
    src.lsVoteItem.push_back(Question("When?", {"12", "13"}, 2));
    src.StartVote();
    src.AddVoteResult(3, false, {Answer(0, {0})});
    ASSERT_EQ(src.Save(path.c_str()), 1);

    const std::string text = zmtest::ReadFile(path);
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(text.find("北京"), std::string::npos);

    CVoteInfo dst;
    const uint32_t id = dst.dwVoteID;
    ASSERT_EQ(dst.Load(path.c_str()), 1);
    EXPECT_EQ(dst.strName, src.strName);
    EXPECT_EQ(dst.strDesc, src.strDesc);
    EXPECT_EQ(dst.nDurationMinute, 42);
    EXPECT_TRUE(dst.bRememName);
    EXPECT_EQ(dst.dwVoteID, id);
    EXPECT_EQ(dst.GetVotedUserCount(), 0u);
    EXPECT_FALSE(dst.bVoting);
    ASSERT_EQ(dst.lsVoteItem.size(), 2u);
    const VoteItem& q = dst.lsVoteItem.front();
    EXPECT_EQ(q.nType, 1);
    EXPECT_EQ(q.strContent, "去哪里？");
    std::vector<std::string> opts;
    for (const auto& o : q.lsOption) {
        opts.push_back(o.strText);
        EXPECT_EQ(o.nVotedCount, 0);
        EXPECT_FALSE(o.bLocalSel);
    }
    EXPECT_EQ(opts, (std::vector<std::string>{"北京", "Zürich", "a & b", "x ]]> y"}));
    EXPECT_TRUE(q.mapVoteRet.empty());
    EXPECT_EQ(dst.lsVoteItem.back().nType, 2);
}

TEST(VoteFile, EmptyTitleIsSavedButDoesNotLoad) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "v.xml").string();
    CVoteInfo src;
    src.lsVoteItem.push_back(Question("q", {"", "x"}));
    ASSERT_EQ(src.Save(path.c_str()), 1);
    CVoteInfo dst;
    dst.strName = "before";
    dst.nDurationMinute = 7;
    EXPECT_EQ(dst.Load(path.c_str()), 0);
    EXPECT_EQ(dst.strName, "before");
    EXPECT_EQ(dst.nDurationMinute, 7);
    EXPECT_TRUE(dst.lsVoteItem.empty());

    // An empty option is saved but skipped on loading.
    src.strName = "named";
    ASSERT_EQ(src.Save(path.c_str()), 1);
    ASSERT_EQ(dst.Load(path.c_str()), 1);
    ASSERT_EQ(dst.lsVoteItem.front().lsOption.size(), 1u);
    EXPECT_EQ(dst.lsVoteItem.front().lsOption.front().strText, "x");
}

TEST(VoteFile, BadFilesAreRefusedWithWhatWasReadBeforeTheFault) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string item = "<VoteItem><Type>1</Type><Content>Q</Content><Option>o</Option></VoteItem>";
    const struct {
        const char* what;
        std::string content;
        int result;
        const char* name;    // strName afterwards
        int32_t duration;    // nDurationMinute afterwards
        size_t items;        // questions afterwards
    } cases[] = {
        {"not well-formed", head + "<Vote><Name>N</Name><Duration>5", 0, "old", 99, 1},
        {"not XML at all", "just text", 0, "old", 99, 1},
        {"empty file", "", 0, "old", 99, 1},
        {"GB2312 bytes, not UTF-8", head + "<Vote><Name>\xCE\xD2</Name><Duration>5</Duration><RememName>0</RememName>" + item + "</Vote>", 0, "old", 99, 1},
        {"wrong root", head + "<Poll><Name>N</Name><Duration>5</Duration><RememName>0</RememName>" + item + "</Poll>", 0, "old", 99, 1},
        {"no name", head + "<Vote><Duration>5</Duration><RememName>0</RememName>" + item + "</Vote>", 0, "old", 99, 1},
        {"no duration", head + "<Vote><Name>N</Name><RememName>0</RememName>" + item + "</Vote>", 0, "N", 99, 1},
        {"duration not a number", head + "<Vote><Name>N</Name><Duration>ten</Duration><RememName>0</RememName>" + item + "</Vote>", 0, "N", 99, 1},
        {"no named flag", head + "<Vote><Name>N</Name><Duration>5</Duration>" + item + "</Vote>", 0, "N", 5, 1},
        {"question without options only", head + "<Vote><Name>N</Name><Duration>5</Duration><RememName>1</RememName><VoteItem><Type>1</Type><Content>Q</Content></VoteItem></Vote>", 0, "N", 5, 0},
        {"question without type", head + "<Vote><Name>N</Name><Duration>5</Duration><RememName>1</RememName><VoteItem><Content>Q</Content><Option>o</Option></VoteItem></Vote>", 0, "N", 5, 0},
        {"one good, one without options", head + "<Vote><Name>N</Name><Duration>5</Duration><RememName>1</RememName><VoteItem><Type>1</Type><Content>E</Content><Option></Option></VoteItem>" + item + "</Vote>", 1, "N", 5, 1},
        {"byte-order mark", "\xEF\xBB\xBF" + head + "<Vote><Name>N</Name><Duration>5</Duration><RememName>1</RememName>" + item + "</Vote>", 1, "N", 5, 1},
    };
    zmtest::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.WriteFile("case.xml", c.content).string();
        CVoteInfo v;
        v.strName = "old";
        v.nDurationMinute = 99;
        v.lsVoteItem.push_back(Question("previous", {"p"}));
        EXPECT_EQ(v.Load(path.c_str()), c.result) << c.what;
        EXPECT_EQ(v.strName, c.name) << c.what;
        EXPECT_EQ(v.nDurationMinute, c.duration) << c.what;
        EXPECT_EQ(v.lsVoteItem.size(), c.items) << c.what;
    }
}

TEST(VoteFile, MissingPathsGiveZero) {
    zmtest::TempDir dir;
    CVoteInfo v;
    v.strName = "n";
    v.lsVoteItem.push_back(Question("q", {"o"}));
    EXPECT_EQ(v.Load(nullptr), 0);
    EXPECT_EQ(v.Save(nullptr), 0);
    EXPECT_EQ(v.Load((dir.path() / "absent.xml").c_str()), 0);
    EXPECT_EQ(v.Save((dir.path() / "no" / "such" / "folder.xml").c_str()), 0);
    EXPECT_EQ(v.Load(dir.str().c_str()), 0);   // a folder, not a file
    EXPECT_EQ(v.lsVoteItem.size(), 1u);
}
