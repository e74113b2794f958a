// Internal: what the layers share with their animation driver and renderer.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/quartz/Animation.h"
#include "platform/quartz/Layer.h"

namespace zmplatform {

// The animations of one transaction: its completion runs once every one has stopped and the
// transaction was committed.
struct TransactionGroup {
    std::mutex mutex;
    int pending = 0;
    bool committed = false;
    bool fired = false;
    std::function<void()> completion;

    void add();
    void stopped();
    void commit();

private:
    void fireLocked(std::unique_lock<std::mutex>& lock);
};

// The transaction open on this thread, if any.
std::shared_ptr<TransactionGroup> CurrentTransaction();

struct CALayer::Running {
    std::string key;
    std::shared_ptr<CAAnimation> animation;
    double begin = 0;
    AnimValue model;
    std::shared_ptr<TransactionGroup> group;
    bool done = false;
};

// Asks the main loop's animation driver to watch layer until its animations are done.
void WatchAnimatedLayer(const std::weak_ptr<CALayer>& layer);

// Draws layer (with presentation values p) and its tree in cr, in the layer's own coordinates.
void RenderLayerTree(cairo_t* cr, const CALayer& layer, CGFloat scale);

}  // namespace zmplatform
