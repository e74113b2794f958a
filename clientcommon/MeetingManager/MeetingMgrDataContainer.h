// The API address file "meetingMgrCfg.xml" (OAuth credentials, channel code, the address of
// every API key, the Accept-Language items) and the stored OAuth token.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

class CMeetingMgrDataContainer {
public:
    static CMeetingMgrDataContainer* GetInstance();

    // Reads the file. False when it cannot be loaded or parsed, lacks "root", a non-empty
    // "OauthKey" or "OauthSecret", or "Language". A later call replaces addresses, credentials
    // and channel code; language items are only added.
    bool InitWithConfig(const std::string& path);

    std::string GetChannelCoding() const;
    // Empties address, then copies the key's address when the file names the key; true then.
    bool GetApiUrl(const std::string& key, std::string* address) const;
    void GetRequestTokenParam(RequestTokenParam* param) const;

    void SetRespondTokenInfo(const RespondTokenInfo& info);
    void GetRespondTokenInfo(RespondTokenInfo* info) const;
    void ResetRespondToken();

    void SetAcceptLanguage(int32_t languageId);
    void GetAcceptLanguage(std::string* language) const;

    // Time-out of every request: 30 seconds unless changed (tests shorten it).
    uint32_t GetTimeOut() const { return 30; }
    uint32_t GetTimeOutMs() const;
    void SetTimeOutMs(uint32_t ms);

private:
    mutable std::mutex m_lock;
    std::string m_configPath;
    std::string m_channelCoding;
    std::map<std::string, std::string> m_apiUrls;
    std::string m_oauthKey;
    std::string m_oauthSecret;
    RespondTokenInfo m_tokenInfo;
    std::string m_acceptLanguage;
    std::map<int32_t, std::string> m_languages;
    uint32_t m_timeOutMs = 30000;
};

}  // namespace meetingmanager
