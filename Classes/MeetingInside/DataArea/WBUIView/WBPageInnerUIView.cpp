#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingInside/DataArea/WhiteBoard/WBGraphicsLayers.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/ScrollView.h"

using namespace zmplatform;
namespace fs = std::filesystem;

namespace {

std::vector<CGPoint> parsePoints(const std::vector<std::string>& texts) {
    std::vector<CGPoint> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(CGPointFromString(t));
    return out;
}

uint64_t localUserId() {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users ? users->getLocalUserID() : 0;
}

}  // namespace

std::shared_ptr<WBPageInnerUIView> WBPageInnerUIView::create(const CGRect& frame) {
    auto view = make<WBPageInnerUIView>(frame);
    view->bind();
    return view;
}

WBPageInnerUIView::WBPageInnerUIView(const CGRect& frame) : UIView(frame) {
    auto service = DataAreaService::instance();
    currentColor = service->isInMaringVc.get() ? service->currentPenColor : UIColor::blackColor();
    layer()->setMasksToBounds(true);
}

WBPageInnerUIView::~WBPageInnerUIView() {
    for (auto& d : m_subscriptions) d.dispose();
    ZMLogDebug("WBPageInnerUIView dealloc 😂😂😂");
    ++m_redrawGeneration;
    drawState = 0;
}

void WBPageInnerUIView::bind() {
    std::weak_ptr<WBPageInnerUIView> weak = std::static_pointer_cast<WBPageInnerUIView>(ref());
    auto service = DataAreaService::instance();
    auto& hub = meetingInsideManager::instance();
    m_subscriptions.push_back(hub.signalUserDataState.signal().subscribe([weak](const auto& e) {
        auto self = weak.lock();
        if (!self || !e) return;
        const bool local = static_cast<uint64_t>(e->dwStateUserID) == localUserId();
        if (local != (e->bDataState == 2)) self->abandonGraphics();
    }));
    m_subscriptions.push_back(hub.signalUserWBMarkState.signal().subscribe([weak](const auto& e) {
        auto self = weak.lock();
        if (self && e && static_cast<uint64_t>(e->dwStateUserID) == localUserId() && e->bWBMarkState == 0)
            self->abandonGraphics();
    }));
    m_subscriptions.push_back(service->signalAddWBObject.signal().subscribe([weak](const auto& t) {
        if (auto self = weak.lock()) self->OnAddWBObject(std::get<0>(t), std::get<1>(t), std::get<2>(t));
    }));
    m_subscriptions.push_back(service->signalModifyWBObject.signal().subscribe([weak](const auto& t) {
        if (auto self = weak.lock()) self->OnModifyWBObject(std::get<0>(t), std::get<1>(t), std::get<2>(t));
    }));
    m_subscriptions.push_back(service->signalRemoveWBObject.signal().subscribe([weak](const auto& t) {
        if (auto self = weak.lock()) self->OnRemoveWBObject(std::get<0>(t), std::get<1>(t), std::get<2>(t));
    }));
    m_subscriptions.push_back(service->signalSetCurPage.signal().subscribe([weak](const auto& t) {
        // Sent on the component's thread: the canvas changes on the main queue.
        const uint32_t board = std::get<0>(t);
        DispatchQueue::main().async([weak, board] {
            auto self = weak.lock();
            if (self && board == self->wbid) self->abandonGraphics();
        });
    }));
    m_subscriptions.push_back(PeripheralService::sharedInstance()->markSignal.signal().subscribe([weak](const auto& p) {
        // The pen's thread: the point goes to the main queue before it touches the canvas.
        DispatchQueue::main().async([weak, p] {
            if (auto self = weak.lock()) self->penPoint(p);
        });
    }));
}

// ---- Display ----

CALayerRef WBPageInnerUIView::layerWithdrawGraphic(const WBGraphicsObj& obj) {
    return WBGraphicsLayers::layerForObject(obj);
}

void WBPageInnerUIView::setWbPageData(std::shared_ptr<WBPageData> page) {
    m_pageData = std::move(page);
    drawStrokesArrToCanvas();
}

void WBPageInnerUIView::drawStrokesArrToCanvas() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    layerDict.clear();
    // From the top down: each layer leaves from the end of the list.
    const auto subs = layer()->sublayers();
    for (auto s = subs.rbegin(); s != subs.rend(); ++s) (*s)->removeFromSuperlayer();
    // The stroke in progress went with the sublayers; it is shown again below.
    drawState = 0;
    const uint64_t generation = ++m_redrawGeneration;
    if (pencilGraphics && pencilLayer) layer()->addSublayer(pencilLayer);
    if (!m_pageData || m_pageData->m_graphicsobj_list.empty()) return;
    auto& queue = DataAreaService::instance()->wbRenderingQueue();
    std::weak_ptr<WBPageInnerUIView> weak = std::static_pointer_cast<WBPageInnerUIView>(ref());
    // The canvas may go while operations wait: they hold only a weak reference.
    queue.addOperation([weak] {
        if (auto self = weak.lock()) self->drawState = 1;
    });
    for (const auto& obj : m_pageData->m_graphicsobj_list) {
        if (!obj) continue;
        queue.addOperation([weak, obj, generation] {
            {
                auto self = weak.lock();
                if (!self || self->drawState.load() == 0) return;
            }
            CALayerRef built = layerWithdrawGraphic(*obj);
            if (!built) return;
            const int64_t id = obj->m_id;
            DispatchQueue::main().async([weak, generation, id, built] {
                if (auto self = weak.lock()) self->attachRedrawn(generation, id, built);
            });
        });
    }
}

void WBPageInnerUIView::attachRedrawn(uint64_t generation, int64_t id, const CALayerRef& built) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A later redraw made this one void.
    if (generation != m_redrawGeneration) return;
    if (pencilLayer && pencilLayer->superlayer() == layer().get())
        layer()->insertSublayerBelow(built, pencilLayer.get());
    else
        layer()->addSublayer(built);
    auto old = layerDict.find(id);
    if (old != layerDict.end() && old->second != built) old->second->removeFromSuperlayer();
    layerDict[id] = built;
}

void WBPageInnerUIView::drawPicture() {
    const auto root = FileUtil::rootFolder();
    if (!root) return;
    UIImageRef picture;
    for (const auto& entry : DataAreaService::instance()->fileCache().entries(wbid)) {
        if (entry.find("point") != entry.end()) continue;
        auto index = entry.find("fileIndex");
        if (index == entry.end() || index->second.asInt() != pageIndex) continue;
        auto guid = entry.find("fileGuid");
        auto name = entry.find("fileName");
        if (guid == entry.end() || name == entry.end()) continue;
        if (guid->second.type() != Value::Type::Text || name->second.type() != Value::Type::Text) continue;
        const std::string& g = guid->second.asText();
        const std::string& n = name->second.asText();
        if (!WBGraphicsLayers::isPlainName(g) || !WBGraphicsLayers::isPlainName(n)) continue;
        std::error_code ec;
        const fs::path folder = fs::path(*root) / g;
        if (!fs::is_directory(folder, ec)) continue;
        if (auto image = UIImage::imageWithContentsOfFile((folder / n).string())) picture = image;
    }
    if (!picture) return;
    layer()->setContents(picture);
    layer()->setContentsGravity(CAContentsGravity::Resize);
}

void WBPageInnerUIView::OnAddWBObject(uint32_t wbID, int32_t nPage, const GraphicsRef& obj) {
    if (!matches(wbID, nPage) || !obj) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const bool inProgress = obj == pencilGraphics;
    // An object of another participant always has an id; one without is refused.
    if (!inProgress && obj->m_id == 0) return;
    if (!inProgress && layerDict.count(obj->m_id)) return;
    CALayerRef built = layerWithdrawGraphic(*obj);
    if (!built) return;
    if (inProgress) {
        if (pencilLayer) pencilLayer->removeFromSuperlayer();
        pencilLayer = built;
    } else {
        if (m_pageData) m_pageData->m_graphicsobj_list.push_back(obj);
        layerDict[obj->m_id] = built;
    }
    layer()->addSublayer(built);
}

void WBPageInnerUIView::redrawObject(const GraphicsRef& obj, bool inProgress) {
    CALayerRef built = layerWithdrawGraphic(*obj);
    CALayerRef old;
    if (inProgress) {
        old = pencilLayer;
        pencilLayer = built;
    } else {
        auto it = layerDict.find(obj->m_id);
        if (it != layerDict.end()) old = it->second;
        if (built)
            layerDict[obj->m_id] = built;
        else
            layerDict.erase(obj->m_id);
    }
    if (old && old->superlayer() == layer().get()) {
        if (built) layer()->insertSublayerAbove(built, old.get());
        old->removeFromSuperlayer();
    } else if (built) {
        layer()->addSublayer(built);
    }
}

void WBPageInnerUIView::OnModifyWBObject(uint32_t wbID, int32_t nPage, const GraphicsRef& obj) {
    if (!matches(wbID, nPage) || !obj) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (obj == pencilGraphics) {
        redrawObject(obj, true);
        return;
    }
    if (obj->m_id == 0 || !m_pageData) return;
    auto& list = m_pageData->m_graphicsobj_list;
    auto it = std::find_if(list.begin(), list.end(), [&](const GraphicsRef& o) { return o && o->m_id == obj->m_id; });
    if (it == list.end()) return;
    *it = obj;
    redrawObject(obj, false);
}

void WBPageInnerUIView::OnRemoveWBObject(uint32_t wbID, int32_t nPage, int64_t objID) {
    if (!matches(wbID, nPage) || objID == 0 || !m_pageData) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto& list = m_pageData->m_graphicsobj_list;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const GraphicsRef& o) { return o && static_cast<int64_t>(o->m_id) == objID; });
    if (it == list.end()) return;
    list.erase(it);
    auto l = layerDict.find(objID);
    if (l != layerDict.end()) {
        l->second->removeFromSuperlayer();
        layerDict.erase(l);
    }
}

// ---- Input ----

bool WBPageInnerUIView::saneCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

bool WBPageInnerUIView::fingerInputAllowed() const {
    if (DataAreaService::instance()->markTool == 0) return false;
    UIView* pageView = superview();
    UIView* scroller = pageView ? pageView->superview() : nullptr;
    auto* scroll = dynamic_cast<UIScrollView*>(scroller);
    return !scroll || !scroll->isScrollEnabled();
}

void WBPageInnerUIView::touchesBegan(CGPoint point, bool isWriteBoard) {
    if (pencilGraphics || !saneCoordinate(point.x) || !saneCoordinate(point.y)) return;
    auto service = DataAreaService::instance();
    auto stroke = std::make_shared<WBPencilGraphics>();
    stroke->m_point.push_back(StringFromCGPoint(point));
    stroke->m_point_color = isWriteBoard ? service->currentPenColor : currentColor;
    stroke->m_point_width =
        isWriteBoard ? 3 : static_cast<uint8_t>(std::clamp(static_cast<int>(currentSize), 0, 255));
    stroke->m_line_style = 0;
    stroke->m_obj_type = 3;
    stroke->m_id = 0;
    pencilGraphics = stroke;
    m_loosePieces = 0;
    if (service->markTool == 1 || isWriteBoard)
        OnAddWBObject(wbid, pageIndex + 1, stroke);
    else
        eraserArr.push_back(StringFromCGPoint(point));
}

void WBPageInnerUIView::touchesMoved(CGPoint point, bool isWriteBoard) {
    if (!saneCoordinate(point.x) || !saneCoordinate(point.y)) return;
    auto service = DataAreaService::instance();
    if (service->markTool == 1 || isWriteBoard) {
        if (!pencilGraphics) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto& pts = pencilGraphics->m_point;
        pts.push_back(StringFromCGPoint(point));
        // Only the newest piece is drawn while the stroke grows, so a long stroke costs the same
        // per point; the whole stroke is drawn once when it lifts.
        // The piece takes the stroke's look but only its last two points: copying the whole
        // point list on every move made a long stroke quadratic.
        auto piece = std::make_shared<WBPencilGraphics>();
        piece->m_obj_type = pencilGraphics->m_obj_type;
        piece->m_point_width = pencilGraphics->m_point_width;
        piece->m_point_color = pencilGraphics->m_point_color;
        piece->m_line_style = pencilGraphics->m_line_style;
        piece->m_point.assign(pts.end() - 2, pts.end());
        CALayerRef pieceLayer = layerWithdrawGraphic(*piece);
        if (!pieceLayer) return;
        if (!pencilLayer) {
            pencilLayer = CALayer::layer();
            layer()->addSublayer(pencilLayer);
        }
        pencilLayer->addSublayer(pieceLayer);
        // Every kPiecesPerChunk pieces become one layer of their points, so each frame draws a
        // few layers however long the stroke grows, and each point is drawn into a chunk once.
        if (++m_loosePieces == kPiecesPerChunk && pts.size() > kPiecesPerChunk) {
            m_loosePieces = 0;
            // The pieces' points as one polyline with the stroke's look: straight, as the pieces
            // were (the lifted stroke is drawn smoothed).
            const std::vector<std::string> points(pts.end() - static_cast<std::ptrdiff_t>(kPiecesPerChunk + 1), pts.end());
            auto chunk = CAShapeLayer::layer();
            chunk->setPath(WBGraphicsLayers::createBezierPath(points).cgPath());
            chunk->setBackgroundColor(UIColor::clearColor());
            chunk->setLineWidth(pencilGraphics->m_point_width);
            if (const auto dash = WBGraphicsLayers::strokeStyle(pencilGraphics->m_line_style, pencilGraphics->m_point_width))
                chunk->setLineDashPattern(std::vector<CGFloat>(dash->begin(), dash->end()));
            chunk->setStrokeColor(pencilGraphics->m_point_color.value_or(UIColor::clearColor()));
            chunk->setFillColor(UIColor::clearColor());
            chunk->setLineJoin(CGLineJoin::Round);
            const auto& subs = pencilLayer->sublayers();
            for (size_t i = 0; i < kPiecesPerChunk && !subs.empty(); ++i) subs.back()->removeFromSuperlayer();
            pencilLayer->addSublayer(chunk);
        }
    } else if (pencilGraphics) {
        eraserArr.push_back(StringFromCGPoint(point));
    }
}

void WBPageInnerUIView::touchesEnded(bool isWriteBoard) {
    auto service = DataAreaService::instance();
    if (service->markTool != 1 && !isWriteBoard) {
        endEraser();
        return;
    }
    if (!pencilGraphics) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto stroke = pencilGraphics;
    // The whole stroke in one layer, in the place of the pieces drawn while it grew.
    if (stroke->m_point.size() > 1) redrawObject(stroke, true);
    service->wbOperater()->addObject(wbid, pageIndex + 1, stroke.get());
    if (m_pageData) m_pageData->m_graphicsobj_list.push_back(stroke);
    if (pencilLayer) layerDict[stroke->m_id] = pencilLayer;
    pencilLayer.reset();
    pencilGraphics.reset();
}

bool WBPageInnerUIView::pointIsInLine(CGPoint p, CGPoint a, CGPoint b) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double d = std::fabs((a.y * b.x - a.x * b.y) + p.x * (b.y - a.y) + p.y * (a.x - b.x)) / len;
    if (std::isnan(d) || !(d <= kEraserReach)) return false;
    const double t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / (len * len);
    double dist = d;
    if (t > 1)
        dist = std::hypot(p.x - b.x, p.y - b.y);
    else if (t < 0)
        dist = std::hypot(p.x - a.x, p.y - a.y);
    return dist <= kEraserReach;
}

bool WBPageInnerUIView::rectHits(const CGRect& r, CGPoint p) {
    if (!(r.size.width > 0) || !(r.size.height > 0)) return false;
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

bool WBPageInnerUIView::objectIsHit(const WBGraphicsObj& obj, const std::vector<CGPoint>& eraser) {
    const auto* pointObj = dynamic_cast<const WBPointGraphics*>(&obj);
    if (!pointObj) return false;
    if (obj.m_obj_type >= 1 && obj.m_obj_type <= 4) {
        const auto pts = parsePoints(pointObj->m_point);
        for (size_t i = 1; i < pts.size(); ++i)
            for (const auto& e : eraser)
                if (pointIsInLine(e, pts[i - 1], pts[i])) return true;
        return false;
    }
    const CGRect box = WBGraphicsLayers::rectWithPointsArr(pointObj->m_point);
    for (const auto& e : eraser)
        if (rectHits(box, e)) return true;
    return false;
}

void WBPageInnerUIView::endEraser() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!pencilGraphics && eraserArr.empty()) return;
    auto service = DataAreaService::instance();
    const auto eraser = parsePoints(eraserArr);
    if (m_pageData && !eraser.empty()) {
        std::vector<CALayerRef> erasedLayers;
        for (const auto& obj : m_pageData->m_graphicsobj_list) {
            // Only what the canvas shows is erased. An object of the page without a layer (a
            // type that is not drawn, a coordinate out of range) stays in the page as it came,
            // so the board keeps it whole for everyone; nobody here sees it to erase it.
            auto l = obj ? layerDict.find(obj->m_id) : layerDict.end();
            if (l == layerDict.end() || !objectIsHit(*obj, eraser)) continue;
            service->wbOperater()->delObject(wbid, pageIndex + 1, static_cast<int32_t>(obj->m_id));
            erasedLayers.push_back(l->second);
            layerDict.erase(l);
            abandonedGraphicsArr.push_back(obj);
            if (obj->m_obj_type == 10) removePictureCache(obj->m_id);
        }
        // From the top down, and the list filtered once: erasing a whole crowded page costs its
        // length, not its square.
        for (auto l = erasedLayers.rbegin(); l != erasedLayers.rend(); ++l) (*l)->removeFromSuperlayer();
        const std::unordered_set<const WBGraphicsObj*> erased = [&] {
            std::unordered_set<const WBGraphicsObj*> out;
            for (const auto& o : abandonedGraphicsArr) out.insert(o.get());
            return out;
        }();
        auto& list = m_pageData->m_graphicsobj_list;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const GraphicsRef& o) { return erased.count(o.get()) > 0; }),
                   list.end());
    }
    abandonedGraphicsArr.clear();
    eraserArr.clear();
    // Layers that are not the shown objects' any more: the page is drawn again. Objects without a
    // layer do not count, or every gesture on a page holding one would redraw it whole.
    if (pencilLayer) pencilLayer->removeFromSuperlayer();
    pencilLayer.reset();
    if (m_pageData && layer()->sublayers().size() != layerDict.size()) drawStrokesArrToCanvas();
    pencilGraphics.reset();
}

void WBPageInnerUIView::removePictureCache(int64_t objID) {
    DataAreaService::instance()->fileCache().pictureRemoved(wbid, static_cast<uint32_t>(objID));
}

void WBPageInnerUIView::abandonGraphics() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!pencilGraphics || pencilGraphics->m_id != 0) return;
    if (m_pageData) {
        auto& list = m_pageData->m_graphicsobj_list;
        list.erase(std::remove(list.begin(), list.end(), pencilGraphics), list.end());
    }
    // An eraser gesture goes on: its points stay and its end still erases.
    if (DataAreaService::instance()->markTool == 2 && !pencilLayer) return;
    pencilGraphics.reset();
    if (pencilLayer) pencilLayer->removeFromSuperlayer();
    pencilLayer.reset();
    m_fingerTouch = 0;
}

void WBPageInnerUIView::removeCurrentDraw() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!pencilGraphics) return;
    pencilGraphics.reset();
    if (pencilLayer) pencilLayer->removeFromSuperlayer();
    pencilLayer.reset();
    eraserArr.clear();
    m_fingerTouch = 0;
}

void WBPageInnerUIView::penPoint(const pen::PenOptimizedPoint& p) {
    auto room = MeetingRoomService::current();
    auto layout = room ? room->layoutModel() : nullptr;
    if (!layout || layout->mainViewLayout.get() == 0) return;
    auto full = layout->fullVideoBlockObj.get();
    if (full && full->dataID != 0) return;
    auto local = UsersService::shareInstance().localUser();
    if (!local || !(local->isMainSpeaker() || local->enabelMark())) return;
    auto service = DataAreaService::instance();
    if (!service->isCanMark) return;
    auto active = layout->dataActiveBlockObj.get();
    if (!active || active->dataID != wbid) return;
    // Only the canvas of the page on screen: canvases waiting for reuse are out of the window.
    if (!window() || isHidden()) return;
    if (angle != 0) {
        if (service->isFirstCanNotMark) {
            service->isFirstCanNotMark = false;
            service->signalCanNotMark.sendNext(ZMCommonString::getCommonStringByKey("DeviceCanNotMark"));
        }
        return;
    }
    const CGPoint point{p.x, p.y};
    switch (p.touchState) {
    case 1:
        touchesBegan(point, true);
        break;
    case 2:
        touchesMoved(point, true);
        break;
    case 3:
        touchesEnded(true);
        break;
    default:
        break;
    }
}

// ---- Platform touches ----

void WBPageInnerUIView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty() || !fingerInputAllowed()) return;
    if (pencilGraphics) return;  // a second finger, or the pen, draws already
    const auto& t = touches.front();
    touchesBegan(t->locationInView(this), false);
    if (pencilGraphics) m_fingerTouch = t->identifier();
}

void WBPageInnerUIView::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (!fingerInputAllowed() || m_fingerTouch == 0) return;
    for (const auto& t : touches)
        if (t->identifier() == m_fingerTouch) touchesMoved(t->locationInView(this), false);
}

void WBPageInnerUIView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!fingerInputAllowed() || m_fingerTouch == 0) return;
    for (const auto& t : touches)
        if (t->identifier() == m_fingerTouch) {
            m_fingerTouch = 0;
            touchesEnded(false);
        }
}

void WBPageInnerUIView::touchesCancelled(const UITouchSet& touches, const UIEvent&) {
    for (const auto& t : touches)
        if (t->identifier() == m_fingerTouch && m_fingerTouch != 0) removeCurrentDraw();
}
