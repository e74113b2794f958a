// Reports a file's growth on a serial queue: the handler runs on the queue each time the file is
// found larger (or smaller) than when the handler last ran, and once right after resume() when
// the file already holds bytes. The handler reads what it wants itself; bytes it leaves are
// reported again only when the file changes once more.
//
// Changes are seen through inotify; where inotify cannot watch the file (or when asked for in
// the constructor) the file's size is polled every 10 ms instead. A watcher thread of the source
// does the waiting; it only posts to the queue.
//
// Threads: resume() and cancel() from any thread but the handler's own (cancel joins the
// watcher). After cancel() returns no handler starts; one that is running finishes, so a caller
// that must know it ended runs a sync on the queue afterwards. Locks: one mutex of the source,
// never held while the handler runs or a block is posted.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/Dispatch.h"

namespace zmmedia {

class FileReadSource {
public:
    enum class Mode { Automatic, Polling };

    // fd: the file read (it stays the caller's); path: its name, for the watch.
    FileReadSource(int fd, std::string path, zmplatform::DispatchQueue queue, std::function<void()> handler,
                   Mode mode = Mode::Automatic);
    ~FileReadSource();
    FileReadSource(const FileReadSource&) = delete;
    FileReadSource& operator=(const FileReadSource&) = delete;

    void resume();
    void cancel();
    // True when changes are seen through inotify (after resume).
    bool watching() const { return m_watching.load(); }

private:
    struct Shared;
    void Run();

    const int m_fd;
    const std::string m_path;
    const Mode m_mode;
    std::shared_ptr<Shared> m_shared;
    std::mutex m_mutex;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_watching{false};
    bool m_resumed = false;
};

}  // namespace zmmedia
