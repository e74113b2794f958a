// What the server still has to send: the changed region, and the copied region whose pixels are
// to be taken from (x - delta.x, y - delta.y) of the client's current picture.
#pragma once

#include "ZODudu/rfb/Region.h"

namespace rfb {

struct UpdateInfo {
    Region changed;
    Region copied;
    Point copy_delta;
    bool is_empty() const { return copied.is_empty() && changed.is_empty(); }
};

class UpdateTracker {
public:
    virtual ~UpdateTracker() = default;
    virtual void add_changed(const Region& region) = 0;
    virtual void add_copied(const Region& dest, const Point& delta) = 0;
};

class SimpleUpdateTracker : public UpdateTracker {
public:
    explicit SimpleUpdateTracker(bool use_copyrect = false);
    ~SimpleUpdateTracker() override;

    void add_changed(const Region& region) override;
    // Keeps one copy: a copy of the copied area merges with it (deltas add up), an independent
    // copy replaces it unless the current one covers a larger bounding area, in which case the
    // new one is sent as changed pixels. Without copying the destination is changed.
    void add_copied(const Region& dest, const Point& delta) override;

    // Turning copying off moves the copied region into the changed one.
    virtual void enable_copyrect(bool enable);
    virtual void subtract(const Region& region);
    // Removes the changed pixels from the copied region, then gives both clipped to clip.
    virtual void getUpdateInfo(UpdateInfo* info, const Region& clip);
    virtual void copyTo(UpdateTracker* to) const;
    virtual bool isEmpty() const { return changed.is_empty() && copied.is_empty(); }
    // Empties both regions; the delta stays.
    virtual void clearAll();

    const Region& get_changed() const { return changed; }
    const Region& get_copied() const { return copied; }
    const Point& get_delta() const { return copy_delta; }

protected:
    Region changed;
    Region copied;
    Point copy_delta;
    bool copy_enabled;
};

}  // namespace rfb
