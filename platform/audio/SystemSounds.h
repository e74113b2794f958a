// The system-sound services: short sounds the system plays by id, each with an optional
// completion callback that runs when a play of that id ends. The one sound this machine has is
// the vibration, kSystemSoundID_Vibrate (4095): a silent buzz of kVibrateMs on the main loop's
// clock (so the test clock drives it), counted so that tests and the script driver can see the
// device buzz. Any other id is recorded as played and completes at once (on the next turn).
//
// AudioServicesAddSystemSoundCompletion registers (or replaces) the callback of an id;
// AudioServicesRemoveSystemSoundCompletion removes it: a buzz under way then ends without its
// completion, so a callback that plays the sound again makes a loop that the removal ends.
//
// Main thread only, no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zmplatform {

using SystemSoundID = uint32_t;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

// Runs on the main loop when a play of its id ended.
using AudioServicesSystemSoundCompletionProc = std::function<void(SystemSoundID id)>;

void AudioServicesPlaySystemSound(SystemSoundID id);
// 0 (success) always.
int AudioServicesAddSystemSoundCompletion(SystemSoundID id, AudioServicesSystemSoundCompletionProc completion);
void AudioServicesRemoveSystemSoundCompletion(SystemSoundID id);

class SystemSounds {
public:
    static constexpr uint32_t kVibrateMs = 400;

    static SystemSounds& shared();
    // Whether a buzz is under way now.
    bool vibrating() const { return m_buzzing > 0; }
    // Buzzes started since the last reset.
    uint64_t buzzCount() const { return m_buzzes; }
    // Every id played, in order.
    const std::vector<SystemSoundID>& played() const { return m_played; }
    bool hasCompletion(SystemSoundID id) const;
    // Nothing played, no completions (between tests). Plays under way end silently.
    void reset();

private:
    friend void AudioServicesPlaySystemSound(SystemSoundID id);
    friend int AudioServicesAddSystemSoundCompletion(SystemSoundID, AudioServicesSystemSoundCompletionProc);
    friend void AudioServicesRemoveSystemSoundCompletion(SystemSoundID);
    void Play(SystemSoundID id);
    void Ended(SystemSoundID id, uint64_t generation);

    struct Entry {
        SystemSoundID id;
        AudioServicesSystemSoundCompletionProc completion;
    };
    std::vector<Entry> m_completions;
    std::vector<SystemSoundID> m_played;
    uint64_t m_buzzes = 0;
    int m_buzzing = 0;
    uint64_t m_generation = 1;  // bumped by reset: ends of older plays are dropped
};

}  // namespace zmplatform
