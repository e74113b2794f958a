#include "Classes/MeetingInside/More/MoreNeighbours.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& NeighboursLock() {
    static std::mutex lock;
    return lock;
}
MoreNeighbours& Installed() {
    static MoreNeighbours neighbours;
    return neighbours;
}
}  // namespace

void MoreNeighbours::install(MoreNeighbours neighbours) {
    std::lock_guard<std::mutex> hold(NeighboursLock());
    Installed() = std::move(neighbours);
}

MoreNeighbours MoreNeighbours::installed() {
    std::lock_guard<std::mutex> hold(NeighboursLock());
    return Installed();
}
