#include "Classes/MeetingFront/Login/JoinMeeting/RoomPasswordPrompt.h"

#include <utility>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"

using namespace zmplatform;

namespace {

std::string PromptText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

UITextField* FieldOf(UIAlertController& alert) {
    return alert.textFields().empty() ? nullptr : alert.textFields().front();
}

}  // namespace

RoomPasswordPrompt::RoomPasswordPrompt(Handlers handlers) : m_handlers(std::move(handlers)) {}

void RoomPasswordPrompt::renew() {
    auto alert = UIAlertController::alertControllerWithTitle(PromptText("EnterTheMeetingPasswordToAttendTheMeeting"), "",
                                                             UIAlertControllerStyle::Alert);
    const Handlers& h = m_handlers;
    alert->addTextField([&](UITextField& f) {
        f.setSecureTextEntry(true);
        f.setTag(kFieldTag);
        f.setAccessibilityIdentifier("roomPasswordPromptField");
        f.setPlaceholder(PromptText("InputConfPassword"));
        if (auto delegate = h.delegate.lock()) f.setDelegate(delegate);
        f.addTarget([changed = h.changed](UIControl& c) {
            if (auto* tf = dynamic_cast<UITextField*>(&c); tf && changed) changed(*tf);
        }, UIControlEventEditingChanged);
    });
    // The alert holds its actions: they hold it weakly, and keep it while they run.
    std::weak_ptr<UIAlertController> weak = alert;
    alert->addAction(UIAlertAction::actionWithTitle(PromptText("Cancel"), UIAlertActionStyle::Default,
                                                    [weak, cancel = h.cancel](UIAlertAction&) {
                                                        if (auto a = weak.lock())
                                                            if (UITextField* f = FieldOf(*a)) f->resignFirstResponder();
                                                        if (cancel) cancel();
                                                    }));
    alert->addAction(UIAlertAction::actionWithTitle(
        PromptText("confirm"), UIAlertActionStyle::Default,
        [weak, password = h.password, empty = h.empty](UIAlertAction&) {
            auto a = weak.lock();
            if (!a) return;
            UITextField* f = FieldOf(*a);
            const std::string text = f ? f->text() : std::string();
            if (text.empty()) {
                if (empty) empty();
                return;
            }
            if (password) password(text);
            f->resignFirstResponder();
        }));
    m_alert = std::move(alert);
    m_shown = false;
}

void RoomPasswordPrompt::show(UIViewController* from) {
    if (!from) return;
    if (!m_alert || m_alert->presentingViewController() || m_shown) renew();
    m_shown = true;
    from->presentViewController(m_alert, true);
}
