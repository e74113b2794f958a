// One camera of the camera list (nib "VideoDeviceTableViewCell", reuse identifier
// "CameraCellIdentifier"): the camera's name and its on/off button. The button asks the room to
// close the camera when it is open (state 2), else to open it; the row itself changes only when
// the room reports the new state and the list reloads.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/records/VideoChannelMgrAdaptor.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class VideoDeviceTableViewCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kNibName = "VideoDeviceTableViewCell";
    static constexpr const char* kReuseIdentifier = "CameraCellIdentifier";

    explicit VideoDeviceTableViewCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                                      std::string reuseIdentifier = kReuseIdentifier);
    // Puts the nib's builder in place (idempotent).
    static void registerNib();

    // Shows the camera of this user.
    void showChannel(const VideoChannelObj& channel, int64_t userID);

    zmplatform::UILabel* deviceNameLabel() const { return m_name.get(); }
    zmplatform::UIButton* btnVideo() const { return m_button.get(); }
    bool isOn() const { return m_isOn; }
    int64_t userID() const { return m_userID; }
    int64_t tag() const { return m_tag; }
    // The names of the button's images ("" for none).
    const std::string& normalImageName() const { return m_normalImage; }
    const std::string& highlightedImageName() const { return m_highlightedImage; }

    // The button's action.
    void onVideoButton();

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_name;
    std::shared_ptr<zmplatform::UIButton> m_button;
    bool m_isOn = false;
    int64_t m_userID = 0;
    int64_t m_tag = 0;
    std::string m_normalImage, m_highlightedImage;
};
