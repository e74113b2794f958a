#include "platform/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace zmplatform {

namespace {

std::atomic<unsigned> g_atomicFileSerial{0};
std::atomic<void (*)(const std::string&)> g_beforeRenameHook{nullptr};

// Opens a new temporary file beside path; -1 when none can be made.
int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& tempPath) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_atomicFileSerial++);
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The replacement is never readable by more users than the file it replaces: a settings file
// its owner made private stays private after the next save (as a rewrite in place keeps it).
bool NarrowToReplacedFile(int fd, const std::string& path) {
    struct stat replaced;
    struct stat temporary;
    if (::stat(path.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode))
        return true;
    if (::fstat(fd, &temporary) != 0)
        return false;
    const mode_t narrowed = temporary.st_mode & replaced.st_mode & 0777;
    return narrowed == (temporary.st_mode & 0777) || ::fchmod(fd, narrowed) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& data, mode_t mode) {
    if (path.empty()) {
        errno = EINVAL;
        return false;
    }
    std::string tempPath;
    int fd = CreateTemporaryBeside(path, mode, tempPath);
    if (fd < 0)
        return false;
    bool ok = NarrowToReplacedFile(fd, path) && WriteWholeDescriptor(fd, data) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        if (auto hook = g_beforeRenameHook.load())
            hook(tempPath);
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        errno = saved;
        return false;
    }
    return true;
}

void SetAtomicFileBeforeRenameHook(void (*hook)(const std::string& tempPath)) { g_beforeRenameHook.store(hook); }

bool WriteWholeDescriptor(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadWholeDescriptor(int fd, std::string& text) {
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace zmplatform
