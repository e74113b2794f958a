// The process's audio session: the category audio runs in, whether it is active, the current
// route (a name such as "Speaker" or "Headphones") and whether output is forced to the
// loudspeaker. Without a phone's audio system, route changes and interruptions (a call
// coming in) are injected by the caller, usually a test; listeners hear of them on the
// injecting thread.
//
// The route's output ports have types (kAudioSessionPort...): by default the route's name is
// its one port's type; setOutputPortTypes gives a route of several ports.
//
// Record permission: the user's answer is settable (setRecordPermissionAnswer, granted by
// default). requestRecordPermission asks while undetermined: the answer becomes the permission
// at once, but its handler is called later, on a thread of its own (as the system delivers the
// user's answer). Once the answer is known a request answers it at once, on the caller's
// thread, without asking.
//
// Every change is kept as a line of the session's log (log()): "category <name> options <n>",
// "active <0|1>", "override speaker", "override none", "preferred buffer <seconds>",
// "preferred rate <hz>". Any operation can be made to fail with failOp().
//
// Thread-safe; one lock, never held while a listener runs, so listeners may call back. Once
// removeRouteChangeListener returns, the listener is not called any more: the removal waits for
// a call of it under way on another thread (so that listener must not wait for the remover),
// and a route change already being reported skips it. A listener may remove itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zmplatform {

enum class AudioSessionCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

// Category options (bits).
enum : uint32_t {
    kAudioSessionMixWithOthers = 1,
    kAudioSessionDuckOthers = 2,
    kAudioSessionAllowBluetooth = 4,
    kAudioSessionDefaultToSpeaker = 8,
};

// Route-change reasons.
enum : uint32_t {
    kAudioRouteChangeUnknown = 0,
    kAudioRouteChangeNewDeviceAvailable = 1,
    kAudioRouteChangeOldDeviceUnavailable = 2,
    kAudioRouteChangeCategoryChange = 3,
    kAudioRouteChangeOverride = 4,
};

// Interruption states and types.
enum : uint32_t {
    kAudioSessionEndInterruption = 0,
    kAudioSessionBeginInterruption = 1,
    kAudioSessionInterruptionShouldResume = 1,
    kAudioSessionInterruptionShouldNotResume = 2,
};

// Output port types.
inline constexpr const char* kAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* kAudioSessionPortBuiltInReceiver = "Receiver";
inline constexpr const char* kAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* kAudioSessionPortBluetoothHFP = "BluetoothHFP";
inline constexpr const char* kAudioSessionPortBluetoothA2DP = "BluetoothA2DP";

enum class RecordPermission { Undetermined, Denied, Granted };

enum class AudioSessionOp {
    Initialize, SetCategory, SetActive, OverrideOutput, PreferredBufferDuration, PreferredSampleRate,
    InterruptionType, RouteName,
};

const char* audioSessionCategoryName(AudioSessionCategory category);

class AudioSession {
public:
    using RouteChangeListener = std::function<void(uint32_t reason)>;
    using InterruptionListener = std::function<void(uint32_t state)>;

    static std::shared_ptr<AudioSession> create();
    static std::shared_ptr<AudioSession> shared();

    // Back to a fresh session: category SoloAmbient, inactive, route "Speaker", no override,
    // no listeners, no failures, empty log.
    void reset();

    // Sets up the session and takes its one interruption listener (replacing the last one).
    int initialize(InterruptionListener listener);
    int setCategory(AudioSessionCategory category, uint32_t options);
    AudioSessionCategory category() const;
    uint32_t categoryOptions() const;
    int setActive(bool active);
    bool active() const;
    // Output forced to the loudspeaker, or back to the route's own output.
    int overrideOutputToSpeaker(bool speaker);
    bool speakerOverride() const;
    int setPreferredIOBufferDuration(double seconds);
    int setPreferredSampleRate(double hz);
    double outputVolume() const;
    void setOutputVolume(double volume);

    // The current route's name; fails as injected.
    int routeName(std::string* name) const;
    void setRouteName(std::string name);

    // The types of the current route's output ports (the route's name when none were set).
    std::vector<std::string> outputPortTypes() const;
    // Until the route changes.
    void setOutputPortTypes(std::vector<std::string> types);

    RecordPermission recordPermission() const;
    // What the user answers when asked (Undetermined: the question stays unanswered and the
    // handler is never called).
    void setRecordPermissionAnswer(RecordPermission answer);
    // Forgets the permission (as if never asked).
    void resetRecordPermission();
    void requestRecordPermission(std::function<void(bool granted)> handler);
    // Returns once every answer handed out so far was delivered (tests).
    void waitForRecordPermissionAnswers();

    // Listeners of route changes, until removed by their id.
    int addRouteChangeListener(RouteChangeListener listener);
    void removeRouteChangeListener(int id);
    size_t routeChangeListeners() const;
    // Sets the route (unless newRoute is empty) and tells every route listener the reason.
    void injectRouteChange(uint32_t reason, std::string newRoute = "");
    // Sets the interruption type and tells the interruption listener the state.
    void injectInterruption(uint32_t state, uint32_t type = kAudioSessionInterruptionShouldResume);
    int interruptionType(uint32_t* type) const;

    void failOp(AudioSessionOp op, int status);  // 0 clears
    std::vector<std::string> log() const;
    void clearLog();

    ~AudioSession();

private:
    AudioSession() = default;
    void joinAnswers();
    int failure(AudioSessionOp op) const;  // with m_lock held
    void note(std::string line);           // with m_lock held

    mutable std::mutex m_lock;
    AudioSessionCategory m_category = AudioSessionCategory::SoloAmbient;
    uint32_t m_options = 0;
    bool m_active = false;
    bool m_speakerOverride = false;
    double m_outputVolume = 1.0;
    std::string m_route = "Speaker";
    std::vector<std::string> m_outputPorts;  // empty: the route's name
    RecordPermission m_recordPermission = RecordPermission::Undetermined;
    RecordPermission m_recordAnswer = RecordPermission::Granted;
    std::vector<std::thread> m_answers;  // delivering threads, joined by waitFor.../reset/end
    uint32_t m_interruptionType = kAudioSessionInterruptionShouldResume;
    InterruptionListener m_interruption;
    std::map<int, RouteChangeListener> m_routeListeners;
    // Route listener calls under way: (listener id, calling thread).
    std::vector<std::pair<int, std::thread::id>> m_routeCalls;
    std::condition_variable m_routeCallDone;
    int m_nextListener = 1;
    std::map<AudioSessionOp, int> m_failures;
    std::vector<std::string> m_log;
};

}  // namespace zmplatform
