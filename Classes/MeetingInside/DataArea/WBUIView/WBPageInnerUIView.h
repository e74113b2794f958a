// The drawing surface of one whiteboard or document page: the page's background picture (from
// the whiteboard file cache) as the content of its own layer, one sublayer per graphic object of
// the page in stacking order, and the stroke being drawn on top. It keeps the page record's
// object list and layerDict in step with the data area service's object events, draws finger
// strokes, erases objects, and takes smart-pen points for the board that is active.
//
// Coordinates are page units: the canvas's bounds are the page size; only the hosting page view
// scales it to the screen.
//
// Threads: the canvas is a view and lives on the main thread. The smart-pen service may send
// points on another thread; they are moved to the main queue before they touch the canvas. A
// full redraw builds its layers on the service's wbRenderingQueue (one serial queue shared by all
// canvases) and attaches them on the main queue; a later redraw (or a released canvas) voids the
// layers of an earlier one that are not attached yet: drawState is read on the rendering queue,
// the redraw generation on the main queue.
//
// Lock: m_lock, a recursive mutex, the only lock of the canvas. It is held while a redraw starts,
// while an object is added, modified or removed, while a gesture ends and while a stroke is
// abandoned. Nothing outside the canvas is called under it but the layer builders, the
// whiteboard operator (which sends to the core and calls back into nothing of the canvas) and
// the file cache (its own queue).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/records/WhiteBoardRecords.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Layer.h"
#include "platform/reactive/Disposable.h"
#include "platform/smartpen/PenKit.h"
#include "platform/uikit/UIView.h"

class WBPageInnerUIView : public zmplatform::UIView {
public:
    using GraphicsRef = std::shared_ptr<WBGraphicsObj>;

    // Eraser reach around a segment, in page units.
    static constexpr double kEraserReach = 15.0;
    // Coordinates beyond this (either sign), and those that are not numbers, are dropped.
    static constexpr double kMaxCoordinate = 1.0e6;
    // The pieces of a growing stroke that are joined into one layer.
    static constexpr size_t kPiecesPerChunk = 256;

    // Makes a canvas and binds it to the data area service, the in-meeting hub and the pen.
    static std::shared_ptr<WBPageInnerUIView> create(const zmplatform::CGRect& frame);
    explicit WBPageInnerUIView(const zmplatform::CGRect& frame);
    ~WBPageInnerUIView() override;

    // ---- State ----
    std::vector<GraphicsRef> abandonedGraphicsArr;
    std::vector<std::string> eraserArr;
    zmplatform::UIColor currentColor = zmplatform::UIColor::blackColor();
    float currentSize = 6.0f;
    std::shared_ptr<WBPencilGraphics> pencilGraphics;
    zmplatform::CALayerRef pencilLayer;
    std::map<int64_t, zmplatform::CALayerRef> layerDict;
    std::atomic<int64_t> drawState{0};
    uint32_t wbid = 0;
    int32_t pageIndex = 0;
    int32_t angle = 0;
    const std::shared_ptr<WBPageData>& wbPageData() const { return m_pageData; }

    // ---- Display ----
    // Stores the record (nil allowed) and redraws every object.
    void setWbPageData(std::shared_ptr<WBPageData> page);
    void drawStrokesArrToCanvas();
    // The background picture of this page from the file cache (the last loadable entry wins);
    // nothing changes when there is none.
    void drawPicture();
    static zmplatform::CALayerRef layerWithdrawGraphic(const WBGraphicsObj& obj);
    void OnAddWBObject(uint32_t wbID, int32_t nPage, const GraphicsRef& obj);
    void OnModifyWBObject(uint32_t wbID, int32_t nPage, const GraphicsRef& obj);
    void OnRemoveWBObject(uint32_t wbID, int32_t nPage, int64_t objID);
    void setStrokeColor(const zmplatform::UIColor& color) { currentColor = color; }

    // ---- Input ----
    void touchesBegan(zmplatform::CGPoint point, bool isWriteBoard);
    void touchesMoved(zmplatform::CGPoint point, bool isWriteBoard);
    void touchesEnded(bool isWriteBoard);
    void abandonGraphics();
    void removeCurrentDraw();
    // A smart-pen point, on the main thread (the subscription moves it there).
    void penPoint(const zmplatform::pen::PenOptimizedPoint& point);
    static bool pointIsInLine(zmplatform::CGPoint p, zmplatform::CGPoint a, zmplatform::CGPoint b);
    // The left and top edges belong to the rectangle, the right and bottom ones do not.
    static bool rectHits(const zmplatform::CGRect& r, zmplatform::CGPoint p);
    void removePictureCache(int64_t objID);

    // Platform touches.
    void touchesBegan(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void touchesMoved(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void touchesEnded(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void touchesCancelled(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;

private:
    void bind();
    bool fingerInputAllowed() const;
    bool matches(uint32_t wbID, int32_t nPage) const { return wbID == wbid && nPage == pageIndex + 1; }
    void redrawObject(const GraphicsRef& obj, bool inProgress);
    void attachRedrawn(uint64_t generation, int64_t id, const zmplatform::CALayerRef& layer);
    void endEraser();
    static bool saneCoordinate(double v);
    static bool objectIsHit(const WBGraphicsObj& obj, const std::vector<zmplatform::CGPoint>& eraser);

    std::recursive_mutex m_lock;
    std::shared_ptr<WBPageData> m_pageData;
    uint64_t m_redrawGeneration = 0;  // main thread
    // The finger that draws the stroke in progress (0: none, or the pen).
    uint64_t m_fingerTouch = 0;
    // Pieces of the stroke in progress not yet joined into a chunk.
    size_t m_loosePieces = 0;
    std::vector<zmplatform::rx::Disposable> m_subscriptions;
};
