#include "tools/meeting-sim/MeetingSim.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

#include "framecore/base/WGuid.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "platform/foundation/PropertyList.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "tests/peers/confserver/CallGateway.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fileserver/FakeFileMgrServer.h"
#include "tests/peers/ftp/FakeFtpServer.h"
#include "tests/peers/filetransfer/SessionFileServer.h"
#include "tests/peers/mediaserver/MediaServer.h"
#include "tests/peers/signalling/FakeGateway.h"
#include "tests/peers/signalling/FakeSignallingServer.h"
#include "tests/peers/updateserver/FakeUpdateServer.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"
#include "tools/meeting-sim/AliceMedia.h"
#include "tools/meeting-sim/AliceShare.h"
#include "tests/support/TestSupport.h"
#include "tools/meeting-sim/Alice.h"

namespace meetingsim {

static_assert(Alice::kUserId == MeetingSim::kAliceUserId, "Alice is one user in the room");

namespace {

using zmplatform::PropertyList;
using zmplatform::Value;

constexpr uint32_t kLoopback = 0x0100007F;
// Where the configuration centre answers the network-feature query.
constexpr const char* kNetFeaturePath = "/zmapi/features/network";
constexpr const char* kUpdatePath = "/zmapi/client/update";
constexpr int kRoomNotFound = 8473;
constexpr int kRoomPasswordNeeded = 8457;
constexpr uint32_t kMaxWebDelayMs = 60000;
constexpr const char* kReportUser = "report";
constexpr const char* kReportPassword = "report-pass";
// The room's shared whiteboard document, as its log-in names it with the whiteboard server.
constexpr _GUID kWhiteboardDoc = {0x5A1CE000, 0x0B0A, 0x4D00, {0x80, 0x01, 0, 0, 0, 0, 0, 0x01}};
constexpr uint32_t kWhiteboardCheckCode = 0x5EC0DE;
constexpr uint16_t kRoomLogin = 6501;
constexpr uint16_t kRoomLogout = 6505;
constexpr uint16_t kRoomInitComplete = 6517;
constexpr uint16_t kUserData = 6700;
// Alice's script: the largest file and the longest a wait may be bounded.
constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr uint64_t kMaxWaitMs = 600000;
constexpr uint64_t kDefaultWaitMs = 30000;

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The "val" of a child element of a request's "cmd" element; "" when there is none.
std::string RequestField(const std::string& text, const char* name) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* e = root ? root->FirstChildElement(name) : nullptr;
    const char* val = e ? e->Attribute("val") : nullptr;
    return val ? val : "";
}

// A whole decimal number in [low, high]; false for anything else.
bool ParseNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t* out) {
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const uint64_t v = std::stoull(text);
    if (v < low || v > high)
        return false;
    *out = v;
    return true;
}

std::string GuidText(const _GUID& guid) {
    char text[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(guid, text, sizeof text);
    return text;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

uint16_t PortOfLink(const std::string& link) {
    const size_t colon = link.rfind(':');
    uint64_t port = 0;
    if (colon == std::string::npos || !ParseNumber(link.substr(colon + 1), 1, 65535, &port))
        return 0;
    return static_cast<uint16_t>(port);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form fields of an "application/x-www-form-urlencoded" body ("+" a blank; a bad escape kept).
std::map<std::string, std::string> FormFields(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
                out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            fields.emplace(decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}

zmtest::ScriptedReply JsonReply(int status, const Value& body) {
    zmtest::ScriptedReply reply;
    reply.status = status;
    reply.body = body.toJson().value_or("{}");
    return reply;
}

Value ErrorBody(const std::string& error, const std::string& description) {
    Value body;
    body.set("error", Value(error));
    body.set("error_description", Value(description));
    return body;
}

constexpr size_t kRecordingPageSize = 10;
constexpr int64_t kGeneratedRecordings = 25;

Value ResultItems(const Value& items) {
    Value result;
    result.set("currentPage", Value(1));
    result.set("pageSize", Value(static_cast<int64_t>(std::max<size_t>(items.size(), 1))));
    result.set("recentDays", Value(30));
    result.set("totalCount", Value(static_cast<int64_t>(items.size())));
    result.set("items", items);
    Value body;
    body.set("resCode", Value(1));
    body.set("resMessage", Value("success"));
    body.set("result", result);
    return body;
}

}  // namespace

const std::vector<std::string>& MeetingSim::PageNames() {
    static const std::vector<std::string> names = {"register", "createMeeting", "meetingDetail", "fileShare"};
    return names;
}

std::string MeetingSim::PagePath(const std::string& page) { return "/h5/" + page + ".html"; }

zmtest::ScriptedReply MeetingSim::PageReply(const std::string& page) {
    // Only the sim's own pages, by their fixed names.
    std::ifstream in(std::string(ZM_SIM_PAGES_DIR) + "/" + page + ".html", std::ios::binary);
    if (!in) return JsonReply(404, ErrorBody("not_found", "no such page"));
    std::stringstream bytes;
    bytes << in.rdbuf();
    return zmtest::ScriptedReply{200, bytes.str(), "text/html; charset=utf-8"};
}

const std::vector<std::string>& MeetingSim::ApiKeys() {
    static const std::vector<std::string> keys = {
        "OAUTH_GET_TOKEN",
        "INTERFACE_ADD_INSTANT_MEETING_USER",
        "INTERFACE_CHECK_MOBILECODE",
        "INTERFACE_CREATE_BINDINFO",
        "INTERFACE_CREATE_MEETINGROOM",
        "INTERFACE_CREATE_USER",
        "INTERFACE_CREATE_USER_V2",
        "INTERFACE_EDIT_MEETINGROOM",
        "INTERFACE_EDIT_USERINFO",
        "INTERFACE_GROUPS",
        "INTERFACE_INSTANT_MEETING",
        "INTERFACE_JOIN_MEETING_RECORD",
        "INTERFACE_LIVE_ROOM",
        "INTERFACE_MEETING_FUNCTION",
        "INTERFACE_MEETING_SCHEDULE_PAGE",
        "INTERFACE_MOBLIE_AVAILABLE",
        "INTERFACE_QUERY_ALLMANAGERMEEINGROOM",
        "INTERFACE_QUERY_ALLMEETINGROOM",
        "INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO",
        "INTERFACE_QUERY_BINDINFO",
        "INTERFACE_QUERY_COMPANY_DEPARTMENTS",
        "INTERFACE_QUERY_COMPANY_USERS",
        "INTERFACE_QUERY_DEMO",
        "INTERFACE_QUERY_DEPARTMENTS_USERS",
        "INTERFACE_QUERY_LIVE_PRODUCT",
        "INTERFACE_QUERY_MEETINGROOMINFO",
        "INTERFACE_QUERY_MEETINGROOMINFO_NEW",
        "INTERFACE_QUERY_MOBILECODE",
        "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO",
        "INTERFACE_QUERY_REMINDMESSAGE",
        "INTERFACE_QUERY_USERINFO",
        "INTERFACE_QUERY_USERLEVEL",
        "INTERFACE_RECORD_SHARE",
        "INTERFACE_RECORD_SHARE_TASK_LIST",
        "INTERFACE_RECORD_TASK_LIST",
        "INTERFACE_REMOVE_BINDINFO",
        "INTERFACE_REMOVE_MEETINGROOM",
        "INTERFACE_REPORT_PRODUCT_LOG",
        "INTERFACE_REPORT_PRODUCT_LOG_OPEN",
    };
    return keys;
}

std::string MeetingSim::ApiPath(const std::string& key) { return "/api/" + key; }

MeetingSim::MeetingSim(Scenario scenario) : m_scenario(std::move(scenario)) {}

std::vector<Room> MeetingSim::Rooms() {
    std::lock_guard<std::mutex> lock(m_roomsLock);
    return m_scenario.rooms;
}

std::optional<Room> MeetingSim::RoomNumbered(uint32_t roomId) {
    std::lock_guard<std::mutex> lock(m_roomsLock);
    const Room* room = m_scenario.room(roomId);
    return room ? std::optional<Room>(*room) : std::nullopt;
}

MeetingSim::~MeetingSim() { Stop(); }

bool MeetingSim::AddSide(std::unique_ptr<CWSessionManager>* side, uint16_t* port, uint16_t preferred) {
    auto manager = std::make_unique<CWSessionManager>(m_factory.get());
    if (FAILED(manager->StartWithParts(m_stack->Net(), m_stack->Alloc(), m_stack->Timers(), true)))
        return false;
    if (preferred != 0) {
        if (manager->AddTcpListen2(kLoopback, preferred, false) != 0) {
            *side = std::move(manager);
            *port = preferred;
            return true;
        }
        m_portNotice = "port " + std::to_string(preferred) + " could not be bound; a free one is used";
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint16_t candidate = zmtest::FreeTcpPort();
        if (candidate != 0 && manager->AddTcpListen2(kLoopback, candidate, false) != 0) {
            *side = std::move(manager);
            *port = candidate;
            return true;
        }
    }
    manager->Stop();
    return false;
}

bool MeetingSim::AddPublicListen() {
    // An address of 127.64.0.0/10 drawn at random; one another program holds (a sim running
    // beside this one) refuses the bind and the next is tried.
    std::random_device device;
    std::mt19937 draw(device() ^ static_cast<uint32_t>(::getpid()));
    for (int attempt = 0; attempt < 32; ++attempt) {
        const uint32_t b = 64 + draw() % 64, c = draw() % 256, d = 1 + draw() % 254;
        const uint32_t ip = 127u | (b << 8) | (c << 16) | (d << 24);  // network order
        if (m_frontSide->AddTcpListen2(ip, kPublicServerPort, false) != 0) {
            m_publicAddress = "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
            m_publicIp = ip;
            return true;
        }
    }
    if (!m_portNotice.empty()) m_portNotice += "; ";
    m_portNotice += "no loopback address with port " + std::to_string(kPublicServerPort) +
                    " free: the public server is 127.0.0.1, which the client looks for at that port";
    return false;
}

bool MeetingSim::Start(std::string* error) {
    m_stack = std::make_unique<zmpeer::SessionStack>();
    if (!m_stack->Ok()) {
        *error = "the socket layer did not start";
        return false;
    }
    // Alice is there before the room server, which tells her of its users.
    m_alice = std::make_unique<Alice>(*m_stack);
    m_bob = std::make_unique<Alice>(*m_stack, BobParticipant());
    m_factory = std::make_unique<CWSessionFactory>();
    if (!AddSide(&m_frontSide, &m_frontPort, m_preferredFrontPort) || !AddSide(&m_roomSide, &m_roomPort)) {
        *error = "no free port for the conference servers";
        return false;
    }
    AddPublicListen();
    m_entrance = std::make_unique<zmpeer::FakeConfServer>(m_frontSide.get(), kEntranceAppId);
    m_front = std::make_unique<zmpeer::FakeConfServer>(m_frontSide.get(), kFrontAppId);
    m_front->SetReplyFunction([this](const zmpeer::FakeConfServer::Request& r) { return FrontAnswer(r.id, r.text); });
    m_room = std::make_unique<zmpeer::FakeConfServer>(m_roomSide.get(), kRoomAppId);
    m_room->SetReplyFunction([this](const zmpeer::FakeConfServer::Request& r) {
        if (r.id == kRoomChatId) RelayChat(r.session, r.text);
        if (r.id == kUserData) RelayUserData(r.session, r.text);
        return RoomAnswer(r.session, r.id, r.text);
    });
    m_update = std::make_unique<zmpeer::FakeUpdateServer>(m_frontSide.get(), m_stack->Net());
    if (!m_entrance->Start() || !m_front->Start() || !m_room->Start() || !m_update->Start()) {
        *error = "a conference server did not start";
        return false;
    }

    m_web = std::make_unique<zmtest::FakeWebApi>();
    if (m_web->port() == 0) {
        *error = "the web API did not start";
        return false;
    }
    m_web->SetFallback([this](const zmtest::RecordedRequest& r) { return WebAnswer(r); });
    // The entrance configuration names the web API as the server's configuration centre, which
    // answers the address discovery with the API addresses. Reached at the public address it
    // answers as the public platform, elsewhere as a private server.
    m_entrance->SetReplyFunction([this, centre = m_web->BaseUrl()](const zmpeer::FakeConfServer::Request& r) {
        std::vector<std::string> replies;
        if (r.id != 1000) return replies;
        SESSIONINFO info;
        const bool reachedAsPublic = m_publicIp != 0 && SUCCEEDED(m_frontSide->GetSessionInfo(r.session, &info)) &&
                                     info.dwLocalIP == m_publicIp;
        replies.push_back(std::string("<cmd id=\"1100\" ver=\"1.0\"><PlatformType val=\"") +
                          (reachedAsPublic ? "public" : "zmeeting") + "\"/><Version val=\"5.2\"/><ConfigCenterAddr val=\"" +
                          centre + "\"/></cmd>");
        return replies;
    });

    m_signalling = std::make_unique<zmpeer::FakeSignallingServer>(*m_stack);
    // The company status refresh of a presence login is answered from the user-presence lines.
    m_signalling->AnswerCompanyRefresh(true);
    m_gateway = std::make_unique<zmpeer::FakeGateway>(*m_stack, kGatewayAppId);
    // The media sessions of a meeting log in to the AV gateway's application.
    m_media = std::make_unique<zmpeer::MediaServer>(*m_stack, 1, kGatewayAppId);
    m_fileManager = std::make_unique<zmpeer::FakeFileMgrServer>(*m_stack);
    m_files = std::make_unique<zmpeer::SessionFileServer>(*m_stack);
    m_whiteboard = std::make_unique<zmpeer::FakeWhiteboardServer>(*m_stack);
    if (!m_signalling->Start() || !m_gateway->Start() || !m_media->Start() || !m_fileManager->Start() || !m_files->Start() ||
        !m_whiteboard->Start()) {
        *error = "a session server did not start";
        return false;
    }
    m_reports = std::make_unique<zmtest::FakeFtpServer>(std::map<std::string, std::string>{{kReportUser, kReportPassword}});
    if (m_reports->port() == 0) {
        *error = "the report FTP server did not start";
        return false;
    }
    m_signalling->SetLoginReply({0, "meeting-sim", "", ""});
    m_gateway->SetLoginReply({0, "1.0", 0});
    m_aliceMedia = std::make_unique<AliceMedia>(*m_stack, m_media->AddrLink("UDP"), kGatewayAppId);
    m_share = std::make_unique<AliceShare>(*m_stack, [this](const std::string& kind) { m_alice->Note(kind); });
    if (!m_share->Start(error)) return false;
    m_bobMedia = std::make_unique<AliceMedia>(*m_aliceMedia, BobParticipant());
    m_gateway->SetAnswerer([this](const zmpeer::FakeGateway::Command& c) { return GatewayAnswer(c.fields, c.id); });
    m_fileManager->SetTransferServer(zmpeer::SessionFileServer::kAppId, m_files->AddrLink(), 1);
    {
        // The room's log-in names these servers from the room server's thread.
        std::lock_guard<std::mutex> lock(m_roomsLock);
        m_gatewayLink = m_gateway->AddrLink();
        m_fileManagerLink = m_fileManager->AddrLink();
        m_whiteboardLink = m_whiteboard->AddrLink();
    }
    return true;
}

void MeetingSim::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    // Alice first: her script's waits end, her sessions close while the servers still run.
    if (m_alice) m_alice->Stop();
    if (m_bob) m_bob->Stop();
    if (m_script.joinable()) m_script.join();
    {
        std::lock_guard<std::mutex> lock(m_webLock);
        m_webStopping = true;
    }
    m_webWake.notify_all();
    if (m_web) m_web->Stop();
    if (m_signalling) m_signalling->Stop();
    if (m_gateway) m_gateway->SetAnswerer(nullptr);
    if (m_bobMedia) m_bobMedia->Stop();
    if (m_aliceMedia) m_aliceMedia->Stop();
    if (m_share) m_share->Stop();
    if (m_gateway) m_gateway->Stop();
    if (m_media) m_media->Stop();
    if (m_fileManager) m_fileManager->Stop();
    if (m_files) m_files->Stop();
    if (m_whiteboard) m_whiteboard->Stop();
    if (m_reports) m_reports->stop();
    // The conference fakes leave their managers first; the managers stop before the fakes go.
    for (zmpeer::FakeConfServer* s : {m_entrance.get(), m_front.get(), m_room.get()})
        if (s) s->Stop();
    if (m_update) m_update->Stop();
    if (m_frontSide) m_frontSide->Stop();
    if (m_roomSide) m_roomSide->Stop();
    m_entrance.reset();
    m_front.reset();
    m_room.reset();
    m_update.reset();
    m_frontSide.reset();
    m_roomSide.reset();
    m_web.reset();
    m_signalling.reset();
    m_bobMedia.reset();
    m_aliceMedia.reset();
    m_share.reset();
    m_gateway.reset();
    m_media.reset();
    m_fileManager.reset();
    m_files.reset();
    m_whiteboard.reset();
    m_reports.reset();
    // The room server's thread, which tells her of users, has ended; her sessions end before
    // the socket layer.
    m_alice.reset();
    m_bob.reset();
    m_factory.reset();
    m_stack.reset();
}

// ---- the bundle ----

bool MeetingSim::WriteBundle(const std::string& source, const std::string& out, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        *error = "no app bundle at " + source;
        return false;
    }
    if (out.empty() || (fs::exists(out, ec) && !fs::is_directory(out, ec))) {
        *error = "--out " + out + " is no folder";
        return false;
    }
    // The copy never lands in the bundle it copies (its config.xml would take the fakes' ports).
    const fs::path from = fs::weakly_canonical(source, ec);
    const fs::path to = fs::weakly_canonical(out, ec);
    const auto [differ, rest] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    if (differ == from.end()) {
        *error = "--out " + out + " is inside the app bundle it copies";
        return false;
    }
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
        *error = "cannot make --out " + out + ": " + ec.message();
        return false;
    }
    fs::copy(source, out, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = "cannot copy the bundle into " + out + ": " + ec.message();
        return false;
    }

    TiXmlDocument config;
    if (!config.LoadFile((fs::path(source) / "config.xml").c_str()) || config.RootElement() == nullptr) {
        *error = "the bundle's config.xml does not read";
        return false;
    }
    TiXmlElement* root = config.RootElement();
    auto setText = [root](const char* name, const std::string& text) {
        TiXmlElement* e = root->FirstChildElement(name);
        if (e == nullptr) e = root->InsertEndChild(TiXmlElement(name))->ToElement();
        e->Clear();
        e->InsertEndChild(TiXmlText(text.c_str()));
    };
    setText("FrontSrvAppID", std::to_string(kFrontAppId));
    setText("EntranceSrvAppID", std::to_string(kEntranceAppId));
    setText("RoomAppID", std::to_string(kRoomAppId));
    if (TiXmlElement* list = root->FirstChildElement("DefaultServerList")) root->RemoveChild(list);
    TiXmlElement list("DefaultServerList");
    TiXmlElement server("Server");
    server.InsertEndChild(TiXmlText(m_publicAddress.empty() ? "127.0.0.1" : m_publicAddress.c_str()));
    list.InsertEndChild(server);
    root->InsertEndChild(list);
    TiXmlPrinter printer;
    config.Accept(&printer);

    const std::string base = m_web->BaseUrl();
    std::map<std::string, std::string> oauth{{"OAUTH_GET_TOKEN", base + ApiPath("OAUTH_GET_TOKEN")}};
    std::map<std::string, std::string> interfaces;
    for (const std::string& key : ApiKeys())
        if (key != "OAUTH_GET_TOKEN") interfaces[key] = base + ApiPath(key);
    const std::string apiFile = zmtest::MeetingMgrConfigXml("meeting-sim", "meeting-sim-secret", oauth, interfaces);
    // The deployment values the pre-login stages need and the app's bundle leaves to the build.
    Value deployment = PropertyList::readFile((fs::path(out) / "Deployment.plist").string()).value_or(Value(Value::Dict()));
    if (deployment.type() != Value::Type::Dict) deployment = Value(Value::Dict());
    deployment.set("PrivateServerAppKey", Value("0123456789abcdef0123456789abcdef"));
    deployment.set("PrivateServerOauthSecret", Value("meeting-sim-secret"));
    deployment.set("PublicServerOauthSecret", Value("meeting-sim-secret"));
    deployment.set("OauthKey", Value("meeting-sim"));
    // Usage records go to the sim too: nothing of a run leaves the loopback.
    deployment.set("AnalyticsCollectorRelease", Value(base + "/collector"));
    deployment.set("AnalyticsCollectorDevelopment", Value(base + "/collector"));
    const std::string deploymentFile = PropertyList::toXml(deployment).value_or(std::string());

    for (const auto& [name, text] : {std::pair<std::string, std::string>{"config.xml", printer.Str()},
                                     std::pair<std::string, std::string>{"meetingMgrCfg.xml", apiFile},
                                     std::pair<std::string, std::string>{"Deployment.plist", deploymentFile}}) {
        std::ofstream file(fs::path(out) / name, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            *error = "cannot write " + (fs::path(out) / name).string();
            return false;
        }
    }
    return true;
}

std::string MeetingSim::ReadyJson(const std::string& bundle) const {
    Value ports;
    ports.set("entrance", Value(m_frontPort));
    ports.set("front", Value(m_frontPort));
    ports.set("update", Value(m_frontPort));
    ports.set("room", Value(m_roomPort));
    ports.set("web", Value(m_web->port()));
    ports.set("signalling", Value(PortOfLink(m_signalling->AddrLink())));
    ports.set("gateway", Value(PortOfLink(m_gateway->AddrLink())));
    ports.set("media", Value(PortOfLink(m_media->AddrLink("TCP"))));
    ports.set("mediaUdp", Value(PortOfLink(m_media->AddrLink("UDP"))));
    ports.set("fileManager", Value(PortOfLink(m_fileManager->AddrLink())));
    ports.set("files", Value(m_files->TcpPort()));
    ports.set("whiteboard", Value(PortOfLink(m_whiteboard->AddrLink())));
    ports.set("reports", Value(m_reports->port()));
    Value account;
    account.set("user_name", Value(kReportUser));
    account.set("user_password", Value(kReportPassword));
    Value accounts = Value::Array();
    accounts.append(account);
    Value attrs;
    attrs.set("accounts", accounts);
    Value target;
    target.set("url", Value(m_reports->url()));
    target.set("attrs", attrs);
    Value ready;
    ready.set("ports", ports);
    ready.set("reportTarget", target);
    ready.set("bundle", Value(bundle));
    if (!m_publicAddress.empty()) ready.set("publicServer", Value(m_publicAddress));
    return ready.toJson().value_or("{}");
}

// ---- the conference servers ----

std::vector<std::string> MeetingSim::FrontAnswer(uint16_t id, const std::string& text) {
    switch (id) {
    case 30000: {
        int result = 0;
        {
            std::lock_guard<std::mutex> lock(m_roomsLock);
            if (m_frontLoginSilent) return {};
            result = m_frontLoginResult;
        }
        if (result != 0) return {"<cmd id=\"30001\" ver=\"1.0\"><Result val=\"" + std::to_string(result) + "\"/></cmd>"};
        return {"<cmd id=\"30001\" ver=\"1.0\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/>"
                "<LocalUserID val=\"1001\"/></cmd>"};
    }
    case 30002: {
        std::string reply = "<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/><IsTopNode val=\"1\"/>";
        for (const Room& r : Rooms())
            if (!r.missing)
                reply += "<RoomInfo><RoomID val=\"" + std::to_string(r.roomId) + "\"/><Name val=\"" + XmlEscape(r.name) +
                         "\"/></RoomInfo>";
        return {reply + "</cmd>"};
    }
    case 30004: {
        uint64_t roomId = 0;
        ParseNumber(RequestField(text, "RoomID"), 1, UINT32_MAX, &roomId);
        const std::optional<Room> room = RoomNumbered(static_cast<uint32_t>(roomId));
        int result = 0;
        if (!room || room->missing)
            result = kRoomNotFound;
        else if (!room->password.empty() && RequestField(text, "RoomPassword") != room->password)
            result = kRoomPasswordNeeded;
        std::string reply = "<cmd id=\"30005\" ver=\"1.3\"><Result val=\"" + std::to_string(result) + "\"/>";
        if (result == 0)
            reply += "<RoomNodeID val=\"room-node\"/><RoomID val=\"" + std::to_string(roomId) +
                     "\"/><RoomUserID val=\"1001\"/><RoomSrvNodeID val=\"srv-node\"/><Token val=\"tok-1\"/>"
                     "<RoomVerifyMode val=\"2\"/><Server><SrvAddr val=\"TCP:127.0.0.1:" +
                     std::to_string(m_roomPort) + "\"/><SrvName val=\"room\"/></Server>";
        return {reply + "</cmd>"};
    }
    case 30008:
        return {"<cmd id=\"30009\"><Result val=\"0\"/></cmd>"};
    case 30010:
        return {"<cmd id=\"30011\"><Result val=\"0\"/></cmd>"};
    default:
        return {};
    }
}

void MeetingSim::RelayChat(uint16_t from, const std::string& text) {
    // The room hands a chat message to every other open session, as the chat it delivers.
    const std::string tag = "<cmd id=\"" + std::to_string(kRoomChatId) + "\"";
    if (text.rfind(tag, 0) != 0) return;
    const std::string delivered = "<cmd id=\"" + std::to_string(kRoomChatDeliveredId) + "\"" + text.substr(tag.size());
    const std::vector<uint16_t> closed = m_room->Closed();
    for (uint16_t session : m_room->Sessions())
        if (session != from && std::find(closed.begin(), closed.end(), session) == closed.end())
            m_room->Push(session, delivered);
}

std::string MeetingSim::ChairPermissions() {
    std::lock_guard<std::mutex> lock(m_roomsLock);
    std::string out;
    for (const std::string& code : m_chairPermissions) out += "<" + code + " val=\"1\"/>";
    return out;
}

void MeetingSim::PushRoom(const std::string& xml, uint16_t except) {
    const std::vector<uint16_t> closed = m_room->Closed();
    for (uint16_t session : m_room->Sessions())
        if (session != except && std::find(closed.begin(), closed.end(), session) == closed.end())
            m_room->Push(session, xml);
}

std::vector<std::pair<uint16_t, uint32_t>> MeetingSim::OtherRoomUsers() {
    const std::vector<uint16_t> closed = m_room->Closed();
    std::vector<std::pair<uint16_t, uint32_t>> users;
    std::lock_guard<std::mutex> lock(m_roomsLock);
    for (const auto& [session, user] : m_roomUsers)
        if (!user.alice && std::find(closed.begin(), closed.end(), session) == closed.end())
            users.emplace_back(session, user.userId);
    return users;
}

void MeetingSim::RelayUserData(uint16_t from, const std::string& text) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    TiXmlElement* cmd = doc.RootElement();
    if (cmd == nullptr) return;
    std::map<uint16_t, uint32_t> users;  // session -> user
    {
        std::lock_guard<std::mutex> lock(m_roomsLock);
        for (const auto& [session, user] : m_roomUsers)
            if (session != from) users[session] = user.userId;
    }
    const std::vector<uint16_t> closed = m_room->Closed();
    auto sendTo = [&](uint32_t dst, const std::string& xml) {
        for (const auto& [session, user] : users)
            if ((dst == 0 || user == dst) && std::find(closed.begin(), closed.end(), session) == closed.end())
                m_room->Push(session, xml);
    };
    if (TiXmlElement* list = cmd->FirstChildElement("DstUserList")) {
        std::vector<uint32_t> listed;
        for (const TiXmlElement* e = list->FirstChildElement("UserID"); e != nullptr; e = e->NextSiblingElement("UserID")) {
            uint64_t id = 0;
            const char* val = e->Attribute("val");
            if (val != nullptr && ParseNumber(val, 1, UINT32_MAX, &id))
                listed.push_back(static_cast<uint32_t>(id));
        }
        cmd->RemoveChild(list);
        TiXmlElement dst("DstUserID");
        cmd->InsertBeforeChild(cmd->FirstChildElement("msg"), dst);
        TiXmlElement* field = cmd->FirstChildElement("DstUserID");
        if (field == nullptr) return;
        for (uint32_t user : listed) {
            field->SetAttribute("val", static_cast<int>(user));
            TiXmlPrinter printer;
            printer.SetStreamPrinting();
            cmd->Accept(&printer);
            sendTo(user, printer.Str());
        }
        return;
    }
    uint64_t dst = 0;
    if (!ParseNumber(RequestField(text, "DstUserID"), 0, UINT32_MAX, &dst)) return;
    sendTo(static_cast<uint32_t>(dst), text);
}

std::string MeetingSim::Entrance(const Participant& who) const {
    // Alice's screen share, when it runs, is announced with her.
    const bool sharing = m_share && m_share->Sharing() && m_alice && who.userId == m_alice->Who().userId;
    return "<cmd id=\"6602\"><User><UserID val=\"" + std::to_string(who.userId) +
           "\"/><Right val=\"" + (who.role == "chair" ? "3" : "2") + "\"/><UserLevel val=\"1\"/><Name val=\"" +
           who.userName + "\"/><DisplayName val=\"" + who.displayName + "\"/><Role val=\"" + who.role +
           "\"/><DataState val=\"0\"/><VNCState val=\"" + (sharing ? "2" : "0") + "\"/>" +
           // Her microphone, open (what she says plays once "alice media on" starts her voice),
           // and the camera, closed until then; one who has no voice has no microphone.
           (who.voiceStream.empty() ? std::string()
                                    : "<Audio><ID val=\"0\"/><Name val=\"microphone\"/><State val=\"2\"/></Audio>") +
           "<Video><ID val=\"0\"/><Name val=\"camera\"/><State val=\"0\"/></Video></User></cmd>";
}

Alice* MeetingSim::Played(uint32_t userId, const std::string& userName) {
    for (Alice* who : {m_alice.get(), m_bob.get()})
        if (who != nullptr && who->Who().userId == userId && who->Who().userName == userName) return who;
    return nullptr;
}

Alice* MeetingSim::PlayedById(uint32_t userId) {
    for (Alice* who : {m_alice.get(), m_bob.get()})
        if (who != nullptr && who->Who().userId == userId) return who;
    return nullptr;
}

std::vector<std::string> MeetingSim::RoomAnswer(uint16_t session, uint16_t id, const std::string& text) {
    auto leaves = [](uint32_t userId) { return "<cmd id=\"6605\"><UserID val=\"" + std::to_string(userId) + "\"/></cmd>"; };
    if (id == kRoomInitComplete) {
        // A user's meeting has started: Alice and Bob, those in, are announced to it.
        std::vector<uint32_t> played;
        bool entered = false;
        {
            std::lock_guard<std::mutex> lock(m_roomsLock);
            auto user = m_roomUsers.find(session);
            if (user != m_roomUsers.end() && !user->second.alice) {
                entered = !user->second.inMeeting;
                user->second.inMeeting = true;
                for (const auto& [s, u] : m_roomUsers)
                    if (u.alice && std::find(played.begin(), played.end(), u.userId) == played.end()) played.push_back(u.userId);
            }
        }
        if (!entered) return {};
        m_alice->Note("joined");
        std::vector<std::string> answers;
        for (uint32_t userId : played)
            if (Alice* who = PlayedById(userId)) answers.push_back(Entrance(who->Who()));
        return answers;
    }
    if (id == kRoomLogout) {
        bool wasPlayed = false;
        bool known = false;
        uint32_t userId = 0;
        {
            std::lock_guard<std::mutex> lock(m_roomsLock);
            auto user = m_roomUsers.find(session);
            if (user != m_roomUsers.end()) {
                known = true;
                wasPlayed = user->second.alice;
                userId = user->second.userId;
                m_roomUsers.erase(user);
            }
        }
        if (wasPlayed) PushRoom(leaves(userId), session);
        else if (known) m_alice->Note("left");
        return {};
    }
    if (id == kRoomOperateRights) return RightsAnswer(session, text);
    // The room's telephone gateway: call invitations are set up and connected, hang-ups ended.
    if (id != kRoomLogin)
        return zmpeer::AnswerCallRequest(id, text);
    uint64_t roomId = 0;
    ParseNumber(RequestField(text, "RoomID"), 1, UINT32_MAX, &roomId);
    const std::optional<Room> room = RoomNumbered(static_cast<uint32_t>(roomId));
    if (!room || room->missing)
        return {"<cmd id=\"6601\" ver=\"3.0\"><Result val=\"" + std::to_string(kRoomNotFound) + "\"/></cmd>"};
    uint64_t userId = 0;
    ParseNumber(RequestField(text, "UserID"), 0, UINT32_MAX, &userId);
    Alice* const played = Played(static_cast<uint32_t>(userId), RequestField(text, "UserName"));
    const bool isAlice = played != nullptr;
    std::string gatewayLink, fileManagerLink, whiteboardLink;
    {
        std::lock_guard<std::mutex> lock(m_roomsLock);
        gatewayLink = m_gatewayLink;
        fileManagerLink = m_fileManagerLink;
        whiteboardLink = m_whiteboardLink;
        m_roomUsers[session] = RoomUser{static_cast<uint32_t>(userId), isAlice, isAlice};
        if (!isAlice) m_lastRoomId = static_cast<uint32_t>(roomId);
    }
    // Alice's (or Bob's) entrance reaches the users already in the meeting.
    if (played != nullptr)
        for (const auto& [other, user] : OtherRoomUsers()) m_room->Push(other, Entrance(played->Who()));
    return {"<cmd id=\"6601\" ver=\"3.0\"><Result val=\"0\"/><RoomInfo><Name val=\"" + XmlEscape(room->name) +
                "\"/><RoomConfig><EnableMultiVideo val=\"1\"/><VideoWidth val=\"640\"/><VideoHeight val=\"480\"/>"
                "<VideoBitrate val=\"300\"/><VideoFrameRate val=\"20\"/></RoomConfig></RoomInfo>"
                "<UserInfo><DisplayName val=\"Alice A\"/><Right val=\"3\"/><Role val=\"chair\"/>"
                // The user may call telephones out through the room's gateway.
                "<CallRight val=\"1\"/></UserInfo>"
                // The room's AV server: the gateway, where a user not on the platform joins the
                // meeting's presence.
                "<AVServer><AppID val=\"" + std::to_string(kGatewayAppId) + "\"/><CheckCode val=\"12345\"/>"
                "<Addr val=\"" + gatewayLink + "\"/>"
                "<Guid val=\"{6B29FC40-CA47-1067-B31D-00DD010662DA}\"/></AVServer>"
                // The room's shared whiteboard document on the whiteboard server.
                "<WBDoc><AppID val=\"" + std::to_string(zmpeer::FakeWhiteboardServer::kAppId) + "\"/><CheckCode val=\"" +
                std::to_string(kWhiteboardCheckCode) + "\"/><Addr val=\"" + whiteboardLink + "\"/>"
                "<Guid val=\"" + GuidText(kWhiteboardDoc) + "\"/></WBDoc>"
                // The room's file server, where the room's file manager logs in.
                "<FilesServer><AppID val=\"" + std::to_string(zmpeer::FakeFileMgrServer::kAppId) + "\"/>"
                "<Addr val=\"" + fileManagerLink + "\"/></FilesServer>" +
                // The room's screen-share server.
                (m_share ? m_share->ServerElement() : std::string()) + "</cmd>",
            "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions>" + ChairPermissions() + "</Permissions></Role>"
            "<RoleEnd/></cmd>"};
}

// ---- the web API ----

zmtest::ScriptedReply MeetingSim::WebAnswer(const zmtest::RecordedRequest& request) {
    // The configuration centre's address discovery: every API address, relative for a private
    // server's path (the client puts the centre in front), whole for a public one's.
    if (request.path == "/zmapi/servers/addresses" || request.path == "/conf/v2/servers/addresses") {
        const std::string prefix = request.path == "/zmapi/servers/addresses" ? std::string() : m_web->BaseUrl();
        Value::Array results;
        for (const std::string& key : ApiKeys())
            results.push_back(Value(Value::Dict{
                {"type", key}, {"addresses", Value::Array{Value(Value::Dict{{"url", prefix + ApiPath(key)}})}}}));
        // The network features: a private server's address is a path on the centre.
        results.push_back(Value(Value::Dict{
            {"type", prefix.empty() ? "PRIVATE_CONFIG_NETFEATURES" : "CONFIG_QUERY_NETFEATURES"},
            {"addresses", Value::Array{Value(Value::Dict{{"url", prefix + kNetFeaturePath}})}}}));
        // The update service of a private server, a path on the centre.
        if (prefix.empty())
            results.push_back(Value(Value::Dict{
                {"type", "PRIVATE_CONFIG_CHECKUPDATE"}, {"addresses", Value::Array{Value(Value::Dict{{"url", std::string(kUpdatePath)}})}}}));
        // The platform's access server: the signalling server's own link, which the presence
        // client connects to at the platform login.
        results.push_back(Value(Value::Dict{
            {"type", "ZBP_ACCESS"}, {"addresses", Value::Array{Value(Value::Dict{{"url", m_signalling->AddrLink()}})}}}));
        // The service's web pages for phones, one address per page key.
        Value::Array pages;
        for (const std::string& page : PageNames())
            pages.push_back(Value(Value::Dict{{"url", prefix + PagePath(page)},
                                              {"attrs", Value::Dict{{"terminal", "MOBILE"}, {"page", page}}}}));
        results.push_back(Value(Value::Dict{{"type", "MEETING_H5_PAGE"}, {"addresses", pages}}));
        return JsonReply(200, Value(Value::Dict{{"result", results}}));
    }
    if (request.path == kUpdatePath) {
        // The update service of a private server: the answer the update line set, else none.
        std::lock_guard<std::mutex> lock(m_webLock);
        return JsonReply(200, m_updateAnswer);
    }
    if (request.path == kNetFeaturePath)
        return JsonReply(200, NetFeatures());
    const std::string prefix = "/api/";
    std::string key = request.path.rfind(prefix, 0) == 0 ? request.path.substr(prefix.size()) : std::string();
    // A contact group's own addresses hang below the groups key.
    if (key.rfind("INTERFACE_GROUPS/", 0) == 0) key = "INTERFACE_GROUPS";
    std::string page;
    for (const std::string& name : PageNames())
        if (request.path == PagePath(name)) page = key = name;
    if (page.empty() && request.path == PagePath("help")) return PageReply("help");
    // A key followed by a user id (the binding's address).
    if (page.empty() && std::find(ApiKeys().begin(), ApiKeys().end(), key) == ApiKeys().end()) {
        const size_t digits = key.find_last_not_of("0123456789");
        std::string stem = digits == std::string::npos ? std::string() : key.substr(0, digits + 1);
        if (!stem.empty() && stem.back() == '/') stem.pop_back();
        if (stem == "INTERFACE_CREATE_BINDINFO") key = stem;
    }
    if (page.empty() && std::find(ApiKeys().begin(), ApiKeys().end(), key) == ApiKeys().end())
        return JsonReply(404, ErrorBody("not_found", "no such address"));

    WebRule rule;
    uint64_t heldGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(m_webLock);
        if (auto it = m_webRules.find(key); it != m_webRules.end()) rule = it->second;
        heldGeneration = m_webReleases;
    }
    if (rule.hold) {
        // Waits for web-release (or the end); the web server's other threads go on answering.
        std::unique_lock<std::mutex> lock(m_webLock);
        m_webWake.wait(lock, [&] { return m_webStopping || m_webReleases != heldGeneration; });
    }
    zmtest::ScriptedReply reply = rule.failStatus != 0
                                      ? JsonReply(rule.failStatus, ErrorBody("server_error", "failure set by the control"))
                                      : !page.empty() ? PageReply(page) : WebBody(key, request);
    reply.delayMs = rule.delayMs;
    return reply;
}

zmtest::ScriptedReply MeetingSim::WebBody(const std::string& key, const zmtest::RecordedRequest& request) {
    if (key == "OAUTH_GET_TOKEN") {
        const std::map<std::string, std::string> form = FormFields(request.body);
        auto field = [&](const char* name) {
            auto it = form.find(name);
            return it == form.end() ? std::string() : it->second;
        };
        const std::string grant = field("grant_type");
        std::string user;
        std::lock_guard<std::mutex> lock(m_webLock);
        if (grant == "password") {
            const Account* account = m_scenario.accountNamed(field("username"));
            if (account == nullptr || account->password != field("password"))
                return JsonReply(400, ErrorBody("invalid_grant", "Bad credentials"));
            user = account->userName;
        } else if (grant == "third_party_qq" || grant == "third_party_wx") {
            // A social account's login: its open id as the user name, bound to an account or refused.
            const std::string* bound = OpenIdAccount(grant == "third_party_qq" ? "qq" : "wx", field("username"));
            if (bound == nullptr) return JsonReply(400, ErrorBody("invalid_grant", "The account is not bound"));
            user = *bound;
        } else if (grant == "refresh_token") {
            auto it = m_tokens.find("refresh:" + field("refresh_token"));
            if (it == m_tokens.end())
                return JsonReply(400, ErrorBody("invalid_grant", "Invalid refresh token"));
            user = it->second;
        } else {
            return JsonReply(400, ErrorBody("unsupported_grant_type", "Unsupported grant type"));
        }
        ++m_tokenSerial;
        const std::string access = "access-" + std::to_string(m_tokenSerial);
        const std::string refresh = "refresh-" + std::to_string(m_tokenSerial);
        m_tokens["access:" + access] = user;
        m_tokens["refresh:" + refresh] = user;
        zmtest::ScriptedReply reply;
        reply.body = zmtest::TokenReplyJson(access, refresh);
        return reply;
    }

    // A bearer token must be one the token address gave out.
    std::string user;
    const std::string authorization = request.Header("Authorization");
    if (authorization.size() > 7 && std::equal(authorization.begin(), authorization.begin() + 7, "bearer ",
                                               [](char a, char b) { return std::tolower((unsigned char)a) == b; })) {
        std::lock_guard<std::mutex> lock(m_webLock);
        auto it = m_tokens.find("access:" + authorization.substr(7));
        if (it == m_tokens.end())
            return JsonReply(401, ErrorBody("invalid_token", "Invalid access token"));
        user = it->second;
    }

    {
        std::lock_guard<std::mutex> lock(m_webLock);
        if (auto it = m_webAnswers.find(key); it != m_webAnswers.end()) return JsonReply(200, it->second);
    }
    if (const Value* given = m_scenario.web.find(key))
        return JsonReply(200, *given);
    if (key == "INTERFACE_QUERY_MOBILECODE" || key == "INTERFACE_CREATE_USER_V2") return RegistrationBody(key, request);
    if (key == "INTERFACE_CREATE_BINDINFO") return BindingBody(request);
    if (key == "INTERFACE_QUERY_COMPANY_USERS" || key == "INTERFACE_QUERY_COMPANY_DEPARTMENTS" ||
        key == "INTERFACE_GROUPS")
        return CompanyBody(key, request);
    if (key == "INTERFACE_QUERY_USERINFO") {
        std::lock_guard<std::mutex> lock(m_webLock);
        const Account* account = m_scenario.accountNamed(user);
        if (account == nullptr)
            return JsonReply(401, ErrorBody("invalid_token", "Sign in first"));
        Value info;
        info.set("userName", Value(account->userName));
        info.set("displayName", Value(account->displayName));
        info.set("userId", Value(account->userId));
        info.set("userLevel", Value(account->userLevel));
        info.set("sex", Value(account->sex));
        info.set("depName", Value(account->depName));
        if (account->companyId != 0) info.set("companyId", Value(account->companyId));
        Value body;
        body.set("resCode", Value(1));
        body.set("resMessage", Value("success"));
        body.set("userInfo", info);
        return JsonReply(200, body);
    }
    if (key == "INTERFACE_QUERY_ALLMEETINGROOM" || key == "INTERFACE_QUERY_ALLMANAGERMEEINGROOM") {
        // The rooms line's list, else the scenario's rooms, whatever size was asked (the tests
        // read the asked size from what the web fake received).
        Value all = Value::Array();
        bool given = false;
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            if (m_webRooms) all = *m_webRooms;
            given = m_webRooms.has_value();
        }
        if (!given) {
            for (const Room& r : Rooms()) {
                if (r.missing) continue;
                Value item;
                item.set("roomId", Value(static_cast<int64_t>(r.roomId)));
                item.set("roomName", Value(r.name));
                item.set("curUserCount", Value(0));
                item.set("maxUserCount", Value(100));
                item.set("inviteCode", Value(std::to_string(r.roomId)));
                item.set("ifRoomPwd", Value(r.password.empty() ? 0 : 1));
                all.append(item);
            }
        }
        const Value& items = all;
        Value body;
        body.set("resCode", Value(1));
        body.set("resMessage", Value("success"));
        body.set("totalCount", Value(static_cast<int64_t>(all.asArray().size())));
        body.set("roomList", items);
        return JsonReply(200, body);
    }
    if (key == "INTERFACE_MEETING_SCHEDULE_PAGE") {
        // Pages of the asked size, counted from 1 ("currentPage", "pageSize" of the JSON body);
        // a body without them gets every schedule.
        Value all;
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            all = m_scenario.schedules;
        }
        const std::optional<Value> asked = Value::fromJson(request.body);
        const Value* page = asked ? asked->find("currentPage") : nullptr;
        const Value* size = asked ? asked->find("pageSize") : nullptr;
        Value items = Value::Array();
        int64_t pageSize = static_cast<int64_t>(all.asArray().size());
        if (page && size && page->asInt() >= 1 && size->asInt() >= 1) {
            pageSize = size->asInt();
            const size_t first = static_cast<size_t>(std::min<int64_t>((page->asInt() - 1), INT32_MAX)) *
                                 static_cast<size_t>(std::min<int64_t>(pageSize, INT32_MAX));
            for (size_t i = first; i < all.asArray().size() && i < first + static_cast<size_t>(pageSize); ++i)
                items.append(all.asArray()[i]);
        } else {
            items = all;
        }
        Value body = ResultItems(items);
        Value result = body["result"];
        result.set("pageSize", Value(std::max<int64_t>(pageSize, 1)));
        result.set("totalRowsAmount", Value(static_cast<int64_t>(all.asArray().size())));
        body.set("result", result);
        return JsonReply(200, body);
    }
    if (key == "INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO" || key == "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO") {
        // The platform's identity for the presence login.
        Value result;
        result.set("appId", Value("meeting-sim"));
        result.set("token", Value("meeting-sim-token"));
        Value ok;
        ok.set("resCode", Value(1));
        ok.set("resMessage", Value("success"));
        ok.set("result", result);
        return JsonReply(200, ok);
    }
    if (key == "INTERFACE_INSTANT_MEETING") {
        if (request.method == "POST") return InstantMeetingBody(user, request);
        return JsonReply(200, ResultItems(m_scenario.instantMeetings));
    }
    if (key == "INTERFACE_RECORD_TASK_LIST" || key == "INTERFACE_RECORD_SHARE_TASK_LIST") {
        // Pages of kRecordingPageSize, counted from 1 ("page" of the JSON body): the scenario's
        // recordings for both lists, else kGeneratedRecordings of each kind (own ids from 1001,
        // shared ids from 2001, watched at "<web>/rec/<id>.mp4").
        const bool shared = key == "INTERFACE_RECORD_SHARE_TASK_LIST";
        Value all;
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            all = m_scenario.recordings;
        }
        if (all.asArray().empty()) {
            all = Value::Array();
            const int64_t first = shared ? 2001 : 1001;
            for (int64_t i = 0; i < kGeneratedRecordings; ++i) {
                Value r;
                r.set("rescId", Value(first + i));
                r.set("roomId", Value(int64_t{900}));
                r.set("rescTitle", Value(std::string(shared ? "Shared recording " : "Recording ") + std::to_string(i + 1)));
                r.set("rescPath", Value(m_web->BaseUrl() + "/rec/" + std::to_string(first + i) + ".mp4"));
                r.set("startTime", Value("2026-01-05 09:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00"));
                all.append(r);
            }
        }
        const std::optional<Value> asked = Value::fromJson(request.body);
        const Value* pageValue = asked ? asked->find("page") : nullptr;
        const int64_t page = pageValue && pageValue->isNumber() && pageValue->asInt() >= 1 ? pageValue->asInt() : 1;
        Value items = Value::Array();
        const size_t total = all.asArray().size();
        if (page <= static_cast<int64_t>(total / kRecordingPageSize + 1)) {
            const size_t from = static_cast<size_t>(page - 1) * kRecordingPageSize;
            for (size_t i = from; i < total && i < from + kRecordingPageSize; ++i) items.append(all.asArray()[i]);
        }
        Value result;
        result.set("page", Value(page));
        result.set("pageSize", Value(static_cast<int64_t>(kRecordingPageSize)));
        result.set("rowCount", Value(static_cast<int64_t>(total)));
        result.set("rescList", items);
        Value body;
        body.set("resCode", Value(1));
        body.set("resMessage", Value("success"));
        body.set("result", result);
        return JsonReply(200, body);
    }
    if (key == "INTERFACE_REPORT_PRODUCT_LOG" || key == "INTERFACE_REPORT_PRODUCT_LOG_OPEN") {
        // The service confirms a product-log report with code 1.
        Value taken;
        taken.set("resCode", Value(1));
        taken.set("resMessage", Value("success"));
        return JsonReply(200, taken);
    }
    Value ok;
    ok.set("resCode", Value(1));
    ok.set("resMessage", Value("success"));
    return JsonReply(200, ok);
}

zmtest::ScriptedReply MeetingSim::RegistrationBody(const std::string& key, const zmtest::RecordedRequest& request) {
    const std::map<std::string, std::string> form = FormFields(request.body);
    auto field = [&](const char* name) {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    auto answer = [](int code, const std::string& message) {
        Value body;
        body.set("resCode", Value(code));
        body.set("resMessage", Value(message));
        return JsonReply(200, body);
    };
    const std::string mobile = field("mobile");
    const bool number = !mobile.empty() && mobile.find_first_not_of("0123456789") == std::string::npos;
    std::lock_guard<std::mutex> lock(m_webLock);
    if (key == "INTERFACE_QUERY_MOBILECODE") {
        if (!number) return answer(0, "The mobile number is not valid");
        if (m_scenario.accountNamed(mobile)) return answer(0, "The mobile number is registered already");
        m_textedCodes[mobile] = m_smsCode;
        return answer(1, "success");
    }
    // A refusal carries its text in "ErrorInfo", where the web client reads a request's errors.
    auto refused = [](const std::string& message) {
        Value body;
        body.set("resCode", Value(0));
        body.set("resMessage", Value(message));
        body.set("ErrorInfo", Value(Value::Dict{{"message", Value(message)}}));
        return JsonReply(200, body);
    };
    auto texted = m_textedCodes.find(mobile);
    if (!number || texted == m_textedCodes.end() || texted->second != field("verifyCode"))
        return refused("The verification code is wrong");
    if (m_scenario.accountNamed(mobile)) return refused("The mobile number is registered already");
    Account account;
    account.userName = mobile;
    account.password = texted->second;
    account.displayName = field("displayName");
    account.userId = m_nextUserId++;
    m_scenario.accounts.push_back(account);
    m_textedCodes.erase(texted);
    Value body;
    body.set("resCode", Value(1));
    body.set("resMessage", Value("success"));
    body.set("productName", Value("meeting-sim"));
    body.set("roomId", Value(account.userId));
    return JsonReply(200, body);
}

// ---- the company's address book ----

namespace {

struct Colleague {
    int64_t id;
    const char* name;
    int64_t dept;
};
// Beside the scenario's accounts (at the root, 1).
constexpr Colleague kColleagues[] = {
    {3001, "Carol Chen", 2}, {3002, "Dave Li", 2}, {3003, "Erin Wu", 3}, {3004, "Frank Zhou", 3}};

// The users the company line adds beyond the accounts and the colleagues: "Member 0001" ... with
// ids from 10001, in teams of kTeamSize ("Team 1" ... below the root, departments from 11).
constexpr int64_t kFirstMemberId = 10001;
constexpr int64_t kTeamSize = 250;
int64_t MemberTeam(int64_t index) { return index / kTeamSize; }  // index from 0
std::string MemberName(int64_t index) {
    std::string number = std::to_string(index + 1);
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return "Member " + number;
}

Value Ok(Value result) {
    Value body;
    body.set("resCode", Value(1));
    body.set("resMessage", Value("success"));
    if (result.type() != Value::Type::Null) body.set("result", std::move(result));
    return body;
}

// The number after "<name>=" in a query, else fallback.
int64_t QueryNumber(const std::string& query, const std::string& name, int64_t fallback) {
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.rfind(name + "=", 0) == 0) {
            const std::string digits = pair.substr(name.size() + 1);
            if (!digits.empty() && digits.size() < 10 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::stoll(digits);
            return fallback;
        }
        start = end + 1;
    }
    return fallback;
}

// A group ID in decimal, or -1.
int64_t GroupId(const std::string& text) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(text);
}

}  // namespace

zmtest::ScriptedReply MeetingSim::InstantMeetingBody(const std::string& user, const zmtest::RecordedRequest& request) {
    const std::optional<Value> asked = Value::fromJson(request.body);
    if (!asked || asked->type() != Value::Type::Dict)
        return JsonReply(400, ErrorBody("bad_request", "the body is not a JSON object"));
    int64_t creator = 0;
    std::map<int64_t, std::pair<std::string, std::string>> known;  // user id -> user name, display name
    {
        std::lock_guard<std::mutex> lock(m_webLock);
        const Account* account = m_scenario.accountNamed(user);
        if (account == nullptr) return JsonReply(401, ErrorBody("invalid_token", "Sign in first"));
        creator = account->userId;
        for (const Account& a : m_scenario.accounts) known[a.userId] = {a.userName, a.displayName};
        for (const Colleague& c : kColleagues) known[c.id] = {"user" + std::to_string(c.id), c.name};
        for (int64_t i = 0, n = CompanyMembers(); i < n; ++i)
            known[kFirstMemberId + i] = {"user" + std::to_string(kFirstMemberId + i), MemberName(i)};
    }
    const Value* name = asked->find("meetingName");
    const std::string meetingName = name && name->type() == Value::Type::Text ? name->asText() : std::string();
    if (meetingName.empty()) return JsonReply(200, Value(Value::Dict{{"resCode", Value(0)}, {"resMessage", Value("no meetingName")}}));
    auto number = [&](const char* member, int64_t fallback) {
        const Value* v = asked->find(member);
        return v && v->isNumber() ? v->asInt() : fallback;
    };
    // A new open room for the meeting, its number the invite code.
    uint32_t roomId = kFirstInstantRoom;
    {
        std::lock_guard<std::mutex> lock(m_roomsLock);
        while (m_scenario.room(roomId) != nullptr) ++roomId;
        m_scenario.rooms.push_back(Room{roomId, meetingName, "", false});
    }
    Value users = Value::Array();
    if (const Value* list = asked->find("userList"); list && list->type() == Value::Type::Array) {
        for (const Value& id : list->asArray()) {
            if (!id.isNumber()) continue;
            auto it = known.find(id.asInt());
            if (it == known.end()) continue;
            users.append(Value(Value::Dict{{"userId", Value(it->first)}, {"userName", Value(it->second.first)},
                                           {"displayName", Value(it->second.second)}}));
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char created[32];
    std::strftime(created, sizeof(created), "%Y-%m-%d %H:%M:%S", &utc);
    return JsonReply(200, Ok(Value(Value::Dict{{"meetingName", Value(meetingName)},
                                               {"creatorId", Value(creator)},
                                               {"verifyMode", Value(number("verifyMode", 3))},
                                               {"maxUserCount", Value(int64_t{25})},
                                               {"meetingTemplate", Value(number("meetingTemplate", 3))},
                                               {"roomId", Value(static_cast<int64_t>(roomId))},
                                               {"inviteCode", Value(std::to_string(roomId))},
                                               {"createTime", Value(std::string(created))},
                                               {"userInfos", users}})));
}

zmtest::ScriptedReply MeetingSim::CompanyBody(const std::string& key, const zmtest::RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(m_webLock);  // registrations add accounts meanwhile
    // Every user the company lists, in order: the accounts, then the colleagues.
    Value users = Value::Array();
    std::map<int64_t, std::string> names;
    for (const Account& a : m_scenario.accounts) {
        users.append(Value(Value::Dict{{"userId", Value(a.userId)}, {"userName", Value(a.userName)},
                                       {"displayName", Value(a.displayName)}, {"depId", Value(int64_t{1})}}));
        names[a.userId] = a.displayName;
    }
    for (const Colleague& c : kColleagues) {
        users.append(Value(Value::Dict{{"userId", Value(c.id)}, {"userName", Value("user" + std::to_string(c.id))},
                                       {"displayName", Value(c.name)}, {"depId", Value(c.dept)}}));
        names[c.id] = c.name;
    }
    const int64_t generated = CompanyMembers();
    for (int64_t i = 0; i < generated; ++i) {
        const int64_t id = kFirstMemberId + i;
        users.append(Value(Value::Dict{{"userId", Value(id)}, {"userName", Value("user" + std::to_string(id))},
                                       {"displayName", Value(MemberName(i))}, {"depId", Value(11 + MemberTeam(i))}}));
        names[id] = MemberName(i);
    }
    if (key == "INTERFACE_QUERY_COMPANY_USERS") {
        const int64_t page = std::max<int64_t>(1, QueryNumber(request.query, "currentPage", 1));
        const int64_t size = std::max<int64_t>(1, QueryNumber(request.query, "pageSize", 1000));
        Value items = Value::Array();
        const size_t first = static_cast<size_t>((page - 1) * size);
        const auto& all = users.asArray();
        for (size_t i = first; i < all.size() && i < first + static_cast<size_t>(size); ++i) items.append(all[i]);
        return JsonReply(200, Ok(Value(Value::Dict{{"currentPage", Value(page)}, {"pageSize", Value(size)},
                                                   {"totalRowsAmount", Value(static_cast<int64_t>(users.asArray().size()))},
                                                   {"items", items}})));
    }
    if (key == "INTERFACE_QUERY_COMPANY_DEPARTMENTS") {
        auto dept = [](int64_t id, const char* name) {
            return Value(Value::Dict{{"depId", Value(id)}, {"depName", Value(name)}, {"parentDepId", Value(int64_t{1})}});
        };
        Value::Array subDepartments{dept(2, "Sales"), dept(3, "Research")};
        const int64_t teams = generated == 0 ? 0 : MemberTeam(generated - 1) + 1;
        for (int64_t t = 0; t < teams; ++t)
            subDepartments.push_back(dept(11 + t, ("Team " + std::to_string(t + 1)).c_str()));
        return JsonReply(200, Ok(Value(Value::Dict{{"depId", Value(int64_t{1})},
                                                   {"depName", Value("ZMeeting Co")},
                                                   {"parentDepId", Value(int64_t{0})},
                                                   {"subDepartments", Value(subDepartments)}})));
    }

    // The groups: "", "<id>" or "<id>/users" below the key.
    const std::string base = ApiPath("INTERFACE_GROUPS");
    std::string rest = request.path.size() > base.size() ? request.path.substr(base.size() + 1) : std::string();
    const bool members = rest.size() > 6 && rest.compare(rest.size() - 6, 6, "/users") == 0;
    if (members) rest.resize(rest.size() - 6);
    if (rest.empty()) {
        if (request.method == "POST") {
            const std::optional<Value> asked = Value::fromJson(request.body);
            ContactGroup group;
            group.id = m_nextContactGroup++;
            const Value* name = asked ? asked->find("name") : nullptr;
            const Value* type = asked ? asked->find("type") : nullptr;
            const Value* ids = asked ? asked->find("userIds") : nullptr;
            group.name = name && name->type() == Value::Type::Text ? name->asText() : "";
            group.type = type && type->type() == Value::Type::Text ? type->asText() : "Group";
            if (ids && ids->type() == Value::Type::Array)
                for (const Value& m : ids->asArray()) group.members.push_back(m.asInt());
            m_contactGroups.push_back(std::move(group));
            return JsonReply(200, Ok(Value()));
        }
        const size_t at = request.query.find("type=");
        const std::string only = at == std::string::npos ? std::string() : request.query.substr(at + 5);
        Value list = Value::Array();
        for (const ContactGroup& g : m_contactGroups) {
            if (!only.empty() && g.type != only) continue;
            list.append(Value(Value::Dict{{"id", Value(g.id)}, {"name", Value(g.name)}, {"type", Value(g.type)},
                                          {"userNum", Value(static_cast<int64_t>(g.members.size()))}}));
        }
        return JsonReply(200, Ok(list));
    }
    const int64_t id = GroupId(rest);
    auto group = std::find_if(m_contactGroups.begin(), m_contactGroups.end(), [id](const ContactGroup& g) { return g.id == id; });
    if (group == m_contactGroups.end())
        return JsonReply(200, Value(Value::Dict{{"resCode", Value(4)}, {"resMessage", Value("no such group")}}));
    if (!members) {
        if (request.method == "DELETE") m_contactGroups.erase(group);
        return JsonReply(200, Ok(Value()));
    }
    if (request.method == "GET") {
        Value list = Value::Array();
        for (int64_t m : group->members)
            list.append(Value(Value::Dict{{"userId", Value(m)}, {"userName", Value("user" + std::to_string(m))},
                                          {"displayName", Value(names.count(m) ? names[m] : std::to_string(m))}}));
        return JsonReply(200, Ok(list));
    }
    // Members added (POST) or removed (DELETE): a list of user IDs.
    const std::optional<Value> ids = Value::fromJson(request.body);
    if (ids && ids->type() == Value::Type::Array) {
        for (const Value& entry : ids->asArray()) {
            const int64_t m = entry.asInt();
            auto& list = group->members;
            list.erase(std::remove(list.begin(), list.end(), m), list.end());
            if (request.method == "POST") list.push_back(m);
        }
    }
    return JsonReply(200, Ok(Value()));
}

// ---- control lines ----

std::string MeetingSim::Handle(const std::string& line, bool* quit) {
    std::lock_guard<std::mutex> lineLock(m_lineLock);
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return "error: empty line";
    const std::string& command = words[0];
    if (command == "alice")
        return AliceLine(words, line);
    if (command == "bob")
        return BobLine(words);
    auto isKey = [](const std::string& key) {
        return std::find(ApiKeys().begin(), ApiKeys().end(), key) != ApiKeys().end() ||
               std::find(PageNames().begin(), PageNames().end(), key) != PageNames().end();
    };

    if (command == "company") return CompanyLine(words);
    if (command == "platform-login") return PlatformLoginLine(words);
    if (command == "user-presence") return UserPresenceLine(words);
    if (command == "presence-kick") return PresenceKickLine(words);
    if (command == "presence-conflict") return PresenceConflictLine(words);
    if (command == "open-id") return OpenIdLine(words);
    if (command == "sms-code") {
        if (words.size() != 2 || words[1].size() > 16 || words[1].find_first_not_of("0123456789") != std::string::npos)
            return "error: sms-code takes the digits to text";
        std::lock_guard<std::mutex> lock(m_webLock);
        m_smsCode = words[1];
        return "ok";
    }
    if (command == "quit") {
        if (words.size() != 1) return "error: quit takes nothing";
        *quit = true;
        return "ok";
    }
    if (command == "room" || command == "room-missing") {
        uint64_t id = 0;
        if (words.size() < 2 || !ParseNumber(words[1], 1, UINT32_MAX, &id) ||
            (command == "room" && words.size() > 3) || (command == "room-missing" && words.size() != 2))
            return "error: " + command + (command == "room" ? " takes a room number and a password (none: open)"
                                                            : " takes a room number");
        std::lock_guard<std::mutex> lock(m_roomsLock);
        Room* room = nullptr;
        for (Room& r : m_scenario.rooms)
            if (r.roomId == id) room = &r;
        if (!room) {
            m_scenario.rooms.push_back(Room{static_cast<uint32_t>(id), "Room " + std::to_string(id), "", false});
            room = &m_scenario.rooms.back();
        }
        if (command == "room") {
            room->password = words.size() == 3 ? words[2] : std::string();
            room->missing = false;
        } else {
            room->missing = true;
        }
        return "ok";
    }
    if (command == "schedules") {
        const size_t at = line.find("schedules") + std::string("schedules").size();
        const size_t start = line.find_first_not_of(" \t", at);
        const std::optional<Value> given =
            start == std::string::npos ? std::nullopt : Value::fromJson(line.substr(start));
        if (!given || given->type() != Value::Type::Array)
            return "error: schedules takes a JSON array of schedule entries";
        std::lock_guard<std::mutex> lock(m_webLock);
        m_scenario.schedules = *given;
        return "ok";
    }
    if (command == "room-roles") {
        std::vector<std::string> codes(words.begin() + 1, words.end());
        for (const std::string& code : codes)
            if (code.empty() || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos)
                return "error: room-roles takes permission codes (letters only)";
        std::lock_guard<std::mutex> lock(m_roomsLock);
        m_chairPermissions = codes;
        return "ok";
    }
    if (command == "room-event") {
        const size_t at = line.find("room-event") + std::string("room-event").size();
        const size_t start = line.find_first_not_of(" \t", at);
        const std::string xml = start == std::string::npos ? std::string() : line.substr(start);
        TiXmlDocument doc;
        doc.Parse(xml.c_str());
        if (xml.empty() || doc.Error() || doc.RootElement() == nullptr || doc.RootElement()->ValueStr() != "cmd")
            return "error: room-event takes one \"cmd\" element";
        const std::vector<uint16_t> closed = m_room->Closed();
        size_t sent = 0;
        for (uint16_t session : m_room->Sessions()) {
            if (std::find(closed.begin(), closed.end(), session) != closed.end()) continue;
            if (!m_room->Push(session, xml)) return "error: a room session refused the message";
            ++sent;
        }
        return sent == 0 ? "error: no open room session" : "ok";
    }
    if (command == "web-fail" || command == "web-hold" || command == "web-delay" || command == "web-reset") {
        if (words.size() < 2 || !isKey(words[1]))
            return "error: " + command + " takes an API key (" + ApiKeys().front() + ", ...) or a page (" +
                   PageNames().front() + ", ...)";
        WebRule change;
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            change = m_webRules[words[1]];
        }
        if (command == "web-fail") {
            uint64_t status = 500;
            if (words.size() > 3 || (words.size() == 3 && !ParseNumber(words[2], 400, 599, &status)))
                return "error: web-fail takes a key and a status from 400 to 599";
            change.failStatus = static_cast<int>(status);
        } else if (command == "web-hold") {
            if (words.size() != 2) return "error: web-hold takes a key";
            change.hold = true;
        } else if (command == "web-delay") {
            uint64_t ms = 0;
            if (words.size() != 3 || !ParseNumber(words[2], 0, kMaxWebDelayMs, &ms))
                return "error: web-delay takes a key and milliseconds from 0 to " + std::to_string(kMaxWebDelayMs);
            change.delayMs = static_cast<uint32_t>(ms);
        } else {
            if (words.size() != 2) return "error: web-reset takes a key";
            change = WebRule();
            std::lock_guard<std::mutex> lock(m_webLock);
            m_webAnswers.erase(words[1]);
        }
        std::lock_guard<std::mutex> lock(m_webLock);
        m_webRules[words[1]] = change;
        return "ok";
    }
    if (command == "web-answer" || command == "rooms") {
        const size_t at = line.find(command) + command.size();
        size_t start = line.find_first_not_of(" \t", at);
        std::string key;
        if (command == "web-answer") {
            if (words.size() < 3 || !isKey(words[1]))
                return "error: web-answer takes an API key and a JSON body";
            key = words[1];
            start = line.find_first_not_of(" \t", line.find(key, at) + key.size());
        }
        std::optional<Value> given =
            start == std::string::npos ? std::nullopt : Value::fromJson(line.substr(start));
        uint64_t count = 0;
        if (command == "rooms" && words.size() == 2 && ParseNumber(words[1], 0, kMaxGeneratedRooms, &count)) {
            // n rooms "r1" ... "rn" (ids 1 to n), room i with i % 97 users of 100.
            Value rooms = Value::Array();
            for (uint64_t i = 1; i <= count; ++i) {
                Value item;
                item.set("roomId", Value(static_cast<int64_t>(i)));
                item.set("roomName", Value("r" + std::to_string(i)));
                item.set("curUserCount", Value(static_cast<int64_t>(i % 97)));
                item.set("maxUserCount", Value(100));
                item.set("inviteCode", Value(std::to_string(i)));
                rooms.append(item);
            }
            given = rooms;
        }
        if (command == "rooms" && (!given || given->type() != Value::Type::Array))
            return "error: rooms takes a JSON array of rooms or a number of rooms up to " +
                   std::to_string(kMaxGeneratedRooms);
        if (command == "web-answer" && !given) return "error: web-answer takes an API key and a JSON body";
        std::lock_guard<std::mutex> lock(m_webLock);
        if (command == "rooms") m_webRooms = *given;
        else m_webAnswers[key] = *given;
        return "ok";
    }
    if (command == "front-login") {
        uint64_t code = 0;
        if (words.size() != 2 ||
            (words[1] != "ok" && words[1] != "silent" && !ParseNumber(words[1], 1, INT32_MAX, &code)))
            return "error: front-login takes ok, silent or a result code";
        std::lock_guard<std::mutex> lock(m_roomsLock);
        m_frontLoginSilent = words[1] == "silent";
        m_frontLoginResult = static_cast<int>(code);
        return "ok";
    }
    if (command == "web-release") {
        if (words.size() != 1) return "error: web-release takes nothing";
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            ++m_webReleases;
            for (auto& [key, rule] : m_webRules) rule.hold = false;
        }
        m_webWake.notify_all();
        return "ok";
    }
    if (command == "update") {
        if (words.size() == 2 && words[1] == "none") {
            m_update->SetScript({});
            std::lock_guard<std::mutex> lock(m_webLock);
            m_updateAnswer = Value(Value::Dict{{"resCode", Value(1)}});
            return "ok";
        }
        if (words.size() < 3) return "error: update takes a new and a least version and addresses, or none";
        for (size_t i = 1; i < words.size(); ++i)
            if (words[i].size() > 1024) return "error: update's words are at most 1024 bytes";
        std::list<std::string> urls(words.begin() + 3, words.end());
        zmpeer::FakeUpdateServer::Script script;
        script.pieces = {zmpeer::FakeUpdateServer::Frame(zmpeer::FakeUpdateServer::Reply(words[1], words[2], urls))};
        m_update->SetScript(script);
        std::lock_guard<std::mutex> lock(m_webLock);
        m_updateAnswer = Value(Value::Dict{{"hasNewVersion", Value(1)},
                                           {"newVersion", Value(words[1])},
                                           {"minVersion", Value(words[2])},
                                           {"desc", Value("")},
                                           {"flag", Value(0)},
                                           {"updateUrl", Value(urls.empty() ? std::string() : urls.front())}});
        return "ok";
    }
    if (command == "gateway") {
        if (words.size() != 2 || (words[1] != "silent" && words[1] != "answer"))
            return "error: gateway takes silent or answer";
        zmpeer::FakeGateway::LoginReply reply{0, "1.0", 0};
        reply.silent = words[1] == "silent";
        m_gateway->SetLoginReply(reply);
        return "ok";
    }
    if (command == "presence") {
        if (words.size() != 2 || (words[1] != "reconnecting" && words[1] != "online"))
            return "error: presence takes reconnecting or online";
        // Reconnecting: logins go unanswered from now on, then the open sessions close, so that
        // a presence client's reconnection waits; online: logins are answered again, and the
        // sessions whose logins were left unanswered close, so that their clients log in anew.
        const bool hold = words[1] == "reconnecting";
        const bool held = m_presenceHeld;
        m_presenceHeld = hold;
        ApplyPresenceLoginReply();
        if (hold || held) m_signalling->DropAll();
        return "ok";
    }
    if (command == "callee") return CalleeLine(words);
    if (command == "drop") {
        if (words.size() != 2) return "error: drop takes signalling, front or room";
        return DropSessions(words[1]);
    }
    if (command == "received") {
        if (words.size() != 2)
            return "error: received takes web, entrance, front, room, signalling, gateway, update, reports, alice, bob, media or share";
        if (words[1] == "media") return ReceivedMedia();
        if (words[1] == "share") return "ok " + m_share->Received().toJson().value_or("{}");
        if (words[1] == "alice") {
            Value got = m_alice->Received();
            Value boards = got["boards"];
            if (m_files) AddStoredPictures(boards, m_files->Server());
            got.set("boards", boards);
            return "ok " + got.toJson().value_or("{}");
        }
        if (words[1] == "bob") return "ok " + m_bob->Received().toJson().value_or("{}");
        return Received(words[1]);
    }
    return "error: unknown command \"" + (command.size() > 64 ? command.substr(0, 64) + "..." : command) + "\"";
}

// ---- Alice ----

std::string MeetingSim::AliceLine(const std::vector<std::string>& words, const std::string& line) {
    static const char* const kUsage = "error: alice takes enter [room], leave, chat <text>, draw, vote, media on|off or share on|off";
    if (words.size() < 2) return kUsage;
    const std::string& what = words[1];
    if (what == "media") return AliceMediaLine(words);
    if (what == "share") return AliceShareLine(words);
    std::string why;
    if (what == "enter") {
        return EnterLine(*m_alice, words);
    } else if (what == "leave" && words.size() == 2) {
        // Her camera goes with her.
        m_aliceMedia->Stop();
        why = m_alice->Leave();
    } else if (what == "chat" && words.size() > 2) {
        // The text is the rest of the line, as typed.
        const size_t at = line.find("chat", line.find("alice") + 5) + 4;
        const size_t start = line.find_first_not_of(" \t", at);
        why = m_alice->Chat(start == std::string::npos ? std::string() : line.substr(start));
    } else if (what == "draw" && words.size() == 2) {
        why = m_alice->Draw(m_whiteboard->AddrLink(), kWhiteboardDoc, kWhiteboardCheckCode);
    } else if (what == "vote" && words.size() == 2) {
        std::vector<uint32_t> voters;
        for (const auto& [session, user] : OtherRoomUsers())
            if (user != 0 && std::find(voters.begin(), voters.end(), user) == voters.end()) voters.push_back(user);
        why = m_alice->Vote(voters);
    } else {
        return kUsage;
    }
    return why.empty() ? "ok" : "error: alice " + what + ": " + why;
}

std::string MeetingSim::EnterLine(Alice& who, const std::vector<std::string>& words) {
    const std::string& name = who.Who().userName;
    uint64_t roomId = 0;
    if (words.size() > 3 || (words.size() == 3 && !ParseNumber(words[2], 1, UINT32_MAX, &roomId)))
        return "error: " + name + " enter takes a room number or nothing (the room of the last user who entered)";
    if (roomId == 0) {
        std::lock_guard<std::mutex> lock(m_roomsLock);
        roomId = m_lastRoomId;
        for (const Room& r : m_scenario.rooms)
            if (roomId == 0 && !r.missing) roomId = r.roomId;
    }
    if (roomId == 0) return "error: " + name + " enter: no room to enter";
    const std::string why = who.Enter("TCP:127.0.0.1:" + std::to_string(m_roomPort), static_cast<uint32_t>(roomId));
    return why.empty() ? "ok" : "error: " + name + " enter: " + why;
}

std::string MeetingSim::BobLine(const std::vector<std::string>& words) {
    static const char* const kUsage = "error: bob takes enter [room], leave or media on|off";
    if (words.size() < 2) return kUsage;
    const std::string& what = words[1];
    if (what == "media") return MediaLine(*m_bob, *m_bobMedia, words);
    if (what == "enter") return EnterLine(*m_bob, words);
    if (what != "leave" || words.size() != 2) return kUsage;
    // His camera goes with him.
    m_bobMedia->Stop();
    const std::string why = m_bob->Leave();
    return why.empty() ? "ok" : "error: bob leave: " + why;
}

bool MeetingSim::RunAliceScript(const std::string& name, const std::string& text, std::string* error) {
    static const std::set<std::string> kEvents = {"joined", "chat", "stroke", "board", "vote-answer", "left", "broadcast"};
    if (text.size() > kMaxScriptBytes) {
        *error = name + ": larger than 1 MB";
        return false;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = Words(line);
        const std::string where = name + ": line " + std::to_string(number) + ": ";
        uint64_t ms = 0;
        if (!words.empty() && words[0] == "wait") {
            if (words.size() < 2 || kEvents.count(words[1]) == 0) {
                *error = where + "wait takes an event (joined, chat [text], stroke, board, vote-answer, left, broadcast) and a bound in ms";
                return false;
            }
            if (words[1] != "chat" && words.size() > 3) {
                *error = where + "wait " + words[1] + " takes a bound in ms or nothing";
                return false;
            }
            if (words.size() > 2 && words[1] != "chat" && !ParseNumber(words.back(), 0, kMaxWaitMs, &ms)) {
                *error = where + "the bound of a wait is from 0 to " + std::to_string(kMaxWaitMs) + " ms";
                return false;
            }
        } else if (!words.empty() && words[0] == "sleep") {
            if (words.size() != 2 || !ParseNumber(words[1], 0, kMaxWaitMs, &ms)) {
                *error = where + "sleep takes milliseconds from 0 to " + std::to_string(kMaxWaitMs);
                return false;
            }
        } else if (!words.empty() && words[0] == "quit") {
            *error = where + "quit is not for Alice's script";
            return false;
        }
        lines.push_back(line);
    }
    if (m_script.joinable() || !m_alice) {
        *error = "Alice's script runs already";
        return false;
    }
    m_alice->ScriptStarted(name);
    m_script = std::thread([this, lines = std::move(lines)]() mutable { RunScript(std::move(lines)); });
    return true;
}

void MeetingSim::RunScript(std::vector<std::string> lines) {
    std::string failure;
    for (size_t i = 0; i < lines.size() && failure.empty(); ++i) {
        const std::vector<std::string> words = Words(lines[i]);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string where = "alice: line " + std::to_string(i + 1) + ": ";
        uint64_t ms = kDefaultWaitMs;
        if (words[0] == "wait") {
            // "wait <event> [ms]"; a chat's text is the words between the event and the bound.
            std::string text;
            size_t last = words.size();
            if (words.size() > 2 && ParseNumber(words.back(), 0, kMaxWaitMs, &ms)) --last;
            for (size_t w = 2; w < last; ++w) text += (text.empty() ? "" : " ") + words[w];
            const Alice::WaitResult seen = m_alice->Wait(words[1], text, std::chrono::milliseconds(ms));
            if (seen == Alice::WaitResult::TimedOut)
                failure = where + "no " + words[1] + (text.empty() ? "" : " \"" + text + "\"") + " within " +
                          std::to_string(ms) + " ms";
            else if (seen == Alice::WaitResult::Stopped)
                failure = where + "the sim stopped";
            else
                std::fprintf(stderr, "%s%s: seen\n", where.c_str(), lines[i].c_str());
        } else if (words[0] == "sleep") {
            ParseNumber(words[1], 0, kMaxWaitMs, &ms);
            if (!m_alice->Sleep(std::chrono::milliseconds(ms))) failure = where + "the sim stopped";
        } else {
            bool quit = false;
            const std::string answer = Handle(lines[i], &quit);
            if (answer.rfind("error", 0) == 0) failure = where + answer;
            else std::fprintf(stderr, "%s%s: %s\n", where.c_str(), lines[i].c_str(), answer.c_str());
        }
    }
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    else std::fprintf(stderr, "alice: script done\n");
    m_alice->ScriptEnded(failure);
}

// ---- the media relay's link ----

bool MeetingSim::ParseLink(const std::string& spec, double* loss, uint32_t* delayMs, uint32_t* jitterMs,
                           uint64_t* rateBitsPerSecond, std::string* why) {
    *loss = 0;
    *delayMs = *jitterMs = 0;
    *rateBitsPerSecond = 0;
    if (spec.empty() || spec.size() > 200 || spec.back() == ',') {
        *why = "--link takes loss=<n>%,delay=<n>ms,jitter=<n>ms,rate=<n>kbit|mbit";
        return false;
    }
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq == std::string::npos ? 0 : eq);
        const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
        // The number and its unit.
        size_t used = 0;
        double number = -1;
        try {
            if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.'))
                number = std::stod(value, &used);
        } catch (...) {
            number = -1;
        }
        const std::string unit = value.substr(used);
        auto bad = [&] {
            *why = "--link: \"" + part.substr(0, 40) + "\" is not loss=<n>%, delay=<n>ms, jitter=<n>ms or rate=<n>kbit|mbit";
            return false;
        };
        if (number < 0 || !std::isfinite(number)) return bad();
        if (key == "loss" && unit == "%" && number <= 100) {
            *loss = number / 100;
        } else if ((key == "delay" || key == "jitter") && unit == "ms" && number <= 10000) {
            (key == "delay" ? *delayMs : *jitterMs) = uint32_t(std::lround(number));
        } else if (key == "rate" && (unit == "kbit" || unit == "mbit") && number > 0 && number <= 10000) {
            *rateBitsPerSecond = uint64_t(std::llround(number * (unit == "kbit" ? 1e3 : 1e6)));
            if (*rateBitsPerSecond == 0) return bad();
        } else {
            return bad();
        }
    }
    return true;
}

void MeetingSim::SetLink(double loss, uint32_t delayMs, uint32_t jitterMs, uint64_t rateBitsPerSecond) {
    zmpeer::MediaServer::Stage stage;
    stage.loss = loss;
    stage.delayMs = delayMs;
    stage.jitterMs = jitterMs;
    stage.rateBitsPerSecond = rateBitsPerSecond;
    m_media->SetStage(stage);
}

// ---- Alice's media ----

std::string MeetingSim::AppCameraId() {
    // The camera the app announced to the room last (its AV information or its state), else 0.
    std::string id = "0";
    for (const zmpeer::FakeConfServer::Request& r : m_room->Requests()) {
        if (r.id != 6508 && r.id != 6509 && r.id != 6608 && r.id != 6609) continue;
        const size_t video = r.text.find("<Video>");
        if (video == std::string::npos) continue;
        const size_t at = r.text.find("<ID val=\"", video);
        if (at == std::string::npos) continue;
        const size_t start = at + 9, end = r.text.find('"', start);
        if (end != std::string::npos && end > start && end - start < 12) id = r.text.substr(start, end - start);
    }
    return id;
}

std::string MeetingSim::AliceMediaLine(const std::vector<std::string>& words) {
    return MediaLine(*m_alice, *m_aliceMedia, words);
}

std::string MeetingSim::MediaLine(Alice& who, AliceMedia& media, const std::vector<std::string>& words) {
    const std::string& name = who.Who().userName;
    const bool alice = &who == m_alice.get();
    if (words.size() != 3 || (words[2] != "on" && words[2] != "off")) return "error: " + name + " media takes on or off";
    const bool on = words[2] == "on";
    // The camera is announced with the entrance (closed); it opens only while she or he is in the room.
    if (on && !who.Present())
        return "error: " + name + " media on: " + (alice ? "she" : "he") + " is not in the room (" + name + " enter first)";
    const std::vector<std::pair<uint16_t, uint32_t>> others = OtherRoomUsers();
    if (on && others.empty()) return "error: no open room session";
    std::string error;
    if (on && !media.Start(&error)) return "error: " + error;
    if (!on) media.Stop();
    if (on && alice) {
        // Alice watches and hears the app: the gateway orders its camera and its microphone
        // published on the media server, and she receives both.
        struct Order {
            const char* stream;
            int type;
            std::string mediaId;
        };
        for (const Order& o : {Order{kAppCameraStream, 2, AppCameraId()}, Order{kAppMicrophoneStream, 1, "0"}}) {
            m_gateway->Push(zmpeer::FakeGateway::BuildCommand(
                18000, {{"StreamID", o.stream},
                        {"PublishToken", AliceMedia::kStreamToken},
                        {"StreamServer", m_media->AddrLink("UDP")},
                        {"MediaID", o.mediaId},
                        {"MediaType", std::to_string(o.type)},
                        {"Send", "1"}}));
            if (!m_aliceMedia->Receive(o.stream, o.type, &error)) return "error: " + error;
        }
    }
    // The room tells everybody in it that the camera opened or closed.
    const std::string state = "<cmd id=\"6609\"><UserID val=\"" + std::to_string(who.Who().userId) +
                              "\"/><Video><ID val=\"0\"/><State val=\"" + (on ? "2" : "0") + "\"/></Video></cmd>";
    for (const auto& [session, user] : others) m_room->Push(session, state);
    return "ok";
}

std::vector<std::string> MeetingSim::GatewayAnswer(const std::map<std::string, std::string>& fields, int id) {
    constexpr int kRecvRequest = 8715, kRecvAnswer = 8716;
    if (id != kRecvRequest) return {};
    auto field = [&](const char* name) {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    const bool recv = field("Recv") == "1";
    const bool alices = field("SrcUserID") == std::to_string(kAliceUserId) && field("MediaID") == "0";
    const bool alicesCamera = alices && field("MediaType") == "2";
    const bool alicesVoice = alices && field("MediaType") == "1";
    const bool bobsCamera = field("SrcUserID") == std::to_string(m_bob->Who().userId) && field("MediaID") == "0" &&
                            field("MediaType") == "2";
    // A stop is always granted; a start of her camera only while it is sent; her microphone's
    // at any time (a listener is asked for it as she enters, before she speaks: the media
    // server holds the stream for the receiver until she does).
    const bool granted =
        !recv || (alicesCamera && m_aliceMedia->Running()) || alicesVoice || (bobsCamera && m_bobMedia->Running());
    std::vector<std::pair<std::string, std::string>> answer = {
        {"Result", granted ? "0" : "1"}, {"Recv", recv ? "1" : "0"},       {"SrcUserID", field("SrcUserID")},
        {"MediaID", field("MediaID")},   {"MediaType", field("MediaType")}, {"Guid", field("Guid")}};
    if (granted && recv) {
        const Participant& whose = bobsCamera ? m_bob->Who() : m_alice->Who();
        answer.emplace_back("StreamID", alicesVoice ? whose.voiceStream : whose.cameraStream);
        answer.emplace_back("SubscribeToken", whose.token);
        answer.emplace_back("StreamServer", m_media->AddrLink("UDP"));
    }
    return {zmpeer::FakeGateway::BuildCommand(kRecvAnswer, answer)};
}

std::string MeetingSim::ReceivedMedia() {
    auto cameraOf = [](const AliceMedia::Figures& f) {
        Value camera;
        camera.set("running", Value(f.running));
        camera.set("publishing", Value(f.publishing));
        camera.set("framesEncoded", Value(uint64_t(f.framesEncoded)));
        camera.set("keyFrames", Value(uint64_t(f.keyFrames)));
        camera.set("lastCounter", Value(uint64_t(f.lastCounter)));
        return camera;
    };
    const AliceMedia::Figures f = m_aliceMedia->Read();
    Value camera = cameraOf(f);
    Value voice;
    voice.set("publishing", Value(f.voicePublishing));
    voice.set("packets", Value(uint64_t(f.voicePackets)));
    Value alice;
    alice.set("camera", camera);
    alice.set("voice", voice);
    Value logins = Value::Array();
    for (const zmpeer::MediaServer::Login& l : m_media->Logins()) {
        Value login;
        login.set("stream", Value(l.stream));
        login.set("send", Value(l.send));
        logins.append(login);
    }
    Value streams = Value::Array();
    for (const AliceMedia::Received& r : m_aliceMedia->ReadReceived()) {
        Value stream;
        stream.set("stream", Value(r.stream));
        stream.set("mediaType", Value(r.mediaType));
        stream.set("loggedIn", Value(r.loggedIn));
        stream.set("frames", Value(uint64_t(r.frames)));
        if (r.mediaType == 2) {
            stream.set("decoded", Value(uint64_t(r.decoded)));
            stream.set("width", Value(uint64_t(r.width)));
            stream.set("height", Value(uint64_t(r.height)));
            stream.set("lastNumber", Value(uint64_t(r.lastNumber)));
            stream.set("lastPsnr", Value(std::round(r.lastPsnr * 10) / 10));
            stream.set("minPsnr", Value(std::round(r.minPsnr * 10) / 10));
            stream.set("mirrored", Value(r.mirrored));
        } else {
            stream.set("samples", Value(uint64_t(r.samples)));
            stream.set("sampleRate", Value(uint64_t(r.sampleRate)));
            stream.set("level", Value(std::round(r.level * 10) / 10));
            stream.set("undecodable", Value(uint64_t(r.undecodable)));
            stream.set("codec", Value(r.codec));
        }
        streams.append(stream);
    }
    alice.set("received", streams);
    const zmpeer::MediaServer::Recovery r = m_media->Recovered();
    Value relay;
    relay.set("relayed", Value(uint64_t(m_media->Relayed())));
    relay.set("dropped", Value(uint64_t(m_media->Dropped())));
    relay.set("lost", Value(uint64_t(r.lost)));
    relay.set("byFec", Value(uint64_t(r.byFec)));
    relay.set("byNack", Value(uint64_t(r.byNack)));
    Value all;
    all.set("alice", alice);
    Value bob;
    bob.set("camera", cameraOf(m_bobMedia->Read()));
    all.set("bob", bob);
    all.set("logins", logins);
    all.set("relay", relay);
    std::optional<std::string> json = all.toJson();
    return json ? "ok " + *json : "error: the media figures are not UTF-8 text";
}

// ---- social accounts ----

const std::string* MeetingSim::OpenIdAccount(const std::string& provider, const std::string& openId) {
    // Under m_webLock (the token answer holds it).
    auto it = m_openIds.find(provider + ":" + openId);
    return it == m_openIds.end() || openId.empty() ? nullptr : &it->second;
}

zmtest::ScriptedReply MeetingSim::BindingBody(const zmtest::RecordedRequest& request) {
    // "<key>/<user id>" or "<key><user id>": the account the social account is bound to.
    const size_t digits = request.path.find_last_not_of("0123456789");
    const std::string idText = digits == std::string::npos ? std::string() : request.path.substr(digits + 1);
    const std::map<std::string, std::string> form = FormFields(request.body);
    auto field = [&](const char* name) {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    const std::string type = field("bindingType");
    const std::string provider = type == "4" ? "qq" : type == "3" ? "wx" : std::string();
    Value body;
    std::lock_guard<std::mutex> lock(m_webLock);
    const Account* account = nullptr;
    uint64_t id = 0;
    if (ParseNumber(idText, 1, INT64_MAX, &id))
        for (const Account& a : m_scenario.accounts)
            if (a.userId == static_cast<int64_t>(id)) account = &a;
    if (account == nullptr || provider.empty() || field("bindingValue").empty()) {
        body.set("resCode", Value(0));
        body.set("resMessage", Value("The binding is not valid"));
        return JsonReply(200, body);
    }
    m_openIds[provider + ":" + field("bindingValue")] = account->userName;
    body.set("resCode", Value(1));
    body.set("resMessage", Value("success"));
    return JsonReply(200, body);
}

std::string MeetingSim::OpenIdLine(const std::vector<std::string>& words) {
    if (words.size() != 4 || (words[1] != "qq" && words[1] != "wx") || words[2].size() > 256)
        return "error: open-id takes qq or wx, an open id and a user name (none: not bound)";
    std::lock_guard<std::mutex> lock(m_webLock);
    const std::string key = words[1] + ":" + words[2];
    if (words[3] == "none") {
        m_openIds.erase(key);
        return "ok";
    }
    if (m_scenario.accountNamed(words[3]) == nullptr) return "error: open-id: no account \"" + words[3] + "\"";
    m_openIds[key] = words[3];
    return "ok";
}

std::string MeetingSim::PresenceConflictLine(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
        return "error: presence-conflict takes on or off";
    m_presenceConflict = words[1] == "on";
    ApplyPresenceLoginReply();
    return "ok";
}

void MeetingSim::ApplyPresenceLoginReply() {
    // A conflict refuses the logins (1000010, "online elsewhere"), naming the terminal that
    // holds the login, but for forced ones; a hold leaves them unanswered. Each line keeps the other's state.
    // The other terminal is online only: no custom state (a state with the in-meeting bit would
    // tell the client the account is in a meeting there, which it reports as its own failure).
    zmpeer::FakeSignallingServer::LoginReply reply{0, "meeting-sim", "", ""};
    if (m_presenceConflict) {
        reply = {1000010, "other-terminal", "", "{}"};
        reply.forcedTakesOver = true;  // a forced login takes the account over
    }
    reply.silent = m_presenceHeld;
    m_signalling->SetLoginReply(reply);
}

// ---- the company's size and its users' presence ----

int64_t MeetingSim::CompanyMembers() const {
    // Under m_webLock (the company's answers hold it).
    const int64_t listed = static_cast<int64_t>(m_scenario.accounts.size() + std::size(kColleagues));
    return m_companySize > listed ? m_companySize - listed : 0;
}

Value MeetingSim::NetFeatures() {
    // With the platform login on, the signed-in client logs in to the presence server (the
    // access server of the address discovery) and shows the address book.
    Value::Array features{Value(Value::Dict{{"code", "meeting-sim"}, {"value", "1"}})};
    if (m_platformLogin) features.push_back(Value(Value::Dict{{"code", "zbp.login.enable"}, {"value", "1"}}));
    return Value(Value::Dict{{"result", Value(features)}});
}

std::string MeetingSim::PlatformLoginLine(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return "error: platform-login takes on or off";
    m_platformLogin = words[1] == "on";
    return "ok";
}

std::string MeetingSim::CompanyLine(const std::vector<std::string>& words) {
    uint64_t size = 0;
    if (words.size() != 2 || !ParseNumber(words[1], 0, kMaxCompanySize, &size))
        return "error: company takes a number of users up to " + std::to_string(kMaxCompanySize);
    std::lock_guard<std::mutex> lock(m_webLock);
    m_companySize = static_cast<int64_t>(size);
    return "ok";
}

std::string MeetingSim::UserPresenceLine(const std::vector<std::string>& words) {
    uint64_t id = 0;
    if (words.size() != 3 || !ParseNumber(words[1], 1, UINT32_MAX, &id) ||
        (words[2] != "online" && words[2] != "meeting" && words[2] != "offline"))
        return "error: user-presence takes a user id and online, meeting or offline";
    // A terminal change of that user's phone terminal (PS 12123): operation 1 on, 0 off; the
    // custom state "1" says in a meeting.
    Value notice;
    notice.set("business", Value("PS"));
    notice.set("id", Value(12123));
    notice.set("user_id", Value(std::to_string(id)));
    notice.set("operation", Value(words[2] == "offline" ? 0 : 1));
    notice.set("mutex_type", Value("mobile"));
    notice.set("custom_state", Value(words[2] == "meeting" ? "1" : ""));
    notice.set("extend_info", Value(""));
    // Kept for the company status refresh of clients that sign in later, and pushed to those
    // signed in now.
    m_signalling->SetUserPresence(std::to_string(id), "mobile", words[2] != "offline", words[2] == "meeting" ? "1" : "");
    if (m_signalling->OpenSessions() > 0) m_signalling->PushAll(notice.toJson().value_or(std::string()));
    return "ok";
}

std::string MeetingSim::PresenceKickLine(const std::vector<std::string>& words) {
    if (words.size() != 1) return "error: presence-kick takes nothing";
    // The server's forced logout (BASE 10004): the client's presence goes offline with 50002,
    // another terminal having taken the login.
    if (m_signalling->OpenSessions() == 0) return "error: no open signalling session";
    m_signalling->PushAll(R"({"business":"BASE","id":10004})");
    return "ok";
}

std::string MeetingSim::CalleeLine(const std::vector<std::string>& words) {
    static const std::pair<const char*, zmpeer::FakeSignallingServer::CalleeAnswer> kAnswers[] = {
        {"accept", zmpeer::FakeSignallingServer::CalleeAnswer::Accept},
        {"refuse", zmpeer::FakeSignallingServer::CalleeAnswer::Refuse},
        {"busy", zmpeer::FakeSignallingServer::CalleeAnswer::Busy},
        {"silent", zmpeer::FakeSignallingServer::CalleeAnswer::Silent}};
    const char* const usage = "error: callee takes a user id and accept, refuse, busy, silent or none";
    if (words.size() != 3 || words[1].empty() || words[1].size() > 10 ||
        words[1].find_first_not_of("0123456789") != std::string::npos)
        return usage;
    if (words[2] == "none") {
        m_signalling->ForgetScriptedCallee(words[1]);
        return "ok";
    }
    for (const auto& a : kAnswers) {
        if (words[2] != a.first) continue;
        m_signalling->SetScriptedCallee(words[1], a.second);
        return "ok";
    }
    return usage;
}

std::string MeetingSim::DropSessions(const std::string& which) {
    if (which == "signalling") {
        m_signalling->DropAll();
        return "ok";
    }
    zmpeer::FakeConfServer* server = which == "front" ? m_front.get() : which == "room" ? m_room.get() : nullptr;
    if (server == nullptr)
        return "error: drop takes signalling, front or room";
    const std::vector<uint16_t> closed = server->Closed();
    for (uint16_t session : server->Sessions())
        if (std::find(closed.begin(), closed.end(), session) == closed.end())
            server->Push(session, zmpeer::FakeConfServer::kCloseSession);
    return "ok";
}

std::string MeetingSim::Received(const std::string& which) {
    Value list = Value::Array();
    if (which == "web") {
        for (const zmtest::RecordedRequest& r : m_web->Requests()) {
            Value item;
            item.set("method", Value(r.method));
            item.set("path", Value(r.path));
            item.set("query", Value(r.query));
            item.set("body", Value(r.body));
            list.append(item);
        }
    } else if (which == "entrance" || which == "front" || which == "room") {
        zmpeer::FakeConfServer* server = which == "entrance" ? m_entrance.get() : which == "front" ? m_front.get() : m_room.get();
        for (const zmpeer::FakeConfServer::Request& r : server->Requests()) {
            Value item;
            item.set("session", Value(r.session));
            item.set("id", Value(r.id));
            item.set("text", Value(r.text));
            list.append(item);
        }
    } else if (which == "signalling") {
        for (const zmpeer::FakeSignallingServer::Message& m : m_signalling->Messages()) {
            Value item;
            item.set("session", Value(m.session));
            item.set("business", Value(m.business));
            item.set("id", Value(m.id));
            item.set("text", Value(m.text));
            list.append(item);
        }
    } else if (which == "answers") {
        for (const zmpeer::FakeSignallingServer::InviteAnswer& a : m_signalling->Answers()) {
            Value item;
            item.set("inviter", Value(a.inviter));
            item.set("callee", Value(a.callee));
            item.set("seq_id", Value(static_cast<int64_t>(a.seq)));
            item.set("result", Value(a.result));
            item.set("scripted", Value(a.scripted));
            list.append(item);
        }
    } else if (which == "gateway") {
        for (const zmpeer::FakeGateway::Command& c : m_gateway->Commands()) {
            Value item;
            item.set("session", Value(c.session));
            item.set("id", Value(c.id));
            item.set("text", Value(c.text));
            list.append(item);
        }
    } else if (which == "update") {
        // The request frames' texts, after their 8-byte heads.
        for (const std::string& frame : m_update->Requests())
            list.append(Value(frame.size() > 8 ? frame.substr(8) : std::string()));
    } else if (which == "reports") {
        for (const std::string& name : m_reports->fileNames()) {
            Value item;
            item.set("name", Value(name));
            item.set("size", Value(static_cast<uint64_t>(m_reports->file(name).value_or(std::string()).size())));
            list.append(item);
        }
    } else {
        return "error: received takes web, entrance, front, room, signalling, answers, gateway, update, reports or alice";
    }
    std::optional<std::string> json = list.toJson();
    if (!json) return "error: what " + which + " received is not UTF-8 text";
    return "ok " + *json;
}

}  // namespace meetingsim
