// Simultaneous interpretation in the current room: who the interpreters are and between which
// languages each one translates, the languages that occur (each code once, in order of first
// appearance), and the audio channels on the air with their pause state, interpreters' or not.
//
// The data container writes the room's interpreter table into its engine; the in-meeting action
// updates the audio entries as the room reports users' audio and pauses, and reads them to pick
// what the client receives; the bridge reads languages and interpreters.
//
// Threads and locks: m_lock (a recursive WLock) guards the audio map and is the only lock.
// AddAudio, RemoveAudio, ModifyAudioPauseState and IsHaveTranslateUserAudio may be called from
// any thread. GetTranslateAudioMap hands out the map itself, so its reader must run on the
// thread that writes the entries. The interpreter map and the language list (and so
// UpdateAudio, which asks whether the user interprets) belong to the main thread. Nothing is
// called out while the lock is held.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framecore/base/WLock.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/PermissionRecords.h"

// One user's audio on the air.
struct TranslateAudioInfo {
    uint32_t user_id = 0;
    uint8_t is_translate_user = 0;   // 1: the user is an interpreter
    uint8_t audio_channel = 0;       // id of the user's audio channel
    uint8_t pause = 0;               // 1: paused
};

typedef std::unordered_map<uint32_t, TranslateInfo> TranslateInfoMap;
typedef std::unordered_map<uint32_t, TranslateAudioInfo> TranslateAudioMap;

class ITranslateEngine {
public:
    virtual ~ITranslateEngine() = default;
    // Empties the interpreters, the audio entries and the languages; not completed.
    virtual void Release() = 0;
    // The completed flag given with the last table.
    virtual bool IsTranslateEngineeCompleted() = 0;
    // Adds the table's interpreters not known yet (a known interpreter keeps its entry), takes
    // the completed flag, and adds every interpreter's source and target language. 1.
    virtual int WriteTranslateMap(const TranslateInfoMap& table, bool completed) = 0;
    virtual const TranslateInfoMap& GetTranslateMap() = 0;
    virtual const std::list<TranslateLanguage>& GetTranslateLanguageList() = 0;
    virtual bool IsTranslateUser(uint32_t userID) = 0;
    // The interpreter's entry; null when the user is none.
    virtual const TranslateInfo* GetTranslateInfo(uint32_t userID) = 0;
    virtual const TranslateAudioMap& GetTranslateAudioMap() = 0;
    // From the user's audio channel: state 2 adds a paused entry (an entry already there stays),
    // state 0 removes the entry, other states change nothing.
    virtual void UpdateAudio(const RoomUserInfo& user) = 0;
    // Whether an interpreter's audio is on the air.
    virtual bool IsHaveTranslateUserAudio() = 0;
    // Adds the entry unless the user has one.
    virtual void AddAudio(const TranslateAudioInfo& audio) = 0;
    virtual void RemoveAudio(uint32_t userID) = 0;
    // Sets the pause of the user's entry; nothing for a user without one.
    virtual void ModifyAudioPauseState(uint32_t userID, uint8_t pause) = 0;
};

class TranslateEngine : public ITranslateEngine {
public:
    TranslateEngine();
    TranslateEngine(const TranslateEngine&) = delete;
    TranslateEngine& operator=(const TranslateEngine&) = delete;

    // Appends the language when its code is not known yet.
    void AddLanguage(const TranslateLanguage& language);

    void Release() override;
    bool IsTranslateEngineeCompleted() override;
    int WriteTranslateMap(const TranslateInfoMap& table, bool completed) override;
    const TranslateInfoMap& GetTranslateMap() override;
    const std::list<TranslateLanguage>& GetTranslateLanguageList() override;
    bool IsTranslateUser(uint32_t userID) override;
    const TranslateInfo* GetTranslateInfo(uint32_t userID) override;
    const TranslateAudioMap& GetTranslateAudioMap() override;
    void UpdateAudio(const RoomUserInfo& user) override;
    bool IsHaveTranslateUserAudio() override;
    void AddAudio(const TranslateAudioInfo& audio) override;
    void RemoveAudio(uint32_t userID) override;
    void ModifyAudioPauseState(uint32_t userID, uint8_t pause) override;

private:
    WBASELIB::WLock m_lock;
    TranslateInfoMap m_mapTranslate;
    std::list<TranslateLanguage> m_lsLanguage;
    std::unordered_set<std::string> m_setLanguageCode;
    TranslateAudioMap m_mapAudio;   // guarded by m_lock
    bool m_bCompleted = false;
};
