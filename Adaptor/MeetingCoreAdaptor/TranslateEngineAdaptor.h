// The screens' entry to simultaneous interpretation: the conference core's translation engine
// (TranslateEngine) with its interpreters, languages and interpretation audio channels turned into
// the records of TranslateRecords.h and back, and the local user's choice of listening language
// sent to the room.
//
// The engine is the data container's current one, taken at every call: the container makes it
// with the room's first interpreter table, sets it aside and makes another for a breakout room,
// and frees it on leaving that room or on release, so no pointer to it is kept here. Without an
// engine every call does nothing and answers false, an empty record or an empty collection.
// Queries copy the engine's collection first and convert the copy.
//
// Threads: the engine's interpreters and languages, and the container's engine pointer, belong
// to the core's main thread; so does this adaptor. getTranslateAudioMap copies the engine's map
// without the engine's lock, so it must run on the thread that changes the audio entries (the
// main thread, as the in-meeting action does). It has no state and no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/records/RoomRecords.h"
#include "Classes/records/TranslateRecords.h"
#include "meetingcore/core/TranslateEngine.h"

class TranslateEngineAdaptor {
public:
    using TranslateMap = std::map<uint32_t, std::shared_ptr<TranslateInfoObj>>;        // by interpreter id
    using AudioMap = std::map<uint32_t, std::shared_ptr<TranslateAudioInfoObj>>;       // by user id
    using Languages = std::vector<std::shared_ptr<TranslateLanguageObj>>;

    // The process's adaptor, made on first use (safe against concurrent first calls), never
    // destroyed.
    static TranslateEngineAdaptor& shared();

    TranslateEngineAdaptor(const TranslateEngineAdaptor&) = delete;
    TranslateEngineAdaptor& operator=(const TranslateEngineAdaptor&) = delete;

    // The container's current engine; null before it has one.
    ITranslateEngine* translateEngine() const;

    bool isTranslateEngineeCompleted();
    // The interpreters (records without a value are skipped) and the completed flag; the
    // engine's answer.
    bool writeTranslateMap(const TranslateMap& table, bool completed);
    TranslateMap getTranslateMap();
    // The languages in the engine's order.
    Languages getTranslateLanguageList();
    bool isTranslateUser(int32_t userID);
    // A new record, with the interpreter's languages when the user interprets, empty otherwise.
    std::shared_ptr<TranslateInfoObj> getTranslateInfoWithUserID(int32_t userID);
    AudioMap getTranslateAudioMap();
    void updateAudioWithRoomUserInfo(const RoomUserInfoObj* user);
    bool isHaveTranslateUserAudio();
    void addAudio(const TranslateAudioInfoObj* audio);
    void removeAudio(int32_t userID);
    void modifyAudioPauseStateWithUserID(int32_t userID, uint8_t pause);
    // The language the user hears the meeting in: when userID is the local user's, the local
    // user's strLanguage becomes it (through the user-manager adaptor); in every case the
    // choice is written to the room.
    void writeSetReceiveLanguageWithUserID(int32_t userID, const std::string& language);

    // Conversions. To the core: every field; a missing language record leaves the core's.
    static void ConvertTranslateLanguageObjToLanguage(const TranslateLanguageObj* in, TranslateLanguage& out);
    static void ConvertTranslateInfoObjToInfo(const TranslateInfoObj* in, TranslateInfo& out);
    static void ConvertTranslateAudioInfoObjToAudioInfo(const TranslateAudioInfoObj& in, TranslateAudioInfo& out);
    // To the records: non-empty, valid UTF-8 texts only (others leave the record's text).
    static void ConvertLanguageToTranslateLanguageObj(const TranslateLanguage& in, TranslateLanguageObj& out);
    static void ConvertInfoToTranslateInfoObj(const TranslateInfo& in, TranslateInfoObj& out);

private:
    TranslateEngineAdaptor() = default;
    ~TranslateEngineAdaptor() = default;
};
