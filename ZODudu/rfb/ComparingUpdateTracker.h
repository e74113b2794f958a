// The server's record of what the desktop reported as changed, narrowed by comparing the live
// pixels with a copy of the previous screen in 16 x 16 blocks.
#pragma once

#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/UpdateTracker.h"

namespace rfb {

class ComparingUpdateTracker : public SimpleUpdateTracker {
public:
    // buffer (borrowed) is the live screen; all of it starts as changed.
    explicit ComparingUpdateTracker(PixelBuffer* buffer);
    ~ComparingUpdateTracker() override;

    // The first call copies the live screen as the previous one (everything stays changed).
    // Later calls move the copied areas inside the previous screen, then keep as changed only
    // the blocks of changed and copied that differ from it. Rectangles not inside the live
    // screen are not compared and drop out. When the live screen changed size or pixel format
    // since the previous call, all of it becomes changed and the call acts as a first one.
    virtual void compare();

private:
    void compareRect(const Rect& r, Region* newChanged);

    PixelBuffer* fb;
    ManagedPixelBuffer oldFb;
    bool firstCompare = true;
};

}  // namespace rfb
