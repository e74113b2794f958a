// A row of the search list: the Bluetooth icon, the pen's name over its MAC address, and on the
// right the turning connect ring while the pen connects or "Connected" once it is.
//
// The texts are set once per binding (a redraw binds again); the ring and the label follow the
// item's connection state for as long as the cell shows that item.
//
// Accessibility identifiers: the row is its pen's identifier; the ring "<identifier>.loading",
// the label "<identifier>.connected", the name "<identifier>.name".
//
// Main-thread-only.
#pragma once

#include <memory>
#include <string>

#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class SearchPeripheralCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SearchPeripheralCellIdentifier";
    static constexpr const char* kRotationKey = "rotationAnimation";

    SearchPeripheralCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    ~SearchPeripheralCell() override;

    void bindViewModel(const SearchPeripheralItemRef& item);
    void startAnimation();
    void stopAnimation();

    const SearchPeripheralItemRef& viewModel() const { return m_item; }
    zmplatform::UIImageView* loadingView() const { return m_loadingView.get(); }
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* macAddressLabel() const { return m_macAddressLabel.get(); }
    zmplatform::UILabel* connectStateLabel() const { return m_connectStateLabel.get(); }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void showState(int64_t state);

    SearchPeripheralItemRef m_item;
    zmplatform::rx::Disposable m_watch;
    std::shared_ptr<zmplatform::UIImageView> m_iconView, m_loadingView;
    std::shared_ptr<zmplatform::UILabel> m_nameLabel, m_macAddressLabel, m_connectStateLabel;
};

// The turning ring: a rotation about z to a full turn in 0.8 s, without end.
std::shared_ptr<zmplatform::CAAnimation> PeripheralRotationAnimation();
