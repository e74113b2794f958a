#include "platform/foundation/FileLocations.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zmplatform {

namespace {

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

}  // namespace

std::string DataDirectory() {
    std::string dir = NonEmptyEnv("ZM_DATA_DIR");
    if (!dir.empty())
        return dir;
    dir = NonEmptyEnv("XDG_DATA_HOME");
    if (!dir.empty())
        return dir + "/zmeeting";
    return NonEmptyEnv("HOME") + "/.local/share/zmeeting";
}

std::string DocumentsDirectory() { return DataDirectory() + "/Documents"; }

std::string CachesDirectory() { return DataDirectory() + "/Caches"; }

bool CreateDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace zmplatform
