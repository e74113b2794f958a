#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"

#include <tinyxml.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/storage/AtomicFile.h"

namespace frontstage {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

const std::string* TextAt(const Value::Dict& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.type() != Value::Type::Text) return nullptr;
    return &it->second.asText();
}

void SetElementText(TiXmlElement* element, const std::string& text) {
    while (TiXmlNode* child = element->FirstChild()) element->RemoveChild(child);
    element->LinkEndChild(new TiXmlText(text.c_str()));
}

TiXmlElement* ChildOrNew(TiXmlElement* parent, const char* name) {
    if (TiXmlElement* e = parent->FirstChildElement(name)) return e;
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

void RewriteUrls(TiXmlElement* group, const Value::Dict& frontUrls) {
    if (!group) return;
    for (TiXmlElement* e = group->FirstChildElement("Url"); e; e = e->NextSiblingElement("Url")) {
        const char* key = e->Attribute("key");
        if (!key) continue;
        const std::string* url = TextAt(frontUrls, key);
        if (url && !url->empty()) SetElementText(e, *url);
    }
}

std::mutex g_sinkLock;
LogUploadAddressSink g_sink;

}  // namespace

uint64_t ServerTypeOfEntrance(const std::string& platformType, bool bSetAddress) {
    if (platformType != "public") return 2;
    return bSetAddress ? 1 : 0;
}

std::vector<std::string> SplitCentres(const std::string& text) { return Split(text, ';'); }

Endpoint RetryEndpoint(const std::vector<std::string>& addresses, const std::vector<std::string>& ports, size_t index) {
    Endpoint e;
    if (index < addresses.size()) e.address = addresses[index];
    if (index < ports.size() && !ports[index].empty())
        e.port = ports[index];
    else {
        for (size_t i = std::min(index, ports.size()); i-- > 0;)
            if (!ports[i].empty()) {
                e.port = ports[i];
                break;
            }
        if (e.port.empty()) e.port = "1089";
    }
    return e;
}

bool IsUsableUrl(const std::string& url) {
    size_t hostAt;
    if (StartsWith(url, "http://"))
        hostAt = 7;
    else if (StartsWith(url, "https://"))
        hostAt = 8;
    else
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    size_t hostEnd = url.find_first_of("/?#", hostAt);
    std::string authority = url.substr(hostAt, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostAt);
    if (authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos || close == 1) return false;
        return true;
    }
    host = host.substr(0, host.find(':'));
    return !host.empty();
}

namespace {

// A private server's relative address on the centre. Only a path ("/…") is put behind it: any
// other text would run into the centre's host name or port and name another host, and is left
// as it is, which is no web address.
std::string OnCentre(const std::string& centre, const std::string& path) {
    return !path.empty() && path[0] == '/' ? centre + path : path;
}

}  // namespace

void PrivateServerAddressSplice(std::vector<analytics::ServerResult>& results, const std::string& firstCentre) {
    for (auto& result : results) {
        if (result.addresses.empty()) continue;
        if (StartsWith(result.type, "INTERFACE") || StartsWith(result.type, "OAUTH_GET_TOKEN"))
            result.addresses[0].url = OnCentre(firstCentre, result.addresses[0].url);
    }
}

AppliedAddresses ApplyServerResults(std::vector<analytics::ServerResult> results, Value::Dict frontUrls,
                                    bool privateServer, const std::string& firstCentre) {
    if (privateServer) PrivateServerAddressSplice(results, firstCentre);
    AppliedAddresses applied;
    for (const auto& result : results) {
        if (result.addresses.empty()) continue;
        const std::string& url = result.addresses[0].url;
        if (url.empty()) continue;
        // The platform access text is a list of server links, not a web address.
        if (result.type == analytics::kAccessServerType) {
            frontUrls[result.type] = url;
            applied.zbpAccess = url;
            ++applied.taken;
            continue;
        }
        // A private server's own configuration addresses (features, update check) are paths the
        // stages put the first centre in front of when they ask: kept as paths, when they make
        // a web address on that centre.
        if (privateServer && StartsWith(result.type, "PRIVATE_CONFIG_")) {
            if (url[0] == '/' && IsUsableUrl(firstCentre + url)) {
                frontUrls[result.type] = url;
                ++applied.taken;
            } else
                applied.skipped.push_back(result.type + " " + url);
            continue;
        }
        bool usable = IsUsableUrl(url);
        if (usable) {
            frontUrls[result.type] = url;
            ++applied.taken;
        } else
            applied.skipped.push_back(result.type + " " + url);
        // The mobile pages are taken one by one (a private server's first page is relative).
        if (result.type == "MEETING_H5_PAGE") {
            Value::Dict h5;
            for (const auto& entry : result.addresses) {
                if (!entry.attrs) continue;
                const std::string* terminal = TextAt(*entry.attrs, "terminal");
                const std::string* page = TextAt(*entry.attrs, "page");
                if (!terminal || *terminal != "MOBILE" || !page) continue;
                std::string pageUrl = privateServer ? OnCentre(firstCentre, entry.url) : entry.url;
                if (!IsUsableUrl(pageUrl)) {
                    applied.skipped.push_back(*page + " " + pageUrl);
                    continue;
                }
                h5[*page] = pageUrl;
            }
            if (!h5.empty() && !usable) ++applied.taken;
            applied.h5 = std::move(h5);
        } else if (result.type == "ERR_HOMEPAGE" && usable) {
            applied.errHomepage = result.addresses;
        }
    }
    if (privateServer && IsUsableUrl(firstCentre)) frontUrls["INTERFACE_HOMEPAGE"] = firstCentre;
    applied.frontUrls = std::move(frontUrls);
    return applied;
}

MgrCfgResult RewriteMgrCfg(const std::string& path, const Value::Dict& frontUrls, const MgrCfgKeys& keys) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return MgrCfgResult::Unreadable;
    std::stringstream bytes;
    bytes << in.rdbuf();
    TiXmlDocument doc;
    doc.Parse(bytes.str().c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return MgrCfgResult::Unreadable;
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) return MgrCfgResult::NoRoot;

    SetElementText(ChildOrNew(root, "AppKey"), keys.appKey);
    SetElementText(ChildOrNew(root, "OauthKey"), keys.oauthKey);
    SetElementText(ChildOrNew(root, "OauthSecret"), keys.oauthSecret);
    RewriteUrls(root->FirstChildElement("InterfaceUrl"), frontUrls);
    if (const std::string* home = TextAt(frontUrls, "ANALYSIS_HOMEPAGE"))
        for (const char* name : {"CollectHome", "ConfigHome", "OpsHome"}) SetElementText(ChildOrNew(root, name), *home);
    RewriteUrls(root->FirstChildElement("OauthUrl"), frontUrls);

    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return zmplatform::WriteFileAtomically(path, printer.Str(), 0600) ? MgrCfgResult::Written
                                                                      : MgrCfgResult::WriteFailed;
}

bool CheckZBPConfig(Value::Dict& features, const std::optional<std::string>& zbpAccess) {
    const char* loginKey = "zbp.login.enable";
    const char* screenKey = "zbp.ss.enable";
    auto textOf = [&](const char* key) -> std::string {
        const std::string* t = TextAt(features, key);
        return t ? *t : std::string();
    };
    if (zbpAccess && !zbpAccess->empty()) {
        for (const char* key : {loginKey, screenKey}) {
            const std::string* t = TextAt(features, key);
            if (!t || (*t != "0" && *t != "1")) features[key] = "0";
        }
    } else if (textOf(loginKey) == "1") {
        return false;
    }
    return !(textOf(loginKey) == "0" && textOf(screenKey) == "1");
}

Value::Dict NoUpdateDictionary() {
    return Value::Dict{{"hasNewVersion", 0}, {"newVersion", ""}, {"desc", ""},
                       {"flag", 0},          {"optionalUpdate", 0}, {"updateUrl", ""}};
}

Value::Dict NeedUpdateDictionary(bool force, const std::string& version) {
    return Value::Dict{{"hasNewVersion", 1}, {"newVersion", version},          {"desc", ""},
                       {"flag", 0},          {"optionalUpdate", force ? 0 : 1}, {"updateUrl", ""}};
}

void SetLogUploadAddressSink(LogUploadAddressSink sink) {
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_sink = std::move(sink);
}

void GiveLogUploadAddresses(const std::vector<analytics::ServerAddresses>& addresses) {
    LogUploadAddressSink sink;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        sink = g_sink;
    }
    if (sink) sink(addresses);
}

}  // namespace frontstage
