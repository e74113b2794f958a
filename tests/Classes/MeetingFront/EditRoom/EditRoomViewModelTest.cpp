// The room form's view model against the fake meeting service through the app's web bridge:
// the route data, the save rule, the load with its placeholders, create and edit requests with
// what the service receives, the usage event, and the time-outs and failures.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/EditRoomInfoParamObj.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/AppTestHarness.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }
const std::string kPlaceholder = MeetingFrontManager::kUnchangedPassword;

// ---- without the service ----

TEST(EditRoomRoute, RouteDataChoosesTheMode) {
    struct Case {
        std::optional<std::string> data;
        int64_t type, room;
    } cases[] = {
        {"(editType:0)", 0, 0},
        {"(editType:1,roomID:305)", 1, 305},
        {"(roomID:305,editType:1,colour:7)", 1, 305},  // unknown keys are ignored
        {"", 0, 0},
        {std::nullopt, 0, 0},
        {"(editType:1,roomID:305", 0, 0},                   // unparsable
        {"editType", 0, 0},                                 // no map
        {"(editType:1,roomID:99999999999999999999)", 0, 0},  // beyond 64 bits
        {"(editType:99999999999999999999)", 0, 0},
        {"(editType:1)", 0, 0},  // an edit of no room
        {"(editType:1,roomID:9223372036854775807)", 1, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.value_or("<none>"));
        auto vm = ZMViewModel::create<EditRoomInfoViewModel>();
        if (c.data) vm->setData(*c.data);
        EXPECT_EQ(vm->entranceType(), c.type);
        EXPECT_EQ(vm->roomID(), c.room);
    }
}

TEST(EditRoomRule, SaveRuleTable) {
    struct Case {
        const char* what;
        std::string name, count;
        bool chair, room;
        std::string chairPwd, roomPwd;
        bool valid;
    } cases[] = {
        {"all set", "A", "1", false, false, "", "", true},
        {"no name", "", "1", false, false, "", "", false},
        {"blanks", "   ", "5", false, false, "", "", false},
        {"line breaks only", "\n\r\n", "5", false, false, "", "", false},
        {"0 participants", "A", "0", false, false, "", "", false},
        {"no count", "A", "", false, false, "", "", false},
        {"letters", "A", "x9", false, false, "", "", false},
        {"digits then letters", "A", "12ab", false, false, "", "", true},
        {"chair on, no password", "A", "1", true, false, "", "", false},
        {"chair on, password", "A", "1", true, false, "x", "", true},
        {"room on, no password", "A", "1", false, true, "", "", false},
        {"room on, password", "A", "1", false, true, "", "y", true},
        {"both on, placeholders", "A", "1", true, true, kPlaceholder, kPlaceholder, true},
        {"password off but typed", "A", "1", false, false, "x", "y", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditRoomInfoViewModel::isValidForm(c.name, c.count, c.chair, c.room, c.chairPwd, c.roomPwd), c.valid)
            << c.what;
}

TEST(EditRoomRule, SignalStartsNoAndPassesChangesOnly) {
    auto vm = ZMViewModel::create<EditRoomInfoViewModel>();
    EXPECT_EQ(vm->verifyModelType.get(), 3);
    EXPECT_EQ(vm->chairPassword.get(), "");
    EXPECT_EQ(vm->roomPassword.get(), "");
    EXPECT_FALSE(vm->isAllowToChair.get());
    EXPECT_FALSE(vm->isEnableRoomPassword.get());
    std::vector<bool> seen;
    auto watch = vm->validSaveSignal().subscribe([&](const bool& v) { seen.push_back(v); });
    vm->name.set("Room");
    vm->maxUserCount.set("1");   // valid
    vm->maxUserCount.set("20");  // still valid: nothing new
    vm->isAllowToChair.set(true);
    vm->chairPassword.set("k");
    vm->isEnableRoomPassword.set(true);
    vm->roomPassword.set("k");
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false, true}));
    watch.dispose();
}

TEST(EditRoomRule, TheRequestCarriesTheFormWithTheCountSaturated) {
    struct Case {
        std::string count;
        int32_t sent;
    } cases[] = {{"25", 25}, {"99999999999", INT32_MAX}, {"", 0}, {"7 people", 7}};
    for (const Case& c : cases) {
        auto vm = ZMViewModel::create<EditRoomInfoViewModel>();
        vm->name.set("R");
        vm->maxUserCount.set(c.count);
        vm->isAllowToChair.set(true);
        vm->chairPassword.set("c1");
        vm->roomPassword.set("r1");
        vm->verifyModelType.set(4);
        EditRoomInfoParamObj p;
        vm->fillParam(p);
        EXPECT_EQ(p.maxUserCount, c.sent) << c.count;
        EXPECT_EQ(p.roomName, "R");
        EXPECT_EQ(p.isAllowToChair, 1);
        EXPECT_EQ(p.isEnableRoomPassword, 0);
        EXPECT_EQ(p.chairPassword, "c1");
        EXPECT_EQ(p.roomPassword, "r1");
        EXPECT_EQ(p.verifyModel, 4);
        EXPECT_EQ(p.roomID, 0);
    }
}

TEST(EditRoomRule, SwitchSubjectsEndWithTheViewModel) {
    auto vm = ZMViewModel::create<EditRoomInfoViewModel>();
    int ended = 0;
    auto a = vm->updateAllowToChairSignal().signal().subscribe(nullptr, nullptr, [&] { ++ended; });
    auto b = vm->updateEnableRoomPasswordSignal().signal().subscribe(nullptr, nullptr, [&] { ++ended; });
    vm.reset();
    EXPECT_EQ(ended, 2);
}

// ---- against the service ----

class EditRoomOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        int signedIn = 0;
        ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                             [&](uint32_t, bool, int64_t) { ++signedIn; }),
                  0);
        ASSERT_TRUE(settle([&] { return signedIn == 1; }));
        // The room requests are the public service's.
        service.resetServerAddrToDefault();
        ASSERT_TRUE(service.bPublicLogin());
        EditRoomInfoViewModel::setEventSink([this](const std::string& e) { posted.push_back(e); });
    }
    void TearDown() override {
        EditRoomInfoViewModel::setEventSink(nullptr);
        zmtest::AppTestHarness::TearDown();
    }
    struct Run {
        std::optional<Error> error;
        bool completed = false;
        bool ended() const { return completed || error.has_value(); }
    };
    std::shared_ptr<Run> Execute(const std::shared_ptr<EditRoomInfoViewModel::UnitCommand>& command) {
        auto run = std::make_shared<Run>();
        command->execute(Unit()).subscribe(nullptr, [run](const Error& e) { run->error = e; },
                                           [run] { run->completed = true; });
        return run;
    }
    std::shared_ptr<EditRoomInfoViewModel> Make(const std::string& data) {
        auto vm = ZMViewModel::create<EditRoomInfoViewModel>();
        vm->setData(data);
        return vm;
    }
    // The bodies the service received at key.
    std::vector<std::string> Bodies(const std::string& key) {
        std::string answer = sim.command("received web");
        if (answer.rfind("ok ", 0) == 0) answer = answer.substr(3);
        std::vector<std::string> out;
        if (auto list = Value::fromJson(answer))
            for (const Value& r : list->asArray())
                if (r["path"].asText() == "/api/" + key) out.push_back(r["body"].asText());
        return out;
    }
    static std::string RoomAnswer(int code, const char* chair, const char* room, const char* message = "success") {
        return std::string("{\"resCode\":") + std::to_string(code) + ",\"resMessage\":\"" + message +
               "\",\"roomInfo\":{\"roomId\":305,\"roomName\":\"Alpha\",\"curUserCount\":0,\"maxUserCount\":25,"
               "\"verifyMode\":\"4\",\"ifChairPwd\":\"" +
               chair + "\",\"ifRoomPwd\":\"" + room + "\",\"userRight\":\"3\"}}";
    }
    std::vector<std::string> posted;
};

TEST_F(EditRoomOnTheSim, ALoadedRoomWithPasswordsSavesThemUnchanged) {
    ASSERT_EQ(sim.command("web-answer INTERFACE_QUERY_MEETINGROOMINFO " + RoomAnswer(1, "1", "1")), "ok");
    ASSERT_EQ(sim.command("web-answer INTERFACE_EDIT_MEETINGROOM " + RoomAnswer(1, "1", "1")), "ok");
    auto vm = Make("(editType:1,roomID:305)");
    std::vector<bool> chair, room;
    auto a = vm->updateAllowToChairSignal().signal().subscribe([&](const bool& v) { chair.push_back(v); });
    auto b = vm->updateEnableRoomPasswordSignal().signal().subscribe([&](const bool& v) { room.push_back(v); });
    std::optional<bool> valid;
    auto w = vm->validSaveSignal().subscribe([&](const bool& v) { valid = v; });
    auto load = Execute(vm->queryRoomInfoCommand());
    ASSERT_TRUE(settle([&] { return load->ended(); }));
    ASSERT_TRUE(load->completed);
    EXPECT_EQ(Bodies("INTERFACE_QUERY_MEETINGROOMINFO").back(), "roomId=305");
    EXPECT_EQ(vm->name.get(), "Alpha");
    EXPECT_EQ(vm->maxUserCount.get(), "25");
    EXPECT_EQ(vm->verifyModelType.get(), 4);
    EXPECT_EQ(vm->chairPassword.get(), kPlaceholder);
    EXPECT_EQ(vm->roomPassword.get(), kPlaceholder);
    EXPECT_EQ(chair, std::vector<bool>{true});
    EXPECT_EQ(room, std::vector<bool>{true});
    EXPECT_EQ(valid, true);

    auto save = Execute(vm->saveCommand());
    ASSERT_TRUE(settle([&] { return save->ended(); }));
    ASSERT_TRUE(save->completed);
    const auto bodies = Bodies("INTERFACE_EDIT_MEETINGROOM");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
              "roomId=305&roomName=Alpha&verifyMode=4&maxUserCount=25&ifRoomPwd=1&password=&ifChairPwd=1&chairPassword=");
    ASSERT_TRUE(vm->response.get());
    EXPECT_EQ((*vm->response.get())["code"].asInt(), 1);
    EXPECT_TRUE(posted.empty());  // an edit posts nothing
    EXPECT_EQ(vm->chairPassword.get(), kPlaceholder);  // the form keeps what it shows
}

TEST_F(EditRoomOnTheSim, ALoadedRoomWithoutPasswordsLeavesThemEmpty) {
    ASSERT_EQ(sim.command("web-answer INTERFACE_QUERY_MEETINGROOMINFO " + RoomAnswer(1, "0", "0")), "ok");
    auto vm = Make("(editType:1,roomID:305)");
    auto load = Execute(vm->queryRoomInfoCommand());
    ASSERT_TRUE(settle([&] { return load->ended(); }));
    ASSERT_TRUE(load->completed);
    EXPECT_EQ(vm->chairPassword.get(), "");
    EXPECT_EQ(vm->roomPassword.get(), "");
    EXPECT_FALSE(vm->isAllowToChair.get());
    EXPECT_FALSE(vm->isEnableRoomPassword.get());
}

TEST_F(EditRoomOnTheSim, ACreateAnswerPostsTheEventWhateverItsCode) {
    struct Case {
        int code;
        const char* message;
    } cases[] = {{1, "success"}, {0, "Name taken"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        posted.clear();
        ASSERT_EQ(sim.command("web-answer INTERFACE_CREATE_MEETINGROOM " + RoomAnswer(c.code, "0", "1", c.message)), "ok");
        auto vm = Make("(editType:0)");
        vm->name.set("Beta & Co");
        vm->maxUserCount.set("12");
        vm->isEnableRoomPassword.set(true);
        vm->roomPassword.set("s3");
        bool completedBeforeResponse = false;
        auto run = std::make_shared<Run>();
        vm->saveCommand()->execute(Unit()).subscribe(nullptr, nullptr, [&, run] {
            completedBeforeResponse = !vm->response.get().has_value();
            run->completed = true;
        });
        ASSERT_TRUE(settle([&] { return run->completed; }));
        EXPECT_TRUE(completedBeforeResponse);
        ASSERT_TRUE(vm->response.get());
        EXPECT_EQ((*vm->response.get())["code"].asInt(), c.code);
        EXPECT_EQ((*vm->response.get())["message"].asText(), c.message);
        EXPECT_EQ(posted, std::vector<std::string>{"meeting_create_ok"});
    }
    const auto bodies = Bodies("INTERFACE_CREATE_MEETINGROOM");
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back(),
              "roomName=Beta%20%26%20Co&verifyMode=3&maxUserCount=12&ifRoomPwd=1&password=s3&ifChairPwd=0&chairPassword=");
}

TEST_F(EditRoomOnTheSim, TimeOutsAndFailures) {
    struct Case {
        const char* data;
        bool load;
        const char* key;
        const char* text;
        uint64_t type;
    } cases[] = {
        {"(editType:0)", false, "INTERFACE_CREATE_MEETINGROOM", "CreateRoomTimeOut", 0},
        {"(editType:1,roomID:305)", false, "INTERFACE_EDIT_MEETINGROOM", "EditRoomTimeOut", 0},
        {"(editType:1,roomID:305)", true, "INTERFACE_QUERY_MEETINGROOMINFO", "QueryMeetingInfoTimeOut", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        posted.clear();
        ASSERT_EQ(sim.command(std::string("web-hold ") + c.key), "ok");
        auto vm = Make(c.data);
        vm->name.set("N");
        vm->maxUserCount.set("3");
        std::vector<Error> errors;
        auto watch = vm->errors().signal().subscribe([&](const Error& e) { errors.push_back(e); });
        const size_t before = Bodies(c.key).size();
        auto run = Execute(c.load ? vm->queryRoomInfoCommand() : vm->saveCommand());
        ASSERT_TRUE(settle([&] { return Bodies(c.key).size() > before; }));
        advance(15000 + 100);
        ASSERT_TRUE(settle([&] { return run->ended(); }));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), Text(c.text));
        EXPECT_EQ(ZMError::messageType(*run->error), c.type);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_FALSE(vm->response.get());
        EXPECT_TRUE(posted.empty());
        ASSERT_EQ(sim.command("web-release"), "ok");
        watch.dispose();
        runUntilIdle();
    }

    // A refused load carries the server's message; no connection fails at once.
    ASSERT_EQ(sim.command("web-answer INTERFACE_QUERY_MEETINGROOMINFO " + RoomAnswer(0, "0", "0", "No such room")), "ok");
    auto vm = Make("(editType:1,roomID:305)");
    auto refused = Execute(vm->queryRoomInfoCommand());
    ASSERT_TRUE(settle([&] { return refused->ended(); }));
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->localizedDescription(), "No such room");
    EXPECT_EQ(vm->name.get(), "");
    reachability->setStatus(kReachabilityNotReachable);
    auto offline = Execute(vm->queryRoomInfoCommand());
    ASSERT_TRUE(offline->error);
    EXPECT_EQ(offline->error->localizedDescription(), Text("noInternetTip"));
    EXPECT_EQ(ZMError::messageType(*offline->error), 0u);
    // A save whose answer has no record (the bridge's answer without a connection).
    auto save = Execute(vm->saveCommand());
    ASSERT_TRUE(settle([&] { return save->ended(); }));
    EXPECT_TRUE(save->completed);
    ASSERT_TRUE(vm->response.get());
    EXPECT_EQ((*vm->response.get())["code"].asInt(), 0);
    EXPECT_EQ((*vm->response.get())["message"].asText(), Text("noInternetTip"));
}

}  // namespace
