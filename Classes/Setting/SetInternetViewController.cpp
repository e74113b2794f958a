#include "Classes/Setting/SetInternetViewController.h"

#include <vector>

#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

// The three rows' titles, looked up once for the process.
const std::vector<std::string>& Titles() {
    static const std::vector<std::string>* titles = new std::vector<std::string>{
        ZMCommonString::getCommonStringByKey("onlyWifi"), ZMCommonString::getCommonStringByKey("Wifi&WWAN"),
        ZMCommonString::getCommonStringByKey("NoRecive")};
    return *titles;
}

}  // namespace

SetInternetViewController::SetInternetViewController() {
    setShouldNavigationBarHidden(false);
    setShouldStatusbarHidden(false);
    setPopGestureEnabled(false);
}

void SetInternetViewController::post(const std::string& suffix) const {
    if (SettingsServices::current().postEvent)
        SettingsServices::current().postEvent(GlobalMethods::splicingStrWithArray({m_prefix, suffix}));
}

void SetInternetViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
    m_table = make<UITableView>(view()->bounds(), UITableViewStyle::Grouped);
    m_table->setAccessibilityIdentifier("internetTable");
    m_table->setBounces(false);
    m_table->setRowHeight(48);
    m_table->setSeparatorColor(zmext::zm_rgbByHexString("DDDEE1"));
    m_table->setTableFooterView(make<UIView>());
    auto me = std::static_pointer_cast<SetInternetViewController>(ref());
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_table);
    setTitle(ZMCommonString::getCommonStringByKey("ReciveVideo"));
}

void SetInternetViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_selectIndex = UserDefaults::standard().integer(kNetworkPolicyKey);
    m_table->reloadData();
}

void SetInternetViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    post("_setting_receive_load");
}

void SetInternetViewController::viewWillDisappear(bool animated) {
    ParentViewController::viewWillDisappear(animated);
    UserDefaults::standard().set(kNetworkPolicyKey, Value(m_selectIndex));
}

void SetInternetViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (m_table) m_table->setFrame(view()->bounds());
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
}

unsigned SetInternetViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

void SetInternetViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    ParentViewController::viewWillTransitionToSize(size, coordinator);
    setShouldStatusbarHidden(size.width > size.height);
    setNeedsStatusBarAppearanceUpdate();
}

long SetInternetViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(Titles().size()); }

UITableViewCellRef SetInternetViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier("InternetCell");
    if (!cell) cell = make<UITableViewCell>(UITableViewCellStyle::Default, "InternetCell");
    const long row = indexPath.row;
    cell->setAccessibilityIdentifier("internetRow" + std::to_string(row));
    if (row >= 0 && row < static_cast<long>(Titles().size()) && !Titles()[static_cast<size_t>(row)].empty()) {
        cell->textLabel()->setText(Titles()[static_cast<size_t>(row)]);
        cell->textLabel()->setTextColor(zmext::zm_rgbByHexString("28282D"));
        cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    }
    cell->setAccessoryType(row == m_selectIndex ? UITableViewCellAccessoryType::Checkmark
                                                : UITableViewCellAccessoryType::None);
    return cell;
}

std::optional<CGFloat> SetInternetViewController::heightForHeaderInSection(UITableView&, long) { return 20; }

void SetInternetViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset({0, 0, 0, 0});
}

void SetInternetViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row > 2) return;
    m_selectIndex = indexPath.row;
    t.reloadData();
    static const char* const kSuffixes[] = {"_setting_receive_wifi", "_setting_receive_wifimob", "_setting_receive_no"};
    post(kSuffixes[indexPath.row]);
}
