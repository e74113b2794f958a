// Where the participant list's usage events go: the analytics agent, unless a poster was set
// (the tests read them back). Main thread only.
#pragma once

#include <functional>
#include <string>

namespace participant {

using UsagePoster = std::function<void(const std::string& event)>;

// Sends the event to the poster, or to the analytics agent without one.
void PostUsage(const std::string& event);
// Replaces the poster; an empty one puts the analytics agent back.
void SetUsagePoster(UsagePoster poster);

}  // namespace participant
