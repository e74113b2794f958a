// App-wide helpers: random texts, the edition and the client version, the analytics key and
// collector, language codes, device and screen tests, the controller on top, small view
// builders, the tip, the room-share sheet, the forced and optional update alerts, the privacy
// notice shown until the user agrees, version comparison, loose key-value texts, time texts,
// process readings, the review prompt and opening addresses.
//
// No state of its own: the edition and the version come from a fresh client configuration
// record of the data container each call (the record's defaults while no container runs),
// the deployment's addresses and keys from the bundle's Deployment.plist (ZMDeployment), the
// privacy agreement from the user defaults ("kPrivacyStatement").
//
// Threads: showTip and shareMeetingRoom may be called from any thread (they hop to the main
// queue); the other view and alert helpers run on the main thread; the value helpers are safe
// on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/uikit/UIViewController.h"

class GlobalMethods {
public:
    // The user-defaults key of the privacy agreement.
    static constexpr const char* kPrivacyStatementKey = "kPrivacyStatement";
    // Longest random text made; a longer one asked gives "" and a console line.
    static constexpr int32_t kMaxRandomLength = 65536;
    // How long a tip shows, in milliseconds.
    static constexpr uint32_t kTipMilliseconds = 1400;

    // ---- texts ----
    static std::string randomStringWithLength(int32_t length);
    static std::string randomNumberStringWithLength(int32_t length);
    static std::string splicingStrWithArray(const std::vector<std::string>& texts);
    static std::string base64Encode(const std::string& text);
    // -1, 0 or 1: parts split at "." compared in turn, digit runs by value, a missing part as "0".
    static int compareWithVersion1(const std::string& version1, const std::string& version2);
    // The JSON text parsed; null when it is not JSON.
    static zmplatform::Value dictionaryWithJsonString(const std::string& text);
    // "(a:1,b:2)" read as the JSON {"a":1,"b":2}; null for "", for text that does not parse
    // and for unbalanced parentheses. A "#" in the text reads as ":".
    static zmplatform::Value dictionaryWithTransferredData(const std::string& text);

    // ---- edition, version, deployment ----
    static bool isZBMeetingStand();
    static std::string productVersion();
    // Info.plist's "isDevelopment" picks the key (standard edition) and the collector.
    static std::string getAppkey();
    static std::string getAppkey(const zmplatform::Bundle& bundle, bool standardEdition);
    static std::string getQPLLink();
    static std::string getQPLLink(const zmplatform::Bundle& bundle);
    static std::string getBundleID();

    // ---- languages ----
    // "zh_cn", "zh_tw" or "en" by the app language (ZMCommonString's getDefaultLanguage).
    static std::string getCurrentLanguage();
    // "zh-cn", "zh-tw" or "en-us".
    static std::string h5CurrentLanguage();
    static std::string imageNamedString(const std::string& name);
    // By the device's first preferred language.
    static bool isCurrentLanguageNotZh();
    static std::string languageCodeFor(const std::string& language);
    static std::string h5LanguageCodeFor(const std::string& language);
    static bool isLanguageNotZh(const std::string& firstPreferred);

    // ---- time ----
    static double currentTimeInterval();
    // Now shifted by the local time zone's offset, so that its UTC reading is local time.
    static double localCurrentTime();
    // The date in the local time zone with a format of "yyyy", "MM", "dd", "HH", "mm", "ss"
    // fields and literal characters.
    static std::string timestampToString(int64_t secondsSince1970, const std::string& format);

    // ---- device, screens, process ----
    // A phone on system 11 or later whose app window has a bottom safe-area inset of 21 or 34.
    static bool isiPhoneX();
    // From the app window's root: presented controllers (an alert's presenter is the answer),
    // navigation tops, tab selections; then the last child controller, if any.
    static zmplatform::UIViewController* currentViewController();
    // Nothing on this platform (no system status-bar view): the getter answers none.
    static void setStatusBarBackgroundColor(const zmplatform::UIColor& color);
    static std::optional<zmplatform::UIColor> getStatusBarBackgroundColor();
    // The process's CPU use in percent of one core since the last measurement (the first: since
    // the process started); a call within a tenth of a second of the last measurement gives it
    // again. 0 when it cannot be read.
    static double getCPUUsage();
    // The resident size in whole MiB; -1 when it cannot be read.
    static double getMemoryUsage();
    static void requestAppReviewAlert();
    // Nothing for a text of 0 or 1 characters; a final ";" is dropped; then the shared
    // application opens it.
    static void openURL(const std::string& url);

    // ---- view builders ----
    static void noticeView(zmplatform::UIView& view, const std::string& text);
    static std::shared_ptr<zmplatform::UIView> CommonLoginPanelwithFrame(const zmplatform::CGRect& frame,
                                                                         const std::string& title,
                                                                         const std::string& subTitle,
                                                                         const std::shared_ptr<zmplatform::UIView>& user,
                                                                         const std::shared_ptr<zmplatform::UIView>& pwd);

    // ---- alerts and sheets ----
    // An alert titled text over vc, closed after kTipMilliseconds, then completion.
    static void showTip(const std::string& text, const zmplatform::UIViewControllerRef& vc,
                        std::function<void()> completion = nullptr);
    // The share sheet of a meeting link: "joinTheMeeting", the address, the "ShareLogo" image.
    // On a pad anchored at the view (isButton YES) or the bar item (NO). An address that is
    // no URL shows nothing (console line).
    static void shareMeetingRoom(const zmplatform::UIViewControllerRef& vc, const std::shared_ptr<zmplatform::UIView>& view,
                                 const zmplatform::UIBarButtonItemRef& item, const std::string& urlString, bool isButton);
    // The forced-update alert: "v2_Exit" and "immediatelyUpdate" both call clickCallback.
    static void forceUpdate(const zmplatform::UIViewControllerRef& vc, const std::string& newVersion,
                            const std::optional<std::string>& downloadUrl, bool isNewServer,
                            const std::string& introduction, std::function<void()> clickCallback);
    // The optional-update alert: "later" calls laterCallback, "immediatelyUpdate" clickCallback.
    static void optinalUpdate(const zmplatform::UIViewControllerRef& vc, const std::string& newVersion,
                              const std::optional<std::string>& downloadUrl, bool isNewServer,
                              const std::string& introduction, std::function<void()> clickCallback,
                              std::function<void()> laterCallback);
    // The store page of this edition (the deployment's).
    static std::string storePage();
    static void pushPrivacyAlert();
    // YES when nothing has to be shown; else shows the notice and answers NO.
    static bool pushPrivacyHint();
};
