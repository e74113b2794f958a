// The user's defaults: small values (settings, remembered lists, archived records) stored by
// key and kept across launches.
//
// Reads never fail: a missing key reads as null, and the typed reads give the neutral value of
// their type for a missing key or one of another type (0, false, empty text...), see Value.h.
// Setting null removes the key.
//
// Storage: one JSON file (an object, key -> value), by default "UserDefaults.json" in the data
// folder (FileLocations.h). Bytes are stored as {"$data": "<base64>"}; a dictionary key that
// begins with "$" is stored with one more "$" in front. The first change after a write posts a
// save to the main loop (MainLoop.h), which writes the file once, atomically (AtomicFile.h),
// however many changes that turn brought; with no main loop installed the change is written
// at once. synchronize() writes what is pending now, and the destructor does too.
//
// Bad files: a file that is not a JSON object (truncated, garbage, another value) is renamed
// to "<name>.corrupt" and the store starts empty, with a console line (Console.h). A file that
// exists but cannot be read is left alone: the store keeps its values in memory and never
// writes over that file. A write that fails (a read-only folder) is reported on the console;
// the values stay in memory and the next change or synchronize() tries again.
//
// Observing: observe(key, callback) calls back at once with the current value, then after
// every set or remove of that key, with the value set (also when it equals the old one), on
// the thread that made the change, after the store's lock is released. A callback may read and
// change the store and end observations. The observation ends with its token.
//
// Thread-safe. Locks: m_saveMutex (held while the file is written) before m_mutex (the values,
// the pending state and the observers); neither is held while a callback runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zmplatform {

namespace defaults_detail {
struct State;
}

// Ends its observation when reset or destroyed.
class DefaultsObservation {
public:
    DefaultsObservation() = default;
    DefaultsObservation(std::weak_ptr<defaults_detail::State> state, uint64_t id) : m_state(std::move(state)), m_id(id) {}
    ~DefaultsObservation() { reset(); }
    DefaultsObservation(DefaultsObservation&& other) noexcept : m_state(std::move(other.m_state)), m_id(other.m_id) {
        other.m_id = 0;
    }
    DefaultsObservation& operator=(DefaultsObservation&& other) noexcept;
    void reset();

private:
    std::weak_ptr<defaults_detail::State> m_state;
    uint64_t m_id = 0;
};

class UserDefaults {
public:
    static constexpr const char* kFileName = "UserDefaults.json";

    // The process's store, in the data folder (made on first use, never destroyed).
    static UserDefaults& standard();

    // A store kept in memory only.
    UserDefaults();
    // A store kept in the file at path (read now; the folder is created at the first write).
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    Value value(const std::string& key) const;
    bool contains(const std::string& key) const;
    bool boolean(const std::string& key) const { return value(key).asBool(); }
    int64_t integer(const std::string& key) const { return value(key).asInt(); }
    double doubleValue(const std::string& key) const { return value(key).asDouble(); }
    std::string text(const std::string& key) const { return value(key).asText(); }
    Value::Bytes data(const std::string& key) const { return value(key).asBytes(); }
    Value::Array array(const std::string& key) const { return value(key).asArray(); }
    Value::Dict dictionary(const std::string& key) const { return value(key).asDict(); }
    // Every key and value.
    Value::Dict all() const;

    // False (nothing changes) for a value the file cannot hold: a NaN or infinite number, text
    // that is not UTF-8, nesting deeper than 500 levels.
    bool set(const std::string& key, Value value);
    void remove(const std::string& key) { set(key, Value()); }

    // Writes pending changes now. True when nothing is pending afterwards (also for a store in
    // memory); false when the write failed or the file could not be read.
    bool synchronize();

    DefaultsObservation observe(const std::string& key, std::function<void(const Value&)> callback);

    // The file's path ("" in memory) and how many times it was written (for tests).
    const std::string& path() const;
    uint64_t fileWrites() const;

    // The store's values as the file holds them, and back (exposed for the fuzz target);
    // nullopt for a text that is not a JSON object.
    static std::optional<std::string> encode(const Value::Dict& values);
    static std::optional<Value::Dict> decode(std::string_view json, std::string* why = nullptr);

private:
    std::shared_ptr<defaults_detail::State> m_state;
};

}  // namespace zmplatform
