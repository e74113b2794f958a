// The settings screen opened before sign-in or before a join. Made with the table's style and
// the prefix of the screen's usage events ("before_login", "before_join").
//
// For now its table ("settingsTable") holds one row, my device ("settingsMyDevice": text of
// "MyDevice", detail text of "FindWriteBoard"), which pushes the smart-pen search screen and
// posts prefix + "_setting_mydevice". The full list and its rules per context are still to come;
// until the meeting screen can open the in-meeting settings, every context lists my device so
// that the pen screens are reachable.
//
// The screen is in the class registry as "KALDOSettingsViewController" once registerClasses has
// run (the pen screens go back to it by that name).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/uikit/TableView.h"

class KALDOSettingsViewController : public ParentViewController,
                                    public zmplatform::UITableViewDataSource,
                                    public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kClassName = "KALDOSettingsViewController";
    // Row items (the real list's numbering).
    static constexpr int kItemMyDevice = 5;

    static void registerClasses();
    static std::shared_ptr<KALDOSettingsViewController> initWithStyle(zmplatform::UITableViewStyle style,
                                                                      const std::string& eventStatisticsPrefix);
    // Where the usage events go (the analytics agent unless set; nullptr restores it).
    static void setEventSink(std::function<void(const std::string&)> sink);

    zmplatform::UITableViewStyle style() const { return m_style; }
    const std::string& eventStatisticsPrefix() const { return m_prefix; }
    zmplatform::UITableView* myTable() const { return m_table.get(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    zmplatform::UITableViewStyle m_style = zmplatform::UITableViewStyle::Plain;
    std::string m_prefix;
    std::shared_ptr<zmplatform::UITableView> m_table;
};
