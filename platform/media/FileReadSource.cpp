#include "platform/media/FileReadSource.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zmmedia {

namespace {
constexpr int kPollIntervalMs = 10;
// With a watch in place the size is still looked at now and then, in case an event was missed.
constexpr int kWatchBackstopMs = 250;
}  // namespace

// What the posted blocks need, kept alive by them.
struct FileReadSource::Shared {
    zmplatform::DispatchQueue queue;
    std::function<void()> handler;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> posted{false};
};

FileReadSource::FileReadSource(int fd, std::string path, zmplatform::DispatchQueue queue,
                               std::function<void()> handler, Mode mode)
    : m_fd(fd), m_path(std::move(path)), m_mode(mode), m_shared(std::make_shared<Shared>()) {
    m_shared->queue = std::move(queue);
    m_shared->handler = std::move(handler);
}

FileReadSource::~FileReadSource() { cancel(); }

void FileReadSource::resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_resumed || m_shared->cancelled.load()) return;
    m_resumed = true;
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

void FileReadSource::cancel() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shared->cancelled.store(true);
        m_stop.store(true);
        if (m_wakeFd >= 0) {
            const uint64_t one = 1;
            (void)!::write(m_wakeFd, &one, sizeof(one));
        }
        thread = std::move(m_thread);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

void FileReadSource::Run() {
    int notifyFd = -1;
    if (m_mode == Mode::Automatic) {
        notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notifyFd >= 0 && inotify_add_watch(notifyFd, m_path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
            ::close(notifyFd);
            notifyFd = -1;
        }
    }
    m_watching.store(notifyFd >= 0);
    int64_t reported = 0;
    const std::shared_ptr<Shared> shared = m_shared;
    while (!m_stop.load()) {
        struct stat st;
        if (::fstat(m_fd, &st) == 0 && int64_t(st.st_size) != reported) {
            reported = int64_t(st.st_size);
            // One block at a time: a block not yet run covers this change too, as the handler
            // reads whatever the file holds when it runs.
            if (!shared->posted.exchange(true)) {
                const bool queued = shared->queue.async([shared] {
                    shared->posted.store(false);
                    if (!shared->cancelled.load()) shared->handler();
                });
                if (!queued) shared->posted.store(false);
            }
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {notifyFd, POLLIN, 0}};
        const int n = ::poll(fds, notifyFd >= 0 ? 2 : 1, notifyFd >= 0 ? kWatchBackstopMs : kPollIntervalMs);
        if (n > 0 && notifyFd >= 0 && (fds[1].revents & POLLIN)) {
            char events[4096];
            while (::read(notifyFd, events, sizeof(events)) > 0) {
            }
        }
    }
    if (notifyFd >= 0) ::close(notifyFd);
}

}  // namespace zmmedia
