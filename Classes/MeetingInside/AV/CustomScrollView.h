// The strip of small remote videos: a row (portrait) or a column (landscape) of equal 4:3 tiles
// sized from the main screen, scrollCount of them visible at once. It snaps to whole tiles when
// the user lets go, and tells each tile whether it is in the visible window (showView) or not
// (hideView: paused, or stopped when asked), so that only visible tiles receive video.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/MeetingInside/AV/SingleVideoView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ScrollView.h"

class CustomScrollView : public zmplatform::UIView,
                         public zmplatform::UIScrollViewDelegate {
public:
    // Tiles: views that also answer showView and hideView:.
    struct Tile {
        std::shared_ptr<zmplatform::UIView> view;
        SingleViewProtocol* protocol = nullptr;  // belongs to view
    };
    static Tile tileOf(const std::shared_ptr<SingleVideoView>& view) { return Tile{view, view.get()}; }

    static std::shared_ptr<CustomScrollView> make(const zmplatform::CGRect& frame);
    ~CustomScrollView() override;

    const std::shared_ptr<zmplatform::UIScrollView>& scrollView() const { return m_scrollView; }
    std::vector<Tile> videoSubviews;
    int64_t scrollCount = 3;
    int64_t scrollIndex = 0;
    bool isLandscape = false;

    // The tile step u = (S - 20) / 3 + 5, S the screen's width (row) or height (column).
    double tileStep() const;
    void arrangeScrollView();
    void displayScrollerView(bool stop);
    void centerCurrentView(bool recompute);
    int64_t scrollTotalIndex(int64_t total, int64_t first) const;
    void setSubViewsFrame();
    void scrollViewContentSize();

    void scrollViewDidEndDecelerating(zmplatform::UIScrollView& s) override;
    void scrollViewDidEndDragging(zmplatform::UIScrollView& s, bool decelerate) override;

private:
    CustomScrollView() = default;
    void initialization();
    void setupSubviews();
    double screenSide() const;

    std::shared_ptr<zmplatform::UIScrollView> m_scrollView;
    zmplatform::NotificationToken m_orientationObserver;
};
