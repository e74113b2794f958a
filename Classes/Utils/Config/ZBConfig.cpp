#include "Classes/Utils/Config/ZBConfig.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Classes/records/AppShell.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/PropertyList.h"
#include "platform/storage/AtomicFile.h"

using zmplatform::Value;

namespace {

std::mutex g_engineMutex;
std::unique_ptr<ZBConfig> g_engine;
// Set while the program starts (constant-initialised, so set before any dynamic initialiser).
std::atomic<void (*)()> g_creationTask{nullptr};

// One mutex per store path, made on first use and kept for the process.
std::mutex& PathMutex(const std::string& path) {
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard<std::mutex> lock(mapMutex);
    auto& slot = mutexes[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

std::string SeedPath() { return zmplatform::Bundle::main().pathForResource(ZBConfig::kFileName, "plist"); }

// The seed as a dictionary; null (with a console line) when there is none or it is not one.
Value ReadSeed() {
    const std::string path = SeedPath();
    if (path.empty()) return Value();
    zmplatform::Error error;
    std::optional<Value> seed = zmplatform::PropertyList::readFile(path, &error);
    if (!seed || seed->type() != Value::Type::Dict) {
        debugPrint("config.plist is not a dictionary property list; the key-value store is not used");
        return Value();
    }
    return *seed;
}

bool HasParentPart(const std::string& path) {
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return true;
    return false;
}

// The whole store as a dictionary; nullopt when the file is missing or unreadable.
std::optional<Value::Dict> ReadStore(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::optional<Value> store = zmplatform::PropertyList::readFile(path);
    if (!store || store->type() != Value::Type::Dict) return std::nullopt;
    return store->asDict();
}

template <class Change>
bool ChangeStore(Change change) {
    const std::string path = ZBConfig::getConfigPath();
    if (path.empty()) return false;
    std::lock_guard<std::mutex> lock(PathMutex(path));
    std::optional<Value::Dict> store = ReadStore(path);
    if (!store) return false;
    change(*store);
    std::optional<std::string> xml = zmplatform::PropertyList::toXml(Value(std::move(*store)));
    if (!xml) return false;
    return zmplatform::WriteFileAtomically(path, *xml);
}

int32_t Saturated(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t ZBConfig::integerOf(const Value& value) {
    switch (value.type()) {
        case Value::Type::Bool: return value.asBool() ? 1 : 0;
        case Value::Type::Int: return Saturated(value.asInt());
        case Value::Type::UInt: return value.asUInt() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value.asUInt());
        case Value::Type::Double: {
            const double d = value.asDouble();
            if (std::isnan(d)) return 0;
            if (d >= static_cast<double>(INT32_MAX)) return INT32_MAX;
            if (d <= static_cast<double>(INT32_MIN)) return INT32_MIN;
            return static_cast<int32_t>(d);
        }
        case Value::Type::Text: {
            // The leading integer after blanks, with its sign; letters read as 0.
            const std::string& text = value.asText();
            size_t i = 0;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
            bool negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
            long long v = 0;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                v = v * 10 + (text[i] - '0');
                if (v > static_cast<long long>(INT32_MAX) + 1) break;  // saturates below
            }
            return Saturated(negative ? -v : v);
        }
        default: return 0;
    }
}

std::string ZBConfig::getConfigPath() {
    const Value seed = ReadSeed();
    if (seed.isNull()) return "";
    const std::string configPath = seed["configPath"].asText();
    const int32_t type = integerOf(seed["configType"]);
    if (HasParentPart(configPath)) {
        debugPrint("configPath \"" + configPath + "\" climbs out of the data folder; refused");
        return "";
    }
    const std::string file = std::string(kFileName) + ".plist";
    const std::string documents = zmplatform::DocumentsDirectory();
    std::string folder;
    switch (type) {
        case 1: folder = documents + "/" + configPath; break;
        case 2: folder = zmplatform::DataDirectory() + "/Library" + configPath; break;
        case 3: {
            const size_t slash = documents.rfind('/');
            if (slash == std::string::npos) return "";
            folder = documents.substr(0, slash) + "/tmp/";
            break;
        }
        default: return configPath;
    }
    zmplatform::CreateDirectories(folder);  // a failure shows as a failed write later
    return folder + file;
}

Value ZBConfig::readValueWithKey(const std::string& key) {
    const std::string path = getConfigPath();
    std::optional<Value::Dict> store = ReadStore(path);
    if (!store) return Value();
    auto it = store->find(key);
    return it == store->end() ? Value() : it->second;
}

Value ZBConfig::readValueWithKey(const std::string& key, const Value& defaultValue) {
    Value v = readValueWithKey(key);
    return v.isNull() ? defaultValue : v;
}

Value ZBConfig::readMainValueWithKey(const std::string& key) { return ReadSeed()[key]; }

Value ZBConfig::readMainValueWithKey(const std::string& key, const Value& defaultValue) {
    Value v = readMainValueWithKey(key);
    return v.isNull() ? defaultValue : v;
}

int32_t ZBConfig::readIntegerWithKey(const std::string& key, int32_t defaultValue) {
    const Value v = readValueWithKey(key);
    return v.isNull() ? defaultValue : integerOf(v);
}

bool ZBConfig::readBoolWithKey(const std::string& key, bool defaultValue) {
    const Value v = readValueWithKey(key);
    return v.isNull() ? defaultValue : integerOf(v) > 0;
}

bool ZBConfig::setValue(const Value& value, const std::string& key) {
    return ChangeStore([&](Value::Dict& store) {
        if (!value.isNull()) store[key] = value;
    });
}

bool ZBConfig::setIntegerValue(int32_t value, const std::string& key) { return setValue(Value(std::to_string(value)), key); }

bool ZBConfig::setBoolValue(bool value, const std::string& key) { return setIntegerValue(value ? 1 : 0, key); }

bool ZBConfig::removeValueForKey(const std::string& key) {
    return ChangeStore([&](Value::Dict& store) { store.erase(key); });
}

bool ZBConfig::removeValuesForKeys(const std::vector<std::string>& keys) {
    return ChangeStore([&](Value::Dict& store) {
        for (const auto& k : keys) store.erase(k);
    });
}

ZBConfig::ZBConfig() {
    const std::string path = getConfigPath();
    if (!path.empty()) {
        // Copied whole, under the path's lock, so that a change running meanwhile finds either
        // no store or the whole seed.
        std::lock_guard<std::mutex> lock(PathMutex(path));
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            std::ifstream seed(SeedPath(), std::ios::binary);
            std::ostringstream bytes;
            bytes << seed.rdbuf();
            if (!seed || !zmplatform::WriteFileAtomically(path, bytes.str()))
                debugPrint("the seed could not be copied to " + path + ": " + std::strerror(errno));
        }
    }
    m_serverURL = readValueWithKey("Domain").asText();
    void (*task)() = g_creationTask.load();
    if (task == nullptr) return;
    const zmplatform::LoopRef loop = zmplatform::MainLoop::Main();
    if (!loop.Alive() || loop.IsLoopThread()) {
        task();
    } else {
        zmplatform::DispatchQueue::main().async([task] { task(); });
    }
}

void ZBConfig::setCreationTask(void (*task)()) { g_creationTask.store(task); }

ZBConfig& ZBConfig::engine() {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    if (!g_engine) g_engine.reset(new ZBConfig());
    return *g_engine;
}

void ZBConfig::resetEngine() {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engine.reset();
}

std::string ZBConfig::serverURL() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverURL;
}

void ZBConfig::setServerURL(std::string url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverURL = std::move(url);
}
