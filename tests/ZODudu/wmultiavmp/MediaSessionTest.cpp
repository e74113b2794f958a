// The media session on a recording session manager: logins and their repeats, both message
// forms, the logout, the data sink. Events are handed to the session on the test's thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaSession.h"
#include "framecore/base/WTime.h"
#include "support/FakeConfigCenter.h"

namespace {

using mediatest::Bytes;
using mediatest::Tlv;
using namespace wmultiavmp;

// Records what the session routes to its owner's handlers; its login is one 1-byte message.
class Probe : public CMediaSession {
public:
    using CMediaSession::CMediaSession;
    ~Probe() override { Detach(); }

    void OnNetAVData(const uint8_t* data, uint32_t length) override { av.emplace_back(data, data + length); }
    void OnNetQosData(const uint8_t* data, uint32_t length) override { qos.emplace_back(data, data + length); }
    void OnLoginResult(bool accepted) override { results.push_back(accepted); }
    void SendLoginReq() override {
        ++logins;
        loginTimes.push_back(WBASELIB::timeGetTime());
    }

    std::vector<Bytes> av, qos;
    std::vector<bool> results;
    std::vector<uint32_t> loginTimes;
    int logins = 0;
};

class MediaSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        global.m_pSessionManager = &manager;
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }

    // A session of that usage and form, created (its session id set) and told so.
    std::unique_ptr<Probe> Open(SessionUsage usage, bool tlv) {
        auto s = std::make_unique<Probe>(usage, SESSIONTYPE_0);
        s->SetGlobalInterface(&global);
        s->SetClientVersion(tlv);
        s->SetStreamServerInfo("77", "token", "client", "TCP:127.0.0.1:1", true);
        EXPECT_TRUE(s->CreateSession(1, "TCP:127.0.0.1:1", 0, WBASE_NOTIFY{}));
        s->OnSessionCreated(s->GetSessionID());
        return s;
    }
    void Deliver(Probe& s, Bytes message) {
        s.OnSessionData(message.data(), uint32_t(message.size()), s.GetSessionID());
    }

    mediatest::SessionManagerFake manager;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    CGlobalInterface global;
};

TEST_F(MediaSessionTest, TlvLoginRepliesDecideTheLoginAndTellThePlatform) {
    struct Case {
        const char* name;
        Bytes reply;
        bool loggedIn;
        int told;  // result given to the stream business
    } cases[] = {
        {"accepted", Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {0}}}), true, 0},
        {"refused", Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {7}}}), false, 7},
        {"no result tag", Tlv(SS_MSG_SEND_LOGIN_REP), false, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        zbpAv.sendResponses.clear();
        auto s = Open(SESSION_USAGE_SENDER, true);
        Deliver(*s, c.reply);
        EXPECT_EQ(c.loggedIn, s->IsLoggedIn());
        EXPECT_EQ(std::vector<bool>{c.loggedIn}, s->results);
        EXPECT_EQ(c.loggedIn, s->IsSender());
        EXPECT_EQ(std::vector<int>{c.told}, zbpAv.sendResponses);
    }
}

TEST_F(MediaSessionTest, AnUnansweredLoginGoesAgainTwoSecondsAfterTheLast) {
    auto s = Open(SESSION_USAGE_SENDER, true);
    ASSERT_EQ(1, s->logins) << "the first login goes out at creation";
    const uint32_t first = s->loginTimes[0];
    Deliver(*s, Tlv(SS_MSG_SEND_LOGIN_REP));  // no tag 11: a refusal
    WBASELIB::TestClock::Advance(1500);
    s->OnOneSecondLoginCheck();
    EXPECT_EQ(1, s->logins);
    WBASELIB::TestClock::Advance(499);  // 1999 ms after the last
    s->OnOneSecondLoginCheck();
    EXPECT_EQ(1, s->logins);
    WBASELIB::TestClock::Advance(1);  // 2000 ms
    s->OnOneSecondLoginCheck();
    ASSERT_EQ(2, s->logins);
    EXPECT_EQ(first + 2000, s->loginTimes[1]);
    WBASELIB::TestClock::Advance(1999);
    s->OnOneSecondLoginCheck();
    EXPECT_EQ(2, s->logins) << "counted from the last login, not the first";

    // Logged in: no more logins; a closed session sends none either.
    Deliver(*s, Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {0}}}));
    WBASELIB::TestClock::Advance(5000);
    s->OnOneSecondLoginCheck();
    EXPECT_EQ(2, s->logins);
    auto closed = Open(SESSION_USAGE_RECEIVER, true);
    closed->CloseSession();
    WBASELIB::TestClock::Advance(5000);
    closed->OnOneSecondLoginCheck();
    EXPECT_EQ(1, closed->logins);
}

TEST_F(MediaSessionTest, ALaterRefusalKeepsTheSessionLoggedIn) {
    for (bool tlv : {true, false}) {
        SCOPED_TRACE(tlv ? "TLV" : "V0");
        zbpAv.sendResponses.clear();
        auto s = Open(SESSION_USAGE_SENDER, tlv);
        Deliver(*s, tlv ? Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {0}}}) : Bytes{17, 0, 0, 0, 0, 0});
        Deliver(*s, tlv ? Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {3}}}) : Bytes{17, 3, 0, 0, 0, 0});
        EXPECT_TRUE(s->IsLoggedIn());
        EXPECT_EQ((std::vector<bool>{true, true}), s->results);
        if (tlv) EXPECT_EQ((std::vector<int>{0, 0}), zbpAv.sendResponses);
    }
}

TEST_F(MediaSessionTest, MessagesReachTheirHandlersByTypeInBothForms) {
    const Bytes unit = {1, 2, 3, 4};
    struct Case {
        const char* name;
        bool tlv;
        Bytes message;
        size_t av, qos;
    } cases[] = {
        {"TLV AV data", true, Tlv(SS_MSG_AV_DATA, {{SS_TAG_AV_DATA, unit}}), 1, 0},
        {"TLV VNC data", true, Tlv(SS_MSG_VNC_DATA, {{SS_TAG_VNC_DATA, unit}}), 1, 0},
        {"TLV QoS data", true, Tlv(SS_MSG_QOS_DATA, {{SS_TAG_QOS_DATA, unit}}), 0, 1},
        {"TLV AV without its tag", true, Tlv(SS_MSG_AV_DATA), 0, 0},
        {"TLV QoS under the AV tag", true, Tlv(SS_MSG_QOS_DATA, {{SS_TAG_AV_DATA, unit}}), 0, 0},
        {"TLV unknown type", true, Tlv(99, {{SS_TAG_AV_DATA, unit}}), 0, 0},
        {"TLV that does not parse", true, Bytes{10, 0, 0, 0, 9, 20}, 0, 0},
        {"V0 AV data", false, Bytes{5, 1, 2, 3, 4}, 1, 0},
        {"V0 QoS data", false, Bytes{6, 1, 2, 3, 4}, 0, 1},
        {"V0 unknown type", false, Bytes{9, 1, 2, 3, 4}, 0, 0},
        {"shorter than 3 bytes", false, Bytes{5, 1}, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(SESSION_USAGE_RECEIVER, c.tlv);
        Deliver(*s, c.message);
        ASSERT_EQ(c.av, s->av.size());
        ASSERT_EQ(c.qos, s->qos.size());
        if (c.av) EXPECT_EQ(unit, s->av[0]);
        if (c.qos) EXPECT_EQ(unit, s->qos[0]);
    }
}

TEST_F(MediaSessionTest, ADataTagOfAnEarlierMessageIsNotReadForALaterOne) {
    auto s = Open(SESSION_USAGE_RECEIVER, true);
    Deliver(*s, Tlv(SS_MSG_AV_DATA, {{SS_TAG_AV_DATA, {1, 2}}}));
    Deliver(*s, Tlv(SS_MSG_AV_DATA));
    EXPECT_EQ(1u, s->av.size());
}

TEST_F(MediaSessionTest, V0LoginRepliesMustBeSixBytes) {
    struct Case {
        Bytes reply;
        bool loggedIn;
        size_t results;
        bool sender;
    } cases[] = {
        {{17, 0, 0, 0, 0, 0}, true, 1, true},
        {{18, 0, 0, 0, 0, 0}, true, 1, false},
        {{17, 0, 0, 0, 0, 0, 0}, false, 0, false},  // 7 bytes
        {{17, 0, 0, 0, 0}, false, 0, false},        // 5 bytes
        {{18, 4, 0, 0, 0, 0}, false, 1, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        auto s = Open(SESSION_USAGE_RECEIVER, false);
        Deliver(*s, c.reply);
        EXPECT_EQ(c.loggedIn, s->IsLoggedIn());
        EXPECT_EQ(c.results, s->results.size());
        EXPECT_EQ(c.sender, s->IsSender());
    }
}

TEST_F(MediaSessionTest, StopSendsTheLogoutOfItsKind) {
    struct Case {
        const char* name;
        SessionUsage usage;
        bool tlv;
        Bytes login;  // empty: never logged in
        std::vector<Bytes> sent;
    } cases[] = {
        {"sender", SESSION_USAGE_SENDER, true, Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {0}}}), {{3, 0}}},
        {"receiver", SESSION_USAGE_RECEIVER, true, Tlv(SS_MSG_RECV_LOGIN_REP, {{SS_TAG_RESULT, {0}}}),
         {{4, 0}, {4, 0}, {4, 0}}},
        {"V0 receiver", SESSION_USAGE_RECEIVER, false, Bytes{18, 0, 0, 0, 0, 0}, {{4, 0}, {4, 0}, {4, 0}}},
        {"never logged in", SESSION_USAGE_SENDER, true, {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(c.usage, c.tlv);
        if (!c.login.empty()) Deliver(*s, c.login);
        const uint16_t id = s->GetSessionID();
        manager.Clear();
        s->Stop();
        std::vector<Bytes> sent;
        for (auto& m : manager.Messages()) {
            EXPECT_EQ(id, m.session);
            sent.push_back(m.bytes);
        }
        EXPECT_EQ(c.sent, sent);
        EXPECT_FALSE(s->IsLoggedIn());
        EXPECT_EQ(0, s->GetSessionID());
    }
}

TEST_F(MediaSessionTest, StreamIdentityHeaderFlagsAndDataSink) {
    Probe s(SESSION_USAGE_RECEIVER, SESSIONTYPE_0);
    EXPECT_FALSE(s.SetStreamServerInfo(nullptr, "t", "", "", false));
    EXPECT_FALSE(s.SetStreamServerInfo("1", nullptr, "", "", false));
    EXPECT_TRUE(s.GetStreamId().empty());
    Probe other(SESSION_USAGE_RECEIVER, SESSIONTYPE_0);
    ASSERT_TRUE(s.SetStreamServerInfo("1", "t", "", "", false));
    ASSERT_TRUE(other.SetStreamServerInfo("1", "t", "", "", false));
    EXPECT_NE(s.GetChannelId(), other.GetChannelId());

    config.bools["avcore.trans.videoheader.v1"] = true;
    config.bools["avcore.trans.audioheader.v1"] = false;
    auto opened = Open(SESSION_USAGE_RECEIVER, true);
    EXPECT_TRUE(opened->VideoHeaderV1());
    EXPECT_FALSE(opened->AudioHeaderV1());

    mediatest::DataSinkFake sink;
    opened->m_mediaType = MEDIA_TYPE_VIDEO;
    opened->m_mediaId = "300";  // read as a byte: 44
    opened->m_srcUserId = "123456";
    const uint8_t unit[3] = {7, 8, 9};
    opened->OnMediaData(unit, 3);  // no sink yet
    opened->SetDataSink(&sink, 99);
    opened->OnMediaData(unit, 3);
    ASSERT_EQ(1u, sink.units.size());
    EXPECT_EQ(MEDIA_TYPE_VIDEO, sink.units[0].mediaType);
    EXPECT_EQ(44, sink.units[0].mediaId);
    EXPECT_EQ(123456u, sink.units[0].userId);
    EXPECT_EQ(99u, sink.units[0].userData);
    EXPECT_EQ((Bytes{7, 8, 9}), sink.units[0].bytes);
}

}  // namespace
