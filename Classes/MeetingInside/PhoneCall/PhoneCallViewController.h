// The phone-book list, the entry screen of telephone calls inside a meeting: the phone book
// filtered by the search text (name or number, ignoring case and accents), the import row that
// imports the device address book after a confirmation, the More item's sheet (add a contact,
// call several numbers) and the sync overlay while a load or an import runs.
//
// The first appearance loads the phone book; later appearances load nothing: the list follows
// the view model's results (an import, a change notice from the edit screen), each handled 0.2 s
// after it came, so the overlay shows at least that long. A search text stays applied to every
// refreshed list. A refused address-book permission (code 0) shows the settings alert; other
// errors keep the rows shown. More does nothing while the overlay shows. The screen's end cancels
// a running load or import.
//
// Accessibility identifiers: the search bar "phoneCallSearchBar", the import row
// "phoneCallSyncRow", the table "phoneCallTable", each row its entry's number, the More item
// "phoneCallMore", the overlay "phoneCallSyncOverlay".
//
// Main thread only; the view model's results are moved there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

// The overlay shown over the list while the phone book loads or imports: a dimmed cover with a
// turning spinner. It counts as showing while its view is inside another view.
class PhoneCallSyncViewController : public zmplatform::UIViewController {
public:
    static constexpr const char* kRotationKey = "rotationAnimation";

    void loadView() override;
    // Over vc's view, edge to edge; when already showing, the spinner starts again.
    void showFromViewController(zmplatform::UIViewController& vc);
    void dismiss();
    bool isShowing() const;
    void startLoading();
    void stopLoading();
    zmplatform::UIImageView* loadingView() const { return m_loadingView.get(); }

private:
    std::shared_ptr<zmplatform::UIImageView> m_coverView;
    std::shared_ptr<zmplatform::UIImageView> m_loadingView;
    std::shared_ptr<zmplatform::UILabel> m_loadingLabel;
};

class PhoneCallCell : public zmplatform::UITableViewCell {
public:
    PhoneCallCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    void setModel(const PhoneCallModel& model);
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* phoneLabel() const { return m_phoneLabel.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_nameLabel;
    std::shared_ptr<zmplatform::UILabel> m_phoneLabel;
};

class PhoneCallViewController : public ParentViewController,
                                public zmplatform::UITableViewDataSource,
                                public zmplatform::UITableViewDelegate,
                                public zmplatform::UISearchBarDelegate {
public:
    static constexpr double kRowHeight = 48;
    static constexpr uint32_t kResultDelayMs = 200;
    // Makes the view model the screen loads (by default over the app's database).
    using ViewModelFactory = std::function<std::shared_ptr<PhoneCallViewModel>()>;

    PhoneCallViewController() = default;
    ~PhoneCallViewController() override;
    void setViewModelFactory(ViewModelFactory factory) { m_factory = std::move(factory); }

    const std::shared_ptr<PhoneCallViewModel>& viewModel() const { return m_viewModel; }
    const std::vector<PhoneCallModel>& dataSource() const { return m_dataSource; }
    PhoneCallSyncViewController* syncVC() const { return m_syncVC.get(); }
    zmplatform::UISearchBar* searchBar() const { return m_searchBar.get(); }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void more();
    void syncLocal();
    void reload();
    void openMultiCall();

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return kRowHeight;
    }
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView&, long) override { return 0.001; }
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    void textDidChange(zmplatform::UISearchBar& bar, const std::string& text) override;
    void searchBarTextDidBeginEditing(zmplatform::UISearchBar& bar) override;
    void searchBarCancelButtonClicked(zmplatform::UISearchBar& bar) override;

private:
    void handleResult(const PhoneCallViewModel::ReloadResult& result);
    std::shared_ptr<PhoneCallViewController> self();

    ViewModelFactory m_factory;
    std::shared_ptr<PhoneCallViewModel> m_viewModel;
    std::vector<PhoneCallModel> m_dataSource;
    std::shared_ptr<PhoneCallSyncViewController> m_syncVC;
    std::shared_ptr<zmplatform::UISearchBar> m_searchBar;
    std::shared_ptr<zmplatform::UIView> m_headerView;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    bool m_notFirstTimeEnter = false;
    zmplatform::rx::CompositeDisposable m_subscriptions;
    zmplatform::NotificationToken m_activeToken;
};

// The page the meeting pushes when the telephone-call service is not available to the account:
// a plain page of its own.
class PhoneCallPlaceholderViewController : public ParentViewController {
public:
    PhoneCallPlaceholderViewController() = default;
};
