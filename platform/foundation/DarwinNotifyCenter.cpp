#include "platform/foundation/DarwinNotifyCenter.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zmplatform {

namespace {

constexpr const char* kSocketSuffix = ".ntf";

// True on a listener thread (the current one, or one being stopped).
thread_local bool t_onListener = false;

bool ValidName(const std::string& name) {
    return !name.empty() && name.size() <= DarwinNotifyCenter::kMaxNameLength;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

DarwinNotifyCenter& DarwinNotifyCenter::shared() {
    static DarwinNotifyCenter center;
    return center;
}

DarwinNotifyCenter::~DarwinNotifyCenter() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_observers.clear();
    stopListener(lock);
}

std::string DarwinNotifyCenter::folder() {
    std::string dir;
    if (const char* env = std::getenv("ZM_NOTIFY_DIR"); env && *env) {
        dir = env;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        dir = std::string(runtime) + "/zm-notify";
    } else {
        dir = "/tmp/zm-notify-" + std::to_string(getuid());
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "DarwinNotifyCenter: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return {};
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "DarwinNotifyCenter: refusing %s: not a private folder of this user\n", dir.c_str());
        return {};
    }
    return dir;
}

bool DarwinNotifyCenter::startListenerLocked() {
    if (m_fd >= 0) return true;
    std::string dir = folder();
    if (dir.empty()) return false;
    static std::atomic<unsigned> sequence{0};
    std::string path = dir + "/" + std::to_string(getpid()) + "-" + std::to_string(sequence++) + kSocketSuffix;
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        std::fprintf(stderr, "DarwinNotifyCenter: folder path too long: %s\n", dir.c_str());
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "DarwinNotifyCenter: cannot bind %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return false;
    }
    int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    m_fd = fd;
    m_stopFd = stopFd;
    m_path = path;
    m_thread = std::thread([this, fd, stopFd] { listen(fd, stopFd); });
    m_threadId = m_thread.get_id();
    return true;
}

void DarwinNotifyCenter::stopListener(std::unique_lock<std::mutex>& lock) {
    if (m_fd < 0 || t_onListener) return;
    // The listener is taken out of the center before the lock is let go: an observer added
    // meanwhile starts a new one.
    int fd = m_fd, stopFd = m_stopFd;
    std::string path = std::move(m_path);
    std::thread thread = std::move(m_thread);
    m_fd = m_stopFd = -1;
    m_path.clear();
    m_threadId = {};
    unlink(path.c_str());
    uint64_t one = 1;
    (void)!write(stopFd, &one, sizeof one);
    lock.unlock();
    thread.join();
    close(fd);
    close(stopFd);
    lock.lock();
}

void DarwinNotifyCenter::listen(int fd, int stopFd) {
    t_onListener = true;
    std::vector<char> buffer(kMaxNameLength + 1);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0) continue;
        std::string name(buffer.data(), static_cast<size_t>(n));
        if (!ValidName(name)) continue;
        std::vector<std::pair<uint64_t, Callback>> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [key, entry] : m_observers)
                if (key.second == name) calls.push_back(entry);
        }
        for (auto& [id, callback] : calls) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                bool present = false;
                for (auto& [key, entry] : m_observers) present = present || entry.first == id;
                if (!present) continue;
                m_callingId = id;
            }
            callback(name);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_callingId = 0;
            }
            m_idle.notify_all();
        }
    }
}

bool DarwinNotifyCenter::addObserver(const void* observer, const std::string& name, Callback callback) {
    if (!ValidName(name) || !callback) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!startListenerLocked()) return false;
    m_observers[{observer, name}] = {m_nextId++, std::move(callback)};
    return true;
}

void DarwinNotifyCenter::removeObserver(const void* observer, const std::string& name) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_observers.find({observer, name});
    if (it == m_observers.end()) return;
    uint64_t id = it->second.first;
    m_observers.erase(it);
    if (!t_onListener)
        m_idle.wait(lock, [&] { return m_callingId != id; });
    if (m_observers.empty()) stopListener(lock);
}

void DarwinNotifyCenter::removeEveryObserver(const void* observer) {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [key, entry] : m_observers)
            if (key.first == observer) names.push_back(key.second);
    }
    for (auto& name : names) removeObserver(observer, name);
}

bool DarwinNotifyCenter::post(const std::string& name) {
    if (!ValidName(name)) return false;
    std::string dir = folder();
    if (dir.empty()) return false;
    DIR* listing = opendir(dir.c_str());
    if (!listing) return false;
    std::vector<std::string> paths;
    while (dirent* entry = readdir(listing)) {
        std::string file = entry->d_name;
        if (file.size() > std::strlen(kSocketSuffix) &&
            file.compare(file.size() - std::strlen(kSocketSuffix), std::string::npos, kSocketSuffix) == 0)
            paths.push_back(dir + "/" + file);
    }
    closedir(listing);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    for (auto& path : paths) {
        sockaddr_un address;
        if (!FillAddress(path, address)) continue;
        ssize_t sent = sendto(fd, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (sent < 0 && errno == ECONNREFUSED) {
            unlink(path.c_str());  // its process is gone
        } else if (sent < 0 && errno == EAGAIN) {
            // A full receiver blocks nobody; give it a bounded moment, then drop the post for it.
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, 200) > 0)
                (void)sendto(fd, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    close(fd);
    return true;
}

}  // namespace zmplatform
