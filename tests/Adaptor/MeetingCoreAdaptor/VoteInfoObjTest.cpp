// The vote holder: its count-down from the pinned wall clock, the questions as the vote screen
// shows them, the tally of answers and give-ups with indexes out of range, and a holder with
// no vote or given a second one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Classes/records/AppShell.h"
#include "platform/dispatch/WallClock.h"
#include "tests/platform/DrivenClock.h"
#include "tests/support/TestSupport.h"

namespace {

using Results = CVoteInfoObj::VoteResults;

std::shared_ptr<VoteItemResultObj> Answer(int32_t item, std::vector<int64_t> sel) {
    auto a = std::make_shared<VoteItemResultObj>();
    a->nItem = item;
    a->lsSel = std::move(sel);
    return a;
}

// A vote of `questions` questions with two options each.
std::unique_ptr<CVoteInfo> Vote(int questions, int32_t minutes = 15) {
    auto vote = std::make_unique<CVoteInfo>();
    vote->nDurationMinute = minutes;
    for (int q = 0; q < questions; ++q) {
        VoteItem item;
        item.strContent = "q" + std::to_string(q);
        item.lsOption.resize(2);
        vote->lsVoteItem.push_back(item);
    }
    return vote;
}

std::vector<int32_t> Counts(const CVoteInfoObj& holder) {
    std::vector<int32_t> out;
    for (const VoteItem& item : holder.voteInfo()->lsVoteItem)
        for (const VoteOption& option : item.lsOption) out.push_back(option.nVotedCount);
    return out;
}

class VoteHolder : public zmplatformtest::DrivenClock {
protected:
    void TearDown() override {
        zmplatform::WallClock::Unpin();
        setCommonStringLookup(nullptr);
        DrivenClock::TearDown();
    }
};

TEST_F(VoteHolder, EndTimeAndSecondsLeftFromTheWallClock) {
    struct Case {
        int32_t minutes;
        double receivedAt, askedAt;
        uint64_t end;
        int64_t left;
    };
    const Case cases[] = {
        {5, 1000, 1000, 1300, 300},
        {5, 1000, 1299.9, 1300, 1},  // the clock read 1299
        {5, 1000, 1300, 1300, 0},
        {5, 1000, 1400, 1300, 0},
        {5, 1000.7, 1000.7, 1300, 300},
        {0, 1000, 1000, 1000, 0},
        {0, 1000, 999, 1000, 1},  // the device clock went back
    };
    for (const Case& k : cases) {
        CVoteInfoObj holder;
        zmplatform::WallClock::Pin(k.receivedAt);
        holder.setVoteInfo(Vote(1, k.minutes));
        zmplatform::WallClock::Pin(k.askedAt);
        EXPECT_EQ(k.end, holder.endTime()) << k.minutes << " at " << k.receivedAt;
        EXPECT_EQ(k.left, holder.getVoteRemainSecond()) << k.minutes << " asked at " << k.askedAt;
    }
    // The pinned clock moves with the test clock.
    CVoteInfoObj holder;
    zmplatform::WallClock::Pin(1000);
    holder.setVoteInfo(Vote(1, 1));
    Advance(59500);
    EXPECT_EQ(1, holder.getVoteRemainSecond());
    Advance(500);
    EXPECT_EQ(0, holder.getVoteRemainSecond());
}

TEST_F(VoteHolder, QuestionsAsTheVoteScreenShowsThem) {
    setCommonStringLookup([](const std::string& key) { return key == "voteMulti-Choice" ? "several" : key; });
    auto vote = Vote(0);
    VoteItem multi;
    multi.nType = 2;
    multi.strContent = "Lunch?";
    multi.lsOption = {{"Rice", true, 3}, {"Noodles", false, 1}, {"Soup", false, 0}};
    multi.mapVoteRet[7] = {0, 1};
    VoteItem single;
    single.nType = 1;
    single.strContent = "When?";
    single.lsOption = {{"Now", false, 0}};
    vote->lsVoteItem = {multi, single};
    CVoteInfoObj holder;
    holder.setVoteInfo(std::move(vote));

    CVoteInfoObj::VoteItems items;
    holder.getVoteItemList(&items);
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(2, items[0]->nType);
    EXPECT_EQ("Lunch?(several)", items[0]->strContent);
    ASSERT_EQ(3u, items[0]->lsOption.size());
    EXPECT_EQ("A. Rice", items[0]->lsOption[0]->strText);
    EXPECT_EQ("B. Noodles", items[0]->lsOption[1]->strText);
    EXPECT_EQ("C. Soup", items[0]->lsOption[2]->strText);
    EXPECT_TRUE(items[0]->lsOption[0]->bLocalSel);
    EXPECT_EQ(3, items[0]->lsOption[0]->nVotedCount);
    EXPECT_EQ((std::map<int64_t, std::vector<int64_t>>{{7, {0, 1}}}), items[0]->mapVoteRet);
    EXPECT_EQ("When?", items[1]->strContent);
    EXPECT_EQ("A. Now", items[1]->lsOption[0]->strText);

    // A question record into the vote and back by index; a bad index gives an empty record.
    auto edited = std::make_shared<VoteItemObj>();
    edited->nType = 1;
    edited->strContent = "Where?";
    edited->lsOption.push_back(std::make_shared<VoteOptionObj>());
    edited->lsOption[0]->strText = "Here";
    edited->mapVoteRet[(int64_t{1} << 32) + 9] = {0};
    holder.updateItem(1, edited.get());
    holder.updateItem(2, edited.get());
    holder.updateItem(-1, edited.get());
    VoteItemObj found;
    EXPECT_TRUE(holder.findItem(1, &found));
    EXPECT_EQ("Where?", found.strContent);
    EXPECT_EQ("A. Here", found.lsOption[0]->strText);
    EXPECT_EQ((std::map<int64_t, std::vector<int64_t>>{{9, {0}}}), found.mapVoteRet);
    VoteItemObj none;
    EXPECT_FALSE(holder.findItem(int64_t{1} << 32, &none)) << "not question 0";
    EXPECT_TRUE(none.strContent.empty());
    EXPECT_TRUE(holder.findItem("Where?"));
    EXPECT_FALSE(holder.findItem("Where"));
    EXPECT_EQ(2u, holder.voteInfo()->lsVoteItem.size());
}

TEST_F(VoteHolder, AnswersAndGiveUpsAreCountedOncePerUserAndKind) {
    CVoteInfoObj holder;
    holder.setVoteInfo(Vote(3));
    struct Step {
        const char* name;
        uint64_t user;
        bool giveUp;
        Results answers;
        uint64_t voted, gaveUp;
        std::vector<int32_t> counts;  // two options per question
    };
    const Step steps[] = {
        {"a vote", 1, false, {Answer(0, {1}), Answer(2, {0, 1})}, 1, 0, {0, 1, 0, 0, 1, 1}},
        {"the same voter again", 1, false, {Answer(1, {0})}, 1, 0, {0, 1, 0, 0, 1, 1}},
        {"a give-up", 2, true, {Answer(1, {0})}, 1, 1, {0, 1, 0, 0, 1, 1}},
        {"the same give-up again", 2, true, {}, 1, 1, {0, 1, 0, 0, 1, 1}},
        {"who gave up votes after all", 2, false, {Answer(1, {0})}, 2, 1, {0, 1, 1, 0, 1, 1}},
        {"question 7 of 3", 3, false, {Answer(7, {0})}, 3, 1, {0, 1, 1, 0, 1, 1}},
        {"a negative question", 4, false, {Answer(-1, {0})}, 4, 1, {0, 1, 1, 0, 1, 1}},
        {"options out of range", 5, false, {Answer(0, {-1, 2, (int64_t{1} << 32), 0})}, 5, 1, {1, 1, 1, 0, 1, 1}},
        {"the same question twice", 6, false, {Answer(1, {1}), Answer(1, {0})}, 6, 1, {1, 1, 1, 1, 1, 1}},
        {"an id beyond 32 bits is the user of its low bits", (uint64_t{1} << 32) + 1, false, {Answer(0, {0})}, 6, 1,
         {1, 1, 1, 1, 1, 1}},
        {"one option chosen three times counts once", 7, false, {Answer(0, {1, 1, 1})}, 7, 1, {1, 2, 1, 1, 1, 1}},
    };
    for (const Step& s : steps) {
        holder.addVoteResult(s.user, s.giveUp, s.answers);
        EXPECT_EQ(s.voted, holder.getVoteUserCount()) << s.name;
        EXPECT_EQ(s.gaveUp, holder.getGiveupUserCount()) << s.name;
        EXPECT_EQ(s.counts, Counts(holder)) << s.name;
    }
    EXPECT_EQ((std::list<int32_t>{1}), holder.voteInfo()->lsVoteItem.front().mapVoteRet.at(1));
    EXPECT_EQ(0u, holder.voteInfo()->lsVoteItem.back().mapVoteRet.count(2)) << "the give-up's answers are not kept";
    EXPECT_EQ((std::list<int32_t>{1}), holder.voteInfo()->lsVoteItem.front().mapVoteRet.at(7));
}

TEST_F(VoteHolder, LocalMarksStopAtTheFirstBadIndex) {
    CVoteInfoObj holder;
    holder.setVoteInfo(Vote(3));
    holder.updateLocalResult({Answer(0, {1, 5, 0}), Answer(9, {0}), Answer(2, {0})});
    std::vector<bool> marks;
    for (const VoteItem& item : holder.voteInfo()->lsVoteItem)
        for (const VoteOption& option : item.lsOption) marks.push_back(option.bLocalSel);
    EXPECT_EQ((std::vector<bool>{false, true, false, false, false, false}), marks);
}

// A holder without a vote answers neutrally; a second vote frees the first.
TEST_F(VoteHolder, WithoutAVoteNothingAndASecondVoteFreesTheFirst) {
    CVoteInfoObj empty;
    const zmtest::TempDir dir;
    empty.addVoteResult(1, false, {Answer(0, {0})});
    empty.updateLocalResult({Answer(0, {0})});
    empty.startVote();
    empty.setName("x");
    empty.setVoteItemList({std::make_shared<VoteItemObj>()});
    empty.updateVoteResult(&empty);
    CVoteInfoObj::VoteItems items;
    empty.getVoteItemList(&items);
    std::string name = "left";
    empty.getName(&name);
    VoteItemObj item;
    EXPECT_EQ(nullptr, empty.voteInfo());
    EXPECT_EQ(0, empty.getVoteRemainSecond());
    EXPECT_FALSE(empty.isVoting());
    EXPECT_EQ(0u, empty.getVoteID());
    EXPECT_EQ(0u, empty.getVoteUserCount());
    EXPECT_EQ(0u, empty.getDurationMinute());
    EXPECT_FALSE(empty.getRememNameVote());
    EXPECT_TRUE(items.empty());
    EXPECT_EQ("", name);
    EXPECT_FALSE(empty.findItem("x"));
    EXPECT_FALSE(empty.findItem(0, &item));
    EXPECT_FALSE(empty.save(dir.str() + "/v.xml"));
    EXPECT_FALSE(empty.load(dir.str() + "/v.xml"));

    struct Counted : CVoteInfo {
        explicit Counted(int* gone) : m_gone(gone) {}
        ~Counted() override { ++*m_gone; }
        int* m_gone;
    };
    int gone = 0;
    {
        CVoteInfoObj holder;
        holder.setVoteInfo(std::make_unique<Counted>(&gone));
        holder.setVoteInfo(std::make_unique<Counted>(&gone));
        EXPECT_EQ(1, gone);
    }
    EXPECT_EQ(2, gone);

    CVoteInfoObj holder;
    holder.setVoteInfo(Vote(1));
    EXPECT_FALSE(holder.saveResult(dir.str() + "/result.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/result.xml"));
    EXPECT_TRUE(holder.save(dir.str() + "/v.xml"));
}

}  // namespace
