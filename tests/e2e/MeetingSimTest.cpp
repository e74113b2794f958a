// The fake meeting service as a program: its bundle read by the client's own readers, a first
// answer from each fake, its control lines, its end, and two of it at once.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <tinyxml.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "meetingcore/core/ConfConfig.h"
#include "meetingcore/protocol/XmlMsgCodec.h"
#include "peers/sessionserver/SessionServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "tests/e2e/SimSessionClient.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n - 1;  // the listing's own
}

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One request on a connection of its own; status 0 when no whole answer came in time.
HttpAnswer Http(uint16_t port, const std::string& method, const std::string& path, const std::string& body,
                const std::string& headers = "", std::chrono::milliseconds bound = 5000ms) {
    auto conn = zmtest::RawConn::Connect(port);
    if (!conn) return {};
    conn->Write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body);
    std::string all;
    for (;;) {
        std::string some = conn->ReadSome(65536, bound);
        if (some.empty()) break;
        all += some;
    }
    HttpAnswer answer;
    const size_t split = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return answer;
    answer.status = std::stoi(all.substr(9, 3));
    answer.body = all.substr(split + 4);
    return answer;
}

HttpAnswer Token(zmtest::SimProcess& sim, const std::string& user, const std::string& password) {
    return Http(sim.port("web"), "POST", "/api/OAUTH_GET_TOKEN",
                "grant_type=password&username=" + user + "&password=" + password);
}

using simtest::Client;
using simtest::ConfFrame;

class MeetingSimTest : public ::testing::Test {
protected:
    zmtest::SimProcess::Options Options() {
        zmtest::SimProcess::Options o;
        o.program = ZM_MEETING_SIM;
        o.out = (m_dir.path() / "bundle").string();
        return o;
    }
    zmtest::TempDir m_dir;
};

TEST_F(MeetingSimTest, ItsBundleIsReadByTheClientsReadersAndItListensOnLoopbackOnly) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    const std::string bundle = sim.bundle();
    EXPECT_EQ(bundle, (m_dir.path() / "bundle").string());

    CConfConfig config;
    config.SetConfigInfo((bundle + "/config.xml").c_str(), m_dir.str().c_str());
    ASSERT_EQ(config.LoadClientConfig(), 1);
    ClientConfig client;
    config.ReadClientConfig(client);
    EXPECT_EQ(client.wFrontSrvAppID, 20);
    EXPECT_EQ(client.wEntranceSrvAppID, 3087);
    EXPECT_EQ(client.wRoomAppID, 11);
    // The default server is the sim's public address, an address of 127.0.0.0/8 of its own.
    const std::string publicServer = sim.ready()["publicServer"].asText();
    EXPECT_EQ(publicServer.rfind("127.", 0), 0u) << publicServer;
    EXPECT_NE(publicServer, "127.0.0.1");
    EXPECT_EQ(client.lsDefServer, (std::list<std::string>{publicServer}));
    EXPECT_EQ(client.strClientVersion, "5.2.0");  // the rest of the shipped file stays

    auto* web = meetingmanager::CMeetingMgrDataContainer::GetInstance();
    ASSERT_TRUE(web->InitWithConfig(bundle + "/meetingMgrCfg.xml"));
    const std::string base = "http://127.0.0.1:" + std::to_string(sim.port("web"));
    for (const char* key : {"OAUTH_GET_TOKEN", "INTERFACE_QUERY_USERINFO", "INTERFACE_QUERY_ALLMEETINGROOM"}) {
        std::string url;
        EXPECT_TRUE(web->GetApiUrl(key, &url)) << key;
        EXPECT_EQ(url, base + "/api/" + key);
    }

    zmplatform::Bundle app(bundle);
    EXPECT_FALSE(app.infoDictionary()["CFBundleVersion"].asText().empty());
    EXPECT_FALSE(app.infoDictionary()["CFBundleIdentifier"].asText().empty());
    EXPECT_EQ(app.localizations(), (std::vector<std::string>{"en", "zh-Hans"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle + "/LogConfig.xml"));
    // The deployment file keeps the app's values and gains those the build supplies.
    zmplatform::Value deployment =
        zmplatform::PropertyList::readFile(bundle + "/Deployment.plist").value_or(zmplatform::Value());
    EXPECT_FALSE(deployment["PagesHost"].asText().empty());
    for (const char* key : {"PrivateServerAppKey", "PrivateServerOauthSecret", "PublicServerOauthSecret"})
        EXPECT_FALSE(deployment[key].asText().empty()) << key;

    // Every port of the ready line listens on 127.0.0.1 and nowhere else.
    std::set<uint16_t> ports;
    for (const auto& [name, port] : sim.ready()["ports"].asDict()) ports.insert(static_cast<uint16_t>(port.asUInt()));
    size_t listening = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/udp", "/proc/net/tcp6", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.rfind(':');
            const uint16_t port = static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
            const bool tcpListen = std::string(table).find("tcp") != std::string::npos ? state == "0A" : true;
            if (!ports.count(port) || !tcpListen || remote.find_first_not_of("0:") != std::string::npos) continue;
            EXPECT_EQ(local.substr(0, colon), "0100007F") << table << " " << line;
            ++listening;
        }
    }
    EXPECT_GE(listening, ports.size());
    // The public server: the front server at the client's default port, on that address only.
    size_t publicListening = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.rfind(':');
            if (state != "0A" || std::stoul(local.substr(colon + 1), nullptr, 16) != 1089) continue;
            in_addr address{};
            address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
            char text[INET_ADDRSTRLEN] = {};
            if (colon == 8 && ::inet_ntop(AF_INET, &address, text, sizeof(text)) && text == publicServer) ++publicListening;
        }
    }
    EXPECT_EQ(publicListening, 1u) << publicServer << ":1089";
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, EachFakeAnswersAFirstRequest) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();

    // The web API: a token for a scenario account, a refusal for a wrong password, then the
    // user's record with that token, and a refusal for a token it never gave out.
    HttpAnswer token = Token(sim, "alice", "alice-pass");
    ASSERT_EQ(token.status, 200) << token.body;
    std::optional<zmplatform::Value> t = zmplatform::Value::fromJson(token.body);
    ASSERT_TRUE(t);
    const std::string access = (*t)["access_token"].asText();
    EXPECT_FALSE(access.empty());
    EXPECT_EQ(Token(sim, "alice", "wrong").status, 400);
    EXPECT_EQ(Token(sim, "nobody", "alice-pass").status, 400);
    HttpAnswer user = Http(sim.port("web"), "POST", "/api/INTERFACE_QUERY_USERINFO", "",
                           "Authorization:bearer " + access + "\r\n");
    EXPECT_EQ(user.status, 200);
    EXPECT_NE(user.body.find("\"displayName\":\"Alice A\""), std::string::npos) << user.body;
    EXPECT_EQ(Http(sim.port("web"), "POST", "/api/INTERFACE_QUERY_USERINFO", "", "Authorization:bearer forged\r\n").status,
              401);
    EXPECT_EQ(Http(sim.port("web"), "GET", "/api/NOT_A_KEY", "").status, 404);

    Client client;
    ASSERT_TRUE(client.Start());
    // The entrance configuration.
    const uint16_t entrance = client.Connect(sim.port("entrance"), 3087);
    ASSERT_NE(entrance, 0);
    ASSERT_TRUE(client.Send(entrance, ConfFrame("<cmd id=\"1000\"/>")));
    // It names the web API as the configuration centre, whose discovery gives the API addresses.
    const std::string web = "http://127.0.0.1:" + std::to_string(sim.port("web"));
    EXPECT_NE(client.WaitFor("<cmd id=\"1100\"").find("<ConfigCenterAddr val=\"" + web + "\""), std::string::npos);
    for (const auto& [path, url] : {std::pair<std::string, std::string>{"/zmapi/servers/addresses", "\"/api/INTERFACE_QUERY_USERINFO\""},
                                    {"/conf/v2/servers/addresses", "\"" + web + "/api/INTERFACE_QUERY_USERINFO\""}}) {
        HttpAnswer discovery = Http(sim.port("web"), "POST", path, "{}");
        EXPECT_EQ(discovery.status, 200) << path;
        EXPECT_NE(discovery.body.find(url), std::string::npos) << discovery.body;
    }
    // The presence log-in.
    const uint16_t presence = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(presence, 0);
    ASSERT_TRUE(client.Send(presence, R"({"business":"BASE","id":10000})"));
    EXPECT_FALSE(client.WaitFor("10001").empty());

    // The front server's room log-in, by the scenario's rooms.
    const uint16_t front = client.Connect(sim.port("front"), 20);
    ASSERT_NE(front, 0);
    struct Case {
        const char* room;
        const char* password;
        const char* result;
    } cases[] = {
        {"900", "", "0"},         {"901", "", "8457"},     {"901", "1357", "8457"},
        {"901", "2468", "0"},     {"8473", "", "8473"},    {"12345", "", "8473"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(client.Send(front, ConfFrame(std::string("<cmd id=\"30004\"><RoomID val=\"") + c.room +
                                                 "\"/><RoomPassword val=\"" + c.password + "\"/></cmd>")));
        const std::string reply = client.Nth(front, i);
        EXPECT_NE(reply.find(std::string("<Result val=\"") + c.result + "\""), std::string::npos)
            << c.room << " " << c.password << ": " << reply;
        // An admitted log-in names the room and the room server.
        const std::string roomLink = "TCP:127.0.0.1:" + std::to_string(sim.port("room"));
        EXPECT_EQ(reply.find(roomLink) != std::string::npos, std::string(c.result) == "0") << reply;
        if (std::string(c.result) == "0") {
            EXPECT_NE(reply.find(std::string("<RoomID val=\"") + c.room + "\""), std::string::npos) << reply;
        }
    }
    // The update check shares the front server's port: silent until told what to answer.
    // What comes back within the bound, up to a whole command.
    auto updateCheck = [&](const std::string& text, std::chrono::milliseconds bound) {
        auto conn = zmtest::RawConn::Connect(sim.port("update"));
        if (!conn) return std::string("no connection");
        const uint32_t length = static_cast<uint32_t>(text.size() + 8);
        std::string frame = "UPDT";
        for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((length >> shift) & 0xFF);
        conn->Write(frame + text);
        std::string got;
        while (got.find("</cmd>") == std::string::npos) {
            const std::string some = conn->ReadSome(65536, bound);
            if (some.empty()) break;
            got += some;
        }
        return got;
    };
    // (The client's own request: a frame whose length's low byte reads as a session packet type
    // would go to the session layer instead.)
    const std::string request =
        "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"ZMM003\" /><Version val=\"5.2.0\" /></cmd>";
    EXPECT_EQ(updateCheck(request, 100ms), "");
    ASSERT_EQ(sim.command("update 6.0 5.0 http://127.0.0.1:1/app.ipa"), "ok");
    const std::string update = updateCheck(request, 5000ms);
    EXPECT_NE(update.find("<NewVersion val=\"6.0\""), std::string::npos) << update;
    EXPECT_NE(update.find("http://127.0.0.1:1/app.ipa"), std::string::npos) << update;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        const std::string got = sim.command("received update");
        return got.find("5.2.0") != got.rfind("5.2.0");
    })) << "two update requests reach the fake";

    // The room server: the log-in answers name the room, a pushed event reaches the open
    // session, and a drop closes it.
    const uint16_t room = client.Connect(sim.port("room"), 11);
    ASSERT_NE(room, 0);
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6501\"><RoomID val=\"901\"/></cmd>")));
    EXPECT_NE(client.Nth(room, 0).find("<Name val=\"Board Room\""), std::string::npos);
    EXPECT_NE(client.Nth(room, 1).find("<cmd id=\"6631\""), std::string::npos);
    ASSERT_EQ(sim.command(R"(room-event <cmd id="6602"><User><UserID val="2002"/><Name val="bob"/></User></cmd>)"), "ok");
    EXPECT_NE(client.Nth(room, 2).find("<UserID val=\"2002\""), std::string::npos);
    ASSERT_EQ(sim.command("drop room"), "ok");
    EXPECT_TRUE(client.WaitClosed(room));
    ASSERT_EQ(sim.command("drop signalling"), "ok");
    EXPECT_TRUE(client.WaitClosed(presence));

    const std::string frontSeen = sim.command("received front");
    EXPECT_NE(frontSeen.find("RoomPassword val=\\\"2468"), std::string::npos) << frontSeen;
    EXPECT_EQ(sim.stop(), 0);
}

// "presence reconnecting" closes the open presence sessions and leaves the logins that come
// after unanswered, as a platform whose connection is lost would; "presence online" answers
// logins again and closes the sessions left waiting.
TEST_F(MeetingSimTest, PresenceReconnectingClosesThePresenceAndHoldsItsLogins) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t before = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(before, 0);
    // The client side is up before the sim has taken the session in: an answer shows it has.
    ASSERT_TRUE(client.Send(before, R"({"business":"BASE","id":10002})"));
    ASSERT_NE(client.Nth(before, 0).find("10003"), std::string::npos) << client.Nth(before, 0);
    ASSERT_EQ(sim.command("presence reconnecting"), "ok");
    EXPECT_TRUE(client.WaitClosed(before));

    const uint16_t again = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(again, 0);
    // A login, then a logout: the answers come in order, so the first is the logout's when the
    // login was left unanswered.
    ASSERT_TRUE(client.Send(again, R"({"business":"BASE","id":10000})"));
    ASSERT_TRUE(client.Send(again, R"({"business":"BASE","id":10002})"));
    EXPECT_NE(client.Nth(again, 0).find("10003"), std::string::npos) << client.Nth(again, 0);
    // Online again: the session whose login waits is closed, so that its client logs in anew,
    // and that login is answered.
    ASSERT_EQ(sim.command("presence online"), "ok");
    EXPECT_TRUE(client.WaitClosed(again));
    const uint16_t after = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(after, 0);
    ASSERT_TRUE(client.Send(after, R"({"business":"BASE","id":10000})"));
    EXPECT_NE(client.Nth(after, 0).find("10001"), std::string::npos) << client.Nth(after, 0);
    // Online while online closes nothing.
    ASSERT_EQ(sim.command("presence online"), "ok");
    ASSERT_TRUE(client.Send(after, R"({"business":"BASE","id":10002})"));
    EXPECT_NE(client.Nth(after, 1).find("10003"), std::string::npos) << client.Nth(after, 1);
    EXPECT_EQ(sim.stop(), 0);
}

// "callee <id> <answer>": a company user answers a signed-in client's contact-call invitation at
// once (accept: result 0, refuse and busy: result 1), lets it ring, or is no longer scripted.
TEST_F(MeetingSimTest, AScriptedCalleeAnswersContactCalls) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t s = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(s, 0);
    ASSERT_TRUE(client.Send(s, R"({"business":"BASE","id":10000,"user_id":"1001"})"));
    ASSERT_NE(client.Nth(s, 0).find("10001"), std::string::npos) << client.Nth(s, 0);
    size_t answers = 1;
    auto invite = [&](int seq) {
        return client.Send(s, R"({"business":"GS","id":14000,"seq_id":)" + std::to_string(seq) +
                                  R"(,"group_id":"","callee_info":[{"user_id":"3001"}],"extend_info":"{}"})");
    };
    const std::pair<const char*, const char*> cases[] = {
        {"accept", "\"result\":0"}, {"refuse", "\"result\":1"}, {"busy", "\"result\":1"}};
    int seq = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(sim.command(std::string("callee 3001 ") + c.first), "ok");
        ASSERT_TRUE(invite(seq));
        const std::string answer = client.Nth(s, answers++);
        EXPECT_NE(answer.find("\"id\":14001"), std::string::npos) << answer;
        EXPECT_NE(answer.find("\"user_id\":\"3001\""), std::string::npos) << answer;
        EXPECT_NE(answer.find("\"seq_id\":" + std::to_string(seq)), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.second), std::string::npos) << answer;
        ++seq;
    }
    // Silent, then not scripted: nothing answers the invitations; the cancel is the next answer.
    ASSERT_EQ(sim.command("callee 3001 silent"), "ok");
    ASSERT_TRUE(invite(seq++));
    ASSERT_EQ(sim.command("callee 3001 none"), "ok");
    ASSERT_TRUE(invite(seq));
    ASSERT_TRUE(client.Send(s, R"({"business":"GS","id":14006,"seq_id":4,"group_id":"","callee_info":[{"user_id":"3001"}]})"));
    EXPECT_NE(client.Nth(s, answers).find("14007"), std::string::npos) << client.Nth(s, answers);
    EXPECT_EQ(sim.command("callee 3001 maybe"), "error: callee takes a user id and accept, refuse, busy, silent or none");
    EXPECT_EQ(sim.command("callee ../x accept"), "error: callee takes a user id and accept, refuse, busy, silent or none");
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, ItsCompanyListsUsersDepartmentsAndGroupsThatChange) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    const uint16_t web = sim.port("web");
    auto get = [&](const std::string& method, const std::string& path, const std::string& body = "") {
        HttpAnswer a = Http(web, method, path, body);
        EXPECT_EQ(a.status, 200) << path;
        return a.body;
    };
    // Pages of the asked size: the accounts first, then the colleagues.
    const std::string page1 = get("GET", "/api/INTERFACE_QUERY_COMPANY_USERS?currentPage=1&pageSize=2");
    EXPECT_NE(page1.find("\"displayName\":\"Alice A\""), std::string::npos) << page1;
    EXPECT_NE(page1.find("\"totalRowsAmount\":6"), std::string::npos) << page1;
    const std::string page3 = get("GET", "/api/INTERFACE_QUERY_COMPANY_USERS?currentPage=3&pageSize=2");
    EXPECT_NE(page3.find("Frank Zhou"), std::string::npos) << page3;
    EXPECT_EQ(get("GET", "/api/INTERFACE_QUERY_COMPANY_USERS?currentPage=4&pageSize=2").find("userId"), std::string::npos);
    EXPECT_NE(get("GET", "/api/INTERFACE_QUERY_COMPANY_DEPARTMENTS").find("\"depName\":\"Sales\""), std::string::npos);

    // The favourites alone, then every group; a new group, its members, its deletion.
    const std::string favourites = get("GET", "/api/INTERFACE_GROUPS?type=Collection");
    EXPECT_NE(favourites.find("Collection"), std::string::npos);
    EXPECT_EQ(favourites.find("Project X"), std::string::npos);
    get("POST", "/api/INTERFACE_GROUPS", R"({"userIds":[3001,3004],"name":"team_2","type":"Group"})");
    const std::string all = get("GET", "/api/INTERFACE_GROUPS");
    EXPECT_NE(all.find("\"name\":\"team_2\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"id\":102"), std::string::npos) << all;
    const std::string members = get("GET", "/api/INTERFACE_GROUPS/102/users");
    EXPECT_NE(members.find("Carol Chen"), std::string::npos) << members;
    EXPECT_NE(members.find("Frank Zhou"), std::string::npos) << members;
    get("DELETE", "/api/INTERFACE_GROUPS/102");
    EXPECT_EQ(get("GET", "/api/INTERFACE_GROUPS").find("team_2"), std::string::npos);
    EXPECT_NE(get("GET", "/api/INTERFACE_GROUPS/102/users").find("\"resCode\":4"), std::string::npos);
    EXPECT_NE(get("GET", "/api/INTERFACE_GROUPS/x1/users").find("\"resCode\":4"), std::string::npos);
}

TEST_F(MeetingSimTest, ItsCompanyGrowsToTheSizeGiven) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    ASSERT_EQ(sim.command("company 2500"), "ok");
    const uint16_t web = sim.port("web");
    const HttpAnswer last = Http(web, "GET", "/api/INTERFACE_QUERY_COMPANY_USERS?currentPage=3&pageSize=1000", "");
    EXPECT_NE(last.body.find("\"totalRowsAmount\":2500"), std::string::npos) << last.body.substr(0, 200);
    EXPECT_NE(last.body.find("\"displayName\":\"Member 2494\""), std::string::npos);
    EXPECT_NE(last.body.find("\"userId\":12494"), std::string::npos);
    EXPECT_EQ(last.body.find("\"userId\":12495"), std::string::npos);
    const HttpAnswer tree = Http(web, "GET", "/api/INTERFACE_QUERY_COMPANY_DEPARTMENTS", "");
    EXPECT_NE(tree.body.find("\"depName\":\"Team 10\""), std::string::npos) << tree.body;
    EXPECT_EQ(tree.body.find("Team 11"), std::string::npos) << tree.body;
    // The platform login in the network features: off at first, then on.
    EXPECT_EQ(Http(web, "GET", "/zmapi/features/network", "").body.find("zbp.login.enable"), std::string::npos);
    ASSERT_EQ(sim.command("platform-login on"), "ok");
    EXPECT_NE(Http(web, "GET", "/zmapi/features/network", "").body.find("zbp.login.enable"), std::string::npos);
    EXPECT_EQ(sim.command("platform-login maybe").rfind("error:", 0), 0u);
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, SocialAccountLoginsFollowTheirBindingsAndPresenceCanBeOnlineElsewhere) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    const uint16_t web = sim.port("web");
    auto social = [&](const std::string& grant, const std::string& openId) {
        return Http(web, "POST", "/api/OAUTH_GET_TOKEN", "grant_type=" + grant + "&username=" + openId + "&password=tok");
    };
    // Not bound: refused; bound by the line: alice's token; unbound again: refused.
    EXPECT_EQ(social("third_party_wx", "wx-open-1").status, 400);
    ASSERT_EQ(sim.command("open-id wx wx-open-1 alice"), "ok");
    const HttpAnswer bound = social("third_party_wx", "wx-open-1");
    EXPECT_EQ(bound.status, 200);
    EXPECT_NE(bound.body.find("access_token"), std::string::npos) << bound.body;
    EXPECT_EQ(social("third_party_qq", "wx-open-1").status, 400);  // another provider's id
    ASSERT_EQ(sim.command("open-id wx wx-open-1 none"), "ok");
    EXPECT_EQ(social("third_party_wx", "wx-open-1").status, 400);
    EXPECT_EQ(sim.command("open-id xx a alice").rfind("error:", 0), 0u);
    EXPECT_EQ(sim.command("open-id qq a nobody").rfind("error:", 0), 0u);
    // A binding request binds the open id to the account of the user id (4: QQ).
    const HttpAnswer binding = Http(web, "POST", "/api/INTERFACE_CREATE_BINDINFO/2002",
                                    "bindingValue=qq-open-2&bindingType=4&thirdPartyToken=tok");
    EXPECT_NE(binding.body.find("\"resCode\":1"), std::string::npos) << binding.body;
    EXPECT_EQ(social("third_party_qq", "qq-open-2").status, 200);
    const HttpAnswer nobody = Http(web, "POST", "/api/INTERFACE_CREATE_BINDINFO/999",
                                   "bindingValue=qq-open-3&bindingType=4&thirdPartyToken=tok");
    EXPECT_NE(nobody.body.find("\"resCode\":0"), std::string::npos) << nobody.body;
    EXPECT_EQ(social("third_party_qq", "qq-open-3").status, 400);

    // Online elsewhere: presence logins refused with 1000010 until switched off.
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t session = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(session, 0);
    ASSERT_EQ(sim.command("presence-conflict on"), "ok");
    ASSERT_TRUE(client.Send(session, R"({"business":"BASE","id":10000})"));
    EXPECT_NE(client.Nth(session, 0).find("1000010"), std::string::npos) << client.Nth(session, 0);
    EXPECT_NE(client.Nth(session, 0).find("other-terminal"), std::string::npos) << client.Nth(session, 0);
    // A presence outage and its end keep the conflict in force.
    ASSERT_EQ(sim.command("presence reconnecting"), "ok");
    ASSERT_EQ(sim.command("presence online"), "ok");
    const uint16_t again = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(again, 0);
    ASSERT_TRUE(client.Send(again, R"({"business":"BASE","id":10000})"));
    EXPECT_NE(client.Nth(again, 0).find("1000010"), std::string::npos) << client.Nth(again, 0);
    // A forced login takes the account over from the other terminal.
    ASSERT_TRUE(client.Send(again, R"({"business":"BASE","id":10000,"force_login":1})"));
    EXPECT_EQ(client.Nth(again, 1).find("1000010"), std::string::npos) << client.Nth(again, 1);
    EXPECT_NE(client.Nth(again, 1).find("\"result\":0"), std::string::npos) << client.Nth(again, 1);
    ASSERT_EQ(sim.command("presence-conflict off"), "ok");
    ASSERT_TRUE(client.Send(again, R"({"business":"BASE","id":10000})"));
    EXPECT_EQ(client.Nth(again, 2).find("1000010"), std::string::npos) << client.Nth(again, 2);
    EXPECT_NE(client.Nth(again, 2).find("10001"), std::string::npos) << client.Nth(again, 2);
    // The server's forced logout reaches the open session.
    ASSERT_EQ(sim.command("presence-kick"), "ok");
    EXPECT_NE(client.WaitFor("10004"), "");
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, ControlLinesAnswerOneLineEach) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    struct Case {
        std::string line;
        std::string answer;  // the answer's start
    } cases[] = {
        {"web-fail OAUTH_GET_TOKEN", "ok"},
        {"web-fail OAUTH_GET_TOKEN 503", "ok"},
        {"web-reset OAUTH_GET_TOKEN", "ok"},
        {"web-delay INTERFACE_QUERY_USERINFO 0", "ok"},
        {"web-hold INTERFACE_GROUPS", "ok"},
        {"web-release", "ok"},
        {"update 6.0 5.0 http://127.0.0.1:1/app.ipa", "ok"},
        {"update none", "ok"},
        {"drop signalling", "ok"},
        {"drop room", "ok"},
        {"received web", "ok ["},
        {"received update", "ok []"},
        {"  received   room  ", "ok []"},
        {"received web\r", "ok ["},
        {"", "error: empty line"},
        {"   ", "error: empty line"},
        {"bogus", "error: unknown command \"bogus\""},
        {std::string(5000, 'x'), "error: unknown command \"" + std::string(64, 'x') + "...\""},
        {"QUIT", "error: unknown command"},
        {"quit now", "error: quit takes nothing"},
        {"web-fail", "error: web-fail takes an API key"},
        {"web-fail ../etc/passwd", "error: web-fail takes an API key"},
        {"web-fail OAUTH_GET_TOKEN 200", "error: web-fail takes a key and a status"},
        {"web-fail OAUTH_GET_TOKEN -1", "error: web-fail takes a key and a status"},
        {"web-fail OAUTH_GET_TOKEN 99999999999999999999999", "error: web-fail takes a key and a status"},
        {"web-fail OAUTH_GET_TOKEN 500 extra", "error: web-fail takes a key and a status"},
        {"web-delay OAUTH_GET_TOKEN", "error: web-delay takes a key and milliseconds"},
        {"web-delay OAUTH_GET_TOKEN 60001", "error: web-delay takes a key and milliseconds"},
        {"web-delay OAUTH_GET_TOKEN 1e3", "error: web-delay takes a key and milliseconds"},
        {"web-release now", "error: web-release takes nothing"},
        {"room-event", "error: room-event takes one \"cmd\" element"},
        {"room-event <cmd id=\"6602\"", "error: room-event takes one \"cmd\" element"},
        {"room-event close", "error: room-event takes one \"cmd\" element"},
        {"room-event <other/>", "error: room-event takes one \"cmd\" element"},
        {"room-event <cmd id=\"6602\"/>", "error: no open room session"},
        {"update 6.0", "error: update takes"},
        {"update 6.0 5.0 " + std::string(2000, 'u'), "error: update's words are at most 1024 bytes"},
        {"drop", "error: drop takes"},
        {"drop web", "error: drop takes"},
        {"received", "error: received takes"},
        {"received /etc", "error: received takes"},
        {std::string("bad\0byte", 8), "error: unknown command"},
        {"presence reconnecting", "ok"},
        {"presence online", "ok"},
        {"presence", "error: presence takes reconnecting or online"},
        {"presence offline", "error: presence takes reconnecting or online"},
        {"presence online now", "error: presence takes reconnecting or online"},
    };
    for (const Case& c : cases) {
        const std::string answer = sim.command(c.line);
        EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer) << "line: " << c.line.substr(0, 80);
    }

    // A line longer than a megabyte is refused whole, once; the next line is served.
    ASSERT_TRUE(sim.send(std::string(3 << 20, 'a') + "\n"));
    EXPECT_EQ(sim.readLine(10s).value_or(""), "error: a line is longer than 1 MB");
    EXPECT_EQ(sim.command("update none"), "ok");
    EXPECT_EQ(sim.command("received update"), "ok []");
    EXPECT_EQ(sim.stop(), 0);
}

// Lines sent all at once, far more than a pipe holds in either direction, are answered one
// each and in order: neither end waits on the other's full pipe.
TEST_F(MeetingSimTest, ManyLinesSentAtOnceAreAnsweredInOrder) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    constexpr int kLines = 200000;  // 400 KB in, about 4 MB of answers out
    std::string batch;
    for (int i = 0; i < kLines; ++i) batch += i % 2 ? "\n" : "?\n";
    ASSERT_TRUE(sim.send(batch + "received update\n"));
    for (int i = 0; i < kLines; ++i) {
        const std::string answer = sim.readLine(10s).value_or("<none>");
        const std::string expected = i % 2 ? "error: empty line" : "error: unknown command \"?\"";
        if (answer != expected) {
            ADD_FAILURE() << "line " << i << ": " << answer;
            break;
        }
    }
    EXPECT_EQ(sim.readLine(10s).value_or("<none>"), "ok []");
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, WebControlsFailHoldAndReleaseAKey) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    ASSERT_EQ(sim.command("web-fail OAUTH_GET_TOKEN 503"), "ok");
    EXPECT_EQ(Token(sim, "alice", "alice-pass").status, 503);
    ASSERT_EQ(sim.command("web-reset OAUTH_GET_TOKEN"), "ok");
    EXPECT_EQ(Token(sim, "alice", "alice-pass").status, 200);

    // A held answer waits for web-release; a second hold after the release holds again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(sim.command("web-hold OAUTH_GET_TOKEN"), "ok");
        auto conn = zmtest::RawConn::Connect(sim.port("web"));
        ASSERT_TRUE(conn);
        const std::string body = "grant_type=password&username=bob&password=bob-pass";
        conn->Write("POST /api/OAUTH_GET_TOKEN HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            const std::string got = sim.command("received web");
            size_t n = 0;
            for (size_t at = got.find("OAUTH_GET_TOKEN"); at != std::string::npos; at = got.find("OAUTH_GET_TOKEN", at + 1)) ++n;
            return n == static_cast<size_t>(3 + round);
        }));
        EXPECT_EQ(conn->ReadSome(65536, 50ms), "") << "a held answer went out";
        ASSERT_EQ(sim.command("web-release"), "ok");
        EXPECT_EQ(conn->ReadSome(65536, 5000ms).substr(0, 12), "HTTP/1.1 200");
    }

    // Quitting cuts a long delay and a hold short: the program ends within its bound.
    ASSERT_EQ(sim.command("web-delay OAUTH_GET_TOKEN 60000"), "ok");
    ASSERT_EQ(sim.command("web-hold INTERFACE_QUERY_USERINFO"), "ok");
    auto delayed = zmtest::RawConn::Connect(sim.port("web"));
    auto held = zmtest::RawConn::Connect(sim.port("web"));
    ASSERT_TRUE(delayed && held);
    delayed->Write("POST /api/OAUTH_GET_TOKEN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    held->Write("POST /api/INTERFACE_QUERY_USERINFO HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return sim.command("received web").find("INTERFACE_QUERY_USERINFO") != std::string::npos; }));
    EXPECT_EQ(sim.stop(20000ms), 0);
}

// How a run is ended, and what it must leave: no process, no descriptor of the test's.
TEST_F(MeetingSimTest, EndsOnQuitEndOfInputSignalsAndItsParentsDeath) {
    struct Case {
        const char* how;
        int code;
    } cases[] = {{"quit", 0}, {"end of input", 0}, {"SIGTERM", 0}, {"SIGINT", 0}, {"SIGHUP", 0}};
    for (const Case& c : cases) {
        const size_t before = OpenDescriptors();
        {
            zmtest::SimProcess sim;
            ASSERT_TRUE(sim.start(Options())) << sim.error();
            const pid_t pid = sim.pid();
            const std::string how = c.how;
            if (how == "quit") {
                EXPECT_EQ(sim.command("quit"), "ok");
            } else if (how == "end of input") {
                sim.closeInput();
            } else {
                sim.signal(how == "SIGTERM" ? SIGTERM : how == "SIGINT" ? SIGINT : SIGHUP);
            }
            EXPECT_EQ(sim.waitExit(20s), std::optional<int>(c.code)) << how;
            EXPECT_NE(::kill(pid, 0), 0) << how << ": the process is still there";
        }
        EXPECT_EQ(OpenDescriptors(), before) << c.how;
    }

    // Its parent dies: a shell starts it and is killed. This process takes the orphan in, so
    // that it can reap it and see how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string script = "exec 3<&0; \"$0\" --out \"$1\" <&3 & echo \"pid $!\"; exec sleep 600";
    const std::string outDir = (m_dir.path() / "orphan").string();
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), ZM_MEETING_SIM, outDir.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t shell = -1;
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    std::string seen;
    pid_t simPid = -1;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n > 0) seen.append(chunk, static_cast<size_t>(n));
        }
        const size_t at = seen.find("pid ");
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos) simPid = std::stoi(seen.substr(at + 4));
        return simPid > 0 && seen.find("ready ") != std::string::npos;
    }, 20s)) << seen;
    ::kill(shell, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(shell, &status, 0), shell);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    pid_t reaped = 0;
    while (reaped != simPid && std::chrono::steady_clock::now() < deadline) {
        reaped = ::waitpid(simPid, &status, WNOHANG);
        if (reaped != simPid) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(reaped, simPid) << "the program outlived its parent";
    if (reaped != simPid) {
        ::kill(simPid, SIGKILL);
        ::waitpid(simPid, &status, 0);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(in[1]);
    ::close(out[0]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A descriptor the test left open without close-on-exec is not kept by the program: the pipe's
// reader sees its end once the test closes its own writer.
TEST_F(MeetingSimTest, KeepsNoneOfItsParentsDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 0) << "the program holds the pipe's writer";
    ::close(fds[0]);
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MeetingSimTest, TwoRunSideBySideWithoutSharingAPortOrAState) {
    zmtest::SimProcess a;
    zmtest::SimProcess b;
    zmtest::SimProcess::Options second = Options();
    second.out = (m_dir.path() / "second").string();
    ASSERT_TRUE(a.start(Options())) << a.error();
    ASSERT_TRUE(b.start(second)) << b.error();
    // A port is its number and protocol: a UDP port of one may carry the number of a TCP port
    // of the other.
    std::set<std::pair<bool, uint64_t>> portsA, portsB;
    auto udp = [](const std::string& name) { return name.size() > 3 && name.compare(name.size() - 3, 3, "Udp") == 0; };
    for (const auto& [n, p] : a.ready()["ports"].asDict()) portsA.insert({udp(n), p.asUInt()});
    for (const auto& [n, p] : b.ready()["ports"].asDict()) portsB.insert({udp(n), p.asUInt()});
    for (const auto& p : portsA) EXPECT_EQ(portsB.count(p), 0u) << p.second << (p.first ? " UDP" : " TCP");
    // Each has a public address of its own (the port there is the client's default for both).
    EXPECT_FALSE(a.ready()["publicServer"].asText().empty());
    EXPECT_NE(a.ready()["publicServer"].asText(), b.ready()["publicServer"].asText());

    ASSERT_EQ(a.command("web-fail OAUTH_GET_TOKEN 502"), "ok");
    EXPECT_EQ(Token(a, "alice", "alice-pass").status, 502);
    EXPECT_EQ(Token(b, "alice", "alice-pass").status, 200);
    EXPECT_EQ(b.command("received web").find("502"), std::string::npos);
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(Token(b, "bob", "bob-pass").status, 200);
    EXPECT_EQ(b.stop(), 0);
}

TEST_F(MeetingSimTest, BadStartsEndWithAMessageAndCodeTwo) {
    m_dir.WriteFile("not-json.json", "{\"rooms\": [");
    m_dir.WriteFile("rooms-object.json", "{\"rooms\": {}}");
    m_dir.WriteFile("room-id.json", "{\"rooms\": [{\"roomId\": -1}]}");
    m_dir.WriteFile("a-file", "x");
    struct Case {
        std::string scenario;
        std::string out;
        std::string message;
    } cases[] = {
        {"not-json.json", "bundle", "not JSON"},
        {"rooms-object.json", "bundle", "rooms is not an array"},
        {"room-id.json", "bundle", "rooms[0].roomId is not a whole number"},
        {"missing.json", "bundle", "scenario"},
        {"", "a-file", "is no folder"},
        {"", "a-file/under", "cannot make --out"},
        {"", ZM_APP_BUNDLE_SOURCE, "inside the app bundle it copies"},
        {"", std::string(ZM_APP_BUNDLE_SOURCE) + "/en.lproj/../x", "inside the app bundle it copies"},
    };
    for (const Case& c : cases) {
        zmtest::SimProcess sim;
        zmtest::SimProcess::Options o = Options();
        o.scenario = c.scenario.empty() ? "" : (m_dir.path() / c.scenario).string();
        o.out = c.out.rfind('/', 0) == 0 ? c.out : (m_dir.path() / c.out).string();
        o.errorFile = (m_dir.path() / "stderr.txt").string();
        EXPECT_FALSE(sim.start(o)) << c.message;
        EXPECT_EQ(sim.exitStatus(), std::optional<int>(2)) << c.message;
        const std::string said = zmtest::ReadFile(o.errorFile);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

}  // namespace

// Instant meetings made over the web API: bad bodies get a clear answer and make no room; each
// good one is a new open room from 9100 listing only the company's users it named; many of them
// are made quickly.
TEST_F(MeetingSimTest, InstantMeetingsAreNewRoomsAndBadBodiesMakeNone) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    const uint16_t web = sim.port("web");
    const HttpAnswer token = Token(sim, "alice", "alice-pass");
    ASSERT_EQ(token.status, 200) << token.body;
    const size_t at = token.body.find("\"access_token\":\"");
    ASSERT_NE(at, std::string::npos) << token.body;
    const std::string access = token.body.substr(at + 16, token.body.find('"', at + 16) - at - 16);
    const std::string bearer = "Authorization:bearer " + access + "\r\n";
    auto make = [&](const std::string& body, const std::string& headers) {
        return Http(web, "POST", "/api/INTERFACE_INSTANT_MEETING", body, headers);
    };
    EXPECT_EQ(make(R"({"meetingName":"x"})", "").status, 401);
    EXPECT_EQ(make("not json", bearer).status, 400);
    EXPECT_EQ(make("[1]", bearer).status, 400);
    for (const char* body : {"{}", R"({"meetingName":""})", R"({"meetingName":5})"}) {
        const HttpAnswer a = make(body, bearer);
        EXPECT_EQ(a.status, 200) << body;
        EXPECT_NE(a.body.find("\"resCode\":0"), std::string::npos) << body << " " << a.body;
    }
    const HttpAnswer first = make(R"({"meetingName":"call","verifyMode":1e300,"meetingTemplate":"x",)"
                                  R"("userList":[3001,"3002",-1,99999999999,1.5,1e300,null,{}]})",
                                  bearer);
    ASSERT_EQ(first.status, 200);
    EXPECT_NE(first.body.find("\"roomId\":9100"), std::string::npos) << first.body;
    EXPECT_NE(first.body.find("\"inviteCode\":\"9100\""), std::string::npos) << first.body;
    EXPECT_NE(first.body.find("\"creatorId\":1001"), std::string::npos) << first.body;
    EXPECT_NE(first.body.find("Carol Chen"), std::string::npos) << first.body;
    EXPECT_EQ(first.body.find("3002"), std::string::npos) << first.body;
    // Many meetings: each a room of its own, none slowing the next down.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 1500; ++i) {
        const HttpAnswer a = make(R"({"meetingName":"m"})", bearer);
        ASSERT_NE(a.body.find("\"roomId\":" + std::to_string(9100 + i)), std::string::npos) << i << " " << a.body;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(sim.stop(), 0);
}

// The company status refresh (PS 12119) is answered with every user-presence line kept, also
// those set before the client signed in, by the user's number as the client knows it; a flood of
// refreshes over a large table is answered in full.
TEST_F(MeetingSimTest, TheCompanyRefreshAnswersFromThePresenceLines) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    ASSERT_EQ(sim.command("user-presence 03001 online"), "ok");
    ASSERT_EQ(sim.command("user-presence 3002 meeting"), "ok");
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t s = client.Connect(sim.port("signalling"), 1);
    ASSERT_NE(s, 0);
    ASSERT_TRUE(client.Send(s, R"({"business":"BASE","id":10000,"user_id":"1001"})"));
    ASSERT_NE(client.Nth(s, 0).find("10001"), std::string::npos) << client.Nth(s, 0);
    ASSERT_TRUE(client.Send(s, R"({"business":"PS","id":12119,"seq_id":1})"));
    const std::string first = client.Nth(s, 1);
    EXPECT_NE(first.find("\"id\":12120"), std::string::npos) << first;
    EXPECT_NE(first.find("\"uid\":\"3001\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"custom_state\":\"1\""), std::string::npos) << first;
    // Offline by its plain number: gone from the next refresh.
    ASSERT_EQ(sim.command("user-presence 3001 offline"), "ok");  // pushed: message 2
    ASSERT_TRUE(client.Send(s, R"({"business":"PS","id":12119,"seq_id":2})"));
    const std::string second = client.Nth(s, 3);
    EXPECT_NE(second.find("\"seq_id\":2"), std::string::npos) << second;
    EXPECT_EQ(second.find("3001"), std::string::npos) << second;
    // A large table and refreshes in a row: each answered in pages that a session packet takes,
    // together naming every user; the sim still answers its lines. (A client asks again only
    // when an answer is done; tens of refreshes at once fill the session's send window, and the
    // fake drops what does not fit.)
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(sim.command("user-presence " + std::to_string(10000 + i) + " online"), "ok");
    constexpr int kRefreshes = 3;
    for (int i = 0; i < kRefreshes; ++i)
        ASSERT_TRUE(client.Send(s, R"({"business":"PS","id":12119,"seq_id":)" + std::to_string(100 + i) + "}"));
    const size_t firstPage = 4 + 3000;
    const std::string page0 = client.Nth(s, firstPage);
    const size_t total = page0.find("\"total_pages\":");
    ASSERT_NE(total, std::string::npos) << page0.substr(0, 200);
    const int pages = std::atoi(page0.c_str() + total + 14);
    ASSERT_GT(pages, 1);
    std::set<std::string> named;
    for (int p = 0; p < pages; ++p) {
        const std::string page = client.Nth(s, firstPage + static_cast<size_t>((kRefreshes - 1) * pages + p));
        ASSERT_NE(page.find("\"seq_id\":" + std::to_string(100 + kRefreshes - 1) + ","), std::string::npos)
            << p << " " << page.substr(0, 200);
        ASSERT_NE(page.find("\"cur_page\":" + std::to_string(p) + "}"), std::string::npos) << page.substr(0, 200);
        for (size_t at = page.find("\"uid\":\""); at != std::string::npos; at = page.find("\"uid\":\"", at + 1))
            named.insert(page.substr(at + 7, page.find('"', at + 7) - at - 7));
    }
    EXPECT_EQ(named.size(), 3001u);
    EXPECT_EQ(named.count("12999"), 1u);
    EXPECT_EQ(named.count("3002"), 1u);
    EXPECT_EQ(sim.command("company 6"), "ok");
    EXPECT_EQ(sim.stop(), 0);
}
