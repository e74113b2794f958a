#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "meetingcore/core/TranslateEngine.h"

namespace {

TranslateInfo Interpreter(uint32_t user, const char* from, const char* fromDesc, const char* to, const char* toDesc) {
    TranslateInfo info;
    info.user_id = user;
    info.src_lan = {from, fromDesc};
    info.dst_lan = {to, toDesc};
    return info;
}

RoomUserInfo WithAudio(uint32_t user, uint8_t state, uint8_t channel = 3) {
    RoomUserInfo u;
    u.dwUserID = user;
    u.audioChannel.bState = state;
    u.audioChannel.bID = channel;
    return u;
}

std::vector<std::string> Codes(const std::list<TranslateLanguage>& languages) {
    std::vector<std::string> codes;
    for (const TranslateLanguage& l : languages) codes.push_back(l.lan_code);
    return codes;
}

}  // namespace

TEST(Translation, LanguagesOccurOnceInTheOrderTheInterpretersGiveThem) {
    TranslateEngine engine;
    EXPECT_FALSE(engine.IsTranslateEngineeCompleted());
    ASSERT_EQ(1, engine.WriteTranslateMap({{1, Interpreter(1, "zh", "Chinese", "en", "English")},
                                           {2, Interpreter(2, "en", "Anglais", "zh", "Chinois")}},
                                          true));
    EXPECT_TRUE(engine.IsTranslateEngineeCompleted());
    const std::list<TranslateLanguage>& languages = engine.GetTranslateLanguageList();
    ASSERT_EQ(2u, languages.size());
    // The first is the source language of the interpreter first in the map.
    const TranslateInfo& first = engine.GetTranslateMap().begin()->second;
    EXPECT_EQ(first.src_lan.lan_code, languages.front().lan_code);
    EXPECT_EQ(first.src_lan.lan_desc, languages.front().lan_desc);
    EXPECT_EQ(first.dst_lan.lan_code, languages.back().lan_code);
    EXPECT_TRUE(engine.IsTranslateUser(2));
    EXPECT_FALSE(engine.IsTranslateUser(3));
    ASSERT_NE(nullptr, engine.GetTranslateInfo(1));
    EXPECT_EQ("en", engine.GetTranslateInfo(1)->dst_lan.lan_code);
    EXPECT_EQ(nullptr, engine.GetTranslateInfo(3));
}

TEST(Translation, ALaterTableAddsInterpretersButKeepsTheKnownOnes) {
    TranslateEngine engine;
    engine.WriteTranslateMap({{1, Interpreter(1, "zh", "Chinese", "en", "English")}}, false);
    engine.WriteTranslateMap({{1, Interpreter(1, "fr", "French", "de", "German")},
                              {2, Interpreter(2, "ja", "Japanese", "en", "Anglais")}},
                             true);
    EXPECT_EQ("zh", engine.GetTranslateInfo(1)->src_lan.lan_code) << "the old entry stays";
    EXPECT_EQ(2u, engine.GetTranslateMap().size());
    std::vector<std::string> codes = Codes(engine.GetTranslateLanguageList());
    ASSERT_EQ(3u, codes.size());
    EXPECT_EQ("zh", codes[0]);
    EXPECT_EQ("en", codes[1]);
    EXPECT_EQ("ja", codes[2]);
    EXPECT_EQ("English", std::next(engine.GetTranslateLanguageList().begin())->lan_desc)
        << "a code keeps the description seen first";
    // An interpreter who left stays until the engine is released.
    engine.WriteTranslateMap({}, true);
    EXPECT_TRUE(engine.IsTranslateUser(2));
    engine.AddAudio({2, 1, 4, 0});
    engine.Release();
    EXPECT_TRUE(engine.GetTranslateMap().empty());
    EXPECT_TRUE(engine.GetTranslateLanguageList().empty());
    EXPECT_TRUE(engine.GetTranslateAudioMap().empty());
    EXPECT_FALSE(engine.IsTranslateEngineeCompleted());
    engine.WriteTranslateMap({{5, Interpreter(5, "en", "E", "zh", "Z")}}, true);
    EXPECT_EQ((std::vector<std::string>{"en", "zh"}), Codes(engine.GetTranslateLanguageList()));
}

TEST(Translation, AudioEntriesFollowTheUsersAudioChannel) {
    TranslateEngine engine;
    engine.WriteTranslateMap({{7, Interpreter(7, "zh", "Chinese", "en", "English")}}, true);
    engine.UpdateAudio(WithAudio(7, 2, 5));
    ASSERT_EQ(1u, engine.GetTranslateAudioMap().count(7));
    TranslateAudioInfo entry = engine.GetTranslateAudioMap().at(7);
    EXPECT_EQ((std::vector<int>{7, 1, 5, 1}),
              (std::vector<int>{int(entry.user_id), entry.is_translate_user, entry.audio_channel, entry.pause}));

    engine.ModifyAudioPauseState(7, 0);
    engine.UpdateAudio(WithAudio(7, 2, 6));  // already there: the entry and its pause stay
    entry = engine.GetTranslateAudioMap().at(7);
    EXPECT_EQ(5, entry.audio_channel);
    EXPECT_EQ(0, entry.pause);

    engine.UpdateAudio(WithAudio(7, 1));  // waiting: nothing changes
    EXPECT_EQ(1u, engine.GetTranslateAudioMap().size());
    engine.UpdateAudio(WithAudio(7, 0));
    EXPECT_TRUE(engine.GetTranslateAudioMap().empty());
    engine.UpdateAudio(WithAudio(8, 0));  // nothing to remove
    engine.ModifyAudioPauseState(8, 1);   // no entry: nothing is made
    EXPECT_TRUE(engine.GetTranslateAudioMap().empty());
}

TEST(Translation, OnlyAnInterpretersAudioCountsAsTranslation) {
    TranslateEngine engine;
    engine.WriteTranslateMap({{7, Interpreter(7, "zh", "Chinese", "en", "English")}}, true);
    engine.UpdateAudio(WithAudio(3, 2));
    engine.UpdateAudio(WithAudio(4, 2));
    EXPECT_FALSE(engine.IsHaveTranslateUserAudio());
    EXPECT_EQ(0, engine.GetTranslateAudioMap().at(3).is_translate_user);
    engine.UpdateAudio(WithAudio(7, 2));
    EXPECT_TRUE(engine.IsHaveTranslateUserAudio());
    engine.RemoveAudio(7);
    EXPECT_FALSE(engine.IsHaveTranslateUserAudio());
}

// The audio entries are changed from the media threads as well as the main thread.
TEST(Translation, AudioEntriesChangeFromTwoThreadsAtOnce) {
    TranslateEngine engine;
    engine.WriteTranslateMap({{1, Interpreter(1, "zh", "Chinese", "en", "English")}}, true);
    std::atomic<bool> go{false};
    auto work = [&](uint32_t base) {
        while (!go) std::this_thread::yield();
        for (uint32_t i = 0; i < 2000; ++i) {
            const uint32_t user = base + i % 50;
            engine.AddAudio({user, uint8_t(user == 1), 1, 1});
            engine.ModifyAudioPauseState(user, uint8_t(i & 1));
            (void)engine.IsHaveTranslateUserAudio();
            if (i % 3 == 0) engine.RemoveAudio(user);
        }
    };
    std::thread other(work, 1);
    std::thread another(work, 1000);
    go = true;
    work(1);
    other.join();
    another.join();
    for (const auto& [user, audio] : engine.GetTranslateAudioMap()) {
        EXPECT_EQ(user, audio.user_id);
        EXPECT_EQ(user == 1, audio.is_translate_user == 1);
    }
}
