#include "tools/meeting-sim/Alice.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "framecore/base/WGuid.h"
#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "multiwhiteboard/XMLDocMsgHandler.h"
#include "multiwhiteboard/XMLDocMsgWriter.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace meetingsim {

// Her side of the wire (a named namespace: the sim's sources are compiled together).
namespace alicewire {

using zmplatform::Value;

constexpr uint16_t kRoomAppId = 11;
constexpr uint16_t kBoardAppId = 0x55;
constexpr uint16_t kLoginReply = 6601;
constexpr uint16_t kChatDelivered = 6612;
constexpr uint16_t kUserDataCmd = 6700;
constexpr int kVoteResult = 6743;

std::string EscapedXml(const std::string& text) {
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

int IntField(const TiXmlElement* e, const char* name, int fallback) {
    const TiXmlElement* child = e ? e->FirstChildElement(name) : nullptr;
    int value = fallback;
    if (child == nullptr || child->QueryIntAttribute("val", &value) != TIXML_SUCCESS) return fallback;
    return value;
}

template <typename T>
void Keep(std::deque<T>& list, T item) {
    list.push_back(std::move(item));
    while (list.size() > Alice::kMaxKept) list.pop_front();
}

}  // namespace alicewire

using namespace alicewire;

// What the whiteboard server sends her, read by the board message reader on the board
// endpoint's thread.
class Alice::BoardReader : public multiwhiteboard::IXMLDocMsgParser {
public:
    explicit BoardReader(Alice& alice) : m_alice(alice) {}

    void OnLoginRep(uint16_t result) override {
        std::lock_guard<std::mutex> lock(m_alice.m_lock);
        m_alice.m_boardLoginResult = result;
        m_alice.m_wake.notify_all();
    }
    void OnBye() override {}
    void OnClearDoc() override {}
    void OnGetDocRep(char* text, uint32_t) override {
        TiXmlDocument doc;
        const TiXmlElement* root = multiwhiteboard::WBParseElement(text, &doc);
        std::lock_guard<std::mutex> lock(m_alice.m_lock);
        m_alice.m_docRead = true;
        m_alice.m_docHasSelection = root != nullptr && root->FirstChildElement("WBSel") != nullptr;
        m_alice.m_wake.notify_all();
    }
    void OnInsertDocNode(uint8_t, uint8_t, char* parent, char*, char* node) override {
        // A board another participant made: an item at the tree's root.
        if (parent == nullptr) {
            SeenBoard board;
            if (!ReadBoardItem(node, board) || board.userId == kUserId) return;
            {
                std::lock_guard<std::mutex> lock(m_alice.m_lock);
                Keep(m_alice.m_boards, std::move(board));
            }
            m_alice.Note("board");
            return;
        }
        // A stroke: an object inserted on a page of a board.
        if (std::strstr(parent, "/Page Id=") == nullptr) return;
        TiXmlDocument doc;
        const TiXmlElement* e = multiwhiteboard::WBParseElement(node, &doc);
        int type = 0;
        if (e == nullptr || e->ValueStr() != "Obj" || e->QueryIntAttribute("Type", &type) != TIXML_SUCCESS) return;
        std::unique_ptr<multiwhiteboard::WBGraphicsObj> obj(multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(type));
        if (!obj || !multiwhiteboard::XMLProtocolParser::Auto(e, obj.get())) return;
        std::vector<std::pair<int32_t, int32_t>> points;
        if (auto* withPoints = dynamic_cast<multiwhiteboard::WBPointGraphics*>(obj.get()))
            for (const tagPOINT& p : withPoints->m_point) points.emplace_back(p.x, p.y);
        {
            std::lock_guard<std::mutex> lock(m_alice.m_lock);
            Keep(m_alice.m_strokes, std::move(points));
        }
        m_alice.Note("stroke");
    }
    void OnModifyDocNode(char*, char*) override {}
    void OnDelDocNode(char*) override {}

private:
    Alice& m_alice;
};

Alice::Alice(zmpeer::SessionStack& stack) : Alice(stack, AliceParticipant()) {}

Alice::Alice(zmpeer::SessionStack& stack, Participant who) : m_stack(stack), m_who(std::move(who)) {}

Alice::~Alice() {
    Stop();
    if (m_room) m_room->Stop();
    if (m_board) m_board->Stop();
    m_room.reset();
    m_board.reset();
    m_boardHandler.reset();
    m_boardWriter.reset();
    m_boardReader.reset();
    m_roomCodec.FreeBuffers();
    m_roomReader.FreeBuffers();
}

void Alice::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
}

template <typename Pred>
bool Alice::WaitFor(Pred pred, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, bound, [&] { return m_stopping || pred(); });
    return !m_stopping && pred();
}

bool Alice::Present() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_present;
}

std::string Alice::Enter(const std::string& roomLink, uint32_t roomId) {
    if (Present()) return "she is in the room already";
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) return "the sim is stopping";
        m_roomUp = false;
        m_loginResult = -1;
    }
    if (!m_room) {
        m_room = std::make_unique<zmpeer::SessionEndpoint>(m_stack, [this](const zmpeer::SessionEvent& e) { OnRoomEvent(e); });
        if (!m_room->Start() || !m_roomCodec.Init(&m_room->Manager(), 1) || !m_roomReader.Init(&m_room->Manager(), 1)) {
            m_room.reset();
            return "her room session could not start";
        }
    }
    {
        // The session is known before its first event is looked at.
        std::lock_guard<std::mutex> lock(m_roomLock);
        m_roomSession = m_room->Connect(roomLink, SESSIONTYPE_0, kRoomAppId);
        m_roomCurrent = m_roomSession;
    }
    // A session that did not get her in is closed again.
    auto fail = [this](const std::string& why) {
        if (m_roomSession != 0) m_room->Close(m_roomSession);
        m_roomSession = 0;
        return why;
    };
    if (m_roomSession == 0 || !WaitFor([this] { return m_roomUp; }, kAnswerBound))
        return fail("her session to the room server did not come up");
    m_roomId = roomId;
    const std::string login = "<cmd id=\"6501\" ver=\"3.0\"><ClientType val=\"1\"/><RoomSrvNodeID val=\"srv-node\"/>"
                              "<RoomID val=\"" + std::to_string(roomId) + "\"/><UserID val=\"" + std::to_string(m_who.userId) +
                              "\"/><UserName val=\"" + m_who.userName + "\"/><UserType val=\"1\"/><Token val=\"" + m_who.token +
                              "\"/>"
                              "<VerifyMode val=\"2\"/></cmd>";
    if (!SendRoom(login)) return fail("her log-in did not go out");
    if (!WaitFor([this] { return m_loginResult >= 0; }, kAnswerBound)) return fail("the room server did not answer her log-in");
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        result = m_loginResult;
        m_present = result == 0;
    }
    if (result != 0) return fail("the room server refused her log-in (" + std::to_string(result) + ")");
    return "";
}

std::string Alice::Leave() {
    if (!Present()) return "she is not in the room";
    SendRoom("<cmd id=\"6505\"><UserID val=\"" + std::to_string(m_who.userId) + "\"/><RoomID val=\"" + std::to_string(m_roomId) +
             "\"/><RoomSrvNodeID val=\"srv-node\"/></cmd>");
    CloseBoard();
    // The log-out goes before the session closes: the session layer sends in order.
    m_room->Close(m_roomSession);
    m_roomSession = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_present = false;
    m_roomUp = false;
    return "";
}

std::string Alice::Chat(const std::string& text) {
    if (!Present()) return "she is not in the room";
    if (text.empty()) return "a chat message takes a text";
    const std::string chat = "<cmd id=\"6512\"><SrcUserID val=\"" + std::to_string(m_who.userId) +
                             "\"/><DstUserID val=\"0\"/><Color val=\"0\"/><Text val=\"" + EscapedXml(text) + "\"/></cmd>";
    return SendRoom(chat) ? "" : "the room session refused her message";
}

std::string Alice::Vote(const std::vector<uint32_t>& voters) {
    if (!Present()) return "she is not in the room";
    if (voters.empty()) return "nobody else is in the meeting to vote";
    const uint32_t id = m_nextVote++;
    std::string xml = "<cmd id=\"6700\"><SrcUserID val=\"" + std::to_string(m_who.userId) + "\"/><DstUserList>";
    for (uint32_t user : voters) xml += "<UserID val=\"" + std::to_string(user) + "\"/>";
    xml += "</DstUserList><msg id=\"6739\"><ID val=\"" + std::to_string(id) + "\"/><Creator val=\"" +
           std::to_string(m_who.userId) + "\"/><Name val=\"Lunch\"/><Desc val=\"Where shall we eat?\"/><Dura val=\"15\"/>"
           "<Remem val=\"0\"/><Item><Type val=\"1\"/><Cont val=\"The place\"/><Opt><Text val=\"Noodles\"/></Opt>"
           "<Opt><Text val=\"Pizza\"/></Opt></Item></msg></cmd>";
    return SendRoom(xml) ? "" : "the room session refused her vote";
}

std::vector<std::pair<int32_t, int32_t>> Alice::StrokePoints() {
    // A wave across the page's upper half: 24 points.
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t i = 0; i < 24; ++i) points.emplace_back(160 + i * 40, 200 + ((i % 4) < 2 ? (i % 4) * 60 : (4 - i % 4) * 60));
    return points;
}

std::string Alice::Draw(const std::string& whiteboardLink, const _GUID& doc, uint32_t checkCode) {
    if (!Present()) return "she is not in the room";
    if (m_boardSession == 0) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_boardUp = false;
            m_boardLoginResult = -1;
            m_docRead = false;
        }
        if (!m_board) {
            m_boardReader = std::make_unique<BoardReader>(*this);
            m_boardWriter = std::make_unique<multiwhiteboard::XMLDocMsgWriter>();
            m_boardHandler = std::make_unique<multiwhiteboard::XMLDocMsgHandler>();
            m_board = std::make_unique<zmpeer::SessionEndpoint>(m_stack, [this](const zmpeer::SessionEvent& e) { OnBoardEvent(e); });
            if (!m_board->Start()) {
                m_board.reset();
                return "her whiteboard session could not start";
            }
        }
        // The session is made and the reader bound to it before its first event is looked at.
        uint16_t session = 0;
        bool bound = false;
        {
            std::lock_guard<std::mutex> lock(m_boardLock);
            session = m_board->Connect(whiteboardLink, SESSIONTYPE_0, kBoardAppId);
            m_boardCurrent = session;
            bound = session != 0 && m_boardHandler->Init(m_boardReader.get(), &m_board->Manager(), m_stack.Alloc(), session);
        }
        if (session == 0) return "her whiteboard session could not start";
        if (!bound || !m_boardWriter->Init(&m_board->Manager(), m_stack.Alloc(), session)) {
            m_board->Close(session);
            return "her whiteboard session could not start";
        }
        m_boardSession = session;
        // A session that did not get as far as the document is closed again.
        auto fail = [this](const std::string& why) {
            CloseBoard();
            return why;
        };
        if (!WaitFor([this] { return m_boardUp; }, kAnswerBound)) return fail("her whiteboard session did not come up");
        m_boardWriter->WriteLoginReq(m_who.userId, checkCode, doc);
        if (!WaitFor([this] { return m_boardLoginResult >= 0; }, kAnswerBound))
            return fail("the whiteboard server did not answer her log-in");
        int result = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            result = m_boardLoginResult;
        }
        if (result != 0) return fail("the whiteboard server refused her log-in (" + std::to_string(result) + ")");
        m_boardWriter->SetLogin(true);
        m_boardWriter->WriteGetDocReq();
        if (!WaitFor([this] { return m_docRead; }, kAnswerBound)) return fail("the whiteboard server did not send the document");
    }
    if (!m_boardMade) {
        bool hasSelection = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            hasSelection = m_docHasSelection;
        }
        // The shared tree's selection, when nobody made it yet (as the first client does).
        if (!hasSelection) m_boardWriter->WriteInsertDocNode(2, 1, nullptr, nullptr, "<WBSel Sel=\"0\"/>");
        multiwhiteboard::WBDocData document;
        document.m_page_count = 1;
        document.m_page_size.cx = kBoardWidth;
        document.m_page_size.cy = kBoardHeight;
        auto* page = new multiwhiteboard::WBPageData;
        page->m_page_index = 1;
        page->m_page_size = document.m_page_size;
        document.m_page_vector.push_back(page);
        TiXmlElement item("WBItem");
        item.SetAttribute("ID", static_cast<int>(m_who.boardId));
        item.SetAttribute("UserID", static_cast<int>(m_who.userId));
        item.SetAttribute("RightsIndex", 0);
        item.SetAttribute("Name", (m_who.displayName + "'s board").c_str());
        item.InsertEndChild(TiXmlElement("FileList"));
        TiXmlElement tool("Tool");
        tool.SetAttribute("Sel", 1);
        tool.SetAttribute("Zoom", 100);
        item.InsertEndChild(tool);
        TiXmlElement rotate("Rotate");
        rotate.SetAttribute("Angle", 0);
        item.InsertEndChild(rotate);
        TiXmlElement color("BkColor");
        color.SetAttribute("color", 0);
        item.InsertEndChild(color);
        TiXmlElement indicator("Indicator");
        indicator.SetAttribute("X", 0);
        indicator.SetAttribute("Y", 0);
        item.InsertEndChild(indicator);
        TiXmlElement docElement("Doc");
        if (document.Save(&docElement)) item.InsertEndChild(docElement);
        TiXmlElement scroll("Scroll");
        scroll.SetAttribute("ptX", 0);
        scroll.SetAttribute("ptY", 0);
        item.InsertEndChild(scroll);
        TiXmlElement action("Action");
        action.SetAttribute("Name", "");
        item.InsertEndChild(action);
        if (!m_boardWriter->WriteInsertDocNode(2, 0, nullptr, nullptr, multiwhiteboard::WBElementText(item).c_str()) ||
            !m_boardWriter->WriteModifyDocNode("WBSel", ("<WBSel Sel=\"" + std::to_string(m_who.boardId) + "\"/>").c_str()))
            return "the whiteboard session refused her board";
        m_boardMade = true;
    }
    multiwhiteboard::WBPencilGraphics stroke;
    stroke.m_point_width = 4;
    stroke.m_point_color = 0x0000FF;  // red (0x00BBGGRR)
    for (const auto& [x, y] : StrokePoints()) stroke.m_point.push_back(tagPOINT{x, y});
    TiXmlElement obj("Obj");
    if (multiwhiteboard::XMLProtocolBuilder::Aotu(&stroke, &obj) == nullptr) return "her stroke does not write";
    const std::string page = "WBItem ID=" + std::to_string(static_cast<int32_t>(m_who.boardId)) + "/Doc/Page Id=1";
    if (!m_boardWriter->WriteInsertDocNode(2, 0, page.c_str(), nullptr, multiwhiteboard::WBElementText(obj).c_str()))
        return "the whiteboard session refused her stroke";
    return "";
}

void Alice::CloseBoard() {
    if (m_boardSession == 0) return;
    m_boardWriter->WriteBye();
    m_board->Close(m_boardSession);
    m_boardSession = 0;
    {
        std::lock_guard<std::mutex> board(m_boardLock);
        m_boardCurrent = 0;
    }
    m_boardMade = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_boardUp = false;
}

bool Alice::SendRoom(const std::string& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    TiXmlElement* root = doc.RootElement();
    return root != nullptr && m_roomSession != 0 && SUCCEEDED(m_roomCodec.SendCmd(*root, m_roomSession));
}

void Alice::OnRoomEvent(const zmpeer::SessionEvent& event) {
    {
        std::lock_guard<std::mutex> room(m_roomLock);
        if (event.session != m_roomCurrent) return;  // a session she left
    }
    if (event.code == SESSION_EVENT_CREATED) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_roomUp = true;
        m_wake.notify_all();
        return;
    }
    if (event.code == SESSION_EVENT_CLOSED || event.code == SESSION_EVENT_CREATEFAIL) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_roomUp = false;
        m_present = false;
        m_wake.notify_all();
        return;
    }
    if (event.code != SESSION_EVENT_DATA) return;
    TiXmlElement cmd("cmd");
    if (!m_roomReader.DecodeCmd(reinterpret_cast<const unsigned char*>(event.data.data()),
                               static_cast<uint32_t>(event.data.size()), cmd))
        return;
    int id = 0;
    if (cmd.QueryIntAttribute("id", &id) != TIXML_SUCCESS) return;
    if (id == kLoginReply) {
        std::lock_guard<std::mutex> lock(m_lock);
        const int result = IntField(&cmd, "Result", 0);
        m_loginResult = result < 0 ? -result : result;  // a negative code is a refusal too
        m_wake.notify_all();
    } else if (id == kChatDelivered) {
        const TiXmlElement* text = cmd.FirstChildElement("Text");
        const char* value = text ? text->Attribute("val") : nullptr;
        if (value == nullptr || IntField(&cmd, "SrcUserID", 0) == static_cast<int>(m_who.userId)) return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Keep(m_chat, std::string(value));
        }
        Note("chat", value);
    } else if (id == kUserDataCmd) {
        const TiXmlElement* msg = cmd.FirstChildElement("msg");
        int sub = 0;
        if (msg == nullptr || msg->QueryIntAttribute("id", &sub) != TIXML_SUCCESS || sub != kVoteResult ||
            IntField(&cmd, "DstUserID", -1) != static_cast<int>(m_who.userId))
            return;
        VoteAnswer answer;
        answer.voteId = static_cast<uint32_t>(IntField(msg, "ID", 0));
        answer.from = static_cast<uint32_t>(IntField(&cmd, "SrcUserID", 0));
        answer.giveup = IntField(msg, "Giveup", 0) != 0;
        for (const TiXmlElement* ret = msg->FirstChildElement("Ret"); ret != nullptr; ret = ret->NextSiblingElement("Ret")) {
            std::vector<int> chosen;
            for (const TiXmlElement* sel = ret->FirstChildElement("Sel"); sel != nullptr; sel = sel->NextSiblingElement("Sel")) {
                int value = 0;
                if (sel->QueryIntAttribute("val", &value) == TIXML_SUCCESS) chosen.push_back(value);
            }
            answer.selections.emplace_back(IntField(ret, "Item", -1), std::move(chosen));
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Keep(m_votes, std::move(answer));
        }
        Note("vote-answer");
    }
}

void Alice::OnBoardEvent(const zmpeer::SessionEvent& event) {
    std::lock_guard<std::mutex> board(m_boardLock);
    if (event.session != m_boardCurrent) return;  // a session she left
    if (event.code == SESSION_EVENT_CREATED) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_boardUp = true;
        m_wake.notify_all();
        return;
    }
    if (event.code == SESSION_EVENT_CLOSED || event.code == SESSION_EVENT_CREATEFAIL) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_boardUp = false;
        m_wake.notify_all();
        return;
    }
    if (event.code == SESSION_EVENT_DATA)
        m_boardHandler->ProcessMsg(reinterpret_cast<const uint8_t*>(event.data.data()), static_cast<uint32_t>(event.data.size()));
}

void Alice::Note(const std::string& kind, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Keep(m_events, Event{kind, text, false});
    }
    m_wake.notify_all();
}

Alice::WaitResult Alice::Wait(const std::string& kind, const std::string& text, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_lock);
    Event* found = nullptr;
    auto match = [&] {
        for (Event& e : m_events)
            if (!e.taken && e.kind == kind && (text.empty() || e.text.find(text) != std::string::npos)) {
                found = &e;
                return true;
            }
        return false;
    };
    m_wake.wait_for(lock, bound, [&] { return m_stopping || match(); });
    if (m_stopping) return WaitResult::Stopped;
    if (found == nullptr) return WaitResult::TimedOut;
    found->taken = true;
    return WaitResult::Seen;
}

bool Alice::Sleep(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_wake.wait_for(lock, span, [&] { return m_stopping; });
}

void Alice::ScriptStarted(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_scriptState = "running";
    m_scriptFile = file;
    m_scriptError.clear();
}

void Alice::ScriptEnded(const std::string& error) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_scriptState = error.empty() ? "done" : "failed";
    m_scriptError = error;
}

Value Alice::Received() {
    std::lock_guard<std::mutex> lock(m_lock);
    Value chat = Value::Array();
    for (const std::string& text : m_chat) chat.append(Value(text));
    Value strokes = Value::Array();
    for (const auto& stroke : m_strokes) {
        Value points = Value::Array();
        for (const auto& [x, y] : stroke) {
            Value point = Value::Array();
            point.append(Value(static_cast<int64_t>(x)));
            point.append(Value(static_cast<int64_t>(y)));
            points.append(point);
        }
        Value item;
        item.set("points", points);
        strokes.append(item);
    }
    Value votes = Value::Array();
    for (const VoteAnswer& v : m_votes) {
        Value answers = Value::Array();
        for (const auto& [itemIndex, chosen] : v.selections) {
            Value selected = Value::Array();
            for (int option : chosen) selected.append(Value(static_cast<int64_t>(option)));
            Value a;
            a.set("item", Value(static_cast<int64_t>(itemIndex)));
            a.set("selected", selected);
            answers.append(a);
        }
        Value item;
        item.set("vote", Value(static_cast<int64_t>(v.voteId)));
        item.set("from", Value(static_cast<int64_t>(v.from)));
        item.set("giveup", Value(v.giveup));
        item.set("answers", answers);
        votes.append(item);
    }
    Value boards = Value::Array();
    for (const SeenBoard& b : m_boards) boards.append(BoardValue(b));
    Value script;
    script.set("state", Value(m_scriptState));
    if (!m_scriptFile.empty()) script.set("file", Value(m_scriptFile));
    if (!m_scriptError.empty()) script.set("error", Value(m_scriptError));
    Value out;
    out.set("present", Value(m_present));
    out.set("chat", chat);
    out.set("strokes", strokes);
    out.set("votes", votes);
    out.set("boards", boards);
    out.set("script", script);
    return out;
}

}  // namespace meetingsim
