// The More page's switch row, from the nib "ZMMoreCustomizedCell": an icon, a title, a detail
// text with a stop mark (a cloud-record row) or a switch (beauty, video mirroring).
//
// Types: 0 cloud record (detail and stop mark shown, no switch), 1 beauty, 2 video mirroring
// (switch shown, its state read from the user defaults); any other type only sets the
// cloud-record icon and title. The beauty switch stores 2 (on) or 0 (off) under
// "config_meetingMoreBeautySwitch" and shows on for any non-zero stored level (the beauty
// screen stores its level there too); the mirroring switch stores a boolean under
// "config_meetingMoreVideoMirroring". Every switch change posts
// "kNotificationChangeVideoParameters", on which the local video applies both.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ValueControls.h"

class ZMMoreCustomizedCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kNibName = "ZMMoreCustomizedCell";
    static constexpr const char* kReuseIdentifier = "ZMMoreCustomizedCell";
    static constexpr const char* kBeautyKey = "config_meetingMoreBeautySwitch";
    static constexpr const char* kMirroringKey = "config_meetingMoreVideoMirroring";
    static constexpr const char* kChangeVideoParameters = "kNotificationChangeVideoParameters";

    // Registers the nib builder (again replaces it).
    static void registerNib();
    static std::shared_ptr<ZMMoreCustomizedCell> loadFromNib();

    ZMMoreCustomizedCell();

    // ---- outlets (held weakly: the cell's view tree owns them) ----
    std::weak_ptr<zmplatform::UIImageView> imagview;
    std::weak_ptr<zmplatform::UILabel> titleLabel;
    std::weak_ptr<zmplatform::UILabel> detailLabel;
    std::weak_ptr<zmplatform::UIImageView> stopImagview;
    std::weak_ptr<zmplatform::UISwitch> beautySwitch;
    std::weak_ptr<zmplatform::NSLayoutConstraint> leftSpaceValueConstraint;

    // After the nib is loaded: outlets connected, the icon's left margin set.
    void awakeFromNib();

    int64_t tableviewCellType() const { return m_type; }
    void setTableviewCellType(int64_t type);
    void setServerRecordStaus(int64_t status);
    void beautySwitchChanged(zmplatform::UISwitch& sender);

    void layoutSubviews() override;

private:
    int64_t m_type = 0;
    std::shared_ptr<zmplatform::UIImageView> m_icon, m_stop;
    std::shared_ptr<zmplatform::UILabel> m_title, m_detail;
    std::shared_ptr<zmplatform::UISwitch> m_switch;
    zmplatform::CGFloat m_leftSpace = 8;
};
