// Simultaneous interpretation as the screens see it: a language, an interpreter's language pair
// and one interpretation audio channel, member for member the core's TranslateLanguage,
// TranslateInfo and TranslateAudioInfo. The translation engine adaptor converts them. Record
// rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TranslateLanguageObj {
public:
    std::string lan_code;  // as the room sends it
    std::string lan_desc;  // for display
};

class TranslateInfoObj {
public:
    std::shared_ptr<TranslateLanguageObj> src_lan = std::make_shared<TranslateLanguageObj>();
    std::shared_ptr<TranslateLanguageObj> dst_lan = std::make_shared<TranslateLanguageObj>();
    int32_t user_id = 0;  // the interpreter
};

class TranslateAudioInfoObj {
public:
    int32_t user_id = 0;
    uint8_t is_translate_user = 0;  // 1: the user interprets
    uint8_t audio_channel = 0;      // the channel carrying the interpretation
    uint8_t pause = 0;              // 1: reception paused
};
