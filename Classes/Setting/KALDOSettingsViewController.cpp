#include "Classes/Setting/KALDOSettingsViewController.h"

#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "analytics/QPLAgent.h"
#include "platform/foundation/ClassRegistry.h"

using namespace zmplatform;

namespace {

std::function<void(const std::string&)>& EventSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void Post(const std::string& event) {
    if (EventSink())
        EventSink()(event);
    else
        analytics::QPLAgent::postEvent(event);
}

std::string SettingsText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

}  // namespace

void KALDOSettingsViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<KALDOSettingsViewController>(kClassName);
}

void KALDOSettingsViewController::setEventSink(std::function<void(const std::string&)> sink) {
    EventSink() = std::move(sink);
}

std::shared_ptr<KALDOSettingsViewController> KALDOSettingsViewController::initWithStyle(
    zmplatform::UITableViewStyle style, const std::string& eventStatisticsPrefix) {
    auto vc = zmplatform::make<KALDOSettingsViewController>();
    vc->m_style = style;
    vc->m_prefix = eventStatisticsPrefix;
    vc->setShouldNavigationBarHidden(false);
    vc->setShouldStatusbarHidden(false);
    vc->setPopGestureEnabled(false);
    return vc;
}

void KALDOSettingsViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(SettingsText("Settings"));
    UIView* root = view();
    root->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    m_table = make<UITableView>(root->bounds(), UITableViewStyle::Grouped);
    m_table->setAccessibilityIdentifier("settingsTable");
    m_table->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    m_table->setRowHeight(48);
    m_table->setSeparatorColor(UIColor::colorWithRGB24(0xDDDEE1));
    m_table->setTableFooterView(make<UIView>());
    auto me = std::dynamic_pointer_cast<KALDOSettingsViewController>(ref());
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    root->addSubview(m_table);
}

void KALDOSettingsViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (m_table) m_table->setFrame(view()->bounds());
}

long KALDOSettingsViewController::numberOfRowsInSection(UITableView&, long section) { return section == 0 ? 1 : 0; }

UITableViewCellRef KALDOSettingsViewController::cellForRowAtIndexPath(UITableView&, NSIndexPath) {
    auto cell = make<UITableViewCell>(UITableViewCellStyle::Value1, "SettingsCell");
    cell->setAccessibilityIdentifier("settingsMyDevice");
    cell->textLabel()->setText(SettingsText("MyDevice"));
    cell->detailTextLabel()->setText(SettingsText("FindWriteBoard"));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void KALDOSettingsViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 0 || indexPath.row != 0) return;
    UINavigationController* nav = navigationController();
    if (!nav) return;
    nav->pushViewController(make<SearchPeripheralViewController>(), true);
    Post(m_prefix + "_setting_mydevice");
}
