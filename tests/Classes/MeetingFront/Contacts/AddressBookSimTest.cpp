// The address book against the fake meeting service, as the signed-in app loads it: the front
// service's stages and the account's sign-in over the sim's web API, the presence login of the
// data container's platform connection at the sim's signalling server, then the address book's
// load of the sim's company of 2,500 users with their presence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/Contacts/ViewModel/ContactsViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/foundation/Value.h"
#include "platform/logging/Logger.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimPresence.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

constexpr int64_t kAlice = 1001;
constexpr int64_t kCompany = 2500;
// The sim's company of 2,500: two accounts, four colleagues, then members from 10001.
constexpr int64_t kFirstMember = 10001;
constexpr int64_t kLastMember = kFirstMember + kCompany - 6 - 1;

class AddressBookOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        // The presence component logs: the process's log writer starts before the threads are counted.
        zmplatform::Logger::shared().sinks();
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        AppDelegateFlags::shared()->isLogOut = false;
        // The entrance and the address discovery: the web API and the presence server's link.
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        ASSERT_FALSE(service.ZBPAccessStr.empty());
        int signedIn = 0;
        bool ok = false;
        ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                             [&](uint32_t, bool success, int64_t) {
                                                                 ++signedIn;
                                                                 ok = success;
                                                             }),
                  0);
        ASSERT_TRUE(settle([&] { return signedIn == 1; }));
        ASSERT_TRUE(ok);
        // What the sign-in's user query keeps.
        service.userInfoObj()->userId = kAlice;
        service.userInfoObj()->companyId = 7001;
    }
    void TearDown() override {
        vm.reset();
        if (paas) paas->logout();
        paas.reset();
        loop->RunUntilIdle();
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }

    // The platform login as the sign-in's presence stage makes it, at the discovered server.
    void LogInToPresence() {
        auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        ASSERT_TRUE(online);
        paas = online->paasOnlineAdaptor();
        ASSERT_TRUE(paas);
        auto param = zmtest::SimPresenceLogin(static_cast<uint32_t>(kAlice), 7001, MeetingFrontService::instance().ZBPAccessStr);
        ASSERT_TRUE(paas->login(param, false));
        ASSERT_TRUE(settle([&] { return paas->currentPaasOnlineStatus() == PaasOnlineAdaptor::kPaasOnline; }));
    }
    std::string Line(const std::string& line) { return sim.command(line); }
    uint64_t Status(int64_t id) {
        auto it = vm->allUserViewModelMap().find(id);
        return it != vm->allUserViewModelMap().end() && it->second ? it->second->status() : 99;
    }
    // The currentPage values of the company-user requests the sim received, in order.
    std::vector<int64_t> UserPages() {
        std::vector<int64_t> pages;
        const std::string answer = Line("received web");
        if (answer.rfind("ok ", 0) != 0) return pages;
        const std::optional<Value> seen = Value::fromJson(answer.substr(3));
        if (!seen) return pages;
        for (const Value& r : seen->asArray()) {
            if (r["path"].asText().find("INTERFACE_QUERY_COMPANY_USERS") == std::string::npos) continue;
            const std::string& q = r["query"].asText();
            const size_t at = q.find("currentPage=");
            if (at != std::string::npos) pages.push_back(std::atoll(q.c_str() + at + 12));
        }
        return pages;
    }

    std::shared_ptr<PaasOnlineAdaptor> paas;
    std::shared_ptr<ContactsViewModel> vm;
};

TEST_F(AddressBookOnTheSim, TheCompanyOf2500LoadsInThreePagesWithItsPresence) {
    ASSERT_EQ("ok", Line("company " + std::to_string(kCompany)));
    LogInToPresence();
    if (HasFatalFailure()) return;
    // Presence known before the load: a colleague in a meeting, the first and the last member online.
    ASSERT_EQ("ok", Line("user-presence 3001 meeting"));
    ASSERT_EQ("ok", Line("user-presence " + std::to_string(kFirstMember) + " online"));
    ASSERT_EQ("ok", Line("user-presence " + std::to_string(kLastMember) + " online"));

    vm = ZMViewModel::create<ContactsViewModel>();
    bool done = false;
    std::optional<Error> failed;
    const auto start = std::chrono::steady_clock::now();
    auto watch = vm->loadDataCommand()->execute(Unit()).subscribe(nullptr, [&](const Error& e) { failed = e; },
                                                                  [&] { done = true; });
    // Three pages of 1000, the tree, the groups with their members and the build: well within
    // the load's own 60 s, on a loaded machine too.
    ASSERT_TRUE(settle([&] { return done || failed; }, std::chrono::seconds(20)));
    ASSERT_FALSE(failed) << failed->localizedDescription();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, zmtest::StretchedBound(std::chrono::milliseconds(15000)));

    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), UserPages());
    // Everybody but the signed-in user, each once.
    const auto& users = vm->allUserViewModelList();
    EXPECT_EQ(static_cast<size_t>(kCompany - 1), users.size());
    EXPECT_EQ(vm->allUserViewModelMap().end(), vm->allUserViewModelMap().find(kAlice));
    EXPECT_EQ(static_cast<size_t>(kCompany - 1), vm->allUserViewModelMap().size());
    // The root holds the other account and "Sales", "Research" and ten teams of 250 or fewer.
    ASSERT_TRUE(vm->rootDeptViewModel());
    EXPECT_EQ(12u, vm->rootDeptViewModel()->children().size());
    EXPECT_EQ(1u, vm->rootDeptViewModel()->userList().size());

    // The presence asked for after the load: 1 in a meeting, 2 online, 0 for the rest.
    ASSERT_TRUE(settle([&] { return Status(3001) == 1 && Status(kFirstMember) == 2 && Status(kLastMember) == 2; }))
        << Status(3001) << " " << Status(kFirstMember) << " " << Status(kLastMember);
    EXPECT_EQ(0u, Status(3002));
    EXPECT_EQ(0u, Status(kFirstMember + 1));

    // Changes pushed afterwards reach the loaded users.
    ASSERT_EQ("ok", Line("user-presence " + std::to_string(kFirstMember + 1) + " meeting"));
    ASSERT_EQ("ok", Line("user-presence " + std::to_string(kFirstMember) + " offline"));
    EXPECT_TRUE(settle([&] { return Status(kFirstMember + 1) == 1 && Status(kFirstMember) == 0; }))
        << Status(kFirstMember + 1) << " " << Status(kFirstMember);
    EXPECT_EQ(1u, Status(3001));
}

// The company line's bounds and the presence lines without a signed-in client.
TEST_F(AddressBookOnTheSim, TheSimsLinesRefuseWhatTheyCannotDo) {
    EXPECT_EQ(0u, Line("company 100001").rfind("error:", 0));
    EXPECT_EQ(0u, Line("company -1").rfind("error:", 0));
    EXPECT_EQ(0u, Line("user-presence 3001 away").rfind("error:", 0));
    EXPECT_EQ("error: no open signalling session", Line("user-presence 3001 online"));
    EXPECT_EQ("error: no open signalling session", Line("presence-kick"));
    // A company smaller than the listed users lists them all.
    ASSERT_EQ("ok", Line("company 3"));
    LogInToPresence();
    if (HasFatalFailure()) return;
    vm = ZMViewModel::create<ContactsViewModel>();
    bool done = false;
    auto watch = vm->loadDataCommand()->execute(Unit()).subscribe(nullptr, nullptr, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }, std::chrono::seconds(20)));
    EXPECT_EQ(5u, vm->allUserViewModelList().size());
    EXPECT_EQ(2u, vm->rootDeptViewModel()->children().size());
}

}  // namespace
