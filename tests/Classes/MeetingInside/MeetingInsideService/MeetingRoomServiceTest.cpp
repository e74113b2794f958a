// The room service over a running meeting whose room messages the tests read back: the product
// type read at creation, received window states applied to the local layout model, the layout
// broadcast with its numbering, the shared users, a new service after destroy; and the layout
// models on their own.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using inmeetingtest::MakeUser;
using zmplatform::rx::Unit;
template <class T>
using Ptr = std::shared_ptr<T>;

Ptr<DataBlockObj> Block(int32_t type, uint64_t id, uint8_t pos = 0) {
    auto b = std::make_shared<DataBlockObj>();
    b->dataType = type;
    b->dataID = id;
    b->pos = pos;
    return b;
}

// A window state whose tab area lists blocks with userData as the active entry.
Ptr<insideOnWndState> Received(int32_t mode, DataBlockList tab, int32_t userData, bool newProtocol) {
    auto w = std::make_shared<insideOnWndState>();
    w->state->layoutMode = mode;
    w->state->tabArea->dataBlockList = std::move(tab);
    w->state->tabArea->userData = userData;
    w->isNewProtocol = newProtocol;
    return w;
}

// A layout the room heard (6513): "mode M tab U:p,p split U".
std::string Layout(const std::string& text) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* v3 = doc.RootElement() ? doc.RootElement()->FirstChildElement("V3") : nullptr;
    if (v3 == nullptr) return "<no layout>";
    auto val = [](const TiXmlElement* e, const char* name) {
        const TiXmlElement* f = e->FirstChildElement(name);
        const char* v = f ? f->Attribute("val") : nullptr;
        return std::string(v ? v : "?");
    };
    std::string out = "mode " + val(v3, "LayoutMode");
    for (const TiXmlElement* area = v3->FirstChildElement("DataArea"); area; area = area->NextSiblingElement("DataArea")) {
        out += (val(area, "ID") == "1" ? " tab " : " split ") + val(area, "UserData");
        std::string items;
        for (const TiXmlElement* item = area->FirstChildElement("Item"); item; item = item->NextSiblingElement("Item"))
            items += (items.empty() ? "" : ",") + val(item, "Pos");
        if (!items.empty()) out += ":" + items;
    }
    return out;
}

class RoomService : public inmeetingtest::InMeeting {
protected:
    void SetUp() override {
        inmeetingtest::InMeeting::SetUp();
        SetLocal(kLocal);
        SeatInCore({kLocal});
        RolePermissionManager::shared().setIsCanAutoLayout(false);
        ZMAppGlobalVariables::shareInstance().setFirstMainViewLayout(UINT64_MAX);
        Fresh();
    }
    void TearDown() override {
        RolePermissionManager::shared().setIsCanAutoLayout(false);
        service.reset();
        MeetingRoomService::destroy();
        DataAreaService::destroy();
        inmeetingtest::InMeeting::TearDown();
    }

    // A new service with its own adaptor on the running meeting.
    void Fresh() {
        service.reset();
        MeetingRoomService::destroy();
        service = MeetingRoomService::shareInstance();
        model = service->layoutModel();
        Written();
    }
    // The layouts the room heard since the last call.
    std::vector<std::string> Layouts() {
        std::vector<std::string> out;
        for (const adaptortest::RoomMsg& m : Written())
            if (m.id == 6513) out.push_back(Layout(m.text));
        return out;
    }
    void WriteConfig(uint8_t video, int32_t initMode) {
        auto config = ConfDataContainerAdaptor::getInstance().config();
        ClientConfigObj cfg;
        ASSERT_TRUE(config->ReadClientConfig(&cfg));
        cfg.config->bEnableVideo = video;
        cfg.nInitWndMode = initMode;
        ASSERT_TRUE(config->WriteClientConfig(&cfg));
    }

    Ptr<MeetingRoomService> service;
    Ptr<LocalLayoutModel> model;
    meetingInsideManager& hub = meetingInsideManager::instance();
};

TEST_F(RoomService, ProductTypeAndRoomAreReadAgainByEachNewService) {
    struct Row {
        uint8_t video;
        int32_t initMode;
        const char* room;
        int64_t product;
    };
    for (const Row& row : std::vector<Row>{{0, 2, "A", 2}, {1, 2, "B", 1}, {1, 0, "C", 0}, {1, 3, "D", 0}, {2, 2, "E", 2}}) {
        SCOPED_TRACE(row.room);
        ASSERT_NO_FATAL_FAILURE(WriteConfig(row.video, row.initMode));
        RoomInfo info;
        info.dwRoomID = 900;
        info.strRoomName = row.room;
        c.SetCurrentRoomInfo(info);
        auto old = service;
        Fresh();
        EXPECT_NE(old, service);
        EXPECT_EQ(row.product, service->productType());
        EXPECT_EQ(row.room, service->currentRoomInfo()->strRoomName);
    }
}

TEST_F(RoomService, ReceivedLayoutModeSetsTheMainViewAndRecordsTheFirstVideoLayoutOnce) {
    struct Row {
        int32_t mode;
        int64_t mainView;
        uint64_t first;
    };
    for (const Row& row : std::vector<Row>{{1, 2, UINT64_MAX}, {3, 0, 0}, {2, 2, 0}, {4, 2, 0}, {0, 2, 0}}) {
        SCOPED_TRACE(row.mode);
        model->mainViewLayout.set(1);
        hub.OnWndState(Received(row.mode, {}, 0, true)->state, true, true);
        EXPECT_EQ(row.mainView, model->mainViewLayout.get());
        EXPECT_EQ(row.first, ZMAppGlobalVariables::shareInstance().firstMainViewLayout());
        EXPECT_TRUE(service->needBroadcastLayout());
    }
    ZMAppGlobalVariables::shareInstance().setFirstMainViewLayout(2);
    service->onRemoteLayout(Received(3, {}, 0, true));
    EXPECT_EQ(2u, ZMAppGlobalVariables::shareInstance().firstMainViewLayout()) << "a later one leaves it";
}

TEST_F(RoomService, NewProtocolActivatesAKnownBlockAndAsksOnlyForAMissingMediaShare) {
    auto whiteboard = Block(1, 100);
    auto vote = Block(5, 200);
    struct Row {
        const char* name;
        DataBlockList tab;
        int32_t index;
        // The active block after it (by data id, 0 for none), its pos, the active type,
        // thumbnail refreshes and media-share records.
        uint64_t activeId;
        int32_t activePos;
        int32_t activeType;
        int refreshes;
        std::vector<std::string> media;
    };
    const std::vector<Row> rows = {
        {"a known block", {Block(1, 1), Block(5, 200)}, 1, 200, 1, 5, 1, {}},
        {"a missing media share", {Block(4, 300)}, 0, 200, 0, 4, 0, {"0/0/0/0"}},
        {"a missing whiteboard", {Block(4, 300), Block(1, 400)}, 1, 200, 1, 1, 0, {}},
        {"an index past the list", {Block(4, 300)}, 1, 200, 1, 1, 0, {}},
        {"a negative index", {Block(4, 300)}, -1, 200, 1, 1, 0, {}},
        {"a huge index", {Block(4, 300)}, 0x7fffffff, 200, 1, 1, 0, {}},
        {"an empty tab area", {}, 0, 200, 1, 0, 0, {}},
    };
    model->dataBlockList.set({whiteboard, vote});
    int refreshes = 0;
    std::vector<std::string> media;
    untilEnd.add(DataAreaService::instance()->signalUpdateThumbView.signal().subscribe([&](Unit) { ++refreshes; }));
    untilEnd.add(hub.signalMediaShare.signal().subscribe([&](const Ptr<insideOnMediaShareState>& m) {
        media.push_back(std::to_string(m->dwStateUserID) + "/" + std::to_string(m->bAudioShareID) + "/" +
                        std::to_string(m->bVideoShareID) + "/" + std::to_string(m->bMediaShareState));
    }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        refreshes = 0;
        media.clear();
        service->onRemoteLayout(Received(2, row.tab, row.index, true));
        auto active = model->dataActiveBlockObj.get();
        EXPECT_EQ(row.activeId, active ? active->dataID : 0);
        EXPECT_EQ(row.activePos, active ? active->pos : -1);
        EXPECT_EQ(row.activeType, model->activeDataType.get());
        EXPECT_EQ(row.refreshes, refreshes);
        EXPECT_EQ(row.media, media);
    }
}

TEST_F(RoomService, OldProtocolPicksTheActiveWhiteboardForTypeOneAndOtherTypesFromTheList) {
    auto listed = Block(1, 100);
    auto kept = Block(1, 101);
    auto share = Block(2, 200);
    model->dataBlockList.set({listed, share});
    model->wbActiveBlockObj.set(kept);
    std::vector<std::string> media;
    untilEnd.add(hub.signalMediaShare.signal().subscribe([&](const Ptr<insideOnMediaShareState>&) { media.push_back("media"); }));

    service->onRemoteLayout(Received(2, {}, 1, false));
    EXPECT_EQ(kept, model->dataActiveBlockObj.get()) << "the kept whiteboard, not the list's";
    EXPECT_EQ(1, model->activeDataType.get());
    service->onRemoteLayout(Received(2, {}, 2, false));
    EXPECT_EQ(share, model->dataActiveBlockObj.get());
    service->onRemoteLayout(Received(2, {}, 4, false));
    EXPECT_EQ(share, model->dataActiveBlockObj.get()) << "no media share listed";
    EXPECT_EQ((std::vector<std::string>{"media"}), media) << "the room shows a media share this client lacks";
    model->dataBlockList.set({});
    service->onRemoteLayout(Received(2, {}, 0, false));
    EXPECT_EQ(nullptr, model->dataActiveBlockObj.get());
    EXPECT_EQ(0, model->activeDataType.get());
}

TEST_F(RoomService, ReceivedVideoBlocksAndFullScreenBlockReachTheModel) {
    auto w = Received(3, {}, 0, true);
    auto video = Block(6, 77);
    w->state->splitArea->dataBlockList = {video};
    w->state->fullDataBlock = video;
    model->isFullLocalVideo.set(true);
    service->onRemoteLayout(w);
    EXPECT_EQ(DataBlockList{video}, model->videoBlockList.get());
    EXPECT_EQ(video, model->fullVideoBlockObj.get());
    EXPECT_FALSE(model->isFullLocalVideo.get());
    EXPECT_EQ(w->state, service->roomWndModel());
}

TEST_F(RoomService, WindowStatesWithMissingPartsChangeWhatTheyCanAndNeverCrash) {
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    service->onRemoteLayout(nullptr);
    auto empty = std::make_shared<insideOnWndState>();
    empty->state = nullptr;
    service->onRemoteLayout(empty);
    EXPECT_TRUE(Layouts().empty());
    auto w = Received(3, {}, 0, true);
    w->state->tabArea = nullptr;
    w->state->splitArea = nullptr;
    w->state->fullArea = nullptr;
    w->state->fullDataBlock = nullptr;
    service->onRemoteLayout(w);
    EXPECT_EQ(0, model->mainViewLayout.get());
    EXPECT_TRUE(model->videoBlockList.get().empty());
    model->dataBlockList.set({Block(1, 5)});
    EXPECT_FALSE(Layouts().empty()) << "the broadcast after it still goes out";
}

TEST_F(RoomService, BroadcastSendsTheLayoutModeByTableRenumbersBlocksAndNamesTheActiveOne) {
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    struct Row {
        const char* name;
        int64_t product;
        int64_t mainView;
        std::string heard;
    };
    const std::vector<Row> rows = {
        {"data main view, product 1", 1, 2, "mode 2 tab 2:0,1,2 split 7"},
        {"data main view, product 0", 0, 2, "mode 1 tab 2:0,1,2 split 7"},
        {"video", 0, 0, "mode 3 tab 2:0,1,2 split 1001"},
        {"four-way split keeps the split style", 1, 1, "mode 3 tab 2:0,1,2 split 7"},
    };
    auto a = Block(1, 1, 9), b = Block(5, 2, 9), active = Block(2, 3, 9);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service->setProductType(row.product);
        model->mainViewLayout.set(row.mainView);
        model->dataActiveBlockObj.set(active);
        model->dataBlockList.set({a, b, active});
        for (const auto& block : {a, b, active}) block->pos = 9;
        service->roomWndModel()->splitArea->userData = 7;
        Written();
        service->localMainSpeakerBroadcastLayout();
        EXPECT_EQ(std::vector<std::string>{row.heard}, Layouts());
        EXPECT_EQ(2, active->pos);
    }
}

TEST_F(RoomService, ObservedChangesBroadcastOncePerDistinctValueAndOnlyWithTheRight) {
    // Creation reports the five current values: nothing goes out without the right.
    Fresh();
    EXPECT_TRUE(Layouts().empty());
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    service.reset();
    MeetingRoomService::destroy();
    service = MeetingRoomService::shareInstance();
    model = service->layoutModel();
    EXPECT_EQ(5u, Layouts().size()) << "one broadcast per observed property at creation";

    auto block = Block(1, 1);
    struct Row {
        const char* name;
        std::function<void()> change;
        size_t broadcasts;
    };
    const std::vector<Row> rows = {
        {"main view", [&] { model->mainViewLayout.set(2); }, 1},
        {"the same main view", [&] { model->mainViewLayout.set(2); }, 0},
        {"active block", [&] { model->dataActiveBlockObj.set(block); }, 1},
        {"the same active block", [&] { model->dataActiveBlockObj.set(block); }, 0},
        {"video blocks", [&] { model->videoBlockList.set({block}); }, 1},
        {"an equal video list", [&] { model->videoBlockList.set({block}); }, 0},
        {"data blocks", [&] { model->dataBlockList.set({block}); }, 1},
        {"full-screen block", [&] { model->fullVideoBlockObj.set(block); }, 1},
        {"not observed", [&] { model->smallVideoShow.set(1); model->activeDataType.set(4); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(row.broadcasts, Layouts().size());
    }
    RolePermissionManager::shared().setIsCanAutoLayout(false);
    model->mainViewLayout.set(0);
    service->localMainSpeakerBroadcastLayout();
    EXPECT_TRUE(Layouts().empty()) << "without the right";
}

TEST_F(RoomService, SplitStyleLeavesFullScreenAndIsBroadcast) {
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    model->mainViewLayout.set(1);
    auto full = model->fullAreaObj.get();
    full->style = 2;
    full->idSet = {1, 2};
    Written();
    service->setLayoutModelSplit(4);
    EXPECT_EQ(0, full->style);
    EXPECT_TRUE(full->idSet.empty());
    EXPECT_FALSE(service->needBroadcastLayout());
    EXPECT_EQ(std::vector<std::string>{"mode 3 tab 0 split 4"}, Layouts());
}

TEST_F(RoomService, TenThousandBlocksAreNumberedInEightBits) {
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    DataBlockList many;
    for (uint64_t i = 0; i < 10000; ++i) many.push_back(Block(1, i + 1));
    model->dataActiveBlockObj.set(many[9999]);
    model->dataBlockList.set(many);
    for (size_t i : {0u, 255u, 256u, 9999u}) EXPECT_EQ(static_cast<uint8_t>(i), many[i]->pos) << i;
    EXPECT_EQ(static_cast<int32_t>(9999 & 0xff), service->roomWndModel()->tabArea->userData);
}

TEST_F(RoomService, SharedUsersAddRemoteSharersOnceAndNeverTheLocalUser) {
    struct Row {
        uint32_t user;
        uint8_t state;
        std::vector<uint32_t> shared;
    };
    const std::vector<Row> rows = {
        {20, 2, {20}}, {20, 2, {20}}, {21, 2, {20, 21}}, {20, 1, {20, 21}}, {kLocal, 2, {20, 21}}, {20, 0, {21}}, {20, 0, {21}},
    };
    for (const Row& row : rows) {
        service->addOrRemoveSharedUser(row.user, row.state);
        EXPECT_EQ(row.shared, service->meetingRoomSharedUsers()) << row.user << " state " << int(row.state);
    }
}

TEST_F(RoomService, DestroyCompletesTheSubjectsInOrderAndLaterEventsLeaveTheOldServiceAlone) {
    std::vector<std::string> ended;
    auto watch = [&](const zmplatform::rx::Subject<Unit>& s, const char* name) {
        s.signal().subscribe([](Unit) {}, nullptr, [&ended, name] { ended.push_back(name); });
    };
    service->applyMaster.signal().subscribe([](int64_t) {}, nullptr, [&] { ended.push_back("applyMaster"); });
    watch(service->showToolsBar, "showToolsBar");
    watch(service->exitMeetingRoomSubject, "exit");
    watch(service->networkIsNotAvailabeleSignal, "network");
    watch(service->shareScreenSignal, "shareScreen");
    watch(service->removeLocalShareScreenSignal, "removeShare");
    int exits = 0;
    service->exitMeetingRoomSubject.signal().subscribe([&](Unit) { ++exits; });

    // A screen still holds the old service while it is destroyed.
    auto old = service;
    auto oldModel = model;
    service.reset();
    MeetingRoomService::destroy();
    EXPECT_EQ((std::vector<std::string>{"applyMaster", "showToolsBar", "exit", "network", "shareScreen", "removeShare"}), ended);
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    EXPECT_EQ(nullptr, old->adaptor_MeetingRoomState());

    // Events after it: the hub still runs; no service is made and the old one follows nothing.
    oldModel->mainViewLayout.set(1);
    hub.OnWndState(Received(3, {}, 0, true)->state, true, true);
    hub.OnUserSharerStateWithUserId(20, 2);
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    EXPECT_EQ(1, oldModel->mainViewLayout.get());
    EXPECT_TRUE(old->meetingRoomSharedUsers().empty());
    old->exitMeetingRoomSubject.sendNext(Unit{});
    EXPECT_EQ(0, exits);
    old.reset();
}

TEST(LayoutModels, ANewLocalModelStartsEmpty) {
    LocalLayoutModel m;
    EXPECT_TRUE(m.videoBlockList.get().empty());
    EXPECT_TRUE(m.dataBlockList.get().empty());
    ASSERT_TRUE(m.fullAreaObj.get());
    EXPECT_EQ(0, m.fullAreaObj.get()->style);
    EXPECT_TRUE(m.fullAreaObj.get()->idSet.empty());
    EXPECT_EQ(nullptr, m.dataActiveBlockObj.get());
    EXPECT_EQ(0, m.activeDataType.get());
    EXPECT_EQ(0, m.mainViewLayout.get());
    insideOnWndState w;
    EXPECT_TRUE(w.state);
    EXPECT_TRUE(w.bValidFullMode);
    EXPECT_FALSE(w.isNewProtocol);
    insideOnStartQuickRollCall roll;
    EXPECT_TRUE(roll.quickRollCall);
}

TEST(LayoutModels, CopyFromStateReportsOnlyThePartsThatDiffer) {
    LayoutViewModel vm;
    std::vector<std::string> reports;
    zmplatform::rx::CompositeDisposable subs;
    subs.add(vm.layoutModeSignal().skip(1).subscribe([&](int32_t) { reports.push_back("mode"); }));
    subs.add(vm.fullAreaSignal().skip(1).subscribe([&](const Ptr<FullAreaObj>&) { reports.push_back("full"); }));
    Ptr<AreaDataObj> seenTab;
    subs.add(vm.tabAreaSignal().skip(1).subscribe([&](const Ptr<AreaDataObj>& a) {
        reports.push_back("tab");
        seenTab = a;
    }));
    subs.add(vm.splitAreaSignal().skip(1).subscribe([&](const Ptr<AreaDataObj>&) { reports.push_back("split"); }));
    subs.add(vm.fullDataBlockSignal().skip(1).subscribe([&](const Ptr<DataBlockObj>&) { reports.push_back("block"); }));
    auto own = vm.model()->state;
    const auto ownTab = own->tabArea;

    auto equal = std::make_shared<RoomWndStateObj>();
    vm.model()->copyFromState(equal);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(ownTab, own->tabArea) << "an equal part is left alone";

    auto newTab = std::make_shared<RoomWndStateObj>();
    newTab->tabArea->userData = 3;
    vm.model()->copyFromState(newTab);
    EXPECT_EQ(std::vector<std::string>{"tab"}, reports);
    EXPECT_EQ(newTab->tabArea, seenTab) << "the received area object itself";
    EXPECT_EQ(newTab->tabArea, own->tabArea);

    reports.clear();
    auto all = std::make_shared<RoomWndStateObj>();
    all->layoutMode = 3;
    all->fullArea->style = 1;
    all->splitArea->userData = 1001;
    all->fullDataBlock->dataID = 9;
    all->tabArea = newTab->tabArea;
    vm.model()->copyFromState(all);
    EXPECT_EQ((std::vector<std::string>{"mode", "full", "split", "block"}), reports);
    vm.model()->copyFromState(nullptr);
    subs.dispose();
}

}  // namespace

namespace {

// The meeting screen leaves from inside a room event the core delivers (a kick): the service,
// its adaptor and the room listener the core is calling go during the call; the hub goes on.
TEST_F(RoomService, LeavingFromInsideACoreEventEndsTheServiceAndTheHubGoesOn) {
    std::vector<std::string> seen;
    untilEnd.add(hub.signalUserKicked.signal().subscribe([&](uint64_t) {
        seen.push_back("kicked");
        MeetingRoomService::destroy();
    }));
    untilEnd.add(hub.signalUserKicked.signal().subscribe([&](uint64_t id) { seen.push_back("kicked " + std::to_string(id)); }));
    service->exitMeetingRoomSubject.signal().subscribe([](Unit) {}, nullptr, [&] { seen.push_back("exit ended"); });
    service.reset();
    model.reset();

    // The room listener the service's adaptor armed, called as the running meeting calls it.
    MainRoomConfStateCallback* listener = State()->GetCallBack();
    ASSERT_NE(nullptr, listener);
    listener->OnUserKicked(20);
    EXPECT_EQ((std::vector<std::string>{"kicked", "exit ended", "kicked 20"}), seen);
    EXPECT_EQ(nullptr, MeetingRoomService::current());

    // A later room event reaches no freed listener; a new room service hears the room again.
    hub.OnUserKicked(21);
    service = MeetingRoomService::shareInstance();
    EXPECT_EQ((std::vector<std::string>{"kicked", "exit ended", "kicked 20", "kicked", "kicked 21"}), seen);
}

// The app's terminate step asks the meeting screen to leave; the screen destroys the service
// from inside that send. Every subscriber still gets the request, then the end, once.
TEST_F(RoomService, DestroyFromInsideTheLeaveRequestReachesEverySubscriberOnce) {
    std::vector<std::string> seen;
    for (const char* name : {"screen", "tool bar"})
        service->exitMeetingRoomSubject.signal().subscribe(
            [&seen, name](Unit) {
                seen.push_back(std::string(name) + " leave");
                if (std::string(name) == "screen") MeetingRoomService::destroy();
            },
            nullptr, [&seen, name] { seen.push_back(std::string(name) + " ended"); });
    std::weak_ptr<MeetingRoomService> gone = service;
    service.reset();
    model.reset();
    // As the app's terminate step sends it: through the current service, held for the send.
    auto leave = [] {
        if (auto room = MeetingRoomService::current()) room->exitMeetingRoomSubject.sendNext(Unit{});
    };
    leave();
    EXPECT_EQ((std::vector<std::string>{"screen leave", "tool bar leave", "screen ended", "tool bar ended"}), seen);
    EXPECT_TRUE(gone.expired());
    leave();  // no room: nothing
    EXPECT_EQ(4u, seen.size());
    service = MeetingRoomService::shareInstance();
    EXPECT_NE(nullptr, service->adaptor_MeetingRoomState());
}

}  // namespace

namespace {

// A screen that enters the next room from inside the old service's end: the new service made
// there keeps the room listener when the old adaptor goes after it.
TEST_F(RoomService, ANewServiceMadeWhileTheOldOneEndsKeepsHearingTheRoom) {
    Ptr<MeetingRoomService> next;
    service->removeLocalShareScreenSignal.signal().subscribe([](Unit) {}, nullptr,
                                                             [&] { next = MeetingRoomService::shareInstance(); });
    service.reset();
    model.reset();
    MeetingRoomService::destroy();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(next, MeetingRoomService::current());
    std::vector<uint64_t> kicks;
    untilEnd.add(hub.signalUserKicked.signal().subscribe([&](uint64_t id) { kicks.push_back(id); }));
    MainRoomConfStateCallback* listener = State()->GetCallBack();
    ASSERT_NE(nullptr, listener);
    listener->OnUserKicked(22);
    EXPECT_EQ(std::vector<uint64_t>{22}, kicks);
    service = next;
}

}  // namespace
