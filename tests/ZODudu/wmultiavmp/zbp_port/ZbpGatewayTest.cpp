// The gateway login path of the signalling connection against the fake gateway on 127.0.0.1.
#include "ConnectionFixture.h"

#include <functional>

namespace zbptest {
namespace {

using Conn = zbp_port::ZbpConnectionImpl;
constexpr uint16_t kGwApp = 4321;
// {6B29FC40-CA47-1067-B31D-00DD010662DA}
constexpr _GUID kGroup = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

class ZbpGatewayTest : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        ASSERT_TRUE(gateway.Start());
    }
    void TearDown() override {
        ConnectionFixture::TearDown();
        gateway.Stop();
    }
    HRESULT GwLogin(uint32_t checkCode = 12345) {
        return conn->LoginOldGw(kGroup, "user7", checkCode, kGwApp, gateway.AddrLink().c_str());
    }

    zmpeer::FakeGateway gateway{stack, kGwApp};
};

TEST_F(ZbpGatewayTest, TheLoginCarriesTheLowerCaseGroupAndTheSignedCheckCode) {
    gateway.SetLoginReply({0, "1.0", 77});
    ASSERT_EQ(S_OK, GwLogin(4294967295u));
    ASSERT_TRUE(listener.WaitFor("login 0"));
    const auto login = gateway.CommandsOf(8701);
    ASSERT_EQ(1u, login.size());
    EXPECT_EQ((std::map<std::string, std::string>{{"Guid", "{6b29fc40-ca47-1067-b31d-00dd010662da}"},
                                                  {"FrontUserID", "user7"},
                                                  {"CheckCode", "-1"},
                                                  {"ClientVersion", "gwcp"}}),
              login[0].fields);
    EXPECT_EQ(0u, login[0].text.find(R"(<cmd id="8701"><Guid val=)"));
    EXPECT_EQ(1, conn->GetServerType());
    EXPECT_STREQ("77", conn->GetGwMixerUserId().c_str());
    EXPECT_EQ(kGwApp, conn->GetGwApplicationId());
    EXPECT_STREQ("{6b29fc40-ca47-1067-b31d-00dd010662da}", conn->GetCurrentGroupId().c_str());
    // The JSON-only operations do not apply.
    EXPECT_EQ(avcore::ZBP_PORT_WRONG_MODE, conn->JoinGroup("g1"));
    EXPECT_EQ(HRESULT(0x80004005), conn->LeaveGroup());
    EXPECT_EQ(S_OK, conn->Logout());
    EXPECT_EQ((std::vector<std::string>{"login 0", "logout 0"}), listener.Events());
    EXPECT_EQ(1u, gateway.Commands().size());  // no logout message
}

TEST_F(ZbpGatewayTest, LoginRepliesSetTheServerTypeOrFail) {
    struct Case {
        const char* name;
        zmpeer::FakeGateway::LoginReply reply;
        const char* event;
        int serverType;
    };
    const Case cases[] = {
        {"old gateway", {0, "", 5}, "login 0", 0},
        {"version too long", {0, std::string(128, 'v'), 5}, "login 0", 0},
        {"longest version", {0, std::string(127, 'v'), 5}, "login 0", 1},
        {"refused", {5, "1.0", 5}, "login 301 ||", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Clear();
        gateway.SetLoginReply(c.reply);
        ASSERT_EQ(S_OK, GwLogin());
        ASSERT_TRUE(listener.WaitFor(c.event));
        if (c.serverType >= 0) {
            EXPECT_EQ(c.serverType, conn->GetServerType());
            EXPECT_EQ(2, conn->GetCurrentStatus());
        } else {
            EXPECT_EQ(0, conn->GetCurrentStatus());
        }
        conn->Logout();
    }
}

TEST_F(ZbpGatewayTest, AnUnknownCommandWhileAwaitingTheReplyEndsTheLogin) {
    gateway.SetLoginReply({0, "", 0, true});
    ASSERT_EQ(S_OK, GwLogin());
    ASSERT_TRUE(gateway.WaitForCount(8701, 1));
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_CP_CONNECTED));
    gateway.Push("not xml");
    gateway.Push(R"(<cmd><Result val="0"/></cmd>)");
    gateway.Push(zmpeer::FakeGateway::BuildCommand(9999, {}));
    ASSERT_TRUE(listener.WaitFor("login 301 ||"));
    EXPECT_EQ(1, log.Count("parse xml error not xml"));
    EXPECT_EQ((std::vector<std::string>{"login 301 ||"}), listener.Events());
}

TEST_F(ZbpGatewayTest, ByeDropsTheLoginAndTheTickSendsTheLoginAgain) {
    gateway.SetLoginReply({0, "1.0", 9});
    ASSERT_EQ(S_OK, GwLogin());
    ASSERT_TRUE(listener.WaitFor("login 0"));
    ASSERT_TRUE(gateway.SendBye("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    EXPECT_EQ((std::vector<std::string>{"login 0"}), listener.Events());
    bool reconnected = false;
    for (int i = 0; i < 50 && !reconnected; ++i) {
        ASSERT_TRUE(timers.Tick());
        reconnected = listener.WaitFor("reconnected", std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(reconnected);
    EXPECT_EQ(2u, gateway.Count(8701));
    EXPECT_EQ(2, conn->GetCurrentStatus());
}

TEST_F(ZbpGatewayTest, BadArgumentsAndAddressesAreRefused) {
    EXPECT_EQ(HRESULT(0x80070057), conn->LoginOldGw(kGroup, "", 1, kGwApp, gateway.AddrLink().c_str()));
    EXPECT_EQ(HRESULT(0x80070057), conn->LoginOldGw(kGroup, nullptr, 1, kGwApp, gateway.AddrLink().c_str()));
    EXPECT_EQ(HRESULT(0x80004003), conn->LoginOldGw(kGroup, "user7", 1, kGwApp, nullptr));
    EXPECT_EQ(HRESULT(0x80004005), conn->LoginOldGw(kGroup, "user7", 1, kGwApp, AccessUrl().c_str()));
    EXPECT_EQ(HRESULT(0x80004005), conn->LoginOldGw(kGroup, "user7", 1, kGwApp, ""));
    EXPECT_EQ(2, log.Count("not cp serve type, but addr is http"));
    EXPECT_EQ(0, conn->GetCurrentStatus());
    EXPECT_TRUE(listener.Events().empty());
    EXPECT_EQ(0u, access.Count(zmtest::kAccessPath));
}

TEST_F(ZbpGatewayTest, LogLinesMaskTheStreamTokensOfTheGateway) {
    gateway.SetLoginReply({0, "1.0", 77});
    ASSERT_EQ(S_OK, GwLogin());
    ASSERT_TRUE(listener.WaitFor("login 0"));
    // A subscribe and a publish reply, an unknown command and a broken one, each with a token.
    gateway.Push(R"(<cmd id="8716"><Result val="0"/><SubscribeToken val="sub-secret"/></cmd>)");
    gateway.Push(R"(<cmd id="8722"><Result val="0"/><PublishToken  val = 'pub-secret'/></cmd>)");
    gateway.Push(R"(<cmd id="9999"><PublishToken val="other-secret"/></cmd>)");
    gateway.Push(R"(<cmd id="8722"><SubscribeToken val="broken-secret")");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("parse xml error") > 0; }));
    EXPECT_GE(log.Count(R"(<SubscribeToken val="***"/>)"), 1);
    for (const auto& line : log.Lines()) EXPECT_EQ(std::string::npos, line.find("secret")) << line;
    const std::string text = R"(<PublishToken val="a"/><SubscribeToken val='b'/><PublishTokens val="c"/>)";
    EXPECT_EQ(R"(<PublishToken val="***"/><SubscribeToken val='***'/><PublishTokens val="c"/>)",
              zbp_port::MaskSecretValues(text.data(), text.size()));
}

}  // namespace
}  // namespace zbptest
