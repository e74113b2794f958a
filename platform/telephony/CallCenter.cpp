#include "platform/telephony/CallCenter.h"

#include <algorithm>

namespace zmplatform {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<CallCenter>> centres;
};

Registry& TheRegistry() {
    static auto* registry = new Registry();  // lives as long as the process
    return *registry;
}

}  // namespace

CallCenter::CallCenter() : m_queue("com.zmeeting.callcenter") {}

CallCenter::~CallCenter() = default;

std::shared_ptr<CallCenter> CallCenter::make() {
    std::shared_ptr<CallCenter> centre(new CallCenter());
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.centres.erase(std::remove_if(r.centres.begin(), r.centres.end(), [](const auto& w) { return w.expired(); }),
                    r.centres.end());
    r.centres.push_back(centre);
    return centre;
}

void CallCenter::setCallEventHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
}

std::vector<PhoneCall> CallCenter::currentCalls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void CallCenter::drain() const { m_queue.sync([] {}); }

void CallCenter::deliver(const PhoneCall& call) {
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find_if(m_calls.begin(), m_calls.end(), [&](const PhoneCall& c) { return c.callID == call.callID; });
        if (call.callState == kCallStateDisconnected) {
            if (it != m_calls.end()) m_calls.erase(it);
        } else if (it != m_calls.end()) {
            it->callState = call.callState;
        } else {
            m_calls.push_back(call);
        }
        handler = m_handler;
    }
    if (handler) handler(call);
}

bool CallCenter::report(const std::string& callID, int64_t state) {
    if (callID.empty() || state < kCallStateDialing || state > kCallStateDisconnected) return false;
    std::vector<std::shared_ptr<CallCenter>> live;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const auto& w : r.centres)
            if (auto c = w.lock()) live.push_back(std::move(c));
    }
    const PhoneCall call{callID, state};
    for (const auto& c : live) {
        std::weak_ptr<CallCenter> weak = c;
        c->m_queue.async([weak, call] {
            if (auto centre = weak.lock()) centre->deliver(call);
        });
    }
    return true;
}

int64_t CallCenter::stateOfWord(const std::string& word) {
    if (word == "dial") return kCallStateDialing;
    if (word == "incoming") return kCallStateIncoming;
    if (word == "connect") return kCallStateConnected;
    if (word == "end") return kCallStateDisconnected;
    return -1;
}

}  // namespace zmplatform
