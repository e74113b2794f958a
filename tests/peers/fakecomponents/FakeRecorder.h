// What the fakes of this folder share: the one mutex, the settings, the journals and the order
// of every call across all fakes, the journal of one fake (Recorder) and the creation function
// that follows the creation settings (Make). Internal to the fakes.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/framework/FrameUnknown.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace fakeav::detail {

// All below are guarded by Mutex().
std::mutex& Mutex();
Settings& State();
std::vector<std::shared_ptr<Journal>>& AllJournals();
std::vector<std::string>& CallOrder();
HostFrames& HostFramesState();

inline void Put(std::ostringstream&) {}
template <typename T, typename... Rest>
void Put(std::ostringstream& out, const T& first, const Rest&... rest) {
    out << ' ' << first;
    Put(out, rest...);
}

// One fake's journal and the settings it reads.
class Recorder {
public:
    explicit Recorder(const char* kind) : m_journal(std::make_shared<Journal>()) {
        m_journal->kind = kind;
        std::lock_guard<std::mutex> lock(Mutex());
        AllJournals().push_back(m_journal);
    }
    ~Recorder() {
        std::lock_guard<std::mutex> lock(Mutex());
        m_journal->destroyed = true;
        CallOrder().push_back(m_journal->kind + " destroyed");
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    template <typename... Args>
    void Note(const char* name, const Args&... args) {
        std::ostringstream out;
        out << name;
        Put(out, args...);
        std::lock_guard<std::mutex> lock(Mutex());
        m_journal->calls.push_back(out.str());
        CallOrder().push_back(m_journal->kind + " " + out.str());
    }
    template <typename F>
    auto Read(F f) {
        std::lock_guard<std::mutex> lock(Mutex());
        return f(State());
    }

private:
    std::shared_ptr<Journal> m_journal;
};

// A creation made per the settings: the creation result of the name once its budget is spent.
template <typename T, const char* Name>
FRAMEWORKSDK::INonDelegatingUnknown* Make(IUnknown* outer, IComponentFactory* f, int32_t* result) {
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Settings& s = State();
        auto budget = s.createBudget.find(Name);
        if (budget != s.createBudget.end() && budget->second > 0) {
            --budget->second;
        } else {
            auto it = s.create.find(Name);
            if (it != s.create.end()) hr = it->second;
        }
    }
    if (result) *result = hr;
    if (FAILED(hr)) return nullptr;
    return new T(outer, f);
}

}  // namespace fakeav::detail

// Operations no test of the core needs: noted, answered E_FAIL.
#define FAKE_NOT_USED(name, ...)         \
    HRESULT name(__VA_ARGS__) override { \
        rec.Note(#name);                 \
        return E_FAIL;                   \
    }
