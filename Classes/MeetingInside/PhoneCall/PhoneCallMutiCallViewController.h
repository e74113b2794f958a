// The multi-call selection: the phone book with a tick mark per entry and a search field; the
// call button hands every ticked entry (also those the search hides), in phone-book order, to
// the calling page, which calls them in one invitation. Nothing ticked: nothing opens. Without
// internet only the tip "noInternetTip". Each refresh of the phone book clears the ticks.
//
// The screen shares the phone-book list's view model (set before it loads) and never loads it
// itself; a refused address book (an error of code 0) shows the settings alert, other errors keep
// the rows shown.
//
// Accessibility identifiers: the search bar "phoneCallSearchBar", the table
// "phoneCallMultiTable", each row its entry's number, the call button "phoneCallCallButton".
//
// Main thread only; the view model's results are moved there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

struct PhoneCallSelectionModel {
    PhoneCallModel phoneCallModel;
    bool selected = false;
};

class PhoneCallSelectionCell : public zmplatform::UITableViewCell {
public:
    PhoneCallSelectionCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    void setSelectionModel(const std::shared_ptr<PhoneCallSelectionModel>& model);
    zmplatform::UIButton* selectionBtn() const { return m_selectionBtn.get(); }
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* phoneLabel() const { return m_phoneLabel.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<PhoneCallSelectionModel> m_model;
    std::shared_ptr<zmplatform::UIButton> m_selectionBtn;
    std::shared_ptr<zmplatform::UILabel> m_nameLabel;
    std::shared_ptr<zmplatform::UILabel> m_phoneLabel;
};

class PhoneCallMutiCallViewController : public ParentViewController,
                                        public zmplatform::UITableViewDataSource,
                                        public zmplatform::UITableViewDelegate,
                                        public zmplatform::UISearchBarDelegate {
public:
    static constexpr double kRowHeight = 48;

    PhoneCallMutiCallViewController() = default;
    // Its subscription to the shared view model ends with it.
    ~PhoneCallMutiCallViewController() override { m_subscriptions.dispose(); }
    void setViewModel(std::shared_ptr<PhoneCallViewModel> vm) { m_viewModel = std::move(vm); }
    const std::vector<std::shared_ptr<PhoneCallSelectionModel>>& dataSource() const { return m_dataSource; }
    const std::vector<std::shared_ptr<PhoneCallSelectionModel>>& resultArray() const { return m_resultArray; }
    int64_t selectedUserCount() const { return m_selectedUserCount; }
    zmplatform::UISearchBar* searchBar() const { return m_searchBar.get(); }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    // The call button's colour now.
    const zmplatform::UIColor& callButtonColor() const { return m_callColor; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void reload();
    void reloadCurrentSearch();
    void setSelectedUserCount(int64_t count);
    void call();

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
    std::shared_ptr<PhoneCallMutiCallViewController> self();

    std::shared_ptr<PhoneCallViewModel> m_viewModel;
    std::vector<std::shared_ptr<PhoneCallSelectionModel>> m_dataSource;
    std::vector<std::shared_ptr<PhoneCallSelectionModel>> m_resultArray;
    int64_t m_selectedUserCount = 0;
    zmplatform::UIColor m_callColor{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
    std::shared_ptr<zmplatform::UISearchBar> m_searchBar;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
