#include "Classes/MeetingInside/DataArea/WhiteBoard/WBGraphicsLayers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>

#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "platform/quartz/Text.h"
#include "platform/uikit/UIApplication.h"

namespace WBGraphicsLayers {

using zmplatform::CAShapeLayer;
using zmplatform::CGFloat;
using zmplatform::CGPath;
using zmplatform::CGPoint;
using zmplatform::CGRect;
using zmplatform::CGSize;
using zmplatform::UIBezierPath;
using zmplatform::UIColor;

namespace {

CGPoint pointAt(const PointTexts& points, size_t i) {
    return i < points.size() ? zmplatform::CGPointFromString(points[i]) : CGPoint{0, 0};
}

CGPoint firstPoint(const PointTexts& points) { return pointAt(points, 0); }
CGPoint lastPoint(const PointTexts& points) { return points.empty() ? CGPoint{0, 0} : pointAt(points, points.size() - 1); }

UIColor colorOr(const std::optional<UIColor>& c, const UIColor& fallback) { return c ? *c : fallback; }

// The object may be drawn: it has points and every one is sane; logs why not.
bool drawable(const WBPointGraphics& obj, const char* what) {
    if (obj.m_point.empty()) {
        ZMLogWarn("whiteboard object %u (%s) has no points: not drawn", obj.m_id, what);
        return false;
    }
    if (!pointsAreSane(obj.m_point)) {
        ZMLogWarn("whiteboard object %u (%s) has a coordinate out of range: not drawn", obj.m_id, what);
        return false;
    }
    return true;
}

std::vector<CGFloat> dashOf(const WBLineGraphics& obj) {
    const auto dash = strokeStyle(obj.m_line_style, obj.m_point_width);
    std::vector<CGFloat> out;
    if (dash)
        out.assign(dash->begin(), dash->end());
    return out;
}

std::shared_ptr<CAShapeLayer> lineLayer(const WBLineGraphics& obj, const UIBezierPath& path) {
    auto layer = CAShapeLayer::layer();
    layer->setPath(path.cgPath());
    layer->setBackgroundColor(UIColor::clearColor());
    layer->setLineWidth(obj.m_point_width);
    layer->setLineDashPattern(dashOf(obj));
    return layer;
}

UIBezierPath straight(const WBLineGraphics& obj) {
    UIBezierPath path;
    path.moveToPoint(firstPoint(obj.m_point));
    path.addLineToPoint(lastPoint(obj.m_point));
    return path;
}

std::shared_ptr<CAShapeLayer> planeLayer(const WBPlaneGraphics& obj, const UIBezierPath& path) {
    auto layer = lineLayer(obj, path);
    layer->setStrokeColor(colorOr(obj.m_point_color, UIColor::clearColor()));
    layer->setFillColor(colorOr(obj.m_brush_color, UIColor::clearColor()));
    fillMode(obj.m_fill_mode, *layer);
    return layer;
}

// The larger side of the main screen in pixels.
double screenPixelLimit() {
    const auto& screen = zmplatform::UIScreen::mainScreen();
    const CGRect b = screen.bounds();
    const double s = screen.scale();
    return std::max(b.size.width * s, b.size.height * s);
}

}  // namespace

bool pointsAreSane(const PointTexts& points) {
    for (const auto& text : points) {
        const CGPoint p = zmplatform::CGPointFromString(text);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
            std::fabs(p.y) > kMaxCoordinate)
            return false;
    }
    return true;
}

std::optional<std::vector<float>> strokeStyle(int64_t style, double lineWidth) {
    const float w = static_cast<float>(lineWidth);
    switch (style) {
        case 0: return std::nullopt;
        case 1: return std::vector<float>{3 * w, w};
        case 2: return std::vector<float>{w, w};
        case 3: return std::vector<float>{3 * w, w, w, w};
        case 4: return std::vector<float>{3 * w, w, w, w, w, w};
        default: return std::vector<float>{};
    }
}

void fillMode(int64_t mode, CAShapeLayer& layer) {
    if (mode == 0)
        layer.setFillColor(UIColor::clearColor());
    else if (mode == 2)
        layer.setStrokeColor(UIColor::clearColor());
}

UIBezierPath createBezierPath(const PointTexts& points) {
    UIBezierPath path;
    if (points.empty())
        return path;
    path.moveToPoint(pointAt(points, 0));
    for (size_t i = 1; i < points.size(); ++i)
        path.addLineToPoint(pointAt(points, i));
    return path;
}

UIBezierPath smoothedPath(const PointTexts& points) {
    const size_t n = points.size();
    if (n <= 3)
        return createBezierPath(points);
    std::vector<CGPoint> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = pointAt(points, i);
    UIBezierPath path;
    path.moveToPoint(p[0]);
    path.addLineToPoint(p[1]);
    for (size_t i = 3; i < n; ++i) {
        const CGPoint p0 = p[i - 3], p1 = p[i - 2], p2 = p[i - 1], p3 = p[i];
        for (int j = 1; j <= 8; ++j) {
            const float t = static_cast<float>(j) * (1.0f / 9.0f);
            const float tt = t * t;
            const float ttt = tt * t;
            auto at = [&](double a0, double a1, double a2, double a3) {
                return 0.5 * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * tt +
                              (3 * a1 - a0 - 3 * a2 + a3) * ttt);
            };
            path.addLineToPoint({at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y)});
        }
        path.addLineToPoint(p2);
    }
    path.addLineToPoint(p[n - 1]);
    return path;
}

CGRect rectWithPointsArr(const PointTexts& points) {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = 0, maxY = 0;
    for (const auto& text : points) {
        const CGPoint pt = zmplatform::CGPointFromString(text);
        minX = std::min(minX, pt.x);
        minY = std::min(minY, pt.y);
        maxX = std::max(maxX, pt.x);
        maxY = std::max(maxY, pt.y);
    }
    return CGRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

std::shared_ptr<CAShapeLayer> drawBeeLine(const WBLineGraphics& obj) {
    if (!drawable(obj, "line"))
        return nullptr;
    auto layer = lineLayer(obj, straight(obj));
    layer->setStrokeColor(colorOr(obj.m_point_color, UIColor::clearColor()));
    layer->setFillColor(UIColor::clearColor());
    layer->setLineJoin(zmplatform::CGLineJoin::Round);
    return layer;
}

std::shared_ptr<CAShapeLayer> drawArrowLine(const WBLineGraphics& obj) {
    if (!drawable(obj, "arrow"))
        return nullptr;
    auto layer = lineLayer(obj, straight(obj));
    const UIColor c = colorOr(obj.m_point_color, UIColor::clearColor());
    layer->setStrokeColor(c);
    layer->setFillColor(c);
    layer->setLineJoin(zmplatform::CGLineJoin::Miter);
    return layer;
}

std::shared_ptr<CAShapeLayer> drawArrow(const WBLineGraphics& obj) {
    if (!drawable(obj, "arrow head"))
        return nullptr;
    const CGPoint s = firstPoint(obj.m_point);
    const CGPoint e = lastPoint(obj.m_point);
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(len) < FLT_EPSILON)
        return CAShapeLayer::layer();
    UIBezierPath path;
    const double l = path.lineWidth;  // a new path's width, not the object's
    path.moveToPoint(e);
    path.addLineToPoint({e.x + l * dy / len, e.y - l * dx / len});
    path.addLineToPoint({e.x + 2 * l * dx / len, e.y + 2 * l * dy / len});
    path.addLineToPoint({e.x - l * dy / len, e.y + l * dx / len});
    path.closePath();
    auto layer = CAShapeLayer::layer();
    const UIColor c = colorOr(obj.m_point_color, UIColor::clearColor());
    layer->setPath(path.cgPath());
    layer->setBackgroundColor(UIColor::clearColor());
    layer->setFillColor(c);
    layer->setStrokeColor(c);
    layer->setLineJoin(zmplatform::CGLineJoin::Miter);
    layer->setLineWidth(obj.m_point_width);
    return layer;
}

std::shared_ptr<CAShapeLayer> drawPencil(const WBLineGraphics& obj) {
    if (!drawable(obj, "pencil"))
        return nullptr;
    auto layer = lineLayer(obj, smoothedPath(obj.m_point));
    layer->setStrokeColor(colorOr(obj.m_point_color, UIColor::clearColor()));
    layer->setFillColor(UIColor::clearColor());
    layer->setLineJoin(zmplatform::CGLineJoin::Round);
    return layer;
}

std::shared_ptr<CAShapeLayer> drawMaskPencil(const WBLineGraphics& obj) {
    if (!drawable(obj, "highlighter"))
        return nullptr;
    auto layer = lineLayer(obj, smoothedPath(obj.m_point));
    const UIColor c = colorOr(obj.m_point_color, UIColor::clearColor());
    layer->setStrokeColor(UIColor(c.red(), c.green(), c.blue(), 0.5));
    layer->setFillColor(UIColor::clearColor());
    layer->setLineJoin(zmplatform::CGLineJoin::Round);
    return layer;
}

std::shared_ptr<CAShapeLayer> drawRect(const WBPlaneGraphics& obj) {
    if (!drawable(obj, "rectangle"))
        return nullptr;
    return planeLayer(obj, UIBezierPath::bezierPathWithRect(rectWithPointsArr(obj.m_point)));
}

std::shared_ptr<CAShapeLayer> drawRoundRect(const WBPlaneGraphics& obj) {
    if (!drawable(obj, "rounded rectangle"))
        return nullptr;
    return planeLayer(obj, UIBezierPath::bezierPathWithRoundedRect(rectWithPointsArr(obj.m_point), 10));
}

std::shared_ptr<CAShapeLayer> drawEllipse(const WBPlaneGraphics& obj) {
    if (!drawable(obj, "ellipse"))
        return nullptr;
    return planeLayer(obj, UIBezierPath::bezierPathWithOvalInRect(rectWithPointsArr(obj.m_point)));
}

std::shared_ptr<zmplatform::CATextLayer> drawText(const WBTextGraphics& obj) {
    if (!drawable(obj, "text"))
        return nullptr;
    const CGFloat size = std::fabs(static_cast<double>(obj.fontHeight)) / 96.0 * 72.0;
    zmplatform::UIFont font = zmplatform::UIFont::systemFontOfSize(size);
    if (obj.fontWeight > 400)
        font = zmplatform::UIFont::boldSystemFontOfSize(size);
    if (obj.fontItalic)
        font = zmplatform::UIFont::italicSystemFontOfSize(size);
    auto layer = zmplatform::CATextLayer::layer();
    layer->setFrame(rectWithPointsArr(obj.m_point));
    layer->setString(obj.m_text);
    layer->setForegroundColor(colorOr(obj.m_text_color, UIColor::blackColor()));
    layer->setFontName(font.fontName());
    layer->setFontSize(size);
    layer->setWrapped(true);
    layer->setContentsScale(zmplatform::UIScreen::mainScreen().scale());
    return layer;
}

bool isPlainName(const std::string& text) {
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos && text.find('\0') == std::string::npos;
}

std::optional<std::string> pictureFilePath(const WBPictureGraphics& obj) {
    const auto root = FileUtil::rootFolder();
    if (!root)
        return std::nullopt;
    const std::string guid = FileUtil::formatGuidString(obj.m_file_guid);
    if (!isPlainName(guid) || !isPlainName(obj.m_file_name)) {
        ZMLogWarn("whiteboard picture %u: file \"%s\" of \"%s\" is not a plain name in the whiteboard folder",
                  obj.m_id, obj.m_file_name.c_str(), obj.m_file_guid.c_str());
        return std::nullopt;
    }
    return *root + "/" + guid + "/" + obj.m_file_name;
}

zmplatform::CALayerRef drawPicture(const WBPictureGraphics& obj) {
    if (!drawable(obj, "picture"))
        return nullptr;
    const CGRect r = rectWithPointsArr(obj.m_point);
    zmplatform::UIImageRef image;
    if (const auto path = pictureFilePath(obj)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(*path, ec))
            image = zmplatform::UIImage::imageWithContentsOfFile(*path);
    }
    if (image) {
        const double scale = zmplatform::UIScreen::mainScreen().scale();
        const double limit = std::min({2 * std::min(r.size.width, r.size.height) * scale, screenPixelLimit(), 3000.0});
        const CGSize sz = image->size();
        const double w = sz.width, h = sz.height;
        CGSize target = sz;
        if (h > limit && h > w)
            target = {static_cast<double>(static_cast<int32_t>(limit * w / h)), static_cast<double>(static_cast<int32_t>(limit))};
        else if (w > limit && w > h)
            target = {static_cast<double>(static_cast<int32_t>(limit)), static_cast<double>(static_cast<int32_t>(limit * h / w))};
        if (target.width != sz.width || target.height != sz.height) {
            if (auto small = zmimage::resizeImageWithNewSize(image, target))
                image = small;
        }
    } else {
        ZMLogWarn("whiteboard picture %u: \"%s\" could not be loaded", obj.m_id, obj.m_file_name.c_str());
    }
    auto layer = zmplatform::CALayer::layer();
    layer->setFrame(r);
    layer->setContents(image);
    layer->setContentsGravity(zmplatform::CAContentsGravity::Resize);
    return layer;
}

zmplatform::CALayerRef layerForObject(const WBGraphicsObj& obj) {
    switch (obj.m_obj_type) {
        case 1:
            if (auto* o = dynamic_cast<const WBLineGraphics*>(&obj))
                return drawBeeLine(*o);
            break;
        case 2:
            if (auto* o = dynamic_cast<const WBLineGraphics*>(&obj)) {
                auto line = drawArrowLine(*o);
                if (line)
                    line->addSublayer(drawArrow(*o));
                return line;
            }
            break;
        case 3:
            if (auto* o = dynamic_cast<const WBLineGraphics*>(&obj))
                return drawPencil(*o);
            break;
        case 4:
            if (auto* o = dynamic_cast<const WBLineGraphics*>(&obj))
                return drawMaskPencil(*o);
            break;
        case 5:
            if (auto* o = dynamic_cast<const WBPlaneGraphics*>(&obj))
                return drawRect(*o);
            break;
        case 6:
            if (auto* o = dynamic_cast<const WBPlaneGraphics*>(&obj))
                return drawRoundRect(*o);
            break;
        case 7:
            if (auto* o = dynamic_cast<const WBPlaneGraphics*>(&obj))
                return drawEllipse(*o);
            break;
        case 8:
            if (auto* o = dynamic_cast<const WBTextGraphics*>(&obj))
                return drawText(*o);
            break;
        case 10:
            if (auto* o = dynamic_cast<const WBPictureGraphics*>(&obj))
                return drawPicture(*o);
            break;
        default:
            return nullptr;  // 9, 11, 12, 13 and unknown types draw nothing
    }
    ZMLogWarn("whiteboard object %u: its record does not fit type %lld", obj.m_id,
              static_cast<long long>(obj.m_obj_type));
    return nullptr;
}

}  // namespace WBGraphicsLayers
