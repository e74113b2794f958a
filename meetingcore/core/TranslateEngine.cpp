#include "meetingcore/core/TranslateEngine.h"

TranslateEngine::TranslateEngine() {
    m_mapTranslate.max_load_factor(1.0f);
    m_setLanguageCode.max_load_factor(1.0f);
    m_mapAudio.max_load_factor(1.0f);
}

void TranslateEngine::AddLanguage(const TranslateLanguage& language) {
    if (m_setLanguageCode.insert(language.lan_code).second)
        m_lsLanguage.push_back(language);
}

void TranslateEngine::Release() {
    m_mapTranslate.clear();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_mapAudio.clear();
    }
    m_setLanguageCode.clear();
    m_lsLanguage.clear();
    m_bCompleted = false;
}

bool TranslateEngine::IsTranslateEngineeCompleted() {
    return m_bCompleted;
}

int TranslateEngine::WriteTranslateMap(const TranslateInfoMap& table, bool completed) {
    for (const auto& entry : table)
        m_mapTranslate.emplace(entry);
    m_bCompleted = completed;
    for (const auto& [userID, info] : m_mapTranslate) {
        AddLanguage(info.src_lan);
        AddLanguage(info.dst_lan);
    }
    return 1;
}

const TranslateInfoMap& TranslateEngine::GetTranslateMap() {
    return m_mapTranslate;
}

const std::list<TranslateLanguage>& TranslateEngine::GetTranslateLanguageList() {
    return m_lsLanguage;
}

bool TranslateEngine::IsTranslateUser(uint32_t userID) {
    return m_mapTranslate.count(userID) != 0;
}

const TranslateInfo* TranslateEngine::GetTranslateInfo(uint32_t userID) {
    auto it = m_mapTranslate.find(userID);
    return it != m_mapTranslate.end() ? &it->second : nullptr;
}

const TranslateAudioMap& TranslateEngine::GetTranslateAudioMap() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_mapAudio;
}

void TranslateEngine::UpdateAudio(const RoomUserInfo& user) {
    const AudioChannel& channel = user.audioChannel;
    if (channel.bState == 0) {
        RemoveAudio(user.dwUserID);
    } else if (channel.bState == 2) {
        TranslateAudioInfo audio;
        audio.user_id = user.dwUserID;
        audio.is_translate_user = IsTranslateUser(user.dwUserID) ? 1 : 0;
        audio.audio_channel = channel.bID;
        audio.pause = 1;
        AddAudio(audio);
    }
}

bool TranslateEngine::IsHaveTranslateUserAudio() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (const auto& [userID, audio] : m_mapAudio) {
        if (audio.is_translate_user != 0)
            return true;
    }
    return false;
}

void TranslateEngine::AddAudio(const TranslateAudioInfo& audio) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_mapAudio.emplace(audio.user_id, audio);
}

void TranslateEngine::RemoveAudio(uint32_t userID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_mapAudio.erase(userID);
}

void TranslateEngine::ModifyAudioPauseState(uint32_t userID, uint8_t pause) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_mapAudio.find(userID);
    if (it != m_mapAudio.end())
        it->second.pause = pause;
}
