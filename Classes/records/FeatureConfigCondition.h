// One condition of a local feature entry: the client property `property` must equal `value`.
// Both start absent. Record rules: ClientConfigRecords.h.
#pragma once

#include <optional>
#include <string>

class FeatureConfigCondition {
public:
    std::optional<std::string> property;
    std::optional<std::string> value;
};
