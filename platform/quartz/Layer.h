// Layers: a tree of rectangles with geometry, a transform, appearance (background, corners,
// border, shadow, opacity, contents image) and animations, drawn by the renderer
// (Renderer.h) with cairo.
//
// Geometry, in points of the superlayer's coordinates: `position` is where the layer's
// `anchorPoint` (a fraction of its bounds, (0.5, 0.5) by default) lies; `bounds` gives the
// size and the origin of the layer's own coordinates; the transform (affineTransform, about
// the anchor point) maps the layer into its superlayer. `frame` is the box of the transformed
// bounds; setting it sets position and bounds size (with a non-identity transform the result
// is as the platform documents: undefined, so avoid it). A NaN in a rectangle or point set on a
// layer makes it the null rectangle / (0, 0); negative sizes are standardised.
//
// Tree: a layer has at most one superlayer. Adding a layer that has a parent moves it (it is
// removed from the old parent first). Adding a layer to itself or to one of its descendants is
// refused (false, a console line, nothing changes), so the tree never has a cycle.
//
// Threads: a layer tree may be built and changed on any one thread at a time while it is not
// attached to a window. Once its root is marked as a window's root (setWindowRoot), the whole
// tree changes on the main loop's thread only: a change from another thread stops the process
// with a console line while main-thread checks are on (the default in debug builds). Reading
// needs no check. Layers hold no locks. Animations are ended by a timer on the main loop, which
// reads the layers that have some: add animations on the main thread, or to a layer that no
// other thread changes any more.
//
// Animatable key paths (addAnimation): "opacity", "position", "position.x", "position.y",
// "bounds", "bounds.size", "cornerRadius", "borderWidth", "backgroundColor", "borderColor",
// "shadowOpacity", "shadowRadius", "shadowOffset", "transform", "transform.rotation.z"
// (also "transform.rotation"), "transform.scale", "transform.scale.x", "transform.scale.y",
// "transform.translation.x", "transform.translation.y"; shape layers add "lineWidth",
// "fillColor", "strokeColor". The transform's parts are read from the model transform taken
// as translation, rotation and scale.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/Animation.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Context.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Path.h"

namespace zmplatform {

enum class CAContentsGravity {
    Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

class CALayer;
using CALayerRef = std::shared_ptr<CALayer>;

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    static CALayerRef layer() { return std::make_shared<CALayer>(); }
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // Geometry.
    CGRect bounds() const { return m_bounds; }
    void setBounds(const CGRect& r);
    CGPoint position() const { return m_position; }
    void setPosition(CGPoint p);
    CGPoint anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(CGPoint p);
    CGRect frame() const;
    void setFrame(const CGRect& r);
    CGAffineTransform affineTransform() const { return m_transform; }
    void setAffineTransform(const CGAffineTransform& t);

    // Appearance.
    double opacity() const { return m_opacity; }
    void setOpacity(double o);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m);
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat r);
    // The corners the corner radius rounds (bits of CGRectCorner; all by default): the
    // background, the border and the mask of masksToBounds follow them.
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners);
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat w);
    UIColor borderColor() const { return m_borderColor; }
    void setBorderColor(const UIColor& c);
    UIColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const UIColor& c);
    UIColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const UIColor& c);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize s);
    CGFloat shadowRadius() const { return m_shadowRadius; }  // the blur's standard deviation is half of it
    void setShadowRadius(CGFloat r);
    const std::optional<CGPath>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<CGPath> p);

    // Contents: an image drawn over the bounds by the gravity; contentsScale is its pixels per
    // point for the gravities that keep its size; contentsCenter (a fraction of the image) is
    // the part that stretches with Resize, the rest keeps its size (nine-slice drawing). An
    // image with cap insets is drawn in nine slices too.
    const UIImageRef& contents() const { return m_contents; }
    void setContents(UIImageRef image);
    CAContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(CAContentsGravity g);
    CGFloat contentsScale() const { return m_contentsScale; }
    void setContentsScale(CGFloat s);
    CGRect contentsCenter() const { return m_contentsCenter; }
    void setContentsCenter(const CGRect& r);

    const std::string& name() const { return m_name; }
    void setName(std::string n);

    // Tree.
    CALayer* superlayer() const { return m_superlayer; }
    const std::vector<CALayerRef>& sublayers() const { return m_sublayers; }
    bool addSublayer(const CALayerRef& layer);
    bool insertSublayerAt(const CALayerRef& layer, size_t index);
    // Next to sibling (above: drawn after it); at the top / bottom when sibling is not a sublayer.
    bool insertSublayerAbove(const CALayerRef& layer, const CALayer* sibling);
    bool insertSublayerBelow(const CALayerRef& layer, const CALayer* sibling);
    bool replaceSublayer(const CALayer* old, const CALayerRef& replacement);
    void removeFromSuperlayer();
    // Whether this layer is other or lies below it.
    bool isDescendantOf(const CALayer* other) const;

    // Coordinates.
    // This layer's coordinates to its superlayer's (the transform about the anchor point).
    CGAffineTransform transformToSuperlayer() const;
    CGPoint convertPointToLayer(CGPoint p, const CALayer* other) const;
    CGPoint convertPointFromLayer(CGPoint p, const CALayer* other) const;
    CGRect convertRectToLayer(const CGRect& r, const CALayer* other) const;
    bool containsPoint(CGPoint p) const;  // in own coordinates
    // The deepest visible layer under p (in the superlayer's coordinates), or nullptr.
    CALayer* hitTest(CGPoint p);

    // Animations (see the head of this file). Adding under a key that runs replaces the running
    // animation (its completion gets false). False for a key path this layer does not animate.
    bool addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<const CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // A detached copy of this layer's own properties (no sublayers) with the animated values at
    // the current media time; this layer itself when nothing animates.
    std::shared_ptr<const CALayer> presentationLayer() const;
    // The model's or the presented value of a key path; nullopt for an unknown one.
    std::optional<AnimValue> valueForKeyPath(const std::string& keyPath) const;

    // Windows and threads.
    void setWindowRoot(bool root);
    bool isWindowRoot() const { return m_windowRoot; }
    bool isAttachedToWindow() const;
    static void setMainThreadChecks(bool on);
    static bool mainThreadChecks();

    // Drawing: this layer and its sublayers in ctx, the layer's bounds origin at ctx's origin.
    void renderInContext(CGContext& ctx) const;
    // Prepares what the layer draws (text layouts) now rather than at the next drawing.
    virtual void display() {}

    // Called by the renderer: what a subclass draws over the background, in own coordinates.
    virtual void drawContent(CGContext& ctx) const {}

    // Internal: the animation records and their driver (Animation.cpp).
    struct Running;
    const std::vector<std::shared_ptr<Running>>& runningAnimations() const { return m_running; }
    void finishAnimations(double now);  // main loop: ends what has run its course

protected:
    // Checks the thread (see the head of this file) before a change.
    void willChange() const;
    // A new layer of the same class with this one's properties, no sublayers.
    virtual CALayerRef makeCopy() const;
    void copyPropertiesTo(CALayer& other) const;
    // Key paths of subclasses.
    virtual bool setValueForKeyPath(const std::string& keyPath, const AnimValue& value);
    virtual std::optional<AnimValue> modelValueForKeyPath(const std::string& keyPath) const;

private:
    // The layer is taken by value: callers may name it by an entry of a list that the move edits.
    bool insertAt(CALayerRef layer, size_t index);  // index in the list without layer
    bool insertNextTo(CALayerRef layer, const CALayer* sibling, bool above);
    void detachFromParent();
    void stopAnimation(const std::shared_ptr<Running>& run, bool finished);

    CGRect m_bounds;
    CGPoint m_position;
    CGPoint m_anchorPoint{0.5, 0.5};
    CGAffineTransform m_transform;
    double m_opacity = 1;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    CGFloat m_cornerRadius = 0;
    unsigned m_maskedCorners = kCGRectAllCorners;
    CGFloat m_borderWidth = 0;
    UIColor m_borderColor = UIColor::blackColor();
    UIColor m_backgroundColor = UIColor::clearColor();
    UIColor m_shadowColor = UIColor::blackColor();
    double m_shadowOpacity = 0;
    CGSize m_shadowOffset{0, -3};
    CGFloat m_shadowRadius = 3;
    std::optional<CGPath> m_shadowPath;
    UIImageRef m_contents;
    CAContentsGravity m_contentsGravity = CAContentsGravity::Resize;
    CGFloat m_contentsScale = 1;
    CGRect m_contentsCenter{{0, 0}, {1, 1}};
    std::string m_name;

    CALayer* m_superlayer = nullptr;
    std::vector<CALayerRef> m_sublayers;
    bool m_windowRoot = false;
    std::vector<std::shared_ptr<Running>> m_running;
};

enum class CAFillRule { NonZero, EvenOdd };

// A path stroked and filled.
class CAShapeLayer : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }

    const std::optional<CGPath>& path() const { return m_path; }
    void setPath(std::optional<CGPath> p);
    // Fill black and no stroke by default; clear draws nothing.
    UIColor fillColor() const { return m_fillColor; }
    void setFillColor(const UIColor& c);
    UIColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const UIColor& c);
    CGFloat lineWidth() const { return m_lineWidth; }
    void setLineWidth(CGFloat w);
    // Empty: solid. Lengths in points, as the platform's numbers.
    const std::vector<CGFloat>& lineDashPattern() const { return m_dash; }
    void setLineDashPattern(std::vector<CGFloat> pattern);
    CGFloat lineDashPhase() const { return m_dashPhase; }
    void setLineDashPhase(CGFloat phase);
    CGLineJoin lineJoin() const { return m_join; }
    void setLineJoin(CGLineJoin j);
    CGLineCap lineCap() const { return m_cap; }
    void setLineCap(CGLineCap c);
    CGFloat miterLimit() const { return m_miterLimit; }
    void setMiterLimit(CGFloat m);
    CAFillRule fillRule() const { return m_fillRule; }
    void setFillRule(CAFillRule r);

    void drawContent(CGContext& ctx) const override;

protected:
    CALayerRef makeCopy() const override;
    bool setValueForKeyPath(const std::string& keyPath, const AnimValue& value) override;
    std::optional<AnimValue> modelValueForKeyPath(const std::string& keyPath) const override;

private:
    std::optional<CGPath> m_path;
    UIColor m_fillColor = UIColor::blackColor();
    UIColor m_strokeColor = UIColor::clearColor();
    CGFloat m_lineWidth = 1;
    std::vector<CGFloat> m_dash;
    CGFloat m_dashPhase = 0;
    CGLineJoin m_join = CGLineJoin::Miter;
    CGLineCap m_cap = CGLineCap::Butt;
    CGFloat m_miterLimit = 10;
    CAFillRule m_fillRule = CAFillRule::NonZero;
};

enum class CAGradientType { Axial, Radial };

// A colour gradient over the bounds: from startPoint to endPoint (fractions of the bounds;
// top to bottom by default) through colors at locations (evenly spaced when not given).
class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }

    const std::vector<UIColor>& colors() const { return m_colors; }
    void setColors(std::vector<UIColor> c);
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> l);
    CGPoint startPoint() const { return m_start; }
    void setStartPoint(CGPoint p);
    CGPoint endPoint() const { return m_end; }
    void setEndPoint(CGPoint p);
    CAGradientType type() const { return m_type; }
    void setType(CAGradientType t);

    void drawContent(CGContext& ctx) const override;

protected:
    CALayerRef makeCopy() const override;

private:
    std::vector<UIColor> m_colors;
    std::vector<double> m_locations;
    CGPoint m_start{0.5, 0};
    CGPoint m_end{0.5, 1};
    CAGradientType m_type = CAGradientType::Axial;
};

}  // namespace zmplatform
