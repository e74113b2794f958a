// Small utilities shared by the web client, the presence component and the platform bridge:
// string replacement and splitting, number and GUID text, the presence status text and the
// host-resolution tables of the web request component.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"

namespace commonutil {

// Replaces every non-overlapping occurrence of pattern, left to right; the inserted replacement
// is never searched again. Returns the number of replacements (0 for a null text or an empty
// pattern).
unsigned ReplaceAll(std::string* text, const std::string& pattern, const std::string& replacement);

// Splits text at every occurrence of separator into pieces (cleared first) and returns their
// number; empty pieces are kept. 0 and pieces untouched for a null vector or an empty text.
// An empty separator gives the whole text as one piece.
unsigned SplitString(const std::string& text, const std::string& separator, std::vector<std::string>* pieces);

// "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}" in lower case.
void GUID2String(const GUID& guid, std::string* out);

void ToAString(int value, std::string* out);
void ToAString(unsigned value, std::string* out);
void ToWString(unsigned value, std::wstring* out);

// The leading decimal number of text (white space skipped, optional sign, rest ignored); 0 when
// there is none or it lies outside the int range.
int AStringToInt(const std::string& text);
int ToInt(const std::string& text);

// Presence states, bits of the decimal status text a terminal publishes.
enum PaasOnlineStatus : unsigned {
    PAAS_STATUS_IN_MEETING = 1,
};

class PaasStatusUtil {
public:
    // False for an empty text; true when the text's number is not negative and has a bit of state.
    static bool Exist(const std::string& status, PaasOnlineStatus state);
    // status = "%u" of (its current number, 0 when empty) | state. False for null.
    static bool Make(PaasOnlineStatus state, std::string* status);
    static bool MakeForPrivate(PaasOnlineStatus state, std::string* status);  // does nothing: false
    // Empties the status text, whatever state is named. False for null.
    static bool Remove(PaasOnlineStatus state, std::string* status);
    static bool RemoveForPrivate(PaasOnlineStatus state, std::string* status);
};

// Addresses registered per host and port, and a resolve text per host and port that is cleared
// after each web request. Host keys are lower case and keep a ":port" suffix when the URL had one.
class HostResolveManager {
public:
    static HostResolveManager* GetInstance();

    // The host text of a URL (after the first "//", up to the next "/") in lower case, and the
    // default port: 443 when the URL contains "https", else 80. False for an empty URL (outputs
    // untouched) or an empty host.
    static bool GetHost(const std::string& url, std::string* host, unsigned* port);

    // Adds address to the set of (host of url, port). False for port 0, an empty url or address,
    // or no host.
    bool AddHostResolve(const std::string& url, unsigned port, const std::string& address);
    // Sets the resolve text of (host of url, its default port); nothing without a host.
    void SetUrlResolve(const std::string& url, const std::string& value);
    // Empties the host-resolve table; the URL-resolve table stays.
    void Release();

    // Read access for diagnostics and tests.
    std::set<std::string> GetHostResolves(const std::string& host, unsigned port) const;
    bool GetUrlResolve(const std::string& host, unsigned port, std::string* value) const;

private:
    HostResolveManager() = default;

    mutable std::mutex m_lock;  // the web request component may write from several threads
    std::map<std::string, std::map<unsigned, std::set<std::string>>> m_hostResolves;
    std::map<std::string, std::map<unsigned, std::string>> m_urlResolves;
};

// Made from the URL of one web request; ResetUrlResolve clears that URL's resolve text.
class VerifyUrlResolveUtil {
public:
    explicit VerifyUrlResolveUtil(const std::string& url) : m_url(url) {}
    void ResetUrlResolve();

private:
    std::string m_url;
};

}  // namespace commonutil
