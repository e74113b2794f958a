// The ring of a contact call: the ring tone from the bundle, played once through the audio
// device's output, and the vibration, a class-level loop of the system's vibrate sound whose
// completion plays it again until stopShake.
//
// A missing or unreadable tone leaves no player: the call rings silently (the vibration and the
// call's countdown do not depend on it). Main thread only.
#pragma once

#include <memory>
#include <string>

namespace zmplatform {
class AVAudioPlayer;
}

class ZMShakeSoundManager {
public:
    static constexpr const char* kRingTone = "ring.mp3";

    ~ZMShakeSoundManager();

    // startPlaySound: with "ring.mp3".
    void startPlaySound();
    // Does nothing while a player exists; otherwise plays the main bundle's resource of that
    // whole name once (no loops).
    void startPlaySound(const std::string& resource);
    // Stops and drops the player, if any.
    void stopPlaySound();
    const std::shared_ptr<zmplatform::AVAudioPlayer>& audioPlayer() const { return m_audioPlayer; }

    // The vibration loop: on until stopShake (the buzz under way then ends, no new one starts).
    static void startShake();
    static void stopShake();

private:
    std::shared_ptr<zmplatform::AVAudioPlayer> m_audioPlayer;
};
