#include "Classes/MeetingInside/More/ZMAudioTranslationViews.h"

#include <algorithm>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/TranslateEngineAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string LanguageText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<RoomUserInfoObj> LocalUserRecord() {
    auto user = std::make_shared<RoomUserInfoObj>();
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(user.get());
    return user;
}

// Writes the language of the row as the local user's receive language; the chosen language
// (null for a row outside the list). A language without a code is not written.
std::shared_ptr<TranslateLanguageObj> WriteLanguage(const std::vector<std::shared_ptr<TranslateLanguageObj>>& list, int64_t row) {
    if (row < 0 || row >= static_cast<int64_t>(list.size()) || !list[static_cast<size_t>(row)]) return nullptr;
    std::shared_ptr<TranslateLanguageObj> chosen = list[static_cast<size_t>(row)];
    if (chosen->lan_code.empty()) return chosen;
    const auto local = LocalUserRecord();
    TranslateEngineAdaptor& adaptor = TranslateEngineAdaptor::shared();
    for (const auto& language : adaptor.getTranslateLanguageList())
        if (language && language->lan_code == chosen->lan_code)
            adaptor.writeSetReceiveLanguageWithUserID(static_cast<int32_t>(local->dwUserID), chosen->lan_code);
    return chosen;
}

void RegisterCellNib(const char* name) {
    UINib::registerBuilder(name, [name] {
        auto cell = make<ZMAudioTranslationCell>(name);
        cell->awakeFromNib();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

// The overlay over the key window, its four edges pinned.
template <class View>
std::shared_ptr<View> OverKeyWindow(std::shared_ptr<View> view) {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    if (!window || !view) return nullptr;
    view->setFrame(window->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    window->addSubview(view);
    return view;
}

CGRect ScreenBounds() { return UIScreen::mainScreen().bounds(); }

}  // namespace

// ---- the rows ----

ZMAudioTranslationCell::ZMAudioTranslationCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {}

void ZMAudioTranslationCell::awakeFromNib() {
    m_title = make<UILabel>();
    m_title->setFont(UIFont::systemFontOfSize(16));
    m_check = make<UIImageView>(UIImage::imageNamed("translation_selected"));
    m_check->setHidden(true);
    contentView()->addSubview(m_title);
    contentView()->addSubview(m_check);
    titleLabel = m_title;
    selectImagView = m_check;
}

void ZMAudioTranslationCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_title->setFrame(CGRectMake(24, 0, std::max<CGFloat>(0, b.size.width - 24 - 48), b.size.height));
    m_check->setFrame(CGRectMake(b.size.width - 24 - 20, (b.size.height - 20) / 2, 20, 20));
}

// ---- the start-up chooser ----

std::shared_ptr<ZMMainAudioTranslationView> ZMMainAudioTranslationView::create() {
    auto view = make<ZMMainAudioTranslationView>();
    view->setUp();
    return view;
}

std::shared_ptr<ZMMainAudioTranslationView> ZMMainAudioTranslationView::showMainAudioTranslationView() {
    return OverKeyWindow(create());
}

void ZMMainAudioTranslationView::installAsLanguageChooser() {
    FrontServiceLoginHost::setLanguageChooser([](std::function<void()> onSelect, std::function<void()> onDismiss) {
        auto chooser = showMainAudioTranslationView();
        if (!chooser) {
            // Nowhere to choose: the start-up cannot go on.
            if (onDismiss) onDismiss();
            return;
        }
        chooser->dismissHandler = std::move(onDismiss);
        chooser->selectHandle = std::move(onSelect);
    });
}

ZMMainAudioTranslationView::ZMMainAudioTranslationView() { setAccessibilityIdentifier("mainAudioTranslationView"); }

ZMMainAudioTranslationView::~ZMMainAudioTranslationView() {
    if (m_answered) return;
    m_answered = true;
    auto dismiss = std::move(dismissHandler);
    if (dismiss) dismiss();
}

void ZMMainAudioTranslationView::setUp() {
    // Data.
    m_sourceArr = TranslateEngineAdaptor::shared().getTranslateLanguageList();
    m_selectIndex = 0;
    // Views.
    setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.48));
    m_card = make<UIView>();
    m_card->setBackgroundColor(UIColor::whiteColor());
    m_card->layer()->setCornerRadius(20);
    m_card->setClipsToBounds(true);
    m_header = make<UIView>();
    m_header->setBackgroundColor(UIColor::whiteColor());
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(14));
    m_titleLabel->setTextColor(UIColor::colorWithRGB24(0x36424E));
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    m_titleLabel->setText(LanguageText("JoinMeetingAudioLanguageTip"));
    m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    m_table->setAccessibilityIdentifier("audioTranslationTable");
    m_table->setRowHeight(40);
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    RegisterCellNib(kCellNib);
    m_table->registerCell(kCellNib, [](const std::string&) -> UITableViewCellRef {
        return std::dynamic_pointer_cast<UITableViewCell>(UINib::loadFirstView(kCellNib));
    });
    auto me = std::static_pointer_cast<ZMMainAudioTranslationView>(shared_from_this());
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    m_line = make<UIView>();
    m_line->setBackgroundColor(UIColor::colorWithRGB24(0xAFAFBC));
    m_sure = make<UIButton>();
    m_sure->setAccessibilityIdentifier("sureButton");
    m_sure->setTitle(LanguageText("Ok"));
    m_sure->setTitleColor(UIColor::colorWithRGB24(0x409CF9));
    std::weak_ptr<ZMMainAudioTranslationView> weak = me;
    m_sure->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->onSureBtnClicked();
        },
        UIControlEventTouchUpInside);
    addSubview(m_card);
    m_card->addSubview(m_header);
    m_header->addSubview(m_titleLabel);
    m_card->addSubview(m_table);
    m_card->addSubview(m_line);
    m_card->addSubview(m_sure);
}

void ZMMainAudioTranslationView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect screen = ScreenBounds();
    const CGFloat n = static_cast<CGFloat>(m_sourceArr.size());
    const CGFloat w = std::max<CGFloat>(0, screen.size.width - 100);
    const CGFloat h = 40 * n + 140;
    const CGRect b = bounds();
    m_card->setFrame(CGRectMake((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
    m_header->setFrame(CGRectMake(0, 0, w, 90));
    m_titleLabel->setFrame(CGRectMake(27, 25, std::max<CGFloat>(0, w - 54), 40));
    m_table->setFrame(CGRectMake(0, 90, w, 40 * n));
    m_line->setFrame(CGRectMake(0, 90 + 40 * n, w, 0.5));
    m_sure->setFrame(CGRectMake(0, 90 + 40 * n + 0.5, w, 49.5));
}

UITableViewCellRef ZMMainAudioTranslationView::cellForRowAtIndexPath(UITableView& t, NSIndexPath p) {
    auto cell = std::dynamic_pointer_cast<ZMAudioTranslationCell>(t.dequeueReusableCellWithIdentifier(kCellNib));
    if (!cell) {
        cell = make<ZMAudioTranslationCell>(kCellNib);
        cell->awakeFromNib();
    }
    const auto& language = p.row < static_cast<long>(m_sourceArr.size()) ? m_sourceArr[static_cast<size_t>(p.row)] : nullptr;
    if (auto label = cell->titleLabel.lock()) label->setText(language ? language->lan_desc : std::string());
    if (auto mark = cell->selectImagView.lock()) mark->setHidden(p.row != m_selectIndex);
    cell->setAccessibilityIdentifier(language ? "language_" + language->lan_code : std::string());
    return cell;
}

void ZMMainAudioTranslationView::didSelectRowAtIndexPath(UITableView& t, NSIndexPath p) {
    m_selectIndex = p.row;
    t.reloadData();
}

void ZMMainAudioTranslationView::selectLanguageConfirm(int64_t row) { WriteLanguage(m_sourceArr, row); }

void ZMMainAudioTranslationView::onSureBtnClicked() {
    if (m_answered) return;
    m_answered = true;
    auto keep = shared_from_this();
    selectLanguageConfirm(m_selectIndex);
    auto handle = std::move(selectHandle);
    selectHandle = nullptr;
    dismissHandler = nullptr;
    if (handle) handle();
    dismissMoreAudioTranslationSelectView();
}

void ZMMainAudioTranslationView::touchesBegan(const UITouchSet&, const UIEvent&) {
    if (m_answered) return;
    m_answered = true;
    auto keep = shared_from_this();
    auto dismiss = std::move(dismissHandler);
    dismissHandler = nullptr;
    selectHandle = nullptr;
    if (dismiss) dismiss();
    dismissMoreAudioTranslationSelectView();
}

// ---- the in-meeting chooser ----

std::shared_ptr<ZMMoreAudioTranslationSelectView> ZMMoreAudioTranslationSelectView::create() {
    auto view = make<ZMMoreAudioTranslationSelectView>();
    view->setUp();
    return view;
}

std::shared_ptr<ZMMoreAudioTranslationSelectView> ZMMoreAudioTranslationSelectView::show() { return OverKeyWindow(create()); }

ZMMoreAudioTranslationSelectView::ZMMoreAudioTranslationSelectView() {
    setAccessibilityIdentifier("moreAudioTranslationSelectView");
}

void ZMMoreAudioTranslationSelectView::setUp() {
    m_sourceArr = TranslateEngineAdaptor::shared().getTranslateLanguageList();
    setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.48));
    m_sheet = make<UIView>();
    m_sheet->setBackgroundColor(UIColor::whiteColor());
    // The two top corners curved, the header and the list cut to them.
    m_sheet->layer()->setCornerRadius(20);
    m_sheet->layer()->setMaskedCorners(kCGRectMinXMinYCorner | kCGRectMaxXMinYCorner);
    m_sheet->setClipsToBounds(true);
    m_header = make<UIView>();
    m_header->setBackgroundColor(UIColor::whiteColor());
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(16));
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setText(LanguageText("ReceiveAudio"));
    m_close = make<UIImageView>(UIImage::imageNamed("more_layout_close"));
    m_close->setAccessibilityIdentifier("closeImageView");
    m_close->setUserInteractionEnabled(true);
    auto me = std::static_pointer_cast<ZMMoreAudioTranslationSelectView>(shared_from_this());
    std::weak_ptr<ZMMoreAudioTranslationSelectView> weak = me;
    m_close->addGestureRecognizer(make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->dismissMoreAudioTranslationSelectView();
    }));
    m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    m_table->setAccessibilityIdentifier("audioTranslationTable");
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    RegisterCellNib(kCellNib);
    m_table->registerCell(kCellNib, [](const std::string&) -> UITableViewCellRef {
        return std::dynamic_pointer_cast<UITableViewCell>(UINib::loadFirstView(kCellNib));
    });
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    addSubview(m_sheet);
    m_sheet->addSubview(m_header);
    m_header->addSubview(m_titleLabel);
    m_header->addSubview(m_close);
    m_sheet->addSubview(m_table);
}

void ZMMoreAudioTranslationSelectView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect screen = ScreenBounds();
    const CGFloat n = static_cast<CGFloat>(m_sourceArr.size());
    const CGFloat W = screen.size.width, H = screen.size.height;
    m_sheet->setFrame(CGRectMake(0, H - 60 - 48 * n, W, 48 * n + 60));
    m_header->setFrame(CGRectMake(0, 0, W, 60));
    m_titleLabel->setFrame(CGRectMake(24, 0, std::max<CGFloat>(0, W - 24 - 24 - 30 - 8), 60));
    m_close->setFrame(CGRectMake(W - 24 - 30, 15, 30, 30));
    m_table->setFrame(CGRectMake(0, 60, W, 48 * n));
}

long ZMMoreAudioTranslationSelectView::markedRow() const {
    const std::string current = LocalUserRecord()->strLanguage;
    if (!current.empty())
        for (size_t i = 0; i < m_sourceArr.size(); ++i)
            if (m_sourceArr[i] && m_sourceArr[i]->lan_code == current) return static_cast<long>(i);
    return 0;
}

UITableViewCellRef ZMMoreAudioTranslationSelectView::cellForRowAtIndexPath(UITableView& t, NSIndexPath p) {
    auto cell = std::dynamic_pointer_cast<ZMAudioTranslationCell>(t.dequeueReusableCellWithIdentifier(kCellNib));
    if (!cell) {
        cell = make<ZMAudioTranslationCell>(kCellNib);
        cell->awakeFromNib();
    }
    const auto& language = p.row < static_cast<long>(m_sourceArr.size()) ? m_sourceArr[static_cast<size_t>(p.row)] : nullptr;
    if (auto label = cell->titleLabel.lock()) label->setText(language ? language->lan_desc : std::string());
    if (auto mark = cell->selectImagView.lock()) mark->setHidden(p.row != markedRow());
    cell->setAccessibilityIdentifier(language ? "language_" + language->lan_code : std::string());
    return cell;
}

void ZMMoreAudioTranslationSelectView::selectLanguageConfirm(int64_t row) {
    auto chosen = WriteLanguage(m_sourceArr, row);
    if (chosen && selectHandler) selectHandler(chosen);
}

void ZMMoreAudioTranslationSelectView::didSelectRowAtIndexPath(UITableView& t, NSIndexPath p) {
    t.deselectRowAtIndexPath(p, true);
    if (m_chosen) return;
    m_chosen = true;
    auto keep = shared_from_this();
    selectLanguageConfirm(p.row);
    dismissMoreAudioTranslationSelectView();
}

void ZMMoreAudioTranslationSelectView::touchesBegan(const UITouchSet&, const UIEvent&) { dismissMoreAudioTranslationSelectView(); }
