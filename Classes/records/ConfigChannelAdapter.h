// The app's access to the feature switches that the configuration centre keeps for the
// conference core, through the data container's ConfigChannel.
//
// Network features are plain switches stored as "True" (for an incoming "1") or "False"
// (anything else). Local features are values stored with conditions on device properties; a
// read answers the value whose conditions match this device, which the centre learns through
// IGetClientPropertyAdaptor.
//
// Reads go through a zeroed 1024-byte buffer, so a value of more than 1023 bytes reads as none.
// Maps are zmplatform::Value dictionaries. Values that are not texts: numbers become their
// decimal text; any other kind skips the entry with a log line.
//
// Bad input: an empty key, or a channel without a centre (the container was never started),
// answers false or none. Keys and texts holding a zero byte, which the core would take cut
// short (and so as another key), are refused the same way, and skipped with a log line in maps.
//
// The container starts and releases the channel's centre itself (main thread); the adapter may
// be made before the container started. The inquiry is registered again before each local read,
// so the centre of a later start asks it too.
//
// Threads: any, except while the container starts or releases on the main thread: both change
// the channel's centre, which the channel reads with no lock (this holds for the first
// getInstance() too, which initialises the channel). getInstance() is safe against concurrent
// first calls; the centre guards its maps with its own lock. One lock of the
// adapter's own (file-local, never destroyed) guards the installed device-parameter function:
// held only to copy or replace it, never while calling it or the channel. Order: the centre's
// lock (held while it asks the inquiry) before that lock. The device-parameter function runs
// with the centre's lock held and so must not call the channel or this adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/FeatureConfigCondition.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "platform/foundation/Value.h"

class ConfigChannel;

// Answers the centre's questions about this device: "cpuModel", "manufacturer", "os",
// "deviceName", "deviceId", "brand", "deviceModel" and "osVersion" from the device-parameter
// map; any other name (or no map installed) with an empty text. Always true. An answer longer
// than the buffer is cut at a character boundary to fit with its terminator; nothing is
// written beyond *length bytes.
class IGetClientPropertyAdaptor : public IGetClientProperty {
public:
    int GetPropertyValue(const char* name, char* buffer, uint32_t* length) override;
};

class ConfigChannelAdapter {
public:
    static constexpr const char* kNetFeatureConfigDicKey = "kNetFeatureConfigDic";
    static constexpr uint32_t kReadBufferSize = 1024;

    // Gives the device-parameter map the inquiry answers from (the feature manager installs
    // the analytics agent's). Called afresh for each question. Empty: every answer is empty.
    using DeviceParamsProvider = std::function<zmplatform::Value::Dict()>;
    static void setDeviceParamsProvider(DeviceParamsProvider provider);
    static zmplatform::Value::Dict deviceParams();

    // The single adapter, made on first use over the data container's channel (initialised
    // with the container) with the inquiry registered; never destroyed.
    static ConfigChannelAdapter& getInstance();

    ConfigChannelAdapter(const ConfigChannelAdapter&) = delete;
    ConfigChannelAdapter& operator=(const ConfigChannelAdapter&) = delete;

    // Network features.
    bool set(const std::string& key, const std::string& value);
    // set() for each entry in key order; stops at the first failure with false. True for an
    // empty map or null. A value that is neither text nor number is skipped (logged).
    bool setConfigDic(const zmplatform::Value& dic);
    std::optional<std::string> get(const std::string& key);
    // get() of every key that has a value.
    zmplatform::Value::Dict getConfigDicWithKeys(const std::vector<std::string>& keys);
    // Empties the network features; local features stay.
    bool clear();
    // Does nothing; false.
    bool remove(const std::string& key);

    // Local features. localFeatureSetWithDic loads {"features": {key: [{"conditions": {...},
    // "value": v}, ...]}}; entries of the wrong shape are skipped with a log line. Always false.
    bool localFeatureSetWithDic(const zmplatform::Value& dic);
    // The count handed on is the list's length, whatever conditionNumber says.
    bool localSet(const std::string& key, const std::vector<FeatureConfigCondition>& conditions,
                  uint32_t conditionNumber, const std::string& value);
    std::optional<std::string> localGet(const std::string& key);
    // Empties the local features (the network features stay), so that a whole set loaded next
    // replaces the one before instead of adding to it. False without a centre.
    bool localClear();

    // Registers the inquiry with the channel's centre.
    bool SetPropInquiryInterface();

    // The last network feature map of an account login, kept in the user defaults. Entries the
    // defaults cannot hold (texts that are not UTF-8, numbers that are not finite) are dropped
    // with a log line; the rest replace the map stored before.
    void saveNetFeatureWithDic(const zmplatform::Value::Dict& dic);
    // setConfigDic() with the stored map; nothing without one.
    void restoreNetFeature();

private:
    ConfigChannelAdapter();
    ~ConfigChannelAdapter() = default;

    std::optional<std::string> Read(const std::string& key, bool local);

    ConfigChannel* m_config = nullptr;  // the container's; set once at creation
    IGetClientPropertyAdaptor m_getClientProperty;
};
