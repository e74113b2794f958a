// Draws a layer tree into a picture: premultiplied ARGB32 pixels, transparent where nothing is
// drawn, at a scale (2 pixels per point unless said otherwise). The root layer's bounds fill
// the picture (its own position and transform are not applied); sublayers are drawn with their
// presentation values (animations at the current media time).
//
// Per layer, in order: the shadow (of everything the layer draws, blurred), the background
// (inside the rounded corners), the contents image, the layer's own drawing (shape, text,
// gradient), the sublayers (clipped to the rounded bounds when masksToBounds), and the border
// on top, inside the bounds. A layer with an opacity below 1 is drawn as a group: its tree is
// composed first, then blended once.
//
// A renderer keeps its picture between frames; one thread renders with it at a time.
#pragma once

#include "platform/quartz/Image.h"
#include "platform/quartz/Layer.h"

namespace zmplatform {

class LayerRenderer {
public:
    explicit LayerRenderer(CGFloat scale = 2) : m_scale(scale > 0 ? scale : 2) {}

    // Renders root into the kept picture (sized root's bounds x scale, rounded up) and returns it.
    const Bitmap& render(const CALayer& root);
    CGFloat scale() const { return m_scale; }

private:
    CGFloat m_scale;
    Bitmap m_bitmap;
};

// One picture of root at scale.
UIImageRef RenderLayerImage(const CALayer& root, CGFloat scale = 2);

}  // namespace zmplatform
