#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/foundation/Base64Text.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileLocations.h"
#include "platform/storage/AtomicFile.h"

namespace zmplatform {

namespace defaults_detail {

struct Observer {
    std::string key;
    std::function<void(const Value&)> callback;
};

struct State : std::enable_shared_from_this<State> {
    std::string path;  // "" in memory
    std::mutex saveMutex;
    mutable std::mutex mutex;
    Value::Dict values;
    uint64_t changes = 0;      // changes made so far
    uint64_t savedChanges = 0; // changes the file holds
    bool savePosted = false;
    bool fileUnreadable = false;
    uint64_t fileWrites = 0;
    uint64_t nextObserver = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> observers;

    void Load();
    bool Save();
    void ScheduleSave();
};

}  // namespace defaults_detail

namespace {

constexpr const char* kDefaultsDataKey = "$data";
constexpr int kDefaultsMaxDepth = 500;

// Stored form: bytes as {"$data": base64}, keys beginning with "$" with one more "$".
bool ToStored(const Value& value, Value& out, int depth) {
    if (depth > kDefaultsMaxDepth)
        return false;
    switch (value.type()) {
        case Value::Type::Bytes: {
            Value::Dict wrapped;
            wrapped.emplace(kDefaultsDataKey, Value(Base64Encode(value.asBytes())));
            out = Value(std::move(wrapped));
            return true;
        }
        case Value::Type::Array: {
            Value::Array array;
            array.reserve(value.size());
            for (const Value& element : value.asArray()) {
                array.emplace_back();
                if (!ToStored(element, array.back(), depth + 1))
                    return false;
            }
            out = Value(std::move(array));
            return true;
        }
        case Value::Type::Dict: {
            Value::Dict dict;
            for (const auto& [key, member] : value.asDict()) {
                Value stored;
                if (!ToStored(member, stored, depth + 1))
                    return false;
                dict.emplace(!key.empty() && key[0] == '$' ? "$" + key : key, std::move(stored));
            }
            out = Value(std::move(dict));
            return true;
        }
        default:
            out = value;
            return true;
    }
}

bool FromStored(const Value& stored, Value& out) {
    switch (stored.type()) {
        case Value::Type::Array: {
            Value::Array array;
            for (const Value& element : stored.asArray()) {
                array.emplace_back();
                if (!FromStored(element, array.back()))
                    return false;
            }
            out = Value(std::move(array));
            return true;
        }
        case Value::Type::Dict: {
            const Value::Dict& dict = stored.asDict();
            if (dict.size() == 1 && dict.begin()->first == kDefaultsDataKey) {
                Value::Bytes bytes;
                if (dict.begin()->second.type() != Value::Type::Text ||
                    !Base64Decode(dict.begin()->second.asText(), bytes))
                    return false;
                out = Value(std::move(bytes));
                return true;
            }
            Value::Dict values;
            for (const auto& [key, member] : dict) {
                // Any other "$" key is not one this store wrote.
                if (!key.empty() && key[0] == '$' && (key.size() < 2 || key[1] != '$'))
                    return false;
                Value value;
                if (!FromStored(member, value))
                    return false;
                values.emplace(!key.empty() && key[0] == '$' ? key.substr(1) : key, std::move(value));
            }
            out = Value(std::move(values));
            return true;
        }
        default:
            out = stored;
            return true;
    }
}

bool ReadWholeFile(const std::string& path, std::string& text, int& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ReadWholeDescriptor(fd, text);
    error = ok ? 0 : errno;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

namespace defaults_detail {

void State::Load() {
    std::string text;
    int error = 0;
    if (!ReadWholeFile(path, text, error)) {
        if (error != ENOENT && error != ENOTDIR) {
            fileUnreadable = true;
            ConsoleWrite("user defaults: cannot read " + path + ": " + std::strerror(error) +
                         "; values are kept in memory only");
        }
        return;
    }
    std::string why;
    std::optional<Value::Dict> loaded = UserDefaults::decode(text, &why);
    if (loaded) {
        values = std::move(*loaded);
        return;
    }
    // Kept aside rather than overwritten, so whatever it still holds can be looked at.
    const std::string aside = path + ".corrupt";
    const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
    ConsoleWrite("user defaults: " + path + " is not a defaults file (" + why + "); starting empty, " +
                 (moved ? "the file is kept as " + aside : "it could not be moved aside: " + std::string(std::strerror(errno))));
    if (!moved)
        fileUnreadable = true;
}

bool State::Save() {
    std::lock_guard<std::mutex> saving(saveMutex);
    std::string text;
    uint64_t snapshot = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        savePosted = false;
        if (path.empty())
            return true;
        if (fileUnreadable)
            return false;
        if (savedChanges == changes)
            return true;
        snapshot = changes;
        // Every value was checked when it was set; an old file is never replaced by less.
        std::optional<std::string> encoded = UserDefaults::encode(values);
        if (!encoded)
            return false;
        text = std::move(*encoded);
    }
    CreateDirectories(FolderOf(path));
    if (!WriteFileAtomically(path, text, 0600)) {
        ConsoleWrite("user defaults: cannot write " + path + ": " + std::strerror(errno) +
                     "; values are kept in memory and written at the next change");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++fileWrites;
    savedChanges = snapshot;
    return savedChanges == changes;
}

void State::ScheduleSave() {
    std::weak_ptr<State> weak = weak_from_this();
    if (!MainLoop::PostToMain([weak] {
            if (auto self = weak.lock())
                self->Save();
        }))
        Save();
}

}  // namespace defaults_detail

DefaultsObservation& DefaultsObservation::operator=(DefaultsObservation&& other) noexcept {
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void DefaultsObservation::reset() {
    if (auto state = m_state.lock()) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->observers.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults* store = new UserDefaults(DataDirectory() + "/" + kFileName);
    return *store;
}

UserDefaults::UserDefaults() : m_state(std::make_shared<defaults_detail::State>()) {}

UserDefaults::UserDefaults(std::string path) : UserDefaults() {
    m_state->path = std::move(path);
    m_state->Load();
}

UserDefaults::~UserDefaults() { m_state->Save(); }

Value UserDefaults::value(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto it = m_state->values.find(key);
    return it == m_state->values.end() ? Value() : it->second;
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->values.count(key) != 0;
}

Value::Dict UserDefaults::all() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->values;
}

bool UserDefaults::set(const std::string& key, Value value) {
    Value stored;
    if (!ToStored(value, stored, 1) || !stored.toJson()) {
        ConsoleWrite("user defaults: the value for \"" + key + "\" cannot be stored");
        return false;
    }
    std::vector<std::pair<uint64_t, std::shared_ptr<defaults_detail::Observer>>> called;
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (value.isNull())
            m_state->values.erase(key);
        else
            m_state->values[key] = value;
        ++m_state->changes;
        if (!m_state->path.empty() && !m_state->savePosted) {
            m_state->savePosted = true;
            schedule = true;
        }
        for (const auto& [id, observer] : m_state->observers) {
            if (observer->key == key)
                called.emplace_back(id, observer);
        }
    }
    if (schedule)
        m_state->ScheduleSave();
    for (const auto& [id, observer] : called) {
        // One ended by an earlier callback is not called.
        bool live;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            live = m_state->observers.count(id) != 0;
        }
        if (live)
            observer->callback(value);
    }
    return true;
}

bool UserDefaults::synchronize() { return m_state->Save(); }

DefaultsObservation UserDefaults::observe(const std::string& key, std::function<void(const Value&)> callback) {
    auto observer = std::make_shared<defaults_detail::Observer>(defaults_detail::Observer{key, std::move(callback)});
    uint64_t id;
    Value current;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        id = m_state->nextObserver++;
        m_state->observers.emplace(id, observer);
        auto it = m_state->values.find(key);
        if (it != m_state->values.end())
            current = it->second;
    }
    observer->callback(current);
    return DefaultsObservation(m_state, id);
}

const std::string& UserDefaults::path() const { return m_state->path; }

uint64_t UserDefaults::fileWrites() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->fileWrites;
}

std::optional<std::string> UserDefaults::encode(const Value::Dict& values) {
    Value stored;
    if (!ToStored(Value(values), stored, 0))
        return std::nullopt;
    return stored.toJson(true);
}

std::optional<Value::Dict> UserDefaults::decode(std::string_view json, std::string* why) {
    Error error;
    std::optional<Value> parsed = Value::fromJson(json, &error);
    if (!parsed) {
        if (why)
            *why = error.localizedDescription();
        return std::nullopt;
    }
    Value values;
    if (parsed->type() != Value::Type::Dict) {
        if (why)
            *why = "not a JSON object";
        return std::nullopt;
    }
    if (!FromStored(*parsed, values)) {
        if (why)
            *why = "a value this store does not write";
        return std::nullopt;
    }
    return values.asDict();
}

}  // namespace zmplatform
