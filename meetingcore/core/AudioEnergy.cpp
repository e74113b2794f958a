#include "meetingcore/core/AudioEnergy.h"

#include "ZODudu/WAVDevice/IAudioDevice.h"

AudioEnergy::~AudioEnergy() {
    StopThread();
    SetSource(nullptr, 0);
}

void AudioEnergy::AddUser(const RoomUserInfo& user) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (RoomUserInfo& known : m_users) {
        if (known.dwUserID == user.dwUserID) {
            known = user;
            return;
        }
    }
    m_users.push_back(user);
}

void AudioEnergy::RemoveUser(uint32_t userID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_users.remove_if([&](const RoomUserInfo& u) { return u.dwUserID == userID; });
}

void AudioEnergy::ClearUser() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_users.clear();
}

std::vector<RoomUserInfo> AudioEnergy::GetUsers() const {
    WBASELIB::WAutoLock guard(&m_lock);
    return std::vector<RoomUserInfo>(m_users.begin(), m_users.end());
}

void AudioEnergy::SetSource(IAudioDevice* audio, uint64_t localUserID) {
    if (audio) audio->AddRef();
    IAudioDevice* old = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        old = m_pAudioDevice;
        m_pAudioDevice = audio;
        m_localUserID = localUserID;
    }
    if (old) old->Release();   // outside the lock: the last release destroys the device
}

bool AudioEnergy::Start(IAudioDevice* audio, const RoomUserInfo& localUser) {
    if (IsStarted()) return false;
    SetSource(audio, localUser.dwUserID);
    m_localUser = localUser;
    return StartThread();
}

uint32_t AudioEnergy::ThreadProcEx() {
    AddUser(m_localUser);
    bool hasDevice = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        hasDevice = m_pAudioDevice != nullptr;
    }
    if (!hasDevice || IsStopRequested()) return 0;
    const int32_t passes = kWindowUs / kPeriodUs;
    for (int32_t counter = 0;; ++counter) {
        GetAudioEnergy();
        if (counter >= passes) {
            CalcAverageEnergy(passes);
            const std::pair<uint64_t, int32_t> loudest = GetLoudest();
            if (m_callback && loudest.second >= kThreshold) m_callback(loudest.first, loudest.second);
            counter = 0;
        }
        if (WaitForThreadMsg(kPeriodUs / 1000, nullptr) == WBASELIB::WTHREAD_WAIT_STOP) break;
    }
    return 0;
}

void AudioEnergy::GetAudioEnergy() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_pAudioDevice) return;
    for (const RoomUserInfo& user : m_users) {
        int32_t level = 0, maximum = 0, minimum = 0;
        if (user.dwUserID == m_localUserID) {
            m_pAudioDevice->GetCapEnergy(&level, &maximum, &minimum);
            level -= 20;
        } else {
            m_pAudioDevice->GetSourceEnergy(user.audioChannel.dwSourceID, &level, &maximum, &minimum);
        }
        if (level >= kThreshold) m_samples[user.dwUserID].push_back(level);
    }
}

void AudioEnergy::CalcAverageEnergy(int32_t passes) {
    m_averages.clear();
    const size_t minimum = static_cast<size_t>(passes > 0 ? passes / 3 : 0);
    for (const auto& [userID, levels] : m_samples) {
        if (levels.size() < minimum) continue;
        int64_t sum = 0;
        int32_t count = 0;
        for (int32_t level : levels) {
            if (level > kThreshold) {
                sum += level;
                ++count;
            }
        }
        if (count != 0) m_averages[userID] = static_cast<int32_t>(sum / count);
    }
    m_samples.clear();
}

std::pair<uint64_t, int32_t> AudioEnergy::GetLoudest() const {
    std::pair<uint64_t, int32_t> loudest{0, 0};
    bool first = true;
    for (const auto& [userID, level] : m_averages) {
        if (first || level > loudest.second) loudest = {userID, level};
        first = false;
    }
    return loudest;
}
