#include "peers/signalling/FakeGateway.h"

#include <tinyxml.h>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "support/TestSupport.h"

namespace zmpeer {

FakeGateway::FakeGateway(SessionStack& stack, uint16_t appId)
    : m_appId(appId), m_server(stack, [this](const SessionEvent& e) { OnEvent(e); }) {}

FakeGateway::~FakeGateway() { Stop(); }

void FakeGateway::SetAnswerer(Answerer answerer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_answerer = std::move(answerer);
}

bool FakeGateway::Start() { return m_server.Start(m_appId, 0); }

void FakeGateway::Stop() { m_server.Stop(); }

void FakeGateway::SetLoginReply(const LoginReply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    m_login = reply;
}

std::string FakeGateway::BuildCommand(int id, const std::vector<std::pair<std::string, std::string>>& fields) {
    TiXmlElement cmd("cmd");
    cmd.SetAttribute("id", id);
    for (const auto& [name, value] : fields) {
        TiXmlElement field(name.c_str());
        field.SetAttribute("val", value.c_str());
        cmd.InsertEndChild(field);
    }
    std::string text;
    text << cmd;
    return text;
}

void FakeGateway::OnEvent(const SessionEvent& e) {
    if (e.code == SESSION_EVENT_CREATED || e.code == SESSION_EVENT_ACCEPTED) {
        std::lock_guard<std::mutex> g(m_lock);
        m_last = e.session;
        return;
    }
    if (e.code != SESSION_EVENT_DATA) return;
    Command c;
    c.session = e.session;
    c.text = e.data;
    TiXmlDocument doc;
    doc.Parse(e.data.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
    if (root != nullptr && root->ValueStr() == "cmd" && root->Attribute("id") != nullptr) {
        c.id = std::atoi(root->Attribute("id"));
        for (const TiXmlElement* f = root->FirstChildElement(); f != nullptr; f = f->NextSiblingElement()) {
            const char* v = f->Attribute("val");
            c.fields[f->ValueStr()] = v != nullptr ? v : "";
        }
    }
    std::string reply;
    Answerer answerer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.push_back(c);
        m_last = e.session;
        if (c.id == 8701 && !m_login.silent) {
            std::vector<std::pair<std::string, std::string>> fields = {
                {"Result", std::to_string(m_login.result)},
                {"Guid", c.fields["Guid"]},
                {"FrontUserID", c.fields["FrontUserID"]},
                {"MixerUserID", std::to_string(m_login.mixerUserId)}};
            if (!m_login.cpVersion.empty()) fields.emplace_back("CpVersion", m_login.cpVersion);
            reply = BuildCommand(8702, fields);
        } else if (c.id != 8701) {
            answerer = m_answerer;
        }
    }
    if (!reply.empty()) m_server.Send(e.session, reply);
    if (answerer)
        for (const std::string& text : answerer(c)) m_server.Send(e.session, text);
}

bool FakeGateway::SendBye(const std::string& guid, uint16_t session) {
    return Push(BuildCommand(8709, {{"Guid", guid}}), session);
}

bool FakeGateway::Push(const std::string& text, uint16_t session) {
    if (session == 0) session = LastSession();
    return session != 0 && m_server.Send(session, text) == S_OK;
}

void FakeGateway::Drop(uint16_t session) {
    if (session == 0) session = LastSession();
    if (session != 0) m_server.Close(session);
}

std::vector<FakeGateway::Command> FakeGateway::Commands() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

std::vector<FakeGateway::Command> FakeGateway::CommandsOf(int id) const {
    std::vector<Command> out;
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& c : m_commands)
        if (c.id == id) out.push_back(c);
    return out;
}

size_t FakeGateway::Count(int id) const { return CommandsOf(id).size(); }

bool FakeGateway::WaitForCount(int id, size_t n, std::chrono::milliseconds bound) const {
    return zmtest::WaitUntil([&] { return Count(id) >= n; }, bound);
}

uint16_t FakeGateway::LastSession() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_last;
}

}  // namespace zmpeer
