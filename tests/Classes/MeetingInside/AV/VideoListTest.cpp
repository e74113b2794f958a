// The camera list of a participant: its size for the number of cameras, each row's images and
// the open or close command its button writes to the room, and the list following the
// participant's channels until none is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/VideoDeviceTableViewCell.h"
#include "Classes/MeetingInside/AV/VideoListViewController.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using zmplatform::NSIndexPath;

VideoChannelObjMap Cameras(const std::vector<std::pair<uint8_t, uint8_t>>& idsAndStates) {
    VideoChannelObjMap map;
    for (const auto& [id, state] : idsAndStates) {
        auto c = std::make_shared<VideoChannelObj>();
        c->bID = id;
        c->bState = state;
        c->strName = "cam" + std::to_string(id);
        map[id] = c;
    }
    return map;
}

class VideoList : public inmeetingtest::InMeeting {
protected:
    std::shared_ptr<VideoListViewController> Open(const VideoChannelObjMap& map) {
        auto list = VideoListViewController::alertControllerWithTitle("Bob");
        list->setUserId(20);
        list->setCurrentVideoMap(map);
        list->initTableView();
        list->view()->layoutIfNeeded();
        return list;
    }
    static std::shared_ptr<VideoDeviceTableViewCell> Cell(VideoListViewController& list, long row) {
        return std::dynamic_pointer_cast<VideoDeviceTableViewCell>(
            list.cellForRowAtIndexPath(*list.currentVideoDeviceView(), NSIndexPath::forRow(row, 0)));
    }
};

TEST_F(VideoList, SevenCamerasShowFourAndAPartAndScroll) {
    struct Row {
        size_t count;
        double height;
    };
    for (const Row& row : {Row{1, 44}, Row{4, 176}, Row{5, 193.6}, Row{7, 193.6}}) {
        SCOPED_TRACE(row.count);
        std::vector<std::pair<uint8_t, uint8_t>> ids;
        for (size_t i = 0; i < row.count; ++i) ids.push_back({uint8_t(i + 1), 0});
        auto list = Open(Cameras(ids));
        auto* table = list->currentVideoDeviceView();
        EXPECT_NEAR(row.height, table->frame().size.height, 1e-6);
        EXPECT_EQ(static_cast<long>(row.count), table->numberOfRowsInSection(0));
        table->reloadData();
        table->layoutIfNeeded();
        EXPECT_NEAR(row.count * 44.0, table->contentSize().height, 1e-6);
    }
}

TEST_F(VideoList, RowsShowTheStateAndTheirButtonAsksForTheOther) {
    // 9 is a state the list does not know: closed.
    auto list = Open(Cameras({{1, 2}, {2, 1}, {3, 0}, {4, 9}}));
    struct Row {
        const char* normal;
        const char* highlighted;
        std::string command;
    };
    const std::vector<Row> rows = {
        {"confParterCamera_blue", "confParterCamera_blueHL", "20 video 1 0"},
        {"confParterCamera_wait", "", "20 video 2 2"},
        {"confParterCamera_black", "confParterCamera_blackHL", "20 video 3 2"},
        {"confParterCamera_black", "confParterCamera_blackHL", "20 video 4 2"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto cell = Cell(*list, static_cast<long>(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(rows[i].normal, cell->normalImageName());
        EXPECT_EQ(rows[i].highlighted, cell->highlightedImageName());
        EXPECT_EQ("cam" + std::to_string(i + 1), cell->deviceNameLabel()->text());
        Written();
        cell->btnVideo()->sendActionsForControlEvents(zmplatform::UIControlEventTouchUpInside);
        EXPECT_EQ(std::vector<std::string>{rows[i].command}, Commands());
        EXPECT_EQ(rows[i].normal, cell->normalImageName()) << "the row waits for the room";
    }
}

TEST_F(VideoList, FollowsTheChannelsAndClosesWithTheLast) {
    auto list = Open(Cameras({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    EXPECT_TRUE(list->updateVideoMap(Cameras({{1, 0}, {2, 2}})));
    list->view()->layoutIfNeeded();
    EXPECT_NEAR(88, list->currentVideoDeviceView()->frame().size.height, 1e-6);
    EXPECT_EQ(2, list->currentVideoDeviceView()->numberOfRowsInSection(0));
    EXPECT_EQ("confParterCamera_blue", Cell(*list, 1)->normalImageName());
    EXPECT_FALSE(list->updateVideoMap({})) << "no camera left closes the list";
    EXPECT_EQ(0, list->currentVideoDeviceView()->numberOfRowsInSection(0));
}

// The list keeps its own copy: a later change to the caller's records shows only when handed over.
TEST_F(VideoList, KeepsItsOwnCopyOfTheChannels) {
    VideoChannelObjMap map = Cameras({{1, 0}, {2, 0}});
    auto list = Open(map);
    map[1]->bState = 2;
    EXPECT_EQ("confParterCamera_black", Cell(*list, 0)->normalImageName());
}

}  // namespace
