#include "Adaptor/MeetingCoreAdaptor/TranslateEngineAdaptor.h"

#include <list>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/ConfDataContainer.h"

TranslateEngineAdaptor& TranslateEngineAdaptor::shared() {
    static TranslateEngineAdaptor* adaptor = new TranslateEngineAdaptor();
    return *adaptor;
}

ITranslateEngine* TranslateEngineAdaptor::translateEngine() const {
    return CConfDataContainer::getInstance().GetTranslateEngine();
}

void TranslateEngineAdaptor::ConvertTranslateLanguageObjToLanguage(const TranslateLanguageObj* in,
                                                                   TranslateLanguage& out) {
    if (in == nullptr) return;
    out.lan_code = in->lan_code;
    out.lan_desc = in->lan_desc;
}

void TranslateEngineAdaptor::ConvertTranslateInfoObjToInfo(const TranslateInfoObj* in, TranslateInfo& out) {
    if (in == nullptr) return;
    ConvertTranslateLanguageObjToLanguage(in->src_lan.get(), out.src_lan);
    ConvertTranslateLanguageObjToLanguage(in->dst_lan.get(), out.dst_lan);
    out.user_id = static_cast<uint32_t>(in->user_id);
}

void TranslateEngineAdaptor::ConvertTranslateAudioInfoObjToAudioInfo(const TranslateAudioInfoObj& in,
                                                                     TranslateAudioInfo& out) {
    out.user_id = static_cast<uint32_t>(in.user_id);
    out.is_translate_user = in.is_translate_user;
    out.audio_channel = in.audio_channel;
    out.pause = in.pause;
}

void TranslateEngineAdaptor::ConvertLanguageToTranslateLanguageObj(const TranslateLanguage& in,
                                                                   TranslateLanguageObj& out) {
    ConvertStdStringToNSString(in.lan_code, &out.lan_code);
    ConvertStdStringToNSString(in.lan_desc, &out.lan_desc);
}

void TranslateEngineAdaptor::ConvertInfoToTranslateInfoObj(const TranslateInfo& in, TranslateInfoObj& out) {
    if (out.dst_lan == nullptr) out.dst_lan = std::make_shared<TranslateLanguageObj>();
    if (out.src_lan == nullptr) out.src_lan = std::make_shared<TranslateLanguageObj>();
    ConvertLanguageToTranslateLanguageObj(in.dst_lan, *out.dst_lan);
    ConvertLanguageToTranslateLanguageObj(in.src_lan, *out.src_lan);
    out.user_id = static_cast<int32_t>(in.user_id);
}

bool TranslateEngineAdaptor::isTranslateEngineeCompleted() {
    ITranslateEngine* engine = translateEngine();
    return engine != nullptr && engine->IsTranslateEngineeCompleted();
}

bool TranslateEngineAdaptor::writeTranslateMap(const TranslateMap& table, bool completed) {
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr) return false;
    TranslateInfoMap core;
    for (const auto& [userID, info] : table) {
        if (info == nullptr) continue;
        TranslateInfo entry;
        ConvertTranslateInfoObjToInfo(info.get(), entry);
        core.emplace(userID, entry);
    }
    return engine->WriteTranslateMap(core, completed) != 0;
}

TranslateEngineAdaptor::TranslateMap TranslateEngineAdaptor::getTranslateMap() {
    TranslateMap result;
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr) return result;
    const TranslateInfoMap copy = engine->GetTranslateMap();
    for (const auto& [userID, info] : copy) {
        auto obj = std::make_shared<TranslateInfoObj>();
        ConvertInfoToTranslateInfoObj(info, *obj);
        result[userID] = obj;
    }
    return result;
}

TranslateEngineAdaptor::Languages TranslateEngineAdaptor::getTranslateLanguageList() {
    Languages result;
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr) return result;
    const std::list<TranslateLanguage> copy = engine->GetTranslateLanguageList();
    for (const TranslateLanguage& language : copy) {
        auto obj = std::make_shared<TranslateLanguageObj>();
        ConvertLanguageToTranslateLanguageObj(language, *obj);
        result.push_back(obj);
    }
    return result;
}

bool TranslateEngineAdaptor::isTranslateUser(int32_t userID) {
    ITranslateEngine* engine = translateEngine();
    return engine != nullptr && engine->IsTranslateUser(static_cast<uint32_t>(userID));
}

std::shared_ptr<TranslateInfoObj> TranslateEngineAdaptor::getTranslateInfoWithUserID(int32_t userID) {
    auto result = std::make_shared<TranslateInfoObj>();
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr) return result;
    if (const TranslateInfo* info = engine->GetTranslateInfo(static_cast<uint32_t>(userID))) {
        const TranslateInfo copy = *info;
        ConvertInfoToTranslateInfoObj(copy, *result);
    }
    return result;
}

TranslateEngineAdaptor::AudioMap TranslateEngineAdaptor::getTranslateAudioMap() {
    AudioMap result;
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr) return result;
    const TranslateAudioMap copy = engine->GetTranslateAudioMap();
    for (const auto& [userID, audio] : copy) {
        auto obj = std::make_shared<TranslateAudioInfoObj>();
        obj->user_id = static_cast<int32_t>(audio.user_id);
        obj->is_translate_user = audio.is_translate_user;
        obj->audio_channel = audio.audio_channel;
        obj->pause = audio.pause;
        result[userID] = obj;
    }
    return result;
}

void TranslateEngineAdaptor::updateAudioWithRoomUserInfo(const RoomUserInfoObj* user) {
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr || user == nullptr) return;
    RoomUserInfo core;
    ConvertObjToRoomUserInfo(user, core);
    engine->UpdateAudio(core);
}

bool TranslateEngineAdaptor::isHaveTranslateUserAudio() {
    ITranslateEngine* engine = translateEngine();
    return engine != nullptr && engine->IsHaveTranslateUserAudio();
}

void TranslateEngineAdaptor::addAudio(const TranslateAudioInfoObj* audio) {
    ITranslateEngine* engine = translateEngine();
    if (engine == nullptr || audio == nullptr) return;
    TranslateAudioInfo core;
    ConvertTranslateAudioInfoObjToAudioInfo(*audio, core);
    engine->AddAudio(core);
}

void TranslateEngineAdaptor::removeAudio(int32_t userID) {
    if (ITranslateEngine* engine = translateEngine()) engine->RemoveAudio(static_cast<uint32_t>(userID));
}

void TranslateEngineAdaptor::modifyAudioPauseStateWithUserID(int32_t userID, uint8_t pause) {
    if (ITranslateEngine* engine = translateEngine())
        engine->ModifyAudioPauseState(static_cast<uint32_t>(userID), pause);
}

void TranslateEngineAdaptor::writeSetReceiveLanguageWithUserID(int32_t userID, const std::string& language) {
    if (std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance().userMgr()) {
        RoomUserInfoObj local;
        if (users->getLocalUser(&local) && local.dwUserID == static_cast<uint32_t>(userID)) {
            local.strLanguage = language;
            users->modifyUser(local.dwUserID, &local);
        }
    }
    CConfDataContainer::getInstance().GetMsgProcessor().WriteSetReceiveLanguage(static_cast<uint32_t>(userID),
                                                                                language.c_str());
}
