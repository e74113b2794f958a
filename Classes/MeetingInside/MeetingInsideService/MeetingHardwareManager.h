// Whether the app may use the microphone and the camera, the headset test, and the audio
// session's play-and-record set-up that meetings need. One per process (instance).
//
// The combined check runs once when the meeting screen loads, on a background queue: nothing
// when the user dismissed the access tip for this app version (the bundle's "CFBundleVersion"
// stored under "shouldTipAccessInMainframe"); else the session in play-and-record (routed to
// the speaker unless a headset is plugged in) and active, setPlayAndRecord, the record
// permission asked (a refusal clears accessToMicrophone when it arrives) and accessToCamera
// from checkCamera. done, when given, runs on that queue once the check has finished (the
// permission's answer may come later).
//
// Threads: any; the two access flags are observable properties, safe from any thread (the
// permission's answer writes one on the system's thread, and its observers run there).
#pragma once

#include <functional>

#include "platform/reactive/Subject.h"

class MeetingHardwareManager {
public:
    static constexpr const char* kShouldTipAccessKey = "shouldTipAccessInMainframe";

    static MeetingHardwareManager& instance();

    void checkMicphoneAndCamera(std::function<void()> done = nullptr);
    // Asks for record permission: NO when the refusal is known before the request returns.
    bool checkMicphone();
    // NO when camera capture is restricted or denied; YES otherwise (also when never asked).
    bool checkCamera() const;
    // An output port of the current route is headphones or a Bluetooth hands-free set.
    bool isHeadsetPluggedIn() const;
    // Play-and-record mixing with others, Bluetooth allowed, speaker by default; active; output
    // to the speaker. Errors are not examined.
    static void setPlayAndRecord();

    bool accessToMicrophone() const { return m_accessToMicrophone.get(); }
    void setAccessToMicrophone(bool on) { m_accessToMicrophone.set(on); }
    bool accessToCamera() const { return m_accessToCamera.get(); }
    void setAccessToCamera(bool on) { m_accessToCamera.set(on); }
    // Observed by the meeting screen: the value now, then every assignment.
    zmplatform::rx::Signal<bool> accessToMicrophoneSignal() const { return m_accessToMicrophone.signal(); }
    zmplatform::rx::Signal<bool> accessToCameraSignal() const { return m_accessToCamera.signal(); }

private:
    MeetingHardwareManager() = default;
    zmplatform::rx::Property<bool> m_accessToMicrophone{true};
    zmplatform::rx::Property<bool> m_accessToCamera{true};
};
