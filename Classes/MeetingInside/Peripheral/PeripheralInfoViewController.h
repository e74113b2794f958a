// The connected pen's information: its name (a tap opens the rename screen), its MAC address
// and its battery, and the button that disconnects it. The screen closes itself when any pen's
// connection ends, so a pen lost meanwhile brings the user back to the search screen.
//
// The battery text follows the pen: each battery report of the service makes the view model
// read the connected pen's battery step again.
//
// Accessibility identifiers: the table "peripheralInfoTable", the name row "peripheralInfoName"
// (its value "peripheralInfoNameValue"), the MAC row "peripheralInfoMac", the battery row
// "peripheralInfoBattery" (its value "peripheralInfoBatteryValue"), the disconnect button
// "peripheralDisconnect".
//
// Main-thread-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ZMViewController.h"
#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class PeripheralInfomationViewModel : public ZMViewModel {
public:
    ~PeripheralInfomationViewModel() override;
    void initialize() override;

    // "0%" ... "100%" for the steps 0-6, "Charging" for 7, "CompleteCharging" for any other.
    static std::string obtainDeviceBattery(int32_t step);

    std::string name;
    std::string macAddress;
    const zmplatform::rx::Property<std::string> electricity{std::string()};

    void disconnectDevice();
    const std::shared_ptr<PeripheralService>& service() const { return m_service; }

private:
    std::shared_ptr<PeripheralService> m_service;
    zmplatform::rx::Disposable m_batteryWatch;
};

class PeripheralNameCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PeripheralNameCellIdentifier";
    PeripheralNameCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* valueLabel() const { return m_valueLabel.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_nameLabel, m_valueLabel;
    std::shared_ptr<zmplatform::UIImageView> m_arrowView;
};

class PeripheralAddressCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PeripheralAddressCellIdentifier";
    PeripheralAddressCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* hintLabel() const { return m_hintLabel.get(); }
    zmplatform::UILabel* valueLabel() const { return m_valueLabel.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_nameLabel, m_hintLabel, m_valueLabel;
};

class PeripheralInfoViewController : public ZMViewController,
                                     public zmplatform::UITableViewDataSource,
                                     public zmplatform::UITableViewDelegate {
public:
    PeripheralInfoViewController() = default;
    ~PeripheralInfoViewController() override;

    std::shared_ptr<PeripheralInfomationViewModel> infoViewModel() const {
        return viewModelAs<PeripheralInfomationViewModel>();
    }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }

    void onDisconnectButtonClicked();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void bindViewModel() override;

    long numberOfSections(zmplatform::UITableView& t) override { return 2; }
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t,
                                                               zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::NSIndexPath> willSelectRowAtIndexPath(zmplatform::UITableView& t,
                                                                    zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    // Back to the screen under this one (nothing when it is no longer in a stack).
    void close();

    std::shared_ptr<zmplatform::UITableView> m_tableView;
    zmplatform::rx::CompositeDisposable m_bindings;
};
