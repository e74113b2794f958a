// The camera list of a participant with several cameras: a centred alert titled with the
// participant's name, listing his cameras (rows of 44 points, the table min(count, 4.4) × 44
// points high, so four rows and part of a fifth show and the rest scrolls) with a "confirm"
// button. Each row's button asks the room to open or close that camera (VideoDeviceTableViewCell).
//
// The one who shows it hands it the new channel map whenever the participant's channels change
// (updateVideoMap): the list then shrinks or grows and reloads, or closes once no camera is left.
// A channel in a state the list does not know shows as closed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/records/VideoChannelMgrAdaptor.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

class VideoListViewController : public zmplatform::UIViewController,
                                public zmplatform::UITableViewDataSource,
                                public zmplatform::UITableViewDelegate {
public:
    static constexpr zmplatform::CGFloat kRowHeight = 44;
    static constexpr double kVisibleRows = 4.4;
    static constexpr zmplatform::CGFloat kWidth = 270;

    // A list titled with the participant's name.
    static std::shared_ptr<VideoListViewController> alertControllerWithTitle(std::string title);
    explicit VideoListViewController(std::string title = {});

    // The table's height for that many cameras.
    static zmplatform::CGFloat tableHeightFor(size_t count);

    uint64_t userId() const { return m_userId; }
    void setUserId(uint64_t id) { m_userId = id; }
    const VideoChannelObjMap& currentVideoMap() const { return m_map; }
    // Keeps its own copy of the channels.
    void setCurrentVideoMap(const VideoChannelObjMap& map);
    // Builds the table (once) and sizes it for the current map.
    void initTableView();
    // The "confirm" button; the handler runs after the list was dismissed.
    void addConfirmAction(std::string title, std::function<void()> handler);
    // The participant's channels changed: resize and reload, or, with none left, dismiss
    // (animated) and return false.
    bool updateVideoMap(const VideoChannelObjMap& map);

    zmplatform::UITableView* currentVideoDeviceView() const { return m_table.get(); }
    const std::string& alertTitle() const { return m_title; }
    zmplatform::UIButton* confirmButton() const { return m_confirm.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    void sizeTable();
    void confirm();

    std::string m_title;
    uint64_t m_userId = 0;
    VideoChannelObjMap m_map;
    std::shared_ptr<zmplatform::UIView> m_box, m_hairline;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::shared_ptr<zmplatform::UIButton> m_confirm;
    std::function<void()> m_confirmHandler;
};
