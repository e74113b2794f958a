// A small persistent key-value store in a property-list file of the app's own folders.
//
// The bundle's read-only "config.plist" (the seed) says where the store lives ("configPath",
// "configType") and seeds it: the first creation of the shared instance (engine()) copies the
// seed there when no store file exists yet. Where it lives, by "configType":
//   1      "<Documents>/<configPath>" + "config.plist" (configPath is expected to end in "/");
//   2      "<Library><configPath>" + "config.plist" (configPath is expected to begin with "/");
//   3      "<home>/tmp/config.plist", home being the Documents folder's parent;
//   other  configPath itself.
// The folder is created for 1, 2 and 3. A "configPath" with a ".." part is refused (console
// line, empty path), and so is a seed that is not a dictionary property list: the store then
// behaves as missing.
//
// Every read loads the whole file (missing or unreadable: empty); every change loads it,
// changes it and writes it back whole through an atomic replacement. A change never creates
// the file: without one it writes nothing and answers false. Integers and flags are stored as
// texts ("%d", "1"/"0"); reading a value as an integer takes a number's integer part or a
// text's leading integer, saturated to 32 bits.
//
// Threads: every operation may run on any thread. Locks: one mutex per store path, held
// through a change's read-modify-write, so two changes at once both land; the instance's own
// mutex (serverURL) and the creation mutex are never held together with a path's. Nothing
// outside this file is called under them but the file system and the property-list codec, and
// the creation task under the creation mutex when engine() runs on the main thread (the task
// must not call engine() or resetEngine()).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class ZBConfig {
public:
    // The seed in the bundle and the store's file name: "config.plist".
    static constexpr const char* kFileName = "config";

    // The shared instance, made on first call: it copies the seed when no store file exists,
    // takes serverURL from "Domain" and runs the creation task (on the main queue when called
    // elsewhere).
    static ZBConfig& engine();
    // The creation task: the app base's busy overlays install theirs, which makes the shared
    // busy-overlay views, while the program starts (before main), whenever the program has
    // them; none: nothing. The store's library does not depend on the app base.
    static void setCreationTask(void (*task)());
    // Drops the shared instance, so that the next engine() makes it again (tests).
    static void resetEngine();

    // The store file's full path ("" when the seed gives none or is refused).
    static std::string getConfigPath();

    // The value under key; null when none.
    static zmplatform::Value readValueWithKey(const std::string& key);
    static zmplatform::Value readObjectWithKey(const std::string& key) { return readValueWithKey(key); }
    static zmplatform::Value readArrayWithKey(const std::string& key) { return readValueWithKey(key); }
    static zmplatform::Value readValueWithKey(const std::string& key, const zmplatform::Value& defaultValue);
    static zmplatform::Value readObjectWithKey(const std::string& key, const zmplatform::Value& defaultValue) {
        return readValueWithKey(key, defaultValue);
    }
    static zmplatform::Value readArrayWithKey(const std::string& key, const zmplatform::Value& defaultValue) {
        return readValueWithKey(key, defaultValue);
    }
    // The same, read from the seed.
    static zmplatform::Value readMainValueWithKey(const std::string& key);
    static zmplatform::Value readMainValueWithKey(const std::string& key, const zmplatform::Value& defaultValue);

    // 0 (the default) when absent.
    static int32_t readIntegerWithKey(const std::string& key, int32_t defaultValue = 0);
    // Stored integer > 0; the default when absent.
    static bool readBoolWithKey(const std::string& key, bool defaultValue = false);

    // Stores value under key and writes the file; false when nothing could be written.
    static bool setValue(const zmplatform::Value& value, const std::string& key);
    static bool setObject(const zmplatform::Value& value, const std::string& key) { return setValue(value, key); }
    static bool setArray(const zmplatform::Value& value, const std::string& key) { return setValue(value, key); }
    static bool setIntegerValue(int32_t value, const std::string& key);
    static bool setBoolValue(bool value, const std::string& key);
    static bool removeValueForKey(const std::string& key);
    static bool removeValuesForKeys(const std::vector<std::string>& keys);

    // A value read as a 32-bit integer (see the head of this file).
    static int32_t integerOf(const zmplatform::Value& value);

    std::string serverURL() const;
    void setServerURL(std::string url);

    ZBConfig(const ZBConfig&) = delete;
    ZBConfig& operator=(const ZBConfig&) = delete;

private:
    ZBConfig();

    mutable std::mutex m_mutex;
    std::string m_serverURL;
};
