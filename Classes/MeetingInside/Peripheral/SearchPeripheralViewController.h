// The smart-pen search screen: finds pens through the smart-pen service and connects the one
// tapped; the connected pen's row opens its information screen. It follows the device's
// Bluetooth power: with Bluetooth off it asks the user to switch it on and searches once it is;
// Bluetooth switched off while it shows takes the user back to the settings screen.
//
// States: searching (the ring turns over the search picture), the list (shown from its first
// row on), nothing found (the empty view with its refresh button), and the Bluetooth alert over
// any of them (shown once however many reports say off; Bluetooth coming on while it is still
// coming up dismisses it once it is up).
//
// Accessibility identifiers: the table "peripheralTable", its rows their pens' identifiers
// (SearchPeripheralCell.h), the search picture "peripheralSearchView", its ring
// "peripheralSearchLoading", the empty view "peripheralEmptyView" with "peripheralRefresh",
// the back button "navigationBarLeftItem".
//
// The settings screen it goes back to is the controller of the stack registered in the class
// registry as "KALDOSettingsViewController".
//
// Main-thread-only.
#pragma once

#include <memory>
#include <optional>

#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIViewController.h"

class SearchPeripheralViewController : public zmplatform::UIViewController,
                                       public zmplatform::UITableViewDataSource,
                                       public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kSettingsScreenName = "KALDOSettingsViewController";
    static constexpr const char* kRotationKey = "rotationAnimation";
    // The system's page of the app's settings.
    static constexpr const char* kOpenSettingsURL = "app-settings:";

    SearchPeripheralViewController() = default;
    ~SearchPeripheralViewController() override;

    const std::shared_ptr<SearchPeripheralViewModel>& viewModel() const { return m_viewModel; }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UIImageView* searchView() const { return m_searchView.get(); }
    zmplatform::UIImageView* searchLoadingView() const { return m_searchLoadingView.get(); }
    zmplatform::UIView* emptyView() const { return m_emptyView.get(); }
    zmplatform::UIButton* refreshButton() const { return m_refreshButton.get(); }
    const std::shared_ptr<zmplatform::UIAlertController>& alert() const { return m_alert; }
    bool isSearch() const { return m_isSearch; }
    bool isNeedSearch() const { return m_isNeedSearch; }

    void startAnimation();
    void stopAnimation();
    void backToPreviousController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t,
                                                               zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    void buildViews();
    void bind();
    void search();
    void showBluetoothAlert();
    void dismissAlert();
    std::shared_ptr<SearchPeripheralViewController> self();

    std::shared_ptr<SearchPeripheralViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UIImageView> m_searchView, m_searchLoadingView, m_noResultView;
    std::shared_ptr<zmplatform::UIView> m_emptyView;
    std::shared_ptr<zmplatform::UILabel> m_noResultLabel;
    std::shared_ptr<zmplatform::UIButton> m_refreshButton;
    std::shared_ptr<zmplatform::UIAlertController> m_alert;
    zmplatform::rx::CompositeDisposable m_bindings;
    bool m_alertComingUp = false;       // the alert's presentation has not completed
    bool m_dismissAlertWhenUp = false;  // Bluetooth came on meanwhile
    bool m_isSearch = false;
    bool m_isNeedSearch = false;
};
