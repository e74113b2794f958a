#include "ZODudu/rfb/UpdateTracker.h"

namespace rfb {

SimpleUpdateTracker::SimpleUpdateTracker(bool use_copyrect) : copy_enabled(use_copyrect) {}

SimpleUpdateTracker::~SimpleUpdateTracker() = default;

void SimpleUpdateTracker::enable_copyrect(bool enable) {
    if (!enable && copy_enabled) {
        changed.assign_union(copied);
        copied.clear();
    }
    copy_enabled = enable;
}

void SimpleUpdateTracker::add_changed(const Region& region) { changed.assign_union(region); }

void SimpleUpdateTracker::add_copied(const Region& dest, const Point& delta) {
    if (!copy_enabled) {
        add_changed(dest);
        return;
    }
    if (dest.is_empty()) return;

    Region src = dest;
    src.translate(delta.negate());
    Region overlap = src.intersect(copied);

    if (overlap.is_empty()) {
        // An independent copy: keep whichever covers the larger bounding area.
        if (copied.get_bounding_rect().area() > dest.get_bounding_rect().area()) {
            changed.assign_union(dest);
            return;
        }
        Region invalid_src = src.intersect(changed);
        invalid_src.translate(delta);
        changed.assign_union(invalid_src);
        changed.assign_union(copied);
        copied = dest;
        copy_delta = delta;
        return;
    }

    // A copy of pixels that were themselves copied: the deltas add up.
    Region invalid_src = overlap.intersect(changed);
    invalid_src.translate(delta);
    changed.assign_union(invalid_src);

    overlap.translate(delta);
    Region nonoverlapped_copied = dest.union_(copied).subtract(overlap);
    changed.assign_union(nonoverlapped_copied);

    copied = overlap;
    copy_delta = copy_delta.translate(delta);
}

void SimpleUpdateTracker::subtract(const Region& region) {
    copied.assign_subtract(region);
    changed.assign_subtract(region);
}

void SimpleUpdateTracker::getUpdateInfo(UpdateInfo* info, const Region& clip) {
    copied.assign_subtract(changed);
    info->changed = changed.intersect(clip);
    info->copied = copied.intersect(clip);
    info->copy_delta = copy_delta;
}

void SimpleUpdateTracker::copyTo(UpdateTracker* to) const {
    if (!copied.is_empty()) to->add_copied(copied, copy_delta);
    if (!changed.is_empty()) to->add_changed(changed);
}

void SimpleUpdateTracker::clearAll() {
    changed.clear();
    copied.clear();
}

}  // namespace rfb
