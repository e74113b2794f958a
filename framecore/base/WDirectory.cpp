#include "framecore/base/WDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace WBASELIB {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != 0)
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
        *found->pw_dir != 0)
        return found->pw_dir;
    return "/tmp";
}

// Creates the folder and its missing parents; existing folders are fine.
void MakeFolders(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return;
        }
    }
}

std::string DocumentsFolder() {
    std::string dir;
    const char* configured = std::getenv(DOCUMENTS_DIR_ENV);
    if (configured != nullptr && *configured != 0)
        dir = configured;
    else
        dir = HomeFolder() + "/Documents";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    MakeFolders(dir);
    if (dir != "/")
        dir += '/';
    return dir;
}

bool RemoveTree(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d != nullptr) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            std::string child = dir + e->d_name;
            struct stat st;
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(child + "/");
            else
                ::remove(child.c_str());
        }
        ::closedir(d);
    }
    return ::rmdir(dir.c_str()) == 0;
}

}  // namespace

const char* GetModulePath(void*) {
    thread_local std::string path;
    path = DocumentsFolder();
    return path.c_str();
}

int GetModulePathS(void*, char* out, uint32_t size) {
    if (out == nullptr)
        return 0;
    std::string path = DocumentsFolder();
    if (path.size() >= size)
        return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

bool WRemoveDirectoryEx(const char* path) {
    if (path == nullptr || *path == 0)
        return true;
    std::string dir(path);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // A link to a folder is not the folder: never walk into its target.
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (dir.back() != '/')
        dir += '/';
    return RemoveTree(dir);
}

FILE* OpenRegularFile(const char* path) {
    if (path == nullptr || *path == 0)
        return nullptr;
    // Without waiting: a pipe is refused below instead of blocking here.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool ReadRegularFile(const char* path, size_t maxBytes, std::string& out) {
    out.clear();
    FILE* file = OpenRegularFile(path);
    if (file == nullptr)
        return false;
    char chunk[4096];
    bool fits = true;
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        if (n > maxBytes - out.size()) {
            fits = false;
            break;
        }
        out.append(chunk, n);
    }
    const bool ok = fits && std::ferror(file) == 0;
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

int WDynamicLibrary::FreeLibrary() {
    if (m_handle == nullptr)
        return 0;
    int rc = ::dlclose(m_handle);
    m_handle = nullptr;
    return rc;
}

}  // namespace WBASELIB
