#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>

#include "clientcommon/MeetingManager/MeetingMgrLog.h"
#include "framecore/base/WXmlParser.h"

namespace meetingmanager {

namespace {

const char* ElementText(TiXmlElement* parent, const char* name) {
    TiXmlElement* e = parent->FirstChildElement(name);
    if (!e) return nullptr;
    const char* t = e->GetText();
    return (t && *t) ? t : nullptr;
}

bool ParseId(const char* text, int32_t* id) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *id = (int32_t)v;
    return true;
}

}  // namespace

CMeetingMgrDataContainer* CMeetingMgrDataContainer::GetInstance() {
    static CMeetingMgrDataContainer instance;
    return &instance;
}

bool CMeetingMgrDataContainer::InitWithConfig(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    m_configPath = path;
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, path.c_str())) {
        MM_LOG("Init Failed :cannot load %s\n", path.c_str());
        return false;
    }
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) return false;

    const char* key = ElementText(root, "OauthKey");
    if (!key) {
        MM_LOG("Init Failed :OauthKey was null\n");
        return false;
    }
    m_oauthKey = key;
    MM_LOG("OauthKey :%s\n", key);
    const char* secret = ElementText(root, "OauthSecret");
    if (!secret) {
        MM_LOG("Init Failed :OauthSecret was null\n");
        return false;
    }
    m_oauthSecret = secret;
    MM_LOG("OauthSecret :(set)\n");  // the secret itself never goes to the log
    const char* channel = ElementText(root, "ChannelCoding");
    if (channel) {
        m_channelCoding = channel;
        MM_LOG("ChannelCoding : %s\n", channel);
    } else {
        MM_LOG("ChannelCoding : was null.\n");
    }

    m_apiUrls.clear();
    auto addUrl = [this](TiXmlElement* e, const char* logFormat) {
        const char* k = e->Attribute("key");
        if (!k) return;
        const char* address = e->GetText();
        MM_LOG(logFormat, k, address ? address : "");
        m_apiUrls.emplace(k, address ? address : "");
    };
    if (TiXmlElement* oauth = root->FirstChildElement("OauthUrl"))
        for (TiXmlElement* e = oauth->FirstChildElement("Url"); e; e = e->NextSiblingElement("Url"))
            addUrl(e, "OauthApi:%s : %s.\n");
    if (TiXmlElement* iface = root->FirstChildElement("InterfaceUrl"))
        for (TiXmlElement* e = iface->FirstChildElement(); e; e = e->NextSiblingElement())
            addUrl(e, "InterfaceApi:%s : %s.\n");

    TiXmlElement* language = root->FirstChildElement("Language");
    if (!language) return false;
    for (TiXmlElement* e = language->FirstChildElement("LanguageItem"); e; e = e->NextSiblingElement("LanguageItem")) {
        int32_t id = 0;
        const char* name = e->Attribute("name");
        if (!name || !ParseId(e->Attribute("id"), &id)) continue;  // an incomplete item is skipped
        m_languages.emplace(id, name);
    }
    return true;
}

std::string CMeetingMgrDataContainer::GetChannelCoding() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_channelCoding;
}

bool CMeetingMgrDataContainer::GetApiUrl(const std::string& key, std::string* address) const {
    if (!address) return false;
    std::lock_guard<std::mutex> g(m_lock);
    address->clear();
    auto it = m_apiUrls.find(key);
    if (it == m_apiUrls.end()) return false;
    *address = it->second;
    return true;
}

void CMeetingMgrDataContainer::GetRequestTokenParam(RequestTokenParam* param) const {
    if (!param) return;
    std::lock_guard<std::mutex> g(m_lock);
    param->oauthKey = m_oauthKey;
    param->oauthSecret = m_oauthSecret;
}

void CMeetingMgrDataContainer::SetRespondTokenInfo(const RespondTokenInfo& info) {
    std::lock_guard<std::mutex> g(m_lock);
    m_tokenInfo = info;
}

void CMeetingMgrDataContainer::GetRespondTokenInfo(RespondTokenInfo* info) const {
    if (!info) return;
    std::lock_guard<std::mutex> g(m_lock);
    *info = m_tokenInfo;
}

void CMeetingMgrDataContainer::ResetRespondToken() {
    std::lock_guard<std::mutex> g(m_lock);
    m_tokenInfo = RespondTokenInfo();
}

void CMeetingMgrDataContainer::SetAcceptLanguage(int32_t languageId) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_languages.find(languageId);
    if (it != m_languages.end())
        m_acceptLanguage = it->second;
    else if (!m_languages.empty())
        m_acceptLanguage = m_languages.begin()->second;
    else
        m_acceptLanguage = "en-us";
}

void CMeetingMgrDataContainer::GetAcceptLanguage(std::string* language) const {
    if (!language) return;
    std::lock_guard<std::mutex> g(m_lock);
    *language = m_acceptLanguage;
}

uint32_t CMeetingMgrDataContainer::GetTimeOutMs() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_timeOutMs;
}

void CMeetingMgrDataContainer::SetTimeOutMs(uint32_t ms) {
    std::lock_guard<std::mutex> g(m_lock);
    m_timeOutMs = ms ? ms : 30000;
}

}  // namespace meetingmanager
