#include "tests/peers/fileserver/FakeFileMgrServer.h"

#include <tinyxml.h>

namespace zmpeer {

namespace {

std::string ResultField(int result) {
    if (result == FakeFileMgrServer::kNoResult) return {};
    return "<Result val=\"" + std::to_string(result) + "\"/>";
}

}  // namespace

FakeFileMgrServer::FakeFileMgrServer(SessionStack& stack)
    : m_endpoint(stack, [](const SessionEvent&) {}), m_conf(&m_endpoint.Manager(), kAppId) {
    m_conf.SetReplyFunction([this](const FakeConfServer::Request& r) { return Answer(r); });
}

FakeFileMgrServer::~FakeFileMgrServer() { Stop(); }

bool FakeFileMgrServer::Start() {
    // The endpoint listens; the application is then handed to the conference fake, which takes
    // its sessions' events itself.
    if (!m_endpoint.Start(kAppId, 0)) return false;
    m_endpoint.Manager().UnRegisterApplication(kAppId);
    return m_conf.Start();
}

void FakeFileMgrServer::Stop() {
    m_conf.Stop();
    m_endpoint.Stop();
}

std::string FakeFileMgrServer::AddrLink() const { return m_endpoint.AddrLink("TCP"); }

void FakeFileMgrServer::SetTransferServer(uint16_t appId, const std::string& addrLink, uint32_t checkCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transferAppId = appId;
    m_transferLink = addrLink;
    m_checkCode = checkCode;
}

void FakeFileMgrServer::SetResult(uint16_t request, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results[request] = result;
}

void FakeFileMgrServer::SetExtra(uint16_t request, std::vector<std::string> texts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extra[request] = std::move(texts);
}

bool FakeFileMgrServer::Push(const std::string& text) {
    const auto sessions = m_conf.Sessions();
    return !sessions.empty() && m_conf.Push(sessions.back(), text);
}

std::vector<FakeConfServer::Request> FakeFileMgrServer::Requests(uint16_t id) {
    std::vector<FakeConfServer::Request> out;
    for (auto& r : m_conf.Requests())
        if (r.id == id) out.push_back(r);
    return out;
}

bool FakeFileMgrServer::Field(const std::string& text, const char* name, std::string& value) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* field = root ? root->FirstChildElement(name) : nullptr;
    const char* val = field ? field->Attribute("val") : nullptr;
    if (val == nullptr) return false;
    value = val;
    return true;
}

std::vector<std::string> FakeFileMgrServer::Answer(const FakeConfServer::Request& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_results.find(request.id);
    const int code = found == m_results.end() ? 0 : found->second;
    const std::string result = ResultField(code);
    std::string guid;
    Field(request.text, "Guid", guid);
    const std::string server = "<CheckCode val=\"" + std::to_string(m_checkCode) + "\"/><SrvAppID val=\"" +
                               std::to_string(m_transferAppId) + "\"/><SrvAddrLink val=\"" + m_transferLink + "\"/>";
    std::vector<std::string> out;
    switch (code == kUnanswered ? 0 : request.id) {
        case 8700:
            out.push_back("<cmd id=\"8800\">" + result + "<UserID val=\"" + std::to_string(kUserId) +
                          "\"/><Right val=\"3\"/><EnableSaveFile val=\"1\"/></cmd>");
            break;
        case 8702:
            out.push_back("<cmd id=\"8802\"><Guid val=\"" + guid + "\"/>" + result + server + "</cmd>");
            break;
        case 8713:
            out.push_back("<cmd id=\"8813\"><Guid val=\"" + guid + "\"/>" + result + server + "</cmd>");
            break;
        case 8703:
            out.push_back("<cmd id=\"8803\"><Guid val=\"" + guid + "\"/>" + result + "</cmd>");
            break;
        default:
            break;
    }
    const auto extra = m_extra.find(request.id);
    if (extra != m_extra.end()) out.insert(out.end(), extra->second.begin(), extra->second.end());
    return out;
}

}  // namespace zmpeer
