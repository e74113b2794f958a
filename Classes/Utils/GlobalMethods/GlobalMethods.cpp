#include "Classes/Utils/GlobalMethods/GlobalMethods.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Base64Text.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Text.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string RandomOver(int32_t length, const char* alphabet, size_t size) {
    if (length <= 0) return "";
    if (length > GlobalMethods::kMaxRandomLength) {
        debugPrint("a random text of " + std::to_string(length) + " characters was asked; none made");
        return "";
    }
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, size - 1);
    std::string out(static_cast<size_t>(length), ' ');
    for (char& c : out) c = alphabet[pick(engine)];
    return out;
}

std::vector<std::string> SplitDots(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Texts compared with digit runs read as numbers.
int NumericCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            std::string ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            ra.erase(0, std::min(ra.find_first_not_of('0'), ra.size()));
            rb.erase(0, std::min(rb.find_first_not_of('0'), rb.size()));
            if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
            if (ra != rb) return ra < rb ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// What the helpers use of a fresh client configuration record (its defaults without a container).
struct ClientConfigValues {
    int32_t edition = 1;
    std::string version;
};

ClientConfigValues FreshClientConfig() {
    ClientConfigObj config;
    if (auto adaptor = ConfDataContainerAdaptor::getInstance().config()) adaptor->ReadClientConfig(&config);
    return ClientConfigValues{config.edition, config.strClientVersion};
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int SystemMajor() { return std::atoi(UIDevice::currentDevice().systemVersion().c_str()); }

bool SystemAtLeast(int major, int minor) {
    const std::string v = UIDevice::currentDevice().systemVersion();
    int a = 0, b = 0;
    std::sscanf(v.c_str(), "%d.%d", &a, &b);
    return a > major || (a == major && b >= minor);
}

UIWindowRef AppWindow() {
    UIApplicationDelegate* d = UIApplication::sharedApplication().delegate();
    return d ? d->window() : nullptr;
}

void MakeAppWindowKey() {
    if (UIWindowRef w = AppWindow()) w->makeKeyAndVisible();
}

// "scheme:rest" with a well-formed scheme and no blanks or control characters.
bool LooksLikeURL(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(letter || (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.')))) return false;
    }
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

std::shared_ptr<UIAlertController> UpdateAlert(const std::string& message) {
    const std::string title = getCommonStringByKey("versionUpdate");
    auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyle::Alert);
    TextAttributes titleFont;
    titleFont.font = UIFont::systemFontOfSize(20);
    alert->setAttributedTitle(NSAttributedString(title, titleFont));
    TextAttributes messageFont;
    messageFont.font = UIFont::systemFontOfSize(17);
    alert->setAttributedMessage(NSAttributedString(message, messageFont), NSTextAlignment::Left);
    return alert;
}

}  // namespace

// ---- texts ----

std::string GlobalMethods::randomStringWithLength(int32_t length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return RandomOver(length, kAlphabet, sizeof kAlphabet - 1);
}

std::string GlobalMethods::randomNumberStringWithLength(int32_t length) {
    static const char kDigits[] = "0123456789";
    return RandomOver(length, kDigits, sizeof kDigits - 1);
}

std::string GlobalMethods::splicingStrWithArray(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += t;
    return out;
}

std::string GlobalMethods::base64Encode(const std::string& text) {
    return Base64Encode(Value::Bytes(text.begin(), text.end()));
}

int GlobalMethods::compareWithVersion1(const std::string& version1, const std::string& version2) {
    const std::vector<std::string> a = SplitDots(version1), b = SplitDots(version2);
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int c = NumericCompare(i < a.size() ? a[i] : "0", i < b.size() ? b[i] : "0");
        if (c != 0) return c;
    }
    return 0;
}

Value GlobalMethods::dictionaryWithJsonString(const std::string& text) {
    std::optional<Value> v = Value::fromJson(text);
    return v ? *v : Value();
}

Value GlobalMethods::dictionaryWithTransferredData(const std::string& text) {
    if (text.empty()) return Value();
    int depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) return Value();
    }
    if (depth != 0) return Value();
    // One pass for the whole rewrite: "(" and ")" become braces, each key gets its closing
    // quote before ":" and the next its opening quote after ",", and a "#" reads as ":".
    std::string json;
    json.reserve(text.size() * 2 + 1);
    for (char c : text) {
        switch (c) {
            case '(': json += '{'; break;
            case ')': json += '}'; break;
            case ':': json += "\":"; break;
            case ',': json += ",\""; break;
            case '#': json += ':'; break;
            default: json += c; break;
        }
    }
    json = json.substr(0, 1) + "\"" + json.substr(1);
    return dictionaryWithJsonString(json);
}

// ---- edition, version, deployment ----

bool GlobalMethods::isZBMeetingStand() { return FreshClientConfig().edition == 1; }

std::string GlobalMethods::productVersion() { return FreshClientConfig().version; }

std::string GlobalMethods::getAppkey() { return getAppkey(Bundle::main(), isZBMeetingStand()); }

std::string GlobalMethods::getAppkey(const Bundle& bundle, bool standardEdition) {
    const ZMDeployment deployment = ZMDeployment::fromBundle(bundle);
    if (!standardEdition) return deployment.text("AnalyticsAppKeyOther");
    const bool development = bundle.infoDictionary()["isDevelopment"].asBool();
    return deployment.text(development ? "AnalyticsAppKeyStandardDevelopment" : "AnalyticsAppKeyStandardRelease");
}

std::string GlobalMethods::getQPLLink() { return getQPLLink(Bundle::main()); }

std::string GlobalMethods::getQPLLink(const Bundle& bundle) {
    const bool development = bundle.infoDictionary()["isDevelopment"].asBool();
    return ZMDeployment::fromBundle(bundle).text(development ? "AnalyticsCollectorDevelopment"
                                                             : "AnalyticsCollectorRelease");
}

std::string GlobalMethods::getBundleID() { return Bundle::main().infoDictionary()["CFBundleIdentifier"].asText(); }

std::string GlobalMethods::storePage() {
    return ZMDeployment::main().text(isZBMeetingStand() ? "AppStorePageStandard" : "AppStorePageOther");
}

// ---- languages ----

std::string GlobalMethods::languageCodeFor(const std::string& language) {
    if (StartsWith(language, "zh-Hans")) return "zh_cn";
    if (StartsWith(language, "zh-Hant")) return "zh_tw";
    return "en";
}

std::string GlobalMethods::h5LanguageCodeFor(const std::string& language) {
    if (StartsWith(language, "zh-Hans")) return "zh-cn";
    if (StartsWith(language, "zh-Hant")) return "zh-tw";
    return "en-us";
}

bool GlobalMethods::isLanguageNotZh(const std::string& first) {
    for (const char* exact : {"zh-Hant", "zh-HK", "zh-TW", "zh-Hans"})
        if (first == exact) return false;
    for (const char* prefix : {"zh-Hant", "yue-Hant", "yue-Hans", "zh-Hans"})
        if (StartsWith(first, prefix)) return false;
    return true;
}

std::string GlobalMethods::getCurrentLanguage() {
    return languageCodeFor(ZMCommonString::instance().getDefaultLanguage());
}

std::string GlobalMethods::h5CurrentLanguage() {
    return h5LanguageCodeFor(ZMCommonString::instance().getDefaultLanguage());
}

std::string GlobalMethods::imageNamedString(const std::string& name) { return name + getCurrentLanguage(); }

bool GlobalMethods::isCurrentLanguageNotZh() {
    const std::vector<std::string> languages = Locale::preferredLanguages();
    return isLanguageNotZh(languages.empty() ? std::string() : languages.front());
}

// ---- time ----

double GlobalMethods::currentTimeInterval() { return WallClock::Now(); }

double GlobalMethods::localCurrentTime() {
    const double now = WallClock::Now();
    const time_t t = static_cast<time_t>(now);
    struct tm local {};
    localtime_r(&t, &local);
    return now + static_cast<double>(local.tm_gmtoff);
}

std::string GlobalMethods::timestampToString(int64_t secondsSince1970, const std::string& format) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    if (!localtime_r(&t, &local)) return "";
    std::string out;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        size_t n = 1;
        while (i + n < format.size() && format[i + n] == c) ++n;
        char buf[16];
        auto put = [&](int v, int width) {
            std::snprintf(buf, sizeof buf, "%0*d", width, v);
            out += buf;
        };
        switch (c) {
            case 'y': put(n == 2 ? (local.tm_year + 1900) % 100 : local.tm_year + 1900, n == 2 ? 2 : 4); break;
            case 'M': put(local.tm_mon + 1, static_cast<int>(std::min<size_t>(n, 2))); break;
            case 'd': put(local.tm_mday, static_cast<int>(std::min<size_t>(n, 2))); break;
            case 'H': put(local.tm_hour, static_cast<int>(std::min<size_t>(n, 2))); break;
            case 'm': put(local.tm_min, static_cast<int>(std::min<size_t>(n, 2))); break;
            case 's': put(local.tm_sec, static_cast<int>(std::min<size_t>(n, 2))); break;
            default: out.append(format, i, n); break;
        }
        i += n;
    }
    return out;
}

// ---- device, screens, process ----

bool GlobalMethods::isiPhoneX() {
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone) return false;
    if (SystemMajor() < 11) return false;
    const UIWindowRef window = AppWindow();
    if (!window) return false;
    const CGFloat bottom = window->safeAreaInsets().bottom;
    return bottom == 21 || bottom == 34;
}

UIViewController* GlobalMethods::currentViewController() {
    const UIWindowRef window = AppWindow();
    UIViewController* vc = window ? window->rootViewController().get() : nullptr;
    while (vc) {
        if (UIViewController* presented = vc->presentedViewController()) {
            if (dynamic_cast<UIAlertController*>(presented)) break;
            vc = presented;
        } else if (auto* nav = dynamic_cast<UINavigationController*>(vc)) {
            if (nav->viewControllers().empty()) break;
            vc = nav->viewControllers().back().get();
        } else if (auto* tabs = dynamic_cast<UITabBarController*>(vc)) {
            UIViewController* selected = tabs->selectedViewController();
            if (!selected) break;
            vc = selected;
        } else {
            break;
        }
    }
    if (vc && !vc->childViewControllers().empty()) return vc->childViewControllers().back().get();
    return vc;
}

void GlobalMethods::setStatusBarBackgroundColor(const UIColor&) {}

std::optional<UIColor> GlobalMethods::getStatusBarBackgroundColor() { return std::nullopt; }

double GlobalMethods::getCPUUsage() {
    // The process's CPU time from its CPU-time clock (nanoseconds). Its threads' times are
    // brought up to date at their clock ticks, so a reading over a few microseconds can take in
    // a whole tick of another thread (or, from the tick counts of /proc/self/stat, of this one)
    // and read as hundreds of cores: a call less than kMinWindow after the last measurement
    // gives that measurement again. The first call measures from the process's start
    // (starttime, field 22 of /proc/self/stat, against /proc/uptime).
    constexpr double kMinWindow = 0.1;  // seconds
    static std::mutex mutex;
    static double lastCpu = -1, lastNow = 0, lastUsage = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Both ends of the interval are taken outside the CPU-time reading, so that the interval
    // holds all the CPU time counted.
    const auto steadyNow = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double readStart = steadyNow();
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    const double cpu = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    const double now = steadyNow();
    double elapsed;
    double used;
    if (lastCpu < 0) {
        std::ifstream stat("/proc/self/stat");
        std::string line;
        if (!std::getline(stat, line)) return 0;
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) return 0;
        std::istringstream fields(line.substr(close + 2));
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // f[0] is field 3 (state).
        if (f.size() < 20) return 0;
        const long hz = sysconf(_SC_CLK_TCK);
        if (hz <= 0) return 0;
        double started = 0;
        try {
            started = std::stod(f[19]);
        } catch (const std::exception&) {
            return 0;
        }
        std::ifstream uptimeFile("/proc/uptime");
        double uptime = 0;
        if (!(uptimeFile >> uptime)) return 0;
        elapsed = uptime - started / static_cast<double>(hz);
        used = cpu;
    } else {
        if (now - lastNow < kMinWindow) return lastUsage;
        elapsed = now - lastNow;
        used = cpu - lastCpu;
    }
    lastCpu = cpu;
    lastNow = readStart;
    if (elapsed <= 0) return lastUsage = 0;
    // What the ticks still leave over is cut at all of the machine's cores.
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    return lastUsage = std::clamp(used / elapsed * 100.0, 0.0, 100.0 * cores);
}

double GlobalMethods::getMemoryUsage() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return -1;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return -1;
    return static_cast<double>((resident * static_cast<unsigned long long>(page)) >> 20);
}

void GlobalMethods::requestAppReviewAlert() {
    if (!SystemAtLeast(10, 3)) return;
    if (UIWindow* key = UIApplication::sharedApplication().keyWindow()) key->endEditing(true);
    SKStoreReviewController::requestReview();
}

void GlobalMethods::openURL(const std::string& url) {
    if (url.size() <= 1) return;
    std::string address = url;
    if (address.back() == ';') {
        address.pop_back();
        debugPrint("delete ;");
    }
    UIApplication::sharedApplication().openURL(address);
}

// ---- view builders ----

void GlobalMethods::noticeView(UIView& view, const std::string& text) {
    const UIFont font = UIFont::systemFontOfSize(15);
    const CGFloat measured = TextMeasurer::shared()->sizeOf(text, font, CGSize{250, 1}).width;
    const CGFloat w = view.bounds().size.width;
    auto label = make<UILabel>(CGRectMake((w - measured) / 2, 0, measured, 18));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(UIColor::colorWithRGBA(199 / 255.0, 204 / 255.0, 209 / 255.0, 1));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setAccessibilityIdentifier("noticeLabel");
    view.addSubview(label);
    const CGFloat lineWidth = (w - measured - 70) / 2;
    const UIColor lineColor = UIColor::colorWithRGBA(221 / 255.0, 217 / 255.0, 222 / 255.0, 1);
    auto left = make<UIView>(CGRectMake(30, 8.5, lineWidth, 0.5));
    left->setBackgroundColor(lineColor);
    view.addSubview(left);
    auto right = make<UIView>(CGRectMake((w - measured) / 2 + measured + 5, 8.5, lineWidth, 0.5));
    right->setBackgroundColor(lineColor);
    view.addSubview(right);
}

std::shared_ptr<UIView> GlobalMethods::CommonLoginPanelwithFrame(const CGRect& frame, const std::string& title,
                                                                 const std::string& subTitle,
                                                                 const std::shared_ptr<UIView>& user,
                                                                 const std::shared_ptr<UIView>& pwd) {
    const UIFont font = UIFont::systemFontOfSize(16);
    auto panel = make<UIView>(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, 88));
    panel->setBackgroundColor(UIColor::whiteColor());
    panel->layer()->setCornerRadius(6);
    const auto measurer = TextMeasurer::shared();
    const CGFloat labelWidth =
        std::max(measurer->sizeOf(title, font, CGSize{200, kUnlimited}).width,
                 measurer->sizeOf(subTitle, font, CGSize{200, kUnlimited}).width) + 6;
    auto line = make<UIView>(CGRectMake(0, 43.5, frame.size.width, 0.5));
    line->setBackgroundColor(UIColor::colorWithRGBA(227 / 255.0, 229 / 255.0, 233 / 255.0, 1));
    panel->addSubview(line);
    const CGFloat fieldX = 10 + labelWidth + 20;
    auto row = [&](const std::string& text, const std::shared_ptr<UIView>& field, CGFloat y) {
        auto label = make<UILabel>(CGRectMake(10, y, labelWidth, 44));
        label->setText(text);
        label->setFont(font);
        label->setTextAlignment(NSTextAlignment::Right);
        panel->addSubview(label);
        if (field) {
            field->setFrame(CGRectMake(fieldX, y, std::max<CGFloat>(0, frame.size.width - fieldX), 44));
            if (auto* input = dynamic_cast<UITextField*>(field.get())) input->setFont(font);
            panel->addSubview(field);
        }
    };
    row(title, user, 0);
    row(subTitle, pwd, 44);
    return panel;
}

// ---- alerts and sheets ----

void GlobalMethods::showTip(const std::string& text, const UIViewControllerRef& vc, std::function<void()> completion) {
    DispatchQueue::main().async([text, vc, completion = std::move(completion)]() mutable {
        auto alert = UIAlertController::alertControllerWithTitle(text, "", UIAlertControllerStyle::Alert);
        if (vc) vc->presentViewController(alert, true);
        DispatchQueue::main().after(kTipMilliseconds, [alert, completion = std::move(completion)]() mutable {
            alert->dismissViewController(true, [completion = std::move(completion)] {
                if (completion) completion();
            });
        });
    });
}

void GlobalMethods::shareMeetingRoom(const UIViewControllerRef& vc, const std::shared_ptr<UIView>& view,
                                     const UIBarButtonItemRef& item, const std::string& urlString, bool isButton) {
    if (!LooksLikeURL(urlString)) {
        debugPrint("the share address \"" + urlString.substr(0, 200) + "\" is no URL; nothing shared");
        return;
    }
    DispatchQueue::main().async([vc, view, item, urlString, isButton] {
        std::vector<UIActivityItem> items = {
            UIActivityItem::Text(getCommonStringByKey("joinTheMeeting")),
            UIActivityItem::URL(urlString),
            UIActivityItem::Image(UIImage::imageNamed("ShareLogo")),
        };
        auto sheet = make<UIActivityViewController>(std::move(items));
        sheet->setExcludedActivityTypes(
            {UIActivityTypeAirDrop, UIActivityTypeCopyToPasteboard, UIActivityTypeAddToReadingList});
        if (!vc) return;
        if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
            UIPopoverPresentationController* popover = sheet->popoverPresentationController();
            if (!popover) return;
            if (isButton) {
                popover->setSourceView(view);
                if (view) popover->setSourceRect(view->bounds());
            } else {
                popover->setBarButtonItem(item);
                if (item && item->customView) popover->setSourceRect(item->customView->bounds());
            }
        }
        vc->presentViewController(sheet, true);
    });
}

void GlobalMethods::forceUpdate(const UIViewControllerRef& vc, const std::string& newVersion,
                                const std::optional<std::string>& downloadUrl, bool isNewServer,
                                const std::string& introduction, std::function<void()> clickCallback) {
    const std::string address =
        (!downloadUrl || !isNewServer || downloadUrl->empty()) ? storePage() : *downloadUrl;
    auto alert = UpdateAlert(newVersion + getCommonStringByKey("forceUpdate") + "\n" + introduction);
    auto callback = std::make_shared<std::function<void()>>(std::move(clickCallback));
    auto exit = UIAlertAction::actionWithTitle(getCommonStringByKey("v2_Exit"), UIAlertActionStyle::Default,
                                               [callback](UIAlertAction&) {
                                                   MakeAppWindowKey();
                                                   if (*callback) (*callback)();
                                               });
    if (SystemAtLeast(9, 0)) exit->setTitleTextColor(UIColor::blackColor());
    auto update = UIAlertAction::actionWithTitle(getCommonStringByKey("immediatelyUpdate"), UIAlertActionStyle::Default,
                                                 [callback, address](UIAlertAction&) {
                                                     if (*callback) (*callback)();
                                                     MakeAppWindowKey();
                                                     openURL(address);
                                                 });
    alert->addAction(exit);
    alert->addAction(update);
    if (vc) vc->presentViewController(alert, true);
}

void GlobalMethods::optinalUpdate(const UIViewControllerRef& vc, const std::string& newVersion,
                                  const std::optional<std::string>& downloadUrl, bool isNewServer,
                                  const std::string& introduction, std::function<void()> clickCallback,
                                  std::function<void()> laterCallback) {
    const bool useStore = !downloadUrl || !isNewServer || zmext::zm_isEmptyString(*downloadUrl) ||
                          !UIApplication::sharedApplication().canOpenURL(*downloadUrl);
    const std::string address = useStore ? storePage() : *downloadUrl;
    auto alert = UpdateAlert(getCommonStringByKey("discoverNewVersion") + newVersion +
                             getCommonStringByKey("suggestUpdate") + "\n" + introduction);
    auto later = UIAlertAction::actionWithTitle(getCommonStringByKey("later"), UIAlertActionStyle::Default,
                                                [laterCallback = std::move(laterCallback)](UIAlertAction&) {
                                                    MakeAppWindowKey();
                                                    if (laterCallback) laterCallback();
                                                });
    if (SystemAtLeast(9, 0)) later->setTitleTextColor(UIColor::blackColor());
    auto update = UIAlertAction::actionWithTitle(getCommonStringByKey("immediatelyUpdate"), UIAlertActionStyle::Default,
                                                 [clickCallback = std::move(clickCallback), address](UIAlertAction&) {
                                                     MakeAppWindowKey();
                                                     openURL(address);
                                                     if (clickCallback) clickCallback();
                                                 });
    alert->addAction(later);
    alert->addAction(update);
    if (vc) vc->presentViewController(alert, true);
}

void GlobalMethods::pushPrivacyAlert() {
    const UIWindowRef window = AppWindow();
    const UIViewControllerRef root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    auto alert = UIAlertController::alertControllerWithTitle(getCommonStringByKey("RegistrationAgreementPrivacyStatement"),
                                                             getCommonStringByKey("RegistrationAgreementPrivacyStatementDetail"),
                                                             UIAlertControllerStyle::Alert);
    auto openPage = [](const char* path) {
        const std::optional<std::string> host = ZMDeployment::main().find("PagesHost");
        if (host) {
            UIApplication::sharedApplication().openURL(*host + path);
        } else {
            debugPrint(std::string("Deployment.plist has no \"PagesHost\"; ") + path + " not opened");
        }
        pushPrivacyAlert();
    };
    alert->addAction(UIAlertAction::actionWithTitle(getCommonStringByKey("RegistrationAgreement"),
                                                    UIAlertActionStyle::Default,
                                                    [openPage](UIAlertAction&) { openPage("/common/agreement.html"); }));
    alert->addAction(UIAlertAction::actionWithTitle(getCommonStringByKey("PrivacyStatement"), UIAlertActionStyle::Default,
                                                    [openPage](UIAlertAction&) { openPage("/common/Privacy.html"); }));
    alert->addAction(UIAlertAction::actionWithTitle(getCommonStringByKey("Agree"), UIAlertActionStyle::Default,
                                                    [](UIAlertAction&) {
                                                        UserDefaults& defaults = UserDefaults::standard();
                                                        defaults.set(kPrivacyStatementKey, true);
                                                        defaults.synchronize();
                                                    }));
    alert->addAction(
        UIAlertAction::actionWithTitle(getCommonStringByKey("Disagree"), UIAlertActionStyle::Cancel, nullptr));
    root->presentViewController(alert, true);
}

bool GlobalMethods::pushPrivacyHint() {
    if (!isZBMeetingStand()) return true;
    UserDefaults& defaults = UserDefaults::standard();
    const std::string stored = defaults.text("CFBundleVersion");
    const std::string running = Bundle::main().infoDictionary()["CFBundleVersion"].asText();
    if (defaults.boolean(kPrivacyStatementKey) && stored == running) return true;
    pushPrivacyAlert();
    return false;
}
