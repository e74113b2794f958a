#include "ZODudu/rfb/ComparingUpdateTracker.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rfb {

static const int BLOCK_SIZE = 16;

ComparingUpdateTracker::ComparingUpdateTracker(PixelBuffer* buffer) : SimpleUpdateTracker(true), fb(buffer) {
    oldFb.setPF(fb->getPF());
    changed.assign_union(Region(fb->getRect()));
}

ComparingUpdateTracker::~ComparingUpdateTracker() = default;

void ComparingUpdateTracker::compare() {
    if (!firstCompare && (oldFb.width() != fb->width() || oldFb.height() != fb->height() ||
                          !oldFb.getPF().equal(fb->getPF()))) {
        // The screen changed size or format in place: the previous screen no longer matches it,
        // so all of it counts as changed and it is copied again.
        changed.assign_union(Region(fb->getRect()));
        firstCompare = true;
    }
    if (firstCompare) {
        oldFb.setPF(fb->getPF());
        oldFb.setSize(fb->width(), fb->height());
        for (int y = 0; y < fb->height(); y += BLOCK_SIZE) {
            const Rect strip(0, y, fb->width(), std::min(fb->height(), y + BLOCK_SIZE));
            int stride;
            const uint8_t* pixels = fb->getPixels(strip, &stride);
            if (pixels) oldFb.imageRect(strip, pixels, stride);
        }
        firstCompare = false;
        return;
    }

    std::vector<Rect> rects;
    copied.get_rects(&rects, copy_delta.x <= 0, copy_delta.y <= 0);
    for (const Rect& r : rects) oldFb.copyRect(r, copy_delta);

    Region toCheck = changed.union_(copied);
    toCheck.get_rects(&rects);
    Region newChanged;
    for (const Rect& r : rects) compareRect(r, &newChanged);

    copied.assign_subtract(newChanged);
    changed = newChanged;
}

void ComparingUpdateTracker::compareRect(const Rect& r, Region* newChanged) {
    // The previous screen has the size the live one had at the first compare.
    if (!r.enclosed_by(fb->getRect()) || !r.enclosed_by(oldFb.getRect())) return;

    const int bytesPerPixel = fb->getPF().bpp / 8;
    std::vector<Rect> changedBlocks;

    for (int blockTop = r.tl.y; blockTop < r.br.y; blockTop += BLOCK_SIZE) {
        const Rect strip(r.tl.x, blockTop, r.br.x, std::min(r.br.y, blockTop + BLOCK_SIZE));
        int newStride, oldStride;
        const uint8_t* newRow = fb->getPixels(strip, &newStride);
        uint8_t* oldRow = oldFb.getPixelsRW(strip, &oldStride);
        if (!newRow || !oldRow) continue;
        const size_t newRowBytes = size_t(newStride) * bytesPerPixel;
        const size_t oldRowBytes = size_t(oldStride) * bytesPerPixel;

        for (int blockLeft = r.tl.x; blockLeft < r.br.x; blockLeft += BLOCK_SIZE) {
            const int blockRight = std::min(r.br.x, blockLeft + BLOCK_SIZE);
            const size_t offset = size_t(blockLeft - r.tl.x) * bytesPerPixel;
            const size_t blockBytes = size_t(blockRight - blockLeft) * bytesPerPixel;
            const uint8_t* newPtr = newRow + offset;
            uint8_t* oldPtr = oldRow + offset;
            for (int y = 0; y < strip.height(); ++y) {
                if (memcmp(oldPtr + y * oldRowBytes, newPtr + y * newRowBytes, blockBytes) != 0) {
                    for (; y < strip.height(); ++y)
                        memcpy(oldPtr + y * oldRowBytes, newPtr + y * newRowBytes, blockBytes);
                    changedBlocks.push_back(Rect(blockLeft, strip.tl.y, blockRight, strip.br.y));
                    break;
                }
            }
        }
    }

    if (changedBlocks.empty()) return;
    Region blocks;
    blocks.setOrderedRects(changedBlocks);
    newChanged->assign_union(blocks);
}

}  // namespace rfb
