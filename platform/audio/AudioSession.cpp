#include "platform/audio/AudioSession.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace zmplatform {

const char* audioSessionCategoryName(AudioSessionCategory category) {
    switch (category) {
        case AudioSessionCategory::Ambient: return "Ambient";
        case AudioSessionCategory::SoloAmbient: return "SoloAmbient";
        case AudioSessionCategory::Playback: return "Playback";
        case AudioSessionCategory::Record: return "Record";
        case AudioSessionCategory::PlayAndRecord: return "PlayAndRecord";
    }
    return "?";
}

std::shared_ptr<AudioSession> AudioSession::create() { return std::shared_ptr<AudioSession>(new AudioSession()); }

std::shared_ptr<AudioSession> AudioSession::shared() {
    static const std::shared_ptr<AudioSession> instance = create();
    return instance;
}

AudioSession::~AudioSession() { joinAnswers(); }

void AudioSession::joinAnswers() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        threads.swap(m_answers);
    }
    for (std::thread& t : threads) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // a handler waiting for the answers: its own thread ends by itself
        else
            t.join();
    }
}

void AudioSession::waitForRecordPermissionAnswers() { joinAnswers(); }

std::vector<std::string> AudioSession::outputPortTypes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outputPorts.empty() ? std::vector<std::string>{m_route} : m_outputPorts;
}

void AudioSession::setOutputPortTypes(std::vector<std::string> types) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputPorts = std::move(types);
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_recordPermission;
}

void AudioSession::setRecordPermissionAnswer(RecordPermission answer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_recordAnswer = answer;
}

void AudioSession::resetRecordPermission() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_recordPermission = RecordPermission::Undetermined;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> handler) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_recordPermission != RecordPermission::Undetermined) {
        // Known already: answered at once, on the caller's thread.
        const bool granted = m_recordPermission == RecordPermission::Granted;
        guard.unlock();
        if (handler) handler(granted);
        return;
    }
    m_recordPermission = m_recordAnswer;
    if (m_recordPermission == RecordPermission::Undetermined || !handler) return;
    const bool granted = m_recordPermission == RecordPermission::Granted;
    // The user's answer comes later, on a thread of its own.
    m_answers.emplace_back([this, granted, handler = std::move(handler)] {
        { std::lock_guard<std::mutex> after(m_lock); }  // not before the request returned
        handler(granted);
    });
}

void AudioSession::reset() {
    joinAnswers();
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputPorts.clear();
    m_recordPermission = RecordPermission::Undetermined;
    m_recordAnswer = RecordPermission::Granted;
    m_category = AudioSessionCategory::SoloAmbient;
    m_options = 0;
    m_active = false;
    m_speakerOverride = false;
    m_outputVolume = 1.0;
    m_route = "Speaker";
    m_interruptionType = kAudioSessionInterruptionShouldResume;
    m_interruption = nullptr;
    m_routeListeners.clear();
    m_failures.clear();
    m_log.clear();
}

int AudioSession::failure(AudioSessionOp op) const {
    auto it = m_failures.find(op);
    return it == m_failures.end() ? 0 : it->second;
}

void AudioSession::note(std::string line) { m_log.push_back(std::move(line)); }

int AudioSession::initialize(InterruptionListener listener) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::Initialize)) return status;
    m_interruption = std::move(listener);
    return 0;
}

int AudioSession::setCategory(AudioSessionCategory category, uint32_t options) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::SetCategory)) return status;
    m_category = category;
    m_options = options;
    note(std::string("category ") + audioSessionCategoryName(category) + " options " + std::to_string(options));
    return 0;
}

AudioSessionCategory AudioSession::category() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_category;
}

uint32_t AudioSession::categoryOptions() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_options;
}

int AudioSession::setActive(bool active) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::SetActive)) return status;
    m_active = active;
    note(active ? "active 1" : "active 0");
    return 0;
}

bool AudioSession::active() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_active;
}

int AudioSession::overrideOutputToSpeaker(bool speaker) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::OverrideOutput)) return status;
    m_speakerOverride = speaker;
    note(speaker ? "override speaker" : "override none");
    return 0;
}

bool AudioSession::speakerOverride() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_speakerOverride;
}

int AudioSession::setPreferredIOBufferDuration(double seconds) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::PreferredBufferDuration)) return status;
    std::ostringstream line;
    line << "preferred buffer " << seconds;
    note(line.str());
    return 0;
}

int AudioSession::setPreferredSampleRate(double hz) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::PreferredSampleRate)) return status;
    if (!(hz >= 8000 && hz <= 48000)) return -50;
    std::ostringstream line;
    line << "preferred rate " << hz;
    note(line.str());
    return 0;
}

double AudioSession::outputVolume() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outputVolume;
}

void AudioSession::setOutputVolume(double volume) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputVolume = volume;
}

int AudioSession::routeName(std::string* name) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::RouteName)) return status;
    if (name != nullptr) *name = m_route;
    return 0;
}

void AudioSession::setRouteName(std::string name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_route = std::move(name);
    m_outputPorts.clear();
}

int AudioSession::addRouteChangeListener(RouteChangeListener listener) {
    std::lock_guard<std::mutex> guard(m_lock);
    const int id = m_nextListener++;
    m_routeListeners.emplace(id, std::move(listener));
    return id;
}

void AudioSession::removeRouteChangeListener(int id) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_routeListeners.erase(id);
    const auto self = std::this_thread::get_id();
    m_routeCallDone.wait(guard, [&] {
        return std::none_of(m_routeCalls.begin(), m_routeCalls.end(),
                            [&](const auto& call) { return call.first == id && call.second != self; });
    });
}

size_t AudioSession::routeChangeListeners() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_routeListeners.size();
}

void AudioSession::injectRouteChange(uint32_t reason, std::string newRoute) {
    std::vector<std::pair<int, RouteChangeListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!newRoute.empty()) {
            m_route = std::move(newRoute);
            m_outputPorts.clear();
        }
        for (const auto& [id, listener] : m_routeListeners) listeners.emplace_back(id, listener);
    }
    for (const auto& [id, listener] : listeners) {
        const std::pair<int, std::thread::id> call{id, std::this_thread::get_id()};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!listener || m_routeListeners.count(id) == 0) continue;  // removed meanwhile
            m_routeCalls.push_back(call);
        }
        listener(reason);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_routeCalls.erase(std::find(m_routeCalls.begin(), m_routeCalls.end(), call));
        }
        m_routeCallDone.notify_all();
    }
}

void AudioSession::injectInterruption(uint32_t state, uint32_t type) {
    InterruptionListener listener;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_interruptionType = type;
        listener = m_interruption;
    }
    if (listener) listener(state);
}

int AudioSession::interruptionType(uint32_t* type) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (int status = failure(AudioSessionOp::InterruptionType)) return status;
    if (type != nullptr) *type = m_interruptionType;
    return 0;
}

void AudioSession::failOp(AudioSessionOp op, int status) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (status == 0) m_failures.erase(op);
    else m_failures[op] = status;
}

std::vector<std::string> AudioSession::log() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void AudioSession::clearLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

}  // namespace zmplatform
