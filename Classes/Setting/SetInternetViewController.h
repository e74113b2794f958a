// The page that chooses over which networks video is received in meetings: one row each for
// "onlyWifi" (0), "Wifi&WWAN" (1) and "NoRecive" (2). The check mark follows the choice
// (selectIndex); the choice is stored under "configNetWorkSwith" only when the page is about to
// disappear (a stored value outside 0..2 shows no check mark and is written back unchanged
// unless a row was chosen). Events: prefix + "_setting_receive_load" on appearing,
// "_setting_receive_wifi" / "_wifimob" / "_no" on choosing a row. Rows: "internetRow0".."2".
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/uikit/TableView.h"

class SetInternetViewController : public ParentViewController,
                                  public zmplatform::UITableViewDataSource,
                                  public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kNetworkPolicyKey = "configNetWorkSwith";
    SetInternetViewController();

    const std::string& prefix() const { return m_prefix; }
    void setPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    int64_t selectIndex() const { return m_selectIndex; }
    zmplatform::UITableView* myTable() const { return m_table.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(zmplatform::CGSize size,
                                  zmplatform::UIViewControllerTransitionCoordinator& coordinator) override;

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell,
                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    void post(const std::string& suffix) const;
    std::string m_prefix;
    int64_t m_selectIndex = 0;
    std::shared_ptr<zmplatform::UITableView> m_table;
};
