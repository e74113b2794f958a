#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"

#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using rx::Unit;

namespace {

std::string ListText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

}  // namespace

ZMMeetingListViewController::~ZMMeetingListViewController() { m_bindings.dispose(); }

void ZMMeetingListViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto vm = listViewModel();
    if (!vm || !vm->joinMeetingCommand()) return;
    std::weak_ptr<ZMMeetingListViewController> weak =
        std::static_pointer_cast<ZMMeetingListViewController>(shared_from_this());

    // The overlay follows the join, from the command's current state on.
    m_bindings.add(vm->joinMeetingCommand()->executing().deliverOnMainThread().subscribe([weak](const bool& on) {
        auto self = weak.lock();
        if (!self) return;
        if (on) {
            ZMAppHUD::showEnterInfomation(nullptr, ListText("v2_Logining"));
        } else {
            self->stopAnyLoading();
            // A prompt left up would hand its password to a start-up that is gone.
            if (self->passwordAlert()) {
                if (UIViewController* presenter = self->passwordAlert()->presentingViewController())
                    presenter->dismissViewController(false);
            }
            // The app's own window, which an alert window may have taken the key from.
            UIApplicationDelegate* app = UIApplication::sharedApplication().delegate();
            UIWindowRef appWindow = app ? app->window() : nullptr;
            if (appWindow) appWindow->makeKeyAndVisible();
            else if (UIWindow* w = ZMAppHUD::mainWindow()) w->makeKeyAndVisible();
        }
    }));
    m_bindings.add(vm->joinMeetingCommand()
                       ->executionSignals()
                       .switchToLatest()
                       .deliverOnMainThread()
                       .subscribe([weak](const int64_t& v) {
                           auto self = weak.lock();
                           if (!self) return;
                           if (v == -2) {
                               self->incorrectPassword();
                           } else if (v == -1) {
                               self->pushEnterRoomPasswordView();
                           } else {
                               if (v == 5) MeetingRoomLoadingView::instance()->disableCancelBtn();
                               ZMAppHUD::showEnterInfomation(
                                   nullptr, ListText("startupMeetingRoomWnd_StartupState_" + std::to_string(v)));
                           }
                       }));
    // The overlay's cancel button and the closing of the meeting-language choice end this
    // screen's join (a screen whose join is not running has nothing to cancel).
    auto cancel = [weak](const Unit&) {
        auto self = weak.lock();
        if (self && self->JoinRunning()) self->CancelJoin();
    };
    m_bindings.add(MeetingRoomLoadingView::instance()->onCancelSubject().signal().subscribe(cancel));
    m_bindings.add(vm->environment().cancelMeetingSignal().deliverOnMainThread().subscribe(cancel));
}

bool ZMMeetingListViewController::JoinRunning() const {
    auto vm = listViewModel();
    return vm && vm->joinMeetingCommand() && vm->joinMeetingCommand()->isExecuting();
}

void ZMMeetingListViewController::CancelJoin() {
    if (auto vm = listViewModel()) vm->cancelJoinMeetingCommand()->execute(Unit());
}

// ---- the password prompt ----

void ZMMeetingListViewController::pushEnterRoomPasswordView() {
    RoomPasswordPrompt& prompt = Prompt();
    prompt.renew();
    prompt.show(ParentViewController::alertWindowVC());
}

RoomPasswordPrompt& ZMMeetingListViewController::Prompt() {
    if (m_prompt) return *m_prompt;
    auto self = std::static_pointer_cast<ZMMeetingListViewController>(shared_from_this());
    std::weak_ptr<ZMMeetingListViewController> weak = self;
    RoomPasswordPrompt::Handlers h;
    h.delegate = self;
    h.changed = [weak](UITextField& f) {
        if (auto s = weak.lock()) s->textDidChanged(f);
    };
    h.cancel = [weak] {
        if (auto s = weak.lock()) s->CancelJoin();
    };
    h.password = [weak](const std::string& text) {
        // A prompt pressed after its join ended has no start-up to resume.
        if (auto s = weak.lock(); s && s->JoinRunning()) s->listViewModel()->continueStartupMeetingRoom(text);
    };
    h.empty = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->messageBox("PasswordEmptyMsg", [weak](UIAlertAction&) {
            auto s2 = weak.lock();
            if (s2 && s2->JoinRunning()) s2->m_prompt->show(s2.get());
        });
    };
    m_prompt = std::make_unique<RoomPasswordPrompt>(std::move(h));
    return *m_prompt;
}

const std::shared_ptr<UIAlertController>& ZMMeetingListViewController::passwordAlert() const {
    static const std::shared_ptr<UIAlertController> none;
    return m_prompt ? m_prompt->alert() : none;
}

bool ZMMeetingListViewController::textFieldShouldReturn(UITextField& field) {
    return field.tag() != kPasswordFieldTag;
}

void ZMMeetingListViewController::textDidChanged(UITextField& field) {
    auto vm = listViewModel();
    if (!vm || field.markedTextRange()) return;
    const int64_t max = vm->maxPasswordLength();
    if (max >= 0 && Utf16::length(field.text()) > static_cast<size_t>(max)) {
        field.setText(joinrules::cutUnits(field.text(), static_cast<size_t>(max)));
        field.undoManager().removeAllActions();
    }
}

void ZMMeetingListViewController::incorrectPassword() {
    if (passwordAlert() && !passwordAlert()->textFields().empty()) passwordAlert()->textFields().front()->setText("");
    std::weak_ptr<ZMMeetingListViewController> weak =
        std::static_pointer_cast<ZMMeetingListViewController>(shared_from_this());
    messageBox("WrongMeetingPassword", [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s || !s->JoinRunning()) return;
        if (s->m_prompt) s->m_prompt->show(ParentViewController::alertWindowVC());
        else s->CancelJoin();
    });
}

// ---- the mobile-data warning ----

void ZMMeetingListViewController::consumeTrafficHint(const std::shared_ptr<TagRoomInfoObj>& room) {
    std::weak_ptr<ZMMeetingListViewController> weak =
        std::static_pointer_cast<ZMMeetingListViewController>(shared_from_this());
    showTrafficHint(*this, [weak, room] {
        auto s = weak.lock();
        if (auto vm = s ? s->listViewModel() : nullptr) vm->joinMeetingCommand()->execute(room);
    });
}

void ZMMeetingListViewController::showTrafficHint(UIViewController& presenter, std::function<void()> join) {
    auto alert = UIAlertController::alertControllerWithTitle("", ListText("WiFiAndWWANEnterWithWWAN"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(ListText("RecieveVideo"), UIAlertActionStyle::Cancel,
                                                    [join](UIAlertAction&) { join(); }));
    alert->addAction(UIAlertAction::actionWithTitle(ListText("RecieveAudioOnly"), UIAlertActionStyle::Default,
                                                    [join](UIAlertAction&) {
                                                        UserDefaults& d = UserDefaults::standard();
                                                        d.set(NetworkConfigUtils::kNetworkPolicyKey, Value(int64_t(0)));
                                                        d.synchronize();
                                                        join();
                                                    }));
    presenter.presentViewController(alert, true);
}
