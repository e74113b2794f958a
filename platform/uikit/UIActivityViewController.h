// The system's share sheet: what is shared (texts, addresses, images), the activities offered
// for them less the excluded ones, and a completion told which activity ran.
//
// On a phone it slides up from the bottom over the screen; on a pad it is a popover (its
// popoverPresentationController, which the caller anchors before presenting). The sheet shows
// one button per offered activity, identified "activity.<type>", and a cancel button
// "activityCancel". A press closes the sheet and then calls the completion with the activity's
// type and YES, or, for cancel, with "" and NO.
//
// The sheet last made is kept (weakly) for tests: lastMade().
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quartz/Image.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

inline constexpr const char* UIActivityTypeAirDrop = "UIActivityTypeAirDrop";
inline constexpr const char* UIActivityTypeCopyToPasteboard = "UIActivityTypeCopyToPasteboard";
inline constexpr const char* UIActivityTypeAddToReadingList = "UIActivityTypeAddToReadingList";
inline constexpr const char* UIActivityTypeMail = "UIActivityTypeMail";
inline constexpr const char* UIActivityTypeMessage = "UIActivityTypeMessage";
inline constexpr const char* UIActivityTypePrint = "UIActivityTypePrint";
inline constexpr const char* UIActivityTypeSaveToCameraRoll = "UIActivityTypeSaveToCameraRoll";

// One thing to share.
struct UIActivityItem {
    enum class Kind { Text, URL, Image };
    Kind kind = Kind::Text;
    std::string text;  // the text or the address
    UIImageRef image;

    static UIActivityItem Text(std::string t) { return UIActivityItem{Kind::Text, std::move(t), nullptr}; }
    static UIActivityItem URL(std::string u) { return UIActivityItem{Kind::URL, std::move(u), nullptr}; }
    static UIActivityItem Image(UIImageRef i) { return UIActivityItem{Kind::Image, "", std::move(i)}; }
};

class UIActivityViewController : public UIViewController {
public:
    using Completion = std::function<void(const std::string& activityType, bool completed)>;

    explicit UIActivityViewController(std::vector<UIActivityItem> items);

    const std::vector<UIActivityItem>& activityItems() const { return m_items; }
    const std::vector<std::string>& excludedActivityTypes() const { return m_excluded; }
    void setExcludedActivityTypes(std::vector<std::string> types);
    void setCompletionWithItemsHandler(Completion completion) { m_completion = std::move(completion); }

    // Every activity the system offers, and those this sheet shows (the system's less the
    // excluded), in order.
    static const std::vector<std::string>& systemActivityTypes();
    std::vector<std::string> offeredActivityTypes() const;

    // Presses the button of that activity ("" cancels); false when the sheet does not offer it.
    bool performActivity(const std::string& type);

    static std::shared_ptr<UIActivityViewController> lastMade();

    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    void rebuild();

    std::vector<UIActivityItem> m_items;
    std::vector<std::string> m_excluded;
    Completion m_completion;
    std::shared_ptr<UIView> m_sheet;
    std::vector<std::shared_ptr<UIView>> m_buttons;
    bool m_done = false;
};

// The store's review prompt. The system decides whether it shows; here each request is
// counted (for tests).
class SKStoreReviewController {
public:
    static void requestReview();
    static uint64_t requestCount();
    static void resetRequestCount();
};

}  // namespace zmplatform
