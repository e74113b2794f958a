// Fetches the meeting service's two feature sets through the analytics agent and puts them to
// use: local features (versioned, with conditions on device properties) are loaded into the
// configuration channel; the network features' query is only forwarded, its caller loads them.
// What was loaded is written to the debug console (debugPrint).
//
// "localFeatureVersion" in the user defaults is the version of the local set the app holds
// (missing: 0); it goes to the agent before each local query and the version an answer reports
// is stored. A failed local query keeps it and loads the set the device stored before; so does
// an answer that is not the latest but carries no "features" map. A "latest" answer when the
// device stores no set stores version 0, so that the next query fetches the whole set. Each
// set loaded replaces the local features loaded before (a failed query with no stored set
// leaves them); a read on another thread while a set is being replaced may find a feature
// missing.
//
// Local feature maps: see ConfigChannelAdapter; answers of the wrong shape ("isLatest" or
// "featureVersion" neither boolean nor number) read as false and 0.
//
// No state and no lock of its own: everything runs on the calling thread, since the agent's
// queries complete before they return. The device-parameter function installed into the
// channel's inquiry makes a new analytics device model per question and never calls the
// channel.
#pragma once

#include <functional>
#include <optional>

#include "analytics/Features.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class FeatureManager {
public:
    static constexpr const char* kLocalFeatureVersionKey = "localFeatureVersion";

    using NetworkCompletion = std::function<void(const std::optional<zmplatform::Value::Dict>&,
                                                 const std::optional<zmplatform::Error>&)>;

    // The agent's network query; the completion gets its two values unchanged. The agent's answer.
    static bool networkConfigureFeature(analytics::LocalFeatureJSONModel& model, const NetworkCompletion& completion);
    // The agent's local query, loaded into the channel. The agent's answer.
    static bool localConfigFeature(analytics::LocalFeatureJSONModel& model);
    // The network features the agent holds, as the channel has them now.
    static void printFeature();
    // Each local feature's value in the channel for this device.
    static void logLocalFeature();

    // Lets the channel's property inquiry answer from the agent's device parameters (done by
    // the queries above too).
    static void installDeviceParams();
};
