#include "Classes/Utils/Category/ZMStringUtils.h"

#include "Classes/Utils/Category/ZMPinyin.h"

#include <mbedtls/md5.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Utf16.h"

namespace ZMStringUtils {

namespace {

bool IsBlank(uint32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool IsLineBreak(uint32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ValidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, at);
        if (step.codePoint == 0xFFFD && !(step.bytes == 3 && text.compare(at, 3, "\xEF\xBF\xBD") == 0))
            return false;
        at += step.bytes;
    }
    return true;
}

// Compares two runs of decimal digits as numbers of any size.
int CompareDigits(std::string a, std::string b) {
    a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string LeadingDigits(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return text.substr(0, end);
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(at, start);
        parts.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos) return parts;
        start = found + 1;
    }
}

int CompareRelease(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = Split(a, '.');
    const std::vector<std::string> y = Split(b, '.');
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        // A missing or empty number counts as 0.
        const std::string p = i < x.size() && !x[i].empty() ? x[i] : "0";
        const std::string q = i < y.size() && !y[i].empty() ? y[i] : "0";
        const bool numbers = LeadingDigits(p) == p && LeadingDigits(q) == q;
        const int c = numbers ? CompareDigits(p, q) : (p < q ? -1 : p > q ? 1 : 0);
        if (c != 0) return c;
    }
    return 0;
}

std::string CachePath(const char* name) {
    const std::string path = zmplatform::DocumentsDirectory() + "/" + name;
    zmplatform::CreateDirectories(path);
    return path;
}

}  // namespace

bool isWhitespaceAndNewlines(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, at);
        if (!IsBlank(step.codePoint) && !IsLineBreak(step.codePoint)) return false;
        at += step.bytes;
    }
    return true;
}

bool isEmptyOrWhitespace(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, at);
        if (!IsBlank(step.codePoint)) return false;
        at += step.bytes;
    }
    return true;
}

std::map<std::string, std::string> queryDictionary(const std::string& text) {
    std::map<std::string, std::string> pairs;
    size_t at = 0;
    while (at < text.size()) {
        // Blanks and line breaks before a pair.
        while (at < text.size()) {
            const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, at);
            if (!IsBlank(step.codePoint) && !IsLineBreak(step.codePoint)) break;
            at += step.bytes;
        }
        const size_t end = std::min(text.find_first_of("&;", at), text.size());
        const std::string pair = text.substr(at, end - at);
        at = std::min(text.find_first_not_of("&;", end), text.size());
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || pair.find('=', eq + 1) != std::string::npos) continue;
        std::optional<std::string> key = URLDecodedString(pair.substr(0, eq));
        std::optional<std::string> value = URLDecodedString(pair.substr(eq + 1));
        if (!key || !value) continue;
        pairs[*key] = *value;
    }
    return pairs;
}

std::string stringByAddingQueryDictionary(const std::string& text,
                                          const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string query;
    for (const auto& [key, value] : pairs) {
        std::string escaped;
        for (char c : value) {
            if (c == '?') escaped += "%3F";
            else if (c == '=') escaped += "%3D";
            else escaped += c;
        }
        if (!query.empty()) query += '&';
        query += key + "=" + escaped;
    }
    return text + (text.find('?') == std::string::npos ? "?" : "&") + query;
}

int versionStringCompare(const std::string& version, const std::string& other) {
    const std::vector<std::string> x = Split(version, 'a');
    const std::vector<std::string> y = Split(other, 'a');
    if (const int c = CompareRelease(x[0], y[0]); c != 0) return c;
    if (x.size() != y.size()) {
        if (x.size() == 1) return 1;   // a release after its pre-releases
        if (y.size() == 1) return -1;
    }
    if (x.size() == 1 && y.size() == 1) return 0;
    return CompareDigits(LeadingDigits(x[1]), LeadingDigits(y[1]));
}

std::string md5Hash(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string URLEncodedString(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> URLDecodedString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = Hex(text[i + 1]);
        const int lo = Hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!ValidUtf8(out)) return std::nullopt;
    return out;
}

std::string chineseFirstLetter(const std::string& text) {
    if (text.empty()) return std::string();
    const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, 0);
    std::string first = text.substr(0, step.bytes);
    if (step.codePoint >= 0x4E00 && step.codePoint <= 0x9FA5) {
        // An ideograph: the first letter of its pinyin; "" when GB2312 gives it no reading.
        const std::optional<std::string> spelled = ZMPinyin::pinyinFromChiniseString(first);
        return spelled && !spelled->empty() ? spelled->substr(0, 1) : std::string();
    }
    if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') first[0] = static_cast<char>(first[0] - 'a' + 'A');
    return first;
}

std::array<uint8_t, 16> generateGuid() {
    std::random_device device;
    std::array<uint8_t, 16> id{};
    for (size_t i = 0; i < id.size(); i += 4) {
        const uint32_t r = device();
        for (size_t k = 0; k < 4; ++k) id[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

std::optional<std::string> documentsPath() {
    const std::string path = zmplatform::DocumentsDirectory();
    if (path.empty() || path == "/Documents") return std::nullopt;
    return path;
}

std::string imageCachePath() { return CachePath("imageCache"); }
std::string fileCachePath() { return CachePath("fileCache"); }
std::string actionCachePath() { return CachePath("actionCache"); }

bool writeFileAtPath(const std::string& folder, const std::string& fileName, const std::string& data) {
    if (folder.empty() || fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos)
        return false;
    if (!zmplatform::CreateDirectories(folder)) return false;
    const std::filesystem::path path = std::filesystem::path(folder) / fileName;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.close();
    return static_cast<bool>(file);
}

bool isCacheExist(const std::string& key, const std::string& cachePath, std::string& data) {
    std::string plain;
    for (size_t i = 0; i < key.size();) {
        if (key.compare(i, 4, "&amp") == 0) {
            plain += '&';
            i += 4;
        } else {
            plain += key[i++];
        }
    }
    const std::filesystem::path path = std::filesystem::path(cachePath) / md5Hash(plain);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream content;
    content << file.rdbuf();
    data = content.str();
    return true;
}

std::string stringWithTimeIntervalSince1970(double seconds, bool includeTime) {
    // The second the time falls in (floor, also before 1970); no text for a number that is not
    // finite or lies past what time_t holds.
    const double whole = std::floor(seconds);
    if (!(whole >= -9.2e18 && whole <= 9.2e18)) return std::string();
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::string out = text;
    if (includeTime) {
        std::snprintf(text, sizeof text, " %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        out += text;
    }
    return out;
}

}  // namespace ZMStringUtils
