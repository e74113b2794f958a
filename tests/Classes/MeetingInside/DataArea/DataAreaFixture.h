// The data area's screen as the meeting screen's child, on the screen harness over the started
// data container with the fake whiteboard, screen-share and media components (BoardFixture):
// a stand-in meeting screen is the window's root and holds the controller's view; usage events
// are collected; tips are read from the shared overlay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"
#include "Classes/MeetingInside/Media/EmptyTipView.h"
#include "Classes/MeetingInside/VNC/VNCViewController.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/media/CaptureAuthorization.h"
#include "platform/photos/Photos.h"
#include "meetingcore/core/PointerReleaseUtil.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace areatest {

class DataAreaFixture : public boardtest::BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        if (HasFatalFailure()) return;
        goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
        zmplatform::PHPhotoLibrary::sharedPhotoLibrary().reset();
        zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                                  zmplatform::CaptureAuthorizationStatus::Authorized);
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        app = std::make_shared<AppDelegateState>();
        app->setWindow(window);
        zmplatform::UIApplication::sharedApplication().setDelegate(app);
        meeting = zmplatform::make<zmplatform::UIViewController>();
        show(meeting);
        area = zmplatform::make<DataAreaViewController>();
        area->setEventPoster([this](const std::string& e) { events.push_back(e); });
        meeting->addChildViewController(area);
        meeting->view()->addSubview(area->viewRef());
        area->view()->setFrame(meeting->view()->bounds());
        area->didMoveToParentViewController(meeting.get());
        runUntilIdle();
        vm = area->viewModel();
    }
    void TearDown() override {
        settle();
        if (meeting && meeting->presentedViewController()) meeting->dismissViewController(false);
        for (int i = 0; i < 5; ++i) advance(300);
        if (area) {
            area->view()->removeFromSuperview();
            area->removeFromParentViewController();
        }
        vm.reset();
        area.reset();
        meeting.reset();
        window->setRootViewController(nullptr);
        for (int i = 0; i < 5; ++i) advance(300);
        runUntilIdle();
        zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
        app.reset();
        ZMAppHUD::reset();
        // The viewers and hosts stopped go on the core's release thread, which ends here; the
        // broadcast link's queue goes with the link.
        c.StopVncView();
        c.StopVncHost();
        PointerReleaseUtil::Release();
        zmvnc::VncClientSocketManager::instance()->destory();
        zmplatform::PHPhotoLibrary::sharedPhotoLibrary().reset();
        BoardFixture::TearDown();
    }

    static std::string T(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

    // The local user as the presenter (or not).
    void Presenter(bool on) {
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = kLocal;
        info->bDataState = on ? 2 : 0;
        UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(info));
    }
    static std::shared_ptr<DataBlockObj> Obj(uint64_t id, int32_t type) {
        auto o = std::make_shared<DataBlockObj>();
        o->dataID = id;
        o->dataType = type;
        return o;
    }
    void AddBoard(uint64_t id, uint32_t owner = kLocal) {
        auto record = Record(3, zmplatform::CGSize{375, 500}, owner);
        record->m_document->m_doc_type = 1;
        vm->signalAddWBBlock.sendNext({id, record});
        settle();
    }
    void AddScreen(int64_t user) {
        auto e = std::make_shared<insideOnVNCState>();
        e->dwStateUserID = user;
        e->bVNCState = 2;
        vm->signalAddVNCBlock.sendNext(e);
        runUntilIdle();
    }
    void AddMedia(int64_t user) {
        auto e = std::make_shared<insideOnMediaShareState>();
        e->dwStateUserID = user;
        e->bAudioShareID = 1;
        e->bVideoShareID = 1;
        e->bMediaShareState = 1;
        vm->signalAddMediaShareBlock.sendNext(e);
        runUntilIdle();
    }
    std::shared_ptr<CVoteInfoObj> AddVote(uint64_t id) {
        auto v = std::make_shared<CVoteInfoObj>();
        v->setVoteInfo(std::make_unique<CVoteInfo>());
        v->setVoteID(id);
        v->setDwSrcUserID(kOther);
        vm->signalAddVoteBlock.sendNext(v);
        runUntilIdle();
        return v;
    }
    // The block on screen and listed in the room's layout as active.
    void Show(uint64_t id, int32_t type, bool listed = true) {
        auto o = Obj(id, type);
        if (listed) {
            auto list = room->layoutModel()->dataBlockList.get();
            list.push_back(o);
            room->layoutModel()->dataBlockList.set(list);
        }
        room->layoutModel()->dataActiveBlockObj.set(o);
        settle();
    }
    zmplatform::UIView* OnScreen() const {
        auto& subs = area->contentView()->subviews();
        return subs.empty() ? nullptr : subs.back().get();
    }
    DataBlockView* Block(const std::string& id) const {
        return dynamic_cast<DataBlockView*>(window->viewWithAccessibilityIdentifier(id));
    }
    std::string Tip() const {
        auto hud = ZMAppHUD::hud();
        return hud && !hud->isHidden() && hud->label() ? hud->label()->text() : "";
    }
    zmplatform::UIAlertController* Alert() const {
        zmplatform::UIViewController* vc = meeting.get();
        while (vc) {
            if (auto* a = dynamic_cast<zmplatform::UIAlertController*>(vc)) return a;
            vc = vc->presentedViewController();
        }
        return nullptr;
    }
    // Presses the alert's action titled title.
    bool Press(const std::string& title) {
        auto* alert = Alert();
        if (!alert) return false;
        for (const auto& a : alert->actions())
            if (a->title() == title) {
                bool ok = alert->pressAction(a.get());
                for (int i = 0; i < 3; ++i) advance(300);
                return ok;
            }
        return false;
    }
    size_t ServiceBlocks() const { return service->dataBlockViewArray.get().size(); }

    std::shared_ptr<AppDelegateState> app;
    std::shared_ptr<zmplatform::UIViewController> meeting;
    std::shared_ptr<DataAreaViewController> area;
    std::shared_ptr<DataAreaViewModel> vm;
    std::vector<std::string> events;
};

}  // namespace areatest
