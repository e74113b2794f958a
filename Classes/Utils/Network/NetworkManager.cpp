#include "Classes/Utils/Network/NetworkManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

NetworkManager& NetworkManager::sharedInstance() {
    static NetworkManager manager;
    return manager;
}

void NetworkManager::didStopNetworkOperation() {
    size_t now = m_count.load();
    while (now > 0 && !m_count.compare_exchange_weak(now, now - 1)) {
    }
}

std::optional<std::string> NetworkManager::smartFtpURLForString(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    std::string trimmed = text.substr(first, last - first + 1);
    std::string result;
    const size_t sep = trimmed.find("://");
    if (sep == std::string::npos) {
        result = "ftp://" + trimmed;
    } else {
        std::string scheme = trimmed.substr(0, sep);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        if (scheme != "ftp") return std::nullopt;
        result = trimmed;
    }
    // What no address parser would take: control characters, blanks, no host.
    for (unsigned char c : result) {
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    }
    const size_t hostAt = result.find("://") + 3;
    if (hostAt >= result.size() || result[hostAt] == '/') return std::nullopt;
    return result;
}

bool NetworkManager::isImageURL(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".gif" || ext == ".png" || ext == ".jpg";
}

std::string NetworkManager::pathForTemporaryFileWithPrefix(const std::string& prefix) {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    uint64_t a = gen(), b = gen();
    a = (a & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
    b = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xffff),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return (std::filesystem::temp_directory_path() / (prefix + "-" + uuid)).string();
}
