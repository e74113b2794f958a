#include "Classes/Setting/FeedbackViewController.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/FTP/RMVFtpUpload.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/Utils/Report/ZbXmlCreate.h"
#include "platform/archive/ZipArchive.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
namespace fs = std::filesystem;

namespace {

std::string FeedbackText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// A report archive nobody sends any more. It carries the crash archives' name, so one left in
// the documents folder would go out as a crash report at the next start.
void DiscardArchive(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// ---- rules ----

std::string feedback::cutUnits(const std::string& text, size_t max) {
    std::u16string units = Utf16::toUtf16(text);
    if (units.size() > max) {
        size_t end = max;
        // A pair the cut would split goes whole.
        if (end > 0 && IsHigh(units[end - 1]) && IsLow(units[end])) --end;
        units.resize(end);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
            ++i;
        } else if (IsHigh(units[i]) || IsLow(units[i])) {
            units[i] = 0xFFFD;
        }
    }
    return Utf16::toUtf8(units);
}

bool feedback::contactAccepts(const std::string& replacement) {
    return std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool feedback::isValidContact(const std::string& contact) {
    const size_t n = Utf16::length(contact);
    return n == 0 || n > 3;
}

// ---- FeedbackTextView ----

FeedbackTextView::FeedbackTextView(const CGRect& frame) : UIView(frame) {
    m_textView = make<UITextView>(bounds());
    m_textView->setAccessibilityIdentifier("tv_feedback_text");
    m_placeholder = make<VKEdgeInsetsLabel>(UIEdgeInsets{10, 12, 10, 12});
    m_placeholder->setAccessibilityIdentifier("tv_feedback_placeholder");
    m_placeholder->setFont(UIFont::systemFontOfSize(18));
    m_placeholder->setNumberOfLines(0);
    m_placeholder->setBackgroundColor(UIColor::clearColor());
    m_placeholder->setText(FeedbackText("questions"));
    m_placeholder->setUserInteractionEnabled(false);
    addSubview(m_textView);
    addSubview(m_placeholder);
}

void FeedbackTextView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_textView->setFrame(b);
    const CGSize fit = m_placeholder->sizeThatFits({b.size.width, b.size.height});
    m_placeholder->setFrame({{0, 0}, {b.size.width, std::min(fit.height, b.size.height)}});
}

// ---- ZMLogUpdateProgressView ----

ZMLogUpdateProgressView::ZMLogUpdateProgressView(const CGRect& frame) : UIView(frame) {
    setAccessibilityIdentifier("logUpdateProgressView");
    setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.48));
    m_card = make<UIView>();
    m_card->setBackgroundColor(UIColor::whiteColor());
    m_card->layer()->setCornerRadius(8);
    m_card->setClipsToBounds(true);
    m_tipLabel = make<UILabel>();
    m_tipLabel->setAccessibilityIdentifier("logUploadingTip");
    m_tipLabel->setText(FeedbackText("logUploading"));
    m_tipLabel->setFont(UIFont::systemFontOfSize(17));
    m_tipLabel->setTextAlignment(NSTextAlignment::Center);
    m_progressView = make<UIProgressView>();
    m_progressView->setAccessibilityIdentifier("logUploadProgress");
    m_progressView->setTrackTintColor(zmext::zm_rgbByHexString("e4e6e9"));
    m_progressView->setProgressTintColor(zmext::zm_rgbByHexString("3290f6"));
    m_progressView->layer()->setCornerRadius(3);
    m_progressView->setClipsToBounds(true);
    m_card->addSubview(m_tipLabel);
    m_card->addSubview(m_progressView);
    addSubview(m_card);
}

void ZMLogUpdateProgressView::setProgress(double fraction) {
    m_progress = std::clamp(fraction, 0.0, 1.0);
    m_progressView->setProgress(static_cast<float>(m_progress));
}

void ZMLogUpdateProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat cardWidth = std::max<CGFloat>(0, b.size.width - 100);
    m_card->setFrame({{50, (b.size.height - 110) / 2}, {cardWidth, 110}});
    const CGFloat inner = std::max<CGFloat>(0, cardWidth - 60);
    m_tipLabel->setFrame({{30, 38}, {inner, 20}});
    m_progressView->setFrame({{30, 38 + 20 + 16}, {inner, 6}});
}

// ---- the screen ----

FeedbackViewController::FeedbackViewController() {
    setPopGestureEnabled(false);
    setShouldNavigationBarHidden(false);
    setShouldStatusbarHidden(false);
}

FeedbackViewController::~FeedbackViewController() {
    m_timeout.cancel();
    DiscardArchive(m_archive);
    if (m_progress) m_progress->removeFromSuperview();
}

void FeedbackViewController::post(const std::string& suffix) const {
    if (SettingsServices::current().postEvent)
        SettingsServices::current().postEvent(GlobalMethods::splicingStrWithArray({m_prefix, suffix}));
}

void FeedbackViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(FeedbackText("feedback"));
    view()->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
    auto me = std::static_pointer_cast<FeedbackViewController>(ref());
    std::weak_ptr<FeedbackViewController> weak = me;

    m_sendBtn = make<UIButton>(CGRect{{0, 0}, {60, 32}});
    m_sendBtn->setAccessibilityIdentifier("sendBtn");
    m_sendBtn->setTitle(FeedbackText("send"));
    m_sendBtn->setTitleColor(zmext::zm_rgbByHexString("3290F6"));
    m_sendBtn->setTitleColor(zmext::zm_rgbByHexString("ADB0B5"), UIControlState::Disabled);
    m_sendBtn->setEnabled(false);
    m_sendBtn->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->send();
        },
        UIControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(make<UIBarButtonItem>(std::static_pointer_cast<UIView>(m_sendBtn)));

    m_headerView = make<UIView>();
    m_headerView->setBackgroundColor(UIColor::whiteColor());
    m_textView = make<FeedbackTextView>();
    m_textView->setAccessibilityIdentifier("tv_feedback");
    m_textView->textView()->setFont(UIFont::systemFontOfSize(18));
    m_textView->textView()->setTextContainerInset({10, 8, 8, 8});
    m_textView->textView()->setDelegate(me);
    m_lenLabel = make<UILabel>();
    m_lenLabel->setAccessibilityIdentifier("feedbackCounter");
    m_lenLabel->setTextAlignment(NSTextAlignment::Right);
    m_lenLabel->setFont(UIFont::systemFontOfSize(16));
    m_lenLabel->setTextColor(zmext::zm_rgbByHexString("ADB0B5"));
    m_lenLabel->setText("0/400");
    m_headerView->addSubview(m_textView);
    m_headerView->addSubview(m_lenLabel);

    m_contantView = make<UIView>();
    m_contantView->setBackgroundColor(UIColor::whiteColor());
    m_contact = make<UITextField>();
    m_contact->setAccessibilityIdentifier("feedbackContact");
    m_contact->setFont(UIFont::systemFontOfSize(18));
    m_contact->setPlaceholder(FeedbackText("contactMode"));
    m_contact->setKeyboardType(UIKeyboardType::NumberPad);
    m_contact->setDelegate(me);
    m_contact->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->contactChanged();
        },
        UIControlEventEditingChanged);
    m_contantView->addSubview(m_contact);
    view()->addSubview(m_headerView);
    view()->addSubview(m_contantView);

    // A tap on the description edits it, one outside the two fields hides the keyboard.
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        UIView* area = self->m_textView.get();
        if (CGRectContainsPoint(area->bounds(), g.locationInView(area))) {
            self->m_textView->textView()->becomeFirstResponder();
            return;
        }
        UIView* contact = self->m_contact.get();
        if (CGRectContainsPoint(contact->bounds(), g.locationInView(contact))) return;
        self->hideKeyboard();
    });
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);

    // The keyboard, for as long as the screen lives.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe<FeedbackViewController>(me, UIKeyboardWillShowNotification, DispatchQueue(),
                                           [](FeedbackViewController& s, const Notification& n) { s.keyboardWillShow(n); });
    center.observe<FeedbackViewController>(me, UIKeyboardWillHideNotification, DispatchQueue(),
                                           [](FeedbackViewController& s, const Notification&) { s.keyboardWillHide(); });
}

void FeedbackViewController::keyboardWillShow(const Notification& note) {
    if (m_contact->isFirstResponder()) avoidKeyboard(UIKeyboardFrameFromUserInfo(note.userInfo, UIKeyboardFrameEndUserInfoKey));
}

void FeedbackViewController::keyboardWillHide() { placeForm(0); }

void FeedbackViewController::textFieldDidBeginEditing(UITextField& field) {
    // From the description to the number the keyboard stays: no notification comes.
    if (&field == m_contact.get() && UIKeyboard::isVisible()) avoidKeyboard(UIKeyboard::frame());
}

void FeedbackViewController::textFieldDidEndEditing(UITextField& field) {
    if (&field == m_contact.get()) placeForm(0);
}

void FeedbackViewController::avoidKeyboard(const CGRect& keyboard) {
    // The number's container ends at least 44 points above the keyboard: the form slides up by
    // the overlap (measured where the form stands unmoved).
    const CGRect container = m_contantView->convertRectToView(m_contantView->bounds(), nullptr);
    const CGFloat bottom = container.origin.y + container.size.height + m_formShift;
    placeForm(std::max<CGFloat>(0, bottom + kKeyboardGap - keyboard.origin.y));
}

void FeedbackViewController::placeForm(double shift) {
    if (shift == m_formShift) return;
    m_formShift = shift;
    // Back in place: the layout of the orientation the screen has now.
    m_isResumeUI = shift > 0;
    UIView::animate(kKeyboardAnimation, [this] {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    });
}

void FeedbackViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    if (m_prefix == "end") orientationChangeUI();
}

void FeedbackViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    post("_feedback_load");
}

void FeedbackViewController::viewWillDisappear(bool animated) {
    ParentViewController::viewWillDisappear(animated);
    post("_feedback_back");
}

unsigned FeedbackViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

void FeedbackViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    ParentViewController::viewWillTransitionToSize(size, coordinator);
    m_landscape = size.width > size.height;
    setShouldStatusbarHidden(m_landscape);
    setNeedsStatusBarAppearanceUpdate();
    view()->setNeedsLayout();
}

void FeedbackViewController::orientationChangeUI() {
    m_landscape = true;
    view()->setNeedsLayout();
}

void FeedbackViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    const CGFloat w = view()->bounds().size.width;
    const CGFloat side = m_landscape && GlobalMethods::isiPhoneX() ? 44 : 0;
    const CGFloat areaHeight = m_landscape ? 110 : 180;
    const CGFloat top = 10 - m_formShift;
    m_headerView->setFrame({{side, top}, {w - 2 * side, areaHeight + 30}});
    m_textView->setFrame({{0, 0}, {w - 2 * side, areaHeight}});
    m_lenLabel->setFrame({{0, areaHeight + 4}, {std::max<CGFloat>(0, w - 2 * side - 12), 20}});
    m_contantView->setFrame({{side, top + areaHeight + 30 + 10}, {w - 2 * side, 48}});
    m_contact->setFrame({{12, 0}, {std::max<CGFloat>(0, w - 2 * side - 24), 48}});
}

void FeedbackViewController::hideKeyboard() {
    m_textView->textView()->resignFirstResponder();
    m_contact->resignFirstResponder();
}

bool FeedbackViewController::shouldChangeTextInRange(UITextView&, Utf16Range range, const std::string&) {
    return range.location < feedback::kDescriptionMax;
}

void FeedbackViewController::textViewDidChange(UITextView& tv) {
    std::string text = tv.text();
    if (Utf16::length(text) >= feedback::kDescriptionMax) {
        const std::string cut = feedback::cutUnits(text, feedback::kDescriptionMax);
        if (cut != text) {
            tv.undoManager().removeAllActions();
            tv.setText(cut);
            text = cut;
            std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
            DispatchQueue::main().async([weak] {
                auto self = weak.lock();
                if (!self) return;
                UITextView& view = *self->m_textView->textView();
                view.setSelectedRange({Utf16::length(view.text()), 0});
            });
        }
    }
    m_textView->placeholder_lab()->setHidden(!text.empty());
    m_sendBtn->setEnabled(!zmext::zm_isEmptyString(text));
    char counter[32];
    std::snprintf(counter, sizeof counter, "%lu/400", static_cast<unsigned long>(Utf16::length(text)));
    m_lenLabel->setText(counter);
}

bool FeedbackViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range, const std::string& replacement) {
    if (&field != m_contact.get() || replacement.empty()) return true;
    if (feedback::contactAccepts(replacement)) return true;
    field.undoManager().removeAllActions();
    return false;
}

void FeedbackViewController::contactChanged() {
    const std::string text = m_contact->text();
    if (Utf16::length(text) > feedback::kContactMax) {
        m_contact->undoManager().removeAllActions();
        m_contact->setText(feedback::cutUnits(text, feedback::kContactMax));
    }
}

bool FeedbackViewController::isValidTextFiledFormat() const { return feedback::isValidContact(m_contact->text()); }

void FeedbackViewController::removeOverlay() {
    if (m_progress) m_progress->dismiss();
    m_progress.reset();
}

void FeedbackViewController::send() {
    if (!SettingsServices::current().isEnableInterNet()) {
        messageBox("noInternetTip");
        return;
    }
    if (!isValidTextFiledFormat()) {
        showTip("formatIsIncorrect", 2.0);
        return;
    }
    m_sendBtn->setEnabled(false);
    hideKeyboard();
    removeOverlay();
    if (UIWindow* window = UIApplication::sharedApplication().keyWindow()) {
        m_progress = make<ZMLogUpdateProgressView>(window->bounds());
        m_progress->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        window->addSubview(m_progress);
    }
    m_isSendSuccess = false;
    ++m_sendId;
    zipFile();
    post("_feedback_send");
    // One time-out: a new send replaces the earlier one's.
    m_timeout.cancel();
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
    const uint64_t id = m_sendId;
    m_timeout = DispatchQueue::main().after(feedback::kSendTimeoutMs, [weak, id] {
        auto self = weak.lock();
        if (!self || self->m_sendId != id || self->m_isSendSuccess) return;
        ++self->m_sendId;  // whatever this send still reports is ignored
        // Only the job this screen started: another one (the crash reports') goes on.
        if (self->m_uploadId == id) RMVFtpUpload::sharedInstance().stop();
        self->retryAlert();
    });
}

void FeedbackViewController::zipFile() {
    const std::string desc = m_textView->textView()->text();
    const std::string contact = m_contact->text();
    const double now = WallClock::Now();
    const std::string stamp = ZbXmlCreate::formatTime(now, "%Y-%m-%d-%H-%M-%S");
    const std::string day = ZbXmlCreate::formatTime(now, "%Y-%m-%d");
    const std::string archive =
        (fs::path(DocumentsDirectory()) / (stamp + "-{" + GlobalMethods::randomNumberStringWithLength(8) + "}.zip")).string();
    m_archive = archive;
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
    const uint64_t id = m_sendId;
    ZbXmlCreate::reportQueue().async([weak, id, desc, contact, archive, day] {
        ZbXmlCreate::createXml(desc, contact, true);
        ZbXmlCreate::createLogDoc();
        const bool zipped = ZipArchive::zipFolder(ZbXmlCreate::stagingPath(), archive);
        if (!zipped) debugPrint("feedback: the report folder could not be zipped");
        DispatchQueue::main().async([weak, id, zipped, archive, day] {
            auto self = weak.lock();
            if (!self || self->m_sendId != id) {
                DiscardArchive(archive);
                return;
            }
            if (!zipped) {
                self->finishSend(false);
                return;
            }
            self->upload(archive, day);
        });
    });
}

void FeedbackViewController::upload(const std::string& archive, const std::string& day) {
    const ZMDeployment deployment = ZMDeployment::main();
    std::string address = deployment.text("CrashReportFtpHost");
    if (address.empty()) {
        finishSend(false);
        return;
    }
    if (address.back() != '/') address += "/";
    address += feedback::kRemoteFolder;
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    // While another upload (the crash reports') runs, this one waits for the time-out's retry.
    if (ftp.isSending()) return;
    ftp.setUserName(feedback::kFtpUser);
    ftp.setUserPwd(deployment.text("CrashReportFtpPassword"));
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
    const uint64_t id = m_sendId;
    ftp.setFinishBlock([weak, id, address, archive, day](bool) {
        // The day folder is there already after an earlier report of the day: the upload
        // follows whatever the folder step answered, and its own result decides.
        auto self = weak.lock();
        if (!self || self->m_sendId != id) {
            DiscardArchive(archive);
            return;
        }
        RMVFtpUpload& next = RMVFtpUpload::sharedInstance();
        next.setFtpUploadProgressBlock([weak, id](double fraction) {
            auto s = weak.lock();
            if (s && s->m_sendId == id && s->m_progress) s->m_progress->setProgress(fraction);
        });
        next.setFinishBlock([weak, id, archive](bool stored) {
            RMVFtpUpload::sharedInstance().setFtpUploadProgressBlock(nullptr);
            auto s = weak.lock();
            if (s && s->m_sendId == id) {
                s->finishSend(stored);
                return;
            }
            DiscardArchive(archive);
        });
        next.startSendFile(address + day + "/", archive);
    });
    ftp.startCreateDir(address, day);
    // An address the client refuses starts nothing.
    if (!ftp.isSending()) {
        finishSend(false);
        return;
    }
    m_uploadId = id;
}

void FeedbackViewController::finishSend(bool success) {
    removeOverlay();
    m_isSendSuccess = true;
    m_timeout.cancel();
    if (!success) {
        retryAlert();
        return;
    }
    std::error_code ec;
    fs::remove_all(ZbXmlCreate::stagingPath(), ec);
    fs::remove(m_archive, ec);
    auto alert = UIAlertController::alertControllerWithTitle("", FeedbackText("send_success"), UIAlertControllerStyle::Alert);
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
    alert->addAction(UIAlertAction::actionWithTitle(FeedbackText("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewController(true);
    }));
    presentViewController(alert, true);
}

void FeedbackViewController::retryAlert() {
    removeOverlay();
    auto alert = UIAlertController::alertControllerWithTitle("", FeedbackText("send_fail"), UIAlertControllerStyle::Alert);
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(ref());
    alert->addAction(UIAlertAction::actionWithTitle(FeedbackText("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (self) DiscardArchive(self->m_archive);
        if (self && self->navigationController()) self->navigationController()->popViewController(true);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(FeedbackText("retry"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        // The failed archive goes before a new one is made.
        DiscardArchive(self->m_archive);
        self->send();
    }));
    presentViewController(alert, true);
}
