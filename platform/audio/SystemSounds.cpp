#include "platform/audio/SystemSounds.h"

#include <algorithm>

#include "platform/MainLoop.h"

namespace zmplatform {

SystemSounds& SystemSounds::shared() {
    static SystemSounds sounds;
    return sounds;
}

bool SystemSounds::hasCompletion(SystemSoundID id) const {
    return std::any_of(m_completions.begin(), m_completions.end(), [id](const Entry& e) { return e.id == id; });
}

void SystemSounds::reset() {
    m_completions.clear();
    m_played.clear();
    m_buzzes = 0;
    m_buzzing = 0;
    ++m_generation;
}

void SystemSounds::Play(SystemSoundID id) {
    m_played.push_back(id);
    const bool buzz = id == kSystemSoundID_Vibrate;
    if (buzz) {
        ++m_buzzes;
        ++m_buzzing;
    }
    const uint64_t generation = m_generation;
    MainLoop::Main().PostDelayed(buzz ? kVibrateMs : 0, [this, id, generation] { Ended(id, generation); });
}

void SystemSounds::Ended(SystemSoundID id, uint64_t generation) {
    if (generation != m_generation) return;
    if (id == kSystemSoundID_Vibrate && m_buzzing > 0) --m_buzzing;
    auto it = std::find_if(m_completions.begin(), m_completions.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_completions.end() || !it->completion) return;
    AudioServicesSystemSoundCompletionProc completion = it->completion;  // it may remove itself
    completion(id);
}

void AudioServicesPlaySystemSound(SystemSoundID id) { SystemSounds::shared().Play(id); }

int AudioServicesAddSystemSoundCompletion(SystemSoundID id, AudioServicesSystemSoundCompletionProc completion) {
    auto& list = SystemSounds::shared().m_completions;
    auto it = std::find_if(list.begin(), list.end(), [id](const SystemSounds::Entry& e) { return e.id == id; });
    if (it != list.end())
        it->completion = std::move(completion);
    else
        list.push_back({id, std::move(completion)});
    return 0;
}

void AudioServicesRemoveSystemSoundCompletion(SystemSoundID id) {
    auto& list = SystemSounds::shared().m_completions;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const SystemSounds::Entry& e) { return e.id == id; }),
               list.end());
}

}  // namespace zmplatform
