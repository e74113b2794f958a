#pragma once
// The system's broadcast picker: a view holding one button (an image view inside it) that asks
// the platform to start a screen broadcast. The picker names the extension it prefers (empty:
// the system lists every broadcast extension) and whether the sheet offers the microphone.
//
// The inner button reacts to the control event the system's picker reacts to: touch-up-inside
// from system version 13.0 on, touch-down below (PlatformInfo's version, read at the touch).
// Each reaction is a broadcast request: it is recorded (requests(), for tests and the
// console) and handed to the broadcast-request hook, which the broadcast link installs; while
// no hook is installed the request is only recorded.
//
// Main thread only; the hook and the record are process-wide and touched on the main thread
// only, no lock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

class RPSystemBroadcastPickerView : public UIView {
public:
    struct Request {
        std::string preferredExtension;
        bool showsMicrophoneButton = false;
        unsigned controlEvent = 0;  // the event the button reacted to
    };
    using RequestHook = std::function<void(const Request&)>;

    explicit RPSystemBroadcastPickerView(const CGRect& frame = CGRectZero);

    const std::string& preferredExtension() const { return m_preferredExtension; }
    void setPreferredExtension(std::string bundleIdentifier) { m_preferredExtension = std::move(bundleIdentifier); }
    bool showsMicrophoneButton() const { return m_showsMicrophoneButton; }
    void setShowsMicrophoneButton(bool on) { m_showsMicrophoneButton = on; }

    // The inner button (also reachable through the subviews).
    const std::shared_ptr<UIButton>& button() const { return m_button; }

    // Installs the hook (an empty one uninstalls).
    static void setBroadcastRequestHook(RequestHook hook);
    static const std::vector<Request>& requests();
    static void clearRequests();
    // The event the picker reacts to on the running system version.
    static unsigned reactingControlEvent();

private:
    void buttonEvent(unsigned event);

    std::string m_preferredExtension;
    bool m_showsMicrophoneButton = true;
    std::shared_ptr<UIButton> m_button;
};

}  // namespace zmplatform
