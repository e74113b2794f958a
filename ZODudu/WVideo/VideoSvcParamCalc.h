// Splits one H.264 encoding into scalable-coding layers: up to 3 spatial layers (by the picture's
// area, each a whole number of aspect-keeping units smaller than the one above, the base layer
// at least 320 x 176 smaller than the full size) and 2 temporal layers from 11 fps on, with a bit
// rate per layer weighted by its area.
#pragma once

#include <cstdint>

namespace WVideo {

// Layer 0 is the base layer.
struct VideoSvcLayerInfo {
    uint8_t temporalLayers;  // 1 or 2
    uint8_t spatialLayers;   // 1 to 3
    uint32_t width[8];
    uint32_t height[8];
    uint32_t bitrate[8];     // bit/s each layer adds to those below it
};

// temporal: 2 temporal layers from 11 fps on; autoSpatial: spatial layers by area (else 1);
// raise: the layers together get 8 % more per layer above the base. 0, or 0xFFFFFFFF when info
// is null or the width or height is 0 (info untouched then). Entries past the layer counts are 0.
uint32_t CalcSVCParam(bool temporal, bool autoSpatial, uint32_t width, uint32_t height, int bitrate,
                      uint32_t frameRate, VideoSvcLayerInfo* info, bool raise);

}  // namespace WVideo
