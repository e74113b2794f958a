// The translation adaptor over the engine of a started core: the languages in the engine's
// order, interpreters and non-interpreters, the audio channels, the listening language sent to
// the room and kept for the local user only, and an adaptor that outlives the engine it read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/TranslateEngineAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"

namespace {

TranslateInfo Interpreter(uint32_t id, const char* from, const char* to) {
    TranslateInfo info;
    info.user_id = id;
    info.src_lan = TranslateLanguage{from, std::string(from) + " name"};
    info.dst_lan = TranslateLanguage{to, std::string(to) + " name"};
    return info;
}

class Translation : public zmtest::StartedContainer {
protected:
    TranslateEngineAdaptor& t = TranslateEngineAdaptor::shared();
};

TEST_F(Translation, LanguagesInterpretersAndChannelsComeFromTheEngineInItsOrder) {
    TranslateInfoMap table;
    table[5] = Interpreter(5, "en", "fr");
    c.InitTranslate(table, true);
    TranslateEngine* engine = c.GetTranslateEngine();
    ASSERT_NE(nullptr, engine);
    engine->AddLanguage(TranslateLanguage{"zh", "Chinese"});
    engine->AddLanguage(TranslateLanguage{"de", ""});

    std::vector<std::string> expected;
    for (const TranslateLanguage& language : engine->GetTranslateLanguageList()) expected.push_back(language.lan_code);
    std::vector<std::string> codes;
    for (const auto& language : t.getTranslateLanguageList()) codes.push_back(language->lan_code);
    EXPECT_EQ(expected, codes);
    ASSERT_EQ(4u, codes.size());
    EXPECT_EQ("", t.getTranslateLanguageList()[3]->lan_desc);  // an empty core text stays empty
    EXPECT_TRUE(t.isTranslateEngineeCompleted());

    // An interpreter and a user who is none.
    EXPECT_TRUE(t.isTranslateUser(5));
    auto five = t.getTranslateInfoWithUserID(5);
    EXPECT_EQ("en", five->src_lan->lan_code);
    EXPECT_EQ("fr name", five->dst_lan->lan_desc);
    EXPECT_EQ(5, five->user_id);
    EXPECT_FALSE(t.isTranslateUser(6));
    auto six = t.getTranslateInfoWithUserID(6);
    ASSERT_NE(nullptr, six->src_lan);
    ASSERT_NE(nullptr, six->dst_lan);
    EXPECT_EQ("", six->src_lan->lan_code);
    EXPECT_EQ("", six->dst_lan->lan_desc);
    EXPECT_EQ(0, six->user_id);

    // The interpreters written back through the adaptor join those the engine has.
    TranslateEngineAdaptor::TranslateMap more;
    more[7] = std::make_shared<TranslateInfoObj>();
    more[7]->user_id = 7;
    more[7]->src_lan->lan_code = "ja";
    more[8] = nullptr;
    EXPECT_TRUE(t.writeTranslateMap(more, true));
    auto map = t.getTranslateMap();
    ASSERT_EQ(2u, map.size());
    EXPECT_EQ("ja", map.at(7)->src_lan->lan_code);
    EXPECT_EQ("fr", map.at(5)->dst_lan->lan_code);

    // Audio channels: added, paused, read back, removed.
    TranslateAudioInfoObj audio;
    audio.user_id = 12;
    audio.is_translate_user = 1;
    audio.audio_channel = 2;
    audio.pause = 0;
    t.addAudio(&audio);
    t.modifyAudioPauseStateWithUserID(12, 1);
    auto channels = t.getTranslateAudioMap();
    ASSERT_EQ(1u, channels.count(12));
    EXPECT_EQ(12, channels[12]->user_id);
    EXPECT_EQ(1, channels[12]->is_translate_user);
    EXPECT_EQ(2, channels[12]->audio_channel);
    EXPECT_EQ(1, channels[12]->pause);
    EXPECT_TRUE(t.isHaveTranslateUserAudio());
    t.removeAudio(12);
    EXPECT_TRUE(t.getTranslateAudioMap().empty());
    t.addAudio(nullptr);
    EXPECT_TRUE(t.getTranslateAudioMap().empty());
}

TEST_F(Translation, WithoutAnEngineEveryCallIsNeutralAndAReleasedEngineIsNotRead) {
    // The core makes its translation engine with the first table: none yet.
    ASSERT_EQ(nullptr, c.GetTranslateEngine());
    TranslateAudioInfoObj audio;
    audio.user_id = 3;
    t.addAudio(&audio);
    EXPECT_FALSE(t.writeTranslateMap({}, true));
    EXPECT_FALSE(t.isTranslateEngineeCompleted());
    EXPECT_FALSE(t.isTranslateUser(3));
    EXPECT_TRUE(t.getTranslateAudioMap().empty());
    EXPECT_TRUE(t.getTranslateLanguageList().empty());
    EXPECT_EQ("", t.getTranslateInfoWithUserID(3)->src_lan->lan_code);

    // An engine filled, then freed by a release and a new start: the adaptor answers from what
    // the core has now, not from the freed engine.
    TranslateInfoMap table;
    table[5] = Interpreter(5, "en", "fr");
    c.InitTranslate(table, true);
    EXPECT_TRUE(t.isTranslateUser(5));
    Restart();
    EXPECT_FALSE(t.isTranslateUser(5));
    EXPECT_TRUE(t.getTranslateMap().empty());
    EXPECT_TRUE(t.getTranslateLanguageList().empty());
}

TEST_F(Translation, ReceiveLanguageIsSentForAnyUserAndKeptOnlyForTheLocalUser) {
    RoomUserInfo& local = Seat(10, "attendee");
    local.strLanguage = "en";
    Seat(20, "attendee");
    SetLocal(10);
    Sent();

    struct Case {
        int32_t user;
        const char* language;
        const char* localAfter;
    };
    const Case cases[] = {
        {20, "fr", "en"},  // another user: written to the room, the local user as it was
        {10, "de", "de"},  // the local user: also its strLanguage
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.user);
        t.writeSetReceiveLanguageWithUserID(k.user, k.language);
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_NE(std::string::npos, sent[0].find("<UserID val=\"" + std::to_string(k.user) + "\" /><Language val=\"" +
                                                  k.language + "\" />"))
            << sent[0];
        EXPECT_EQ(k.localAfter, c.GetUserManager().GetUserObj(10)->strLanguage);
        EXPECT_EQ("", c.GetUserManager().GetUserObj(20)->strLanguage);
    }
}

}  // namespace
