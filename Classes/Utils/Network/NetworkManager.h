// The FTP address rule and the count of FTP jobs under way.
//
// Thread-safe: the counter is atomic, the rest keeps no state.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

class NetworkManager {
public:
    static NetworkManager& sharedInstance();

    // An FTP address for text: blanks and tabs trimmed from both ends; empty gives none; without
    // "://" the address is "ftp://" + text; with it, the text itself when the part before the
    // first "://" is "ftp" in any letter case, none for any other scheme. A text that is no
    // address (a control character or a blank inside it, no host) gives none.
    static std::optional<std::string> smartFtpURLForString(const std::string& text);
    // YES for an address whose path ends in ".gif", ".png" or ".jpg", in any letter case.
    static bool isImageURL(const std::string& url);
    // A path in the temporary folder named "<prefix>-<new UUID>".
    static std::string pathForTemporaryFileWithPrefix(const std::string& prefix);

    void didStartNetworkOperation() { ++m_count; }
    void didStopNetworkOperation();
    size_t networkOperationCount() const { return m_count.load(); }

private:
    NetworkManager() = default;
    std::atomic<size_t> m_count{0};
};
