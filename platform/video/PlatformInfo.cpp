#include "platform/video/PlatformInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace zmplatform {

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a shell-style assignment's right-hand side: quoted parts lose their quotes,
// backslashes escape the next character outside single quotes.
std::string ShellValue(std::string_view raw) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else out += c;
        } else if (c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote == '"' && c == '"') {
            quote = 0;
        } else if (quote == 0 && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string PlatformInfo::VersionIdFromOsRelease(std::string_view text) {
    constexpr std::string_view kKey = "VERSION_ID=";
    std::string value;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, kKey.size()) == kKey) value = ShellValue(line.substr(kKey.size()));
    }
    return value;
}

PlatformInfo& PlatformInfo::shared() {
    static PlatformInfo info;
    return info;
}

PlatformInfo::PlatformInfo() { loadDefaults(); }

void PlatformInfo::loadDefaults() {
    std::string osRelease = ReadFile("/etc/os-release");
    if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
    m_systemVersion = VersionIdFromOsRelease(osRelease);
    struct utsname names {};
    m_machineModel = uname(&names) == 0 ? names.machine : "";
    m_scale = 1;
    m_bounds = ScreenRect{0, 0, 1920, 1080};
    m_nativeBounds = ScreenRect{};
    m_nativeSet = false;
    m_idiom = DeviceIdiom::Desktop;
}

std::string PlatformInfo::systemVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_systemVersion;
}

std::string PlatformInfo::machineModel() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_machineModel;
}

double PlatformInfo::screenScale() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scale;
}

ScreenRect PlatformInfo::bounds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bounds;
}

ScreenRect PlatformInfo::nativeBounds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nativeSet) return m_nativeBounds;
    return ScreenRect{0, 0, m_bounds.width * m_scale, m_bounds.height * m_scale};
}

DeviceIdiom PlatformInfo::idiom() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idiom;
}

void PlatformInfo::setSystemVersion(std::string version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_systemVersion = std::move(version);
}

void PlatformInfo::setMachineModel(std::string model) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_machineModel = std::move(model);
}

void PlatformInfo::setScreenScale(double scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scale = scale;
}

void PlatformInfo::setBounds(ScreenRect bounds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bounds = bounds;
}

void PlatformInfo::setNativeBounds(ScreenRect nativeBounds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nativeBounds = nativeBounds;
    m_nativeSet = true;
}

void PlatformInfo::setIdiom(DeviceIdiom idiom) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idiom = idiom;
}

void PlatformInfo::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    loadDefaults();
}

}  // namespace zmplatform
