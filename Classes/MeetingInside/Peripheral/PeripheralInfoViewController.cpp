#include "Classes/MeetingInside/Peripheral/PeripheralInfoViewController.h"

#include "Classes/MeetingInside/Peripheral/ModifyPeripheralNameViewController.h"
#include "Classes/MeetingInside/Peripheral/PeripheralLayout.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;

namespace {

std::string InfoText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UILabel> InfoLabel(uint32_t colour, double size) {
    auto label = make<UILabel>();
    label->setTextColor(UIColor::colorWithRGB24(colour));
    label->setFont(UIFont::systemFontOfSize(size));
    return label;
}

}  // namespace

// ---- view model ----

PeripheralInfomationViewModel::~PeripheralInfomationViewModel() { m_batteryWatch.dispose(); }

std::string PeripheralInfomationViewModel::obtainDeviceBattery(int32_t step) {
    static const char* const steps[] = {"0%", "10%", "20%", "50%", "75%", "85%", "100%"};
    if (step >= 0 && step <= 6) return steps[step];
    if (step == 7) return InfoText("Charging");
    return InfoText("CompleteCharging");
}

void PeripheralInfomationViewModel::initialize() {
    ZMViewModel::initialize();
    m_service = PeripheralService::sharedInstance();
    pen::PenDeviceRef connected = m_service->connectDeviceInfo();
    int32_t step = 0;
    if (connected) {
        name = connected->peripheral ? connected->peripheral->name() : std::string();
        macAddress = connected->macAddress;
        step = connected->batteryStep;
    }
    electricity.set(obtainDeviceBattery(step));
    if (!connected) return;
    m_service->battery.set(step);
    // Each later report: the pen's step again (the report's own value is on another scale).
    std::weak_ptr<PeripheralInfomationViewModel> weak =
        std::static_pointer_cast<PeripheralInfomationViewModel>(shared_from_this());
    m_batteryWatch = m_service->battery.signal().skip(1).subscribe([weak](const int64_t&) {
        auto self = weak.lock();
        if (!self) return;
        if (pen::PenDeviceRef now = self->m_service->connectDeviceInfo())
            self->electricity.set(obtainDeviceBattery(now->batteryStep));
    });
}

void PeripheralInfomationViewModel::disconnectDevice() { m_service->disconnectDevice(); }

// ---- rows ----

PeripheralNameCell::PeripheralNameCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_nameLabel = InfoLabel(0x28282D, 16);
    m_valueLabel = InfoLabel(0xADB0B5, 16);
    m_valueLabel->setTextAlignment(NSTextAlignment::Right);
    m_arrowView = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
    contentView()->addSubview(m_nameLabel);
    contentView()->addSubview(m_valueLabel);
    contentView()->addSubview(m_arrowView);
}

void PeripheralNameCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double w = b.size.width, h = b.size.height;
    CGSize arrow = m_arrowView->image() ? m_arrowView->image()->size() : CGSize{8, 13};
    if (arrow.width <= 0 || arrow.height <= 0) arrow = {8, 13};
    m_arrowView->setFrame({{w - 15 - arrow.width, (h - arrow.height) / 2}, arrow});
    m_nameLabel->setFrame({{15, (h - 20) / 2}, {120, 20}});
    const double valueRight = w - 15 - arrow.width - 7;
    m_valueLabel->setFrame({{150, (h - 20) / 2}, {std::max(0.0, valueRight - 150), 20}});
}

PeripheralAddressCell::PeripheralAddressCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_nameLabel = InfoLabel(0x28282D, 16);
    m_hintLabel = InfoLabel(0xADB0B5, 12);
    m_valueLabel = InfoLabel(0x28282D, 16);
    m_valueLabel->setTextAlignment(NSTextAlignment::Right);
    contentView()->addSubview(m_nameLabel);
    contentView()->addSubview(m_hintLabel);
    contentView()->addSubview(m_valueLabel);
}

void PeripheralAddressCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double w = b.size.width, h = b.size.height;
    m_nameLabel->setFrame({{15, 13}, {std::max(0.0, w - 130), 20}});
    m_hintLabel->setFrame({{15, 13 + 20 + 7}, {std::max(0.0, w - 130), 15}});
    m_valueLabel->setFrame({{w - 15 - 100, (h - 20) / 2}, {100, 20}});
}

// ---- screen ----

PeripheralInfoViewController::~PeripheralInfoViewController() { m_bindings.dispose(); }

void PeripheralInfoViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setTitle(InfoText("MyDevice"));
    UIView* root = view();
    m_tableView = make<UITableView>(root->bounds(), UITableViewStyle::Grouped);
    m_tableView->setAccessibilityIdentifier("peripheralInfoTable");
    m_tableView->setSeparatorInset({0, 0, 0, 0});
    m_tableView->setSeparatorColor(UIColor::colorWithRGB24(0xECEDEE));
    m_tableView->registerClass<PeripheralNameCell>(PeripheralNameCell::kReuseIdentifier);
    m_tableView->registerClass<PeripheralAddressCell>(PeripheralAddressCell::kReuseIdentifier);
    auto self = std::dynamic_pointer_cast<PeripheralInfoViewController>(ref());
    m_tableView->setDataSource(self);
    m_tableView->setDelegate(self);
    root->addSubview(m_tableView);
    setViewModel(ZMViewModel::create<PeripheralInfomationViewModel>());
}

void PeripheralInfoViewController::viewDidLayoutSubviews() {
    ZMViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    const double top = PeripheralContentTop(*this);
    m_tableView->setFrame({{0, top}, {b.size.width, std::max(0.0, b.size.height - top)}});
}

void PeripheralInfoViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto vm = infoViewModel();
    if (!vm) return;
    std::weak_ptr<PeripheralInfoViewController> weak = std::dynamic_pointer_cast<PeripheralInfoViewController>(ref());
    m_bindings.add(vm->electricity.signal().subscribe([weak](const std::string&) {
        if (auto s = weak.lock()) s->m_tableView->reloadData();
    }));
    m_bindings.add(vm->service()->connectDeviceSignal.signal().subscribe([weak](const PeripheralConnectRecord& r) {
        auto s = weak.lock();
        if (s && r.connectState == 0) s->close();
    }));
}

void PeripheralInfoViewController::close() {
    UINavigationController* nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    for (size_t i = 1; i < stack.size(); ++i) {
        if (stack[i].get() == this) {
            nav->popToViewController(stack[i - 1].get(), true);
            return;
        }
    }
}

void PeripheralInfoViewController::onDisconnectButtonClicked() {
    if (auto vm = infoViewModel()) vm->disconnectDevice();
    close();
}

long PeripheralInfoViewController::numberOfRowsInSection(UITableView&, long section) { return section == 0 ? 1 : 2; }

UITableViewCellRef PeripheralInfoViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto vm = infoViewModel();
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<PeripheralNameCell>(
            t.dequeueReusableCellWithIdentifier(PeripheralNameCell::kReuseIdentifier, indexPath));
        if (!cell) return make<UITableViewCell>();
        cell->setAccessibilityIdentifier("peripheralInfoName");
        cell->nameLabel()->setText(InfoText("DeviceName"));
        cell->valueLabel()->setText(vm ? vm->name : std::string());
        cell->valueLabel()->setAccessibilityIdentifier("peripheralInfoNameValue");
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PeripheralAddressCell>(
        t.dequeueReusableCellWithIdentifier(PeripheralAddressCell::kReuseIdentifier, indexPath));
    if (!cell) return make<UITableViewCell>();
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    if (indexPath.row == 0) {
        cell->setAccessibilityIdentifier("peripheralInfoMac");
        cell->nameLabel()->setText(InfoText("MacAddress"));
        cell->hintLabel()->setText(vm ? vm->macAddress : std::string());
        cell->valueLabel()->setText("");
        cell->valueLabel()->setAccessibilityIdentifier("");
    } else {
        cell->setAccessibilityIdentifier("peripheralInfoBattery");
        cell->nameLabel()->setText(InfoText("BatteryPower"));
        cell->hintLabel()->setText(InfoText("BatteryPowerHint"));
        cell->valueLabel()->setText(vm ? vm->electricity.get() : std::string());
        cell->valueLabel()->setAccessibilityIdentifier("peripheralInfoBatteryValue");
    }
    return cell;
}

std::optional<CGFloat> PeripheralInfoViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    return indexPath.section == 0 ? 40 : 70;
}

std::optional<CGFloat> PeripheralInfoViewController::heightForHeaderInSection(UITableView&, long) { return 40; }

std::optional<CGFloat> PeripheralInfoViewController::heightForFooterInSection(UITableView&, long section) {
    return section == 0 ? 0.01 : 240;
}

UIViewRef PeripheralInfoViewController::viewForHeaderInSection(UITableView& t, long section) {
    auto header = make<UIView>(CGRect{{0, 0}, {t.bounds().size.width, 40}});
    auto label = make<UILabel>(CGRect{{15, 10}, {t.bounds().size.width - 30, 26}});
    label->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    label->setFont(UIFont::systemFontOfSize(13));
    label->setText(InfoText(section == 0 ? "ConnectedDevice" : "PairedDevice"));
    header->addSubview(label);
    return header;
}

UIViewRef PeripheralInfoViewController::viewForFooterInSection(UITableView& t, long section) {
    if (section == 0) return nullptr;
    const double w = t.bounds().size.width;
    auto footer = make<UIView>(CGRect{{0, 0}, {w, 240}});
    auto button = make<UIButton>(CGRect{{0, 30}, {w, 48}});
    button->setAccessibilityIdentifier("peripheralDisconnect");
    button->setTitle(InfoText("DisconnectDevice"));
    button->setTitleColor(UIColor::colorWithRGB24(0xFC3D39));
    button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    button->setBackgroundColor(UIColor::whiteColor());
    button->setClipsToBounds(true);
    std::weak_ptr<PeripheralInfoViewController> weak = std::dynamic_pointer_cast<PeripheralInfoViewController>(ref());
    button->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->onDisconnectButtonClicked();
        },
        UIControlEventTouchUpInside);
    footer->addSubview(button);
    return footer;
}

std::optional<NSIndexPath> PeripheralInfoViewController::willSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    if (indexPath.section != 0) return std::nullopt;
    return indexPath;
}

void PeripheralInfoViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 0) return;
    auto rename = make<ModifyPeripheralNameViewController>();
    if (auto vm = infoViewModel()) rename->setName(vm->name);
    if (UINavigationController* nav = navigationController()) nav->pushViewController(rename, true);
}
