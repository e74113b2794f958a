#include "platform/replaykit/RPSystemBroadcastPickerView.h"

#include <cstdlib>

#include "platform/Console.h"
#include "platform/video/PlatformInfo.h"

namespace zmplatform {

namespace {

struct PickerState {
    RPSystemBroadcastPickerView::RequestHook hook;
    std::vector<RPSystemBroadcastPickerView::Request> requests;
};

PickerState& State() {
    static auto* state = new PickerState();  // lives as long as the process
    return *state;
}

int MajorVersion() { return std::atoi(PlatformInfo::shared().systemVersion().c_str()); }

}  // namespace

RPSystemBroadcastPickerView::RPSystemBroadcastPickerView(const CGRect& frame) : UIView(frame) {
    m_button = make<UIButton>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    m_button->setAccessibilityIdentifier("broadcastPickerButton");
    // The system's button draws its glyph in an image view of its own.
    m_button->addSubview(make<UIImageView>());
    addSubview(m_button);
    for (unsigned event : {unsigned(UIControlEventTouchDown), unsigned(UIControlEventTouchUpInside)}) {
        // The button lives in this view: a raw pointer to it cannot outlive it.
        RPSystemBroadcastPickerView* self = this;
        m_button->addTarget([self, event](UIControl&) { self->buttonEvent(event); }, event);
    }
}

unsigned RPSystemBroadcastPickerView::reactingControlEvent() {
    return MajorVersion() >= 13 ? unsigned(UIControlEventTouchUpInside) : unsigned(UIControlEventTouchDown);
}

void RPSystemBroadcastPickerView::buttonEvent(unsigned event) {
    if (event != reactingControlEvent()) return;
    Request request{m_preferredExtension, m_showsMicrophoneButton, event};
    PickerState& state = State();
    state.requests.push_back(request);
    ConsoleWrite("broadcast picker: request for '" + request.preferredExtension + "'");
    if (state.hook) {
        RequestHook hook = state.hook;  // the hook may replace itself
        hook(request);
    }
}

void RPSystemBroadcastPickerView::setBroadcastRequestHook(RequestHook hook) { State().hook = std::move(hook); }

const std::vector<RPSystemBroadcastPickerView::Request>& RPSystemBroadcastPickerView::requests() {
    return State().requests;
}

void RPSystemBroadcastPickerView::clearRequests() { State().requests.clear(); }

}  // namespace zmplatform
