#include "Classes/MeetingInside/Participant/ParticipantUsage.h"

#include <utility>

#include "analytics/QPLAgent.h"

namespace participant {

namespace {
UsagePoster& Poster() {
    static UsagePoster poster;
    return poster;
}
}  // namespace

void PostUsage(const std::string& event) {
    if (Poster())
        Poster()(event);
    else
        analytics::QPLAgent::postEvent(event);
}

void SetUsagePoster(UsagePoster poster) { Poster() = std::move(poster); }

}  // namespace participant
