#pragma once
// Names posted across the user's processes, with no object and no user information.
//
// Every process that observes a name binds one Unix datagram socket in a private runtime folder
// ($ZM_NOTIFY_DIR when set, else $XDG_RUNTIME_DIR/zm-notify, else /tmp/zm-notify-<uid>) and
// runs one listener thread that hears the names posted to it. A post sends the name to every
// socket in the folder; a socket nobody reads any more (its process died) is removed then.
// The folder must be a directory owned by the user that nobody else may enter (0700); one
// that others may write is refused (logged on stderr) and nothing is posted or heard.
// A name is 1 to 255 bytes.
//
// Locks: m_mutex guards the observer table and the listener's start and stop. Callbacks run
// on the listener thread without any lock held; they may add and remove observers and post.
// An observer removed is not called after removeObserver returns, unless removeObserver is
// called from inside that very callback.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zmplatform {

class DarwinNotifyCenter {
public:
    using Callback = std::function<void(const std::string& name)>;
    static constexpr size_t kMaxNameLength = 255;

    static DarwinNotifyCenter& shared();
    ~DarwinNotifyCenter();

    // Registers callback for name under observer (any address used as a token); a second
    // registration of the same observer and name replaces the first. False for a bad name or
    // a refused folder.
    bool addObserver(const void* observer, const std::string& name, Callback callback);
    void removeObserver(const void* observer, const std::string& name);
    void removeEveryObserver(const void* observer);

    // Sends name to every observing process (this one included). False for a bad name or a
    // refused folder.
    bool post(const std::string& name);

    // The folder in use, created 0700 when missing; empty when refused.
    static std::string folder();

private:
    DarwinNotifyCenter() = default;
    bool startListenerLocked();
    void stopListener(std::unique_lock<std::mutex>& lock);
    void listen(int fd, int stopFd);

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<std::pair<const void*, std::string>, std::pair<uint64_t, Callback>> m_observers;
    uint64_t m_nextId = 1;
    std::thread m_thread;
    std::thread::id m_threadId;
    int m_fd = -1;
    int m_stopFd = -1;
    std::string m_path;
    // Ids of the callbacks being called right now; removal waits for them (except from inside).
    uint64_t m_callingId = 0;
};

}  // namespace zmplatform
