#include "ZODudu/ROdaVU/LiveToken.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace vncmp {

namespace {

// A living object and the number of calls running on it.
struct LiveEntry {
    void* object = nullptr;
    int busy = 0;
};

struct LiveTable {
    std::mutex lock;
    std::condition_variable idle;
    std::map<uint64_t, LiveEntry> entries;
    uint64_t next = 1;
};

LiveTable& Table() {
    // Never destroyed: a session thread may announce during the process's exit.
    static LiveTable* t = new LiveTable;
    return *t;
}

}  // namespace

uint64_t CLiveTokens::Add(void* object) {
    LiveTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const uint64_t token = t.next++;
    t.entries[token].object = object;
    return token;
}

bool CLiveTokens::Call(uint64_t token, void (*call)(void*, void*), void* context) {
    LiveTable& t = Table();
    void* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        const auto it = t.entries.find(token);
        if (it == t.entries.end() || it->second.object == nullptr) return false;
        object = it->second.object;
        ++it->second.busy;
    }
    call(object, context);
    std::lock_guard<std::mutex> guard(t.lock);
    // Retire waits for this count: nothing of the object is touched after it.
    const auto it = t.entries.find(token);
    if (it != t.entries.end() && --it->second.busy == 0) t.idle.notify_all();
    return true;
}

void CLiveTokens::Retire(uint64_t token) {
    LiveTable& t = Table();
    std::unique_lock<std::mutex> guard(t.lock);
    const auto it = t.entries.find(token);
    if (it == t.entries.end()) return;
    // Calls that start from now on find nothing; those under way finish first.
    it->second.object = nullptr;
    t.idle.wait(guard, [&] { return it->second.busy == 0; });
    t.entries.erase(it);
}

}  // namespace vncmp
