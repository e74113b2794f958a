#include <cmath>

#include "platform/quartz/Layer.h"

namespace zmplatform {

void CAShapeLayer::setPath(std::optional<CGPath> p) { willChange(); m_path = std::move(p); }
void CAShapeLayer::setFillColor(const UIColor& c) { willChange(); m_fillColor = c; }
void CAShapeLayer::setStrokeColor(const UIColor& c) { willChange(); m_strokeColor = c; }
void CAShapeLayer::setLineWidth(CGFloat w) { willChange(); m_lineWidth = std::isfinite(w) && w > 0 ? w : 0; }
void CAShapeLayer::setLineDashPattern(std::vector<CGFloat> pattern) { willChange(); m_dash = std::move(pattern); }
void CAShapeLayer::setLineDashPhase(CGFloat phase) { willChange(); m_dashPhase = phase; }
void CAShapeLayer::setLineJoin(CGLineJoin j) { willChange(); m_join = j; }
void CAShapeLayer::setLineCap(CGLineCap c) { willChange(); m_cap = c; }
void CAShapeLayer::setMiterLimit(CGFloat m) { willChange(); m_miterLimit = m; }
void CAShapeLayer::setFillRule(CAFillRule r) { willChange(); m_fillRule = r; }

CALayerRef CAShapeLayer::makeCopy() const {
    auto copy = std::make_shared<CAShapeLayer>();
    copyPropertiesTo(*copy);
    copy->m_path = m_path;
    copy->m_fillColor = m_fillColor;
    copy->m_strokeColor = m_strokeColor;
    copy->m_lineWidth = m_lineWidth;
    copy->m_dash = m_dash;
    copy->m_dashPhase = m_dashPhase;
    copy->m_join = m_join;
    copy->m_cap = m_cap;
    copy->m_miterLimit = m_miterLimit;
    copy->m_fillRule = m_fillRule;
    return copy;
}

std::optional<AnimValue> CAShapeLayer::modelValueForKeyPath(const std::string& k) const {
    if (k == "lineWidth") return AnimValue(m_lineWidth);
    if (k == "fillColor") return AnimValue(m_fillColor);
    if (k == "strokeColor") return AnimValue(m_strokeColor);
    return CALayer::modelValueForKeyPath(k);
}

bool CAShapeLayer::setValueForKeyPath(const std::string& k, const AnimValue& v) {
    if (k == "lineWidth") m_lineWidth = std::max(0.0, v.number());
    else if (k == "fillColor") m_fillColor = v.color();
    else if (k == "strokeColor") m_strokeColor = v.color();
    else return CALayer::setValueForKeyPath(k, v);
    return true;
}

void CAGradientLayer::setColors(std::vector<UIColor> c) { willChange(); m_colors = std::move(c); }
void CAGradientLayer::setLocations(std::vector<double> l) { willChange(); m_locations = std::move(l); }
void CAGradientLayer::setStartPoint(CGPoint p) { willChange(); m_start = p; }
void CAGradientLayer::setEndPoint(CGPoint p) { willChange(); m_end = p; }
void CAGradientLayer::setType(CAGradientType t) { willChange(); m_type = t; }

CALayerRef CAGradientLayer::makeCopy() const {
    auto copy = std::make_shared<CAGradientLayer>();
    copyPropertiesTo(*copy);
    copy->m_colors = m_colors;
    copy->m_locations = m_locations;
    copy->m_start = m_start;
    copy->m_end = m_end;
    copy->m_type = m_type;
    return copy;
}

}  // namespace zmplatform
