// The recorded-file view model against the sim (25 recordings of each kind in pages of 10):
// paging, the end of the list known one load late, starting over, empty and odd totals, the
// web bridge's time-out, and one load at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/ZMFileFolder/ZMRecordFileViewModel.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "tests/Classes/MeetingFront/ZMFileFolder/RecordFilesOnTheSim.h"

using namespace zmplatform;
using rx::Unit;

namespace {

class RecordFileLoad : public zmtest::RecordFilesOnTheSim {
protected:
    void SetUp() override {
        zmtest::RecordFilesOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        vm = ZMViewModel::create<ZMRecordFileViewModel>();
    }
    void TearDown() override {
        vm.reset();
        zmtest::RecordFilesOnTheSim::TearDown();
    }
    struct Run {
        bool completed = false;
        bool failed = false;
    };
    std::shared_ptr<Run> Start(int64_t kind, int64_t page) {
        vm->pageCount = page;
        auto run = std::make_shared<Run>();
        vm->loadFileListCommand()->execute(kind).subscribe(nullptr, [run](const Error&) { run->failed = true; },
                                                           [run] { run->completed = true; });
        return run;
    }
    bool Loaded(int64_t kind, int64_t page) {
        auto run = Start(kind, page);
        return settle([&] { return run->completed || run->failed; }) && run->completed;
    }
    std::vector<int64_t> Ids() const {
        std::vector<int64_t> ids;
        for (const auto& r : vm->dataSource()) ids.push_back(r->rescId);
        return ids;
    }
    static std::string Page(int64_t total, const std::string& items) {
        return "{\"resCode\":1,\"resMessage\":\"success\",\"result\":{\"page\":1,\"pageSize\":10,\"rowCount\":" +
               std::to_string(total) + ",\"rescList\":" + items + "}}";
    }
    std::shared_ptr<ZMRecordFileViewModel> vm;
};

// Both kinds: 10 of 25, two more pages reach 25, the next load finds the list full; page 1
// then starts over.
TEST_F(RecordFileLoad, PagesUpToTheTotalAndKnowTheEndOneLoadLate) {
    struct Kind {
        int64_t kind;
        int64_t firstId;
        const char* key;
    } kinds[] = {{ZMRecordFileViewModel::kOwnFiles, 1001, "INTERFACE_RECORD_TASK_LIST"},
                 {ZMRecordFileViewModel::kSharedFiles, 2001, "INTERFACE_RECORD_SHARE_TASK_LIST"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.key);
        ASSERT_TRUE(Loaded(k.kind, 1));
        ASSERT_EQ(vm->dataSource().size(), 10u);
        EXPECT_FALSE(vm->isReloadAll);
        EXPECT_EQ(vm->dataSource().front()->rescId, k.firstId);
        EXPECT_EQ(vm->dataSource().front()->rescTitle.empty(), false);
        ASSERT_TRUE(Loaded(k.kind, 2));
        ASSERT_TRUE(Loaded(k.kind, 3));
        ASSERT_EQ(vm->dataSource().size(), 25u);
        EXPECT_FALSE(vm->isReloadAll);
        std::vector<int64_t> expected;
        for (int64_t i = 0; i < 25; ++i) expected.push_back(k.firstId + i);
        EXPECT_EQ(Ids(), expected);
        // The load after the last records: full, marked, nothing added even when the answer
        // carries records.
        ASSERT_EQ(sim.command(std::string("web-answer ") + k.key + " " +
                              Page(25, "[{\"rescId\":9999,\"rescTitle\":\"late\"}]")),
                  "ok");
        ASSERT_TRUE(Loaded(k.kind, 4));
        EXPECT_TRUE(vm->isReloadAll);
        EXPECT_EQ(Ids(), expected);
        ASSERT_EQ(sim.command(std::string("web-reset ") + k.key), "ok");
        // Page 1 after paging empties the list before the first page goes in.
        ASSERT_TRUE(Loaded(k.kind, 1));
        EXPECT_FALSE(vm->isReloadAll);
        EXPECT_EQ(Ids(), std::vector<int64_t>(expected.begin(), expected.begin() + 10));
    }
    // The pages asked carry the page number and the record state 7, no page size.
    const auto bodies = Bodies("INTERFACE_RECORD_TASK_LIST");
    ASSERT_GE(bodies.size(), 3u);
    EXPECT_EQ(bodies[1]["page"].asInt(), 2);
    EXPECT_EQ(bodies[1]["recordState"].asInt(), 7);
    EXPECT_EQ(bodies[1].find("pageSize"), nullptr);
}

// Totals that say the list is complete: the list is kept and marked; records without title or
// time come through with empty texts.
TEST_F(RecordFileLoad, TotalsAtOrBelowWhatIsLoadedKeepTheList) {
    struct Case {
        const char* what;
        int64_t page;          // the page asked after a first page of two records
        std::string answer;    // the second answer
        size_t size;
        bool all;
    } cases[] = {
        {"a total of 0 on a fresh load", 1, Page(0, "[]"), 0, true},
        {"a total of 0 carrying records", 1, Page(0, "[{\"rescId\":5}]"), 0, true},
        {"a total below what is here", 2, Page(1, "[{\"rescId\":7}]"), 2, true},
        {"a total above", 2, Page(9, "[{\"rescId\":8}]"), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sim.command("web-answer INTERFACE_RECORD_TASK_LIST " + Page(9, "[{\"rescId\":1},{\"rescId\":2}]")), "ok");
        ASSERT_TRUE(Loaded(0, 1));
        ASSERT_EQ(vm->dataSource().size(), 2u);
        EXPECT_TRUE(vm->dataSource()[0]->rescTitle.empty());
        EXPECT_TRUE(vm->dataSource()[0]->startTime.empty());
        ASSERT_EQ(sim.command("web-answer INTERFACE_RECORD_TASK_LIST " + c.answer), "ok");
        ASSERT_TRUE(Loaded(0, c.page));
        EXPECT_EQ(vm->dataSource().size(), c.size);
        EXPECT_EQ(vm->isReloadAll, c.all);
    }
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
    // The web bridge reads totals unsigned; a negative one handed to the merge directly keeps
    // the list too.
    auto answer = std::make_shared<tagPageRecordFileListObj>();
    answer->totalRowsAmount = -3;
    answer->recordFileInfoList.push_back(std::make_shared<tagRecordFileInfoObj>());
    vm->pageCount = 2;
    vm->isReloadAll = false;
    const size_t before = vm->dataSource().size();
    vm->requestCallDeal(answer);
    EXPECT_EQ(vm->dataSource().size(), before);
    EXPECT_TRUE(vm->isReloadAll);
}

// No answer within the bridge's 15 seconds: the load completes and the list stays.
TEST_F(RecordFileLoad, ATimeOutCompletesUnchanged) {
    ASSERT_TRUE(Loaded(0, 1));
    ASSERT_EQ(vm->dataSource().size(), 10u);
    ASSERT_EQ(sim.command("web-hold INTERFACE_RECORD_TASK_LIST"), "ok");
    const int before = Count("INTERFACE_RECORD_TASK_LIST");
    auto run = Start(0, 2);
    ASSERT_TRUE(settle([&] { return Count("INTERFACE_RECORD_TASK_LIST") > before; }));
    EXPECT_FALSE(run->completed);
    advance(15000 + 100);
    ASSERT_TRUE(settle([&] { return run->completed || run->failed; }));
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(vm->dataSource().size(), 10u);
    EXPECT_FALSE(vm->isReloadAll);
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
    ASSERT_EQ(sim.command("web-release"), "ok");
}

// One load at a time: a load asked while one runs sends nothing and is refused at once; the
// running one completes.
TEST_F(RecordFileLoad, ALoadAskedWhileOneRunsStartsNone) {
    ASSERT_EQ(sim.command("web-delay INTERFACE_RECORD_TASK_LIST 300"), "ok");
    const int before = Count("INTERFACE_RECORD_TASK_LIST");
    auto first = Start(0, 1);
    auto second = Start(0, 1);
    EXPECT_TRUE(second->failed);
    ASSERT_TRUE(settle([&] { return first->completed; }));
    EXPECT_EQ(Count("INTERFACE_RECORD_TASK_LIST"), before + 1);
    EXPECT_EQ(vm->dataSource().size(), 10u);
    EXPECT_FALSE(second->completed);
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
}

// Without a network the bridge answers at once without a record: an empty list is complete,
// a list already shown stays as it was.
TEST_F(RecordFileLoad, NoConnectionCountsAsAnEmptyTotal) {
    reachability->setStatus(kReachabilityNotReachable);
    ASSERT_TRUE(settle([] { return !NetworkConfigUtils::isEnableInterNet(); }));
    ASSERT_TRUE(Loaded(0, 1));
    EXPECT_TRUE(vm->dataSource().empty());
    EXPECT_TRUE(vm->isReloadAll);
    reachability->setStatus(kReachabilityViaWiFi);
    ASSERT_TRUE(settle([] { return NetworkConfigUtils::isEnableInterNet(); }));
    ASSERT_TRUE(Loaded(0, 1));
    ASSERT_EQ(vm->dataSource().size(), 10u);
    reachability->setStatus(kReachabilityNotReachable);
    ASSERT_TRUE(settle([] { return !NetworkConfigUtils::isEnableInterNet(); }));
    ASSERT_TRUE(Loaded(0, 2));
    EXPECT_EQ(vm->dataSource().size(), 10u);
    EXPECT_FALSE(vm->isReloadAll);
}

}  // namespace
