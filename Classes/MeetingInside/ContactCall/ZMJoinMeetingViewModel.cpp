#include "Classes/MeetingInside/ContactCall/ZMJoinMeetingViewModel.h"

#include <algorithm>
#include <cmath>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingFront/Login/JoinMeeting/RoomPasswordPrompt.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Lifetime.h"

using namespace zmplatform;
using Unit = rx::Unit;

namespace {

constexpr uint64_t kPrivateServer = 2;
constexpr double kTipSeconds = 1.4;

std::string JoinPresenterText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

UIView* DelegateWindow() {
    UIApplicationDelegate* delegate = UIApplication::sharedApplication().delegate();
    UIWindowRef window = delegate ? delegate->window() : nullptr;
    return window ? window.get() : ZMAppHUD::mainWindow();
}

void MakeDelegateWindowKey() {
    UIApplicationDelegate* delegate = UIApplication::sharedApplication().delegate();
    UIWindowRef window = delegate ? delegate->window() : nullptr;
    if (window) window->makeKeyAndVisible();
    else if (UIWindow* w = ZMAppHUD::mainWindow()) w->makeKeyAndVisible();
}

void Present(const std::shared_ptr<UIAlertController>& alert, UIViewController* from) {
    if (!from) return;
    while (UIViewController* above = from->presentedViewController()) {
        if (above->isBeingDismissed()) break;
        from = above;
    }
    from->presentViewController(alert, true);
}

void DismissIfShown(const std::weak_ptr<UIAlertController>& weak) {
    auto alert = weak.lock();
    if (!alert || !alert->presentingViewController() || alert->isBeingDismissed()) return;
    alert->presentingViewController()->dismissViewController(true);
}

}  // namespace

ZMJoinMeetingViewModel::ZMJoinMeetingViewModel() = default;

ZMJoinMeetingViewModel::~ZMJoinMeetingViewModel() { m_bindings.dispose(); }

void ZMJoinMeetingViewModel::initialize() {
    ZMViewModel::initialize();
    bindViewModel();
}

void ZMJoinMeetingViewModel::bindViewModel() {
    m_viewModel = ZMViewModel::create<KALDOJoinMeetingViewModel>();
    std::weak_ptr<ZMJoinMeetingViewModel> weak = std::static_pointer_cast<ZMJoinMeetingViewModel>(shared_from_this());
    const auto& join = m_viewModel->callJoinMeetingCommand();
    m_bindings.add(join->executing().skip(1).subscribe([weak](const bool& on) {
        auto self = weak.lock();
        if (!self) return;
        if (on) {
            ZMAppHUD::showEnterInfomation(DelegateWindow(), JoinPresenterText("v2_Logining"));
        } else {
            self->stopAnyLoading();
            MakeDelegateWindowKey();
        }
    }));
    m_bindings.add(join->executionSignals().switchToLatest().deliverOnMainThread().subscribe([weak](const int64_t& v) {
        auto self = weak.lock();
        if (!self) return;
        if (v == -1) {
            self->pushEnterRoomPasswordView();
        } else if (v == -2) {
            self->incorrectPassword();
        } else {
            if (v == 5) MeetingRoomLoadingView::instance()->disableCancelBtn();
            ZMAppHUD::showEnterInfomation(DelegateWindow(),
                                          JoinPresenterText("startupMeetingRoomWnd_StartupState_" + std::to_string(v)));
        }
    }));
    m_bindings.add(MeetingRoomLoadingView::instance()->onCancelSubject().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        // Only a join of ours is cancelled: the join screen's overlay serves its own join.
        if (self && self->m_viewModel->callJoinMeetingCommand()->isExecuting()) self->cancelEnter();
    }));
    m_bindings.add(m_viewModel->errors().signal().deliverOnMainThread().subscribe([weak](const Error& error) {
        auto self = weak.lock();
        if (!self) return;
        ZMAppHUD::stopBusyHUD();
        if (!ZMError::hasDescription(error)) return;
        const uint64_t type = ZMError::messageType(error);
        if (type == ZMError::kMessageBox) self->messageBox(error.localizedDescription());
        else if (type == ZMError::kOverlayText) ZMAppHUD::showHUDAddTo(nullptr, error.localizedDescription());
        else self->showTip(error.localizedDescription());
    }));
    m_bindings.add(m_viewModel->executing().signal().subscribe([](const bool& on) {
        if (on) ZMAppHUD::showBusyHUD();
        else ZMAppHUD::stopBusyHUD();
    }));
}

std::shared_ptr<UIAlertController> ZMJoinMeetingViewModel::passwordAlert() const {
    return m_prompt ? m_prompt->alert() : nullptr;
}

RoomPasswordPrompt& ZMJoinMeetingViewModel::Prompt() {
    if (m_prompt) return *m_prompt;
    auto self = std::static_pointer_cast<ZMJoinMeetingViewModel>(shared_from_this());
    std::weak_ptr<ZMJoinMeetingViewModel> weak = self;
    RoomPasswordPrompt::Handlers h;
    h.delegate = std::static_pointer_cast<UITextFieldDelegate>(self);
    h.changed = [weak](UITextField& f) {
        if (auto s = weak.lock()) s->textDidChanged(f);
    };
    h.cancel = [weak] {
        if (auto s = weak.lock()) s->cancelEnter();
    };
    h.password = [weak](const std::string& text) {
        if (auto s = weak.lock()) s->onInputRoomPwd(text);
    };
    h.empty = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->messageBox("PasswordEmptyMsg", [weak](UIAlertAction&) {
            auto s2 = weak.lock();
            if (!s2) return;
            if (s2->m_prompt && s2->m_prompt->alert()) s2->m_prompt->show(zmext::zm_currentController());
            else s2->cancelEnter();
        });
    };
    m_prompt = std::make_unique<RoomPasswordPrompt>(std::move(h));
    return *m_prompt;
}

void ZMJoinMeetingViewModel::pushEnterRoomPasswordView() {
    RoomPasswordPrompt& prompt = Prompt();
    prompt.renew();
    UIViewController* from = alertWindowVC();
    if (!prompt.alert() || !from) {
        cancelEnter();
        return;
    }
    prompt.show(from);
}

void ZMJoinMeetingViewModel::incorrectPassword() {
    if (m_prompt && m_prompt->alert())
        if (!m_prompt->alert()->textFields().empty()) m_prompt->alert()->textFields().front()->setText("");
    std::weak_ptr<ZMJoinMeetingViewModel> weak = std::static_pointer_cast<ZMJoinMeetingViewModel>(shared_from_this());
    messageBox("WrongMeetingPassword", [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->m_prompt && s->m_prompt->alert()) s->m_prompt->show(s->alertWindowVC());
        else s->cancelEnter();
    });
}

void ZMJoinMeetingViewModel::onInputRoomPwd(const std::string& text) {
    if (text.empty()) return;
    m_viewModel->environment().inputMeetingPwd(text);
}

void ZMJoinMeetingViewModel::cancelEnter() { m_viewModel->cancelJoinMeeting()->execute(Unit()); }

void ZMJoinMeetingViewModel::stopAnyLoading() {
    ZMAppHUD::stopBusyHUD();
    ZMAppHUD::stopEnterInfo();
}

UIViewController* ZMJoinMeetingViewModel::alertWindowVC() { return ZMAppHUD::alertWindowVC(); }

void ZMJoinMeetingViewModel::messageBox(const std::string& text) { messageBox(text, nullptr); }

void ZMJoinMeetingViewModel::messageBox(const std::string& text, std::function<void(UIAlertAction&)> handler) {
    auto alert = UIAlertController::alertControllerWithTitle(JoinPresenterText("AlertViewTitleInfo"), JoinPresenterText(text),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(JoinPresenterText("iknow"), UIAlertActionStyle::Cancel,
                                                    [handler](UIAlertAction& action) {
                                                        if (handler) handler(action);
                                                    }));
    Present(alert, alertWindowVC());
    // Opening the app by a URL takes the box away, for as long as this object lives.
    if (AppDelegateState* state = AppDelegateState::shared()) {
        std::weak_ptr<UIAlertController> weakAlert = alert;
        m_bindings.add(state->urlEntryDone()
                           .signal()
                           .takeUntil(rx::willDealloc(*alert))
                           .subscribe([weakAlert](const std::tuple<>&) { DismissIfShown(weakAlert); }));
    }
}

void ZMJoinMeetingViewModel::showTip(const std::string& text) { showTip(text, kTipSeconds); }

void ZMJoinMeetingViewModel::showTip(const std::string& text, double delaySeconds) {
    auto alert = UIAlertController::alertControllerWithTitle(JoinPresenterText(text), "", UIAlertControllerStyle::Alert);
    Present(alert, alertWindowVC());
    const double ms = std::isfinite(delaySeconds) ? std::clamp(delaySeconds * 1000, 0.0, 86400000.0) : 0;
    std::weak_ptr<UIAlertController> weak = alert;
    DispatchQueue::main().after(static_cast<uint32_t>(std::llround(ms)), [alert, weak] {
        (void)alert;  // kept until it is taken away
        DismissIfShown(weak);
    });
}

bool ZMJoinMeetingViewModel::textFieldShouldReturn(UITextField& field) { return field.tag() != kPasswordFieldTag; }

void ZMJoinMeetingViewModel::textDidChanged(UITextField& field) {
    const bool publicLogin = m_viewModel->environment().serverType() != kPrivateServer;
    const size_t max = publicLogin ? kPublicPasswordMax : kPrivatePasswordMax;
    if (field.markedTextRange()) return;  // still composing
    const std::string cut = joinrules::cutUnits(field.text(), max);
    if (cut == field.text()) return;
    field.setText(cut);
    field.undoManager().removeAllActions();
}
