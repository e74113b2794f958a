#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace contactsui {

CGFloat ContentTop(UIViewController& screen) {
    CGFloat top = screen.view()->safeAreaInsets().top;
    UINavigationController* nav = screen.navigationController();
    if (nav && !nav->isNavigationBarHidden()) {
        UINavigationBar* bar = nav->navigationBar();
        const CGRect barRect = bar->convertRectToView(bar->bounds(), screen.view());
        top = std::max(top, barRect.origin.y + barRect.size.height);
    }
    return top;
}

void LayoutTable(UIViewController& screen, UITableView& table, CGFloat top, CGFloat bottomInset,
                 EmptyDataSet* emptyDataSet) {
    const CGRect b = screen.view()->bounds();
    table.setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top - bottomInset)));
    if (emptyDataSet && emptyDataSet->isEmptyDataSetVisible()) emptyDataSet->reloadEmptyDataSet();
}

std::string CountText(const std::string& format, size_t count) {
    static const char* const kConversions[] = {"%zd", "%zu", "%ld", "%lu", "%d", "%@"};
    size_t best = std::string::npos, length = 0;
    for (const char* c : kConversions) {
        const size_t at = format.find(c);
        if (at < best) best = at, length = std::char_traits<char>::length(c);
    }
    if (best == std::string::npos) return format + " " + std::to_string(count);
    return format.substr(0, best) + std::to_string(count) + format.substr(best + length);
}

std::shared_ptr<UIView> MakeCountFooter(const std::shared_ptr<UILabel>& label, const UIColor& background) {
    const CGFloat width = UIScreen::mainScreen().bounds().size.width;
    auto footer = make<UIView>(CGRectMake(0, 0, width, 100));
    footer->setBackgroundColor(background);
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextColor(zmext::zm_rgbByHexString("#ADB0B5"));
    footer->addSubview(label);
    return footer;
}

void SetCountText(UILabel& label, const std::string& text) {
    label.setText(text);
    const CGSize size = label.intrinsicContentSize();
    const CGFloat width = label.superview() ? label.superview()->bounds().size.width
                                            : UIScreen::mainScreen().bounds().size.width;
    label.setFrame(CGRectMake((width - size.width) / 2, 25, size.width, size.height));
}

}  // namespace contactsui
