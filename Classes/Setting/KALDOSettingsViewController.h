// The settings screen, shown in four contexts (style): 0 from the join screen before login
// (events "before_join"), 1 from the login screen ("before_login"), 2 as the "my" tab after
// login ("mid"), 3 from the meeting's More menu ("end"). Every usage event is the prefix
// followed directly by its suffix.
//
// The list (dataSource) is built on first read and kept until the local user's level changes:
//   "Meeting": private server (1, not in a meeting room), do not disturb (4, not on a cascade
//              server), receive video (2), my device (5, style 3 only, just above the
//              microphone), microphone on entry (9), camera on entry (10);
//   "General": about (6), feedback (7, public server only).
// Rows are SettingsCell (disclosure) or ZMSettingSwitchCell (4, 9, 10); each cell's
// accessibility identifier is "settingsItem" + its item, the switch's "settingsSwitch" + item.
// The switches write "config_settingMic" / "config_settingCamera" (user defaults, synchronised
// at once) and the app's do-not-disturb flag.
//
// The header (signed-in tab of a registered account, not in a meeting room, while
// ZMAppGlobalVariables shows it) holds the avatar and the name ("settingsNickName"); in the
// standard edition on a public server its button ("settingsUserButton") offers the account
// page, an HTTPS address (settingsAccountPageHost, see accountPageUrl) carrying the access token;
// the address is never logged. The signed-in tab ends in the log-out button
// ("settingsLogoutButton").
//
// The screen is in the class registry as "KALDOSettingsViewController" once registerClasses has
// run (the pen screens go back to it by that name). What it asks of the app comes from
// SettingsServices::current().
//
// Main thread only. The user-level change may arrive on another thread: it hops to the main
// queue before it drops the cached list.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class KALDOSettingsViewController : public ParentViewController,
                                    public zmplatform::UITableViewDataSource,
                                    public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kClassName = "KALDOSettingsViewController";
    static constexpr const char* kMicKey = "config_settingMic";
    static constexpr const char* kCameraKey = "config_settingCamera";
    static constexpr const char* kNetworkPolicyKey = "configNetWorkSwith";
    static constexpr const char* kServerLoginStyleChange = "ServerLoginStyleChange";
    // The deployment key naming the account page's host ("https://host" or "host"; a plain
    // "http://" address only when named so explicitly).
    static constexpr const char* kAccountPageHostKey = "AccountPageHost";

    enum Item : unsigned {
        kItemPrivateServer = 1,
        kItemReceiveVideo = 2,
        kItemDoNotDisturb = 4,
        kItemMyDevice = 5,
        kItemAbout = 6,
        kItemFeedback = 7,
        kItemMic = 9,
        kItemCamera = 10,
    };
    enum Style : unsigned { kBeforeJoin = 0, kBeforeLogin = 1, kSignedIn = 2, kInMeeting = 3 };

    struct Row {
        std::string title;
        std::string subtitle;
        unsigned item = 0;
    };
    struct Section {
        std::string title;
        std::vector<Row> value;
    };

    static void registerClasses();
    static std::shared_ptr<KALDOSettingsViewController> initWithStyle(unsigned style,
                                                                      const std::string& eventStatisticsPrefix);
    // Where the usage events go instead of SettingsServices' postEvent (nullptr: back to it).
    static void setEventSink(std::function<void(const std::string&)> sink);

    unsigned style() const { return m_style; }
    const std::string& prefix() const { return m_prefix; }
    const std::string& eventStatisticsPrefix() const { return m_prefix; }
    bool isLoginBefore() const { return m_style < 2; }
    // The list, built when none is cached.
    const std::vector<Section>& dataSource();
    void setDataSource(std::optional<std::vector<Section>> list) { m_dataSource = std::move(list); }
    bool hasCachedDataSource() const { return m_dataSource.has_value(); }
    zmplatform::UILabel* nickNameLab() const { return m_nickNameLab.get(); }
    zmplatform::UITableView* myTable() const { return m_table.get(); }

    void updateUI();
    void pushWebPageWithUrl(const std::string& url);
    void userBtnAction();
    void onLoginOutButtonClicked();
    // The account page's address: "/index/tokenLogin.json?accessToken=" + the token
    // (percent-escaped) on the deployment's host; empty when no host is configured.
    static std::string accountPageUrl(const std::string& token);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(zmplatform::CGSize size,
                                  zmplatform::UIViewControllerTransitionCoordinator& coordinator) override;

    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<std::string> titleForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell,
                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    ~KALDOSettingsViewController() override;

private:
    void setupViews();
    bool showsHeader() const;
    void post(const std::string& suffix) const;
    void switchChanged(unsigned item, bool on);

    unsigned m_style = 0;
    std::string m_prefix;
    std::optional<std::vector<Section>> m_dataSource;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::shared_ptr<zmplatform::UIView> m_header;
    std::shared_ptr<zmplatform::UILabel> m_nickNameLab;
    std::weak_ptr<zmplatform::UIButton> m_userButton;  // the header's button, the account sheet's anchor on a pad
    bool m_headerShown = false;
    bool m_lastShowUserInfo = false;
    bool m_setUp = false;
    zmplatform::NotificationToken m_styleObserver;
    zmplatform::rx::CompositeDisposable m_watches;
};
