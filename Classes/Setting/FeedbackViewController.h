// The feedback screen: a description ("tv_feedback", at most 400 UTF-16 units, counter
// "feedbackCounter"), an optional telephone number ("feedbackContact", digits only, at most 12,
// valid when empty or longer than 3) and "send" ("sendBtn", on while the description is not
// blank). Sending writes the manual diagnostic report, zips the "logDoc" staging folder into
// "<yyyy-MM-dd-HH-mm-ss>-{<8 digits>}.zip" in the documents folder and stores it by FTP in
// "ios/manual/<yyyy-MM-dd>/" on the report server (deployment "CrashReportFtpHost", user
// "errorreport", password "CrashReportFtpPassword"), with ZMLogUpdateProgressView over the key
// window meanwhile. Success: the "send_success" alert, whose button leaves the screen, and the
// archive and "logDoc" removed. Failure (folder or upload, or a folder that cannot be zipped) or
// no result within 120 s: the retry alert ("Cancel" leaves, "retry" sends again after deleting
// the failed archive). Each send cancels the previous send's time-out (one timer), which stops
// only a job of this screen. An archive no longer sent (after "Cancel", a time-out or the
// screen's end) is deleted: it bears the crash archives' name.
//
// While the number is edited the form slides up until the number's container ends 44 points
// above the keyboard (0.25 s), and back when the keyboard hides.
//
// FeedbackTextView: the text view with its placeholder ("questions"). ZMLogUpdateProgressView:
// the dimmed overlay with the "logUploading" card and its progress bar.
//
// Main thread only; the report and the archive are built on ZbXmlCreate::reportQueue() and the
// result comes back to the main queue (the screen held weakly).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "Classes/Utils/CustomUI/VKEdgeInsetsLabel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/ValueControls.h"

class FeedbackTextView : public zmplatform::UIView {
public:
    explicit FeedbackTextView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    zmplatform::UITextView* textView() const { return m_textView.get(); }
    VKEdgeInsetsLabel* placeholder_lab() const { return m_placeholder.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UITextView> m_textView;
    std::shared_ptr<VKEdgeInsetsLabel> m_placeholder;
};

class ZMLogUpdateProgressView : public zmplatform::UIView {
public:
    explicit ZMLogUpdateProgressView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    double progress() const { return m_progress; }
    void setProgress(double fraction);
    void dismiss() { removeFromSuperview(); }
    zmplatform::UILabel* tipLabel() const { return m_tipLabel.get(); }
    zmplatform::UIProgressView* progressView() const { return m_progressView.get(); }
    zmplatform::UIView* updateProgressView() const { return m_card.get(); }
    void layoutSubviews() override;

private:
    double m_progress = 0;
    std::shared_ptr<zmplatform::UIView> m_card;
    std::shared_ptr<zmplatform::UILabel> m_tipLabel;
    std::shared_ptr<zmplatform::UIProgressView> m_progressView;
};

namespace feedback {
constexpr size_t kDescriptionMax = 400;
constexpr size_t kContactMax = 12;
constexpr uint32_t kSendTimeoutMs = 120000;
constexpr const char* kRemoteFolder = "ios/manual/";
constexpr const char* kFtpUser = "errorreport";
// The first max UTF-16 units, never splitting a surrogate pair (a pair that would be cut goes
// whole), and every unpaired surrogate replaced by U+FFFD.
std::string cutUnits(const std::string& text, size_t max);
bool contactAccepts(const std::string& replacement);
bool isValidContact(const std::string& contact);
}  // namespace feedback

class FeedbackViewController : public ParentViewController,
                               public zmplatform::UITextViewDelegate,
                               public zmplatform::UITextFieldDelegate {
public:
    FeedbackViewController();
    ~FeedbackViewController() override;

    const std::string& prefix() const { return m_prefix; }
    void setPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    FeedbackTextView* tv_feedback() const { return m_textView.get(); }
    zmplatform::UILabel* lab_len() const { return m_lenLabel.get(); }
    zmplatform::UIButton* sendBtn() const { return m_sendBtn.get(); }
    zmplatform::UITextField* contactTextField() const { return m_contact.get(); }
    ZMLogUpdateProgressView* logUpdateProgressView() const { return m_progress.get(); }
    bool isSendSuccess() const { return m_isSendSuccess; }
    bool isLandscapeLayout() const { return m_landscape; }
    bool isResumeUI() const { return m_isResumeUI; }
    // The archive of the send in progress (empty before the first).
    const std::string& archivePath() const { return m_archive; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(zmplatform::CGSize size,
                                  zmplatform::UIViewControllerTransitionCoordinator& coordinator) override;

    void send();
    void retryAlert();
    bool isValidTextFiledFormat() const;
    void hideKeyboard();
    void orientationChangeUI();

    bool shouldChangeTextInRange(zmplatform::UITextView& view, zmplatform::Utf16Range range,
                                 const std::string& replacement) override;
    void textViewDidChange(zmplatform::UITextView& view) override;
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;
    void textFieldDidBeginEditing(zmplatform::UITextField& field) override;
    void textFieldDidEndEditing(zmplatform::UITextField& field) override;

private:
    void zipFile();
    void upload(const std::string& archive, const std::string& day);
    void finishSend(bool success);
    void contactChanged();
    void keyboardWillShow(const zmplatform::Notification& note);
    void keyboardWillHide();
    void avoidKeyboard(const zmplatform::CGRect& keyboard);
    void placeForm(double shift);
    void removeOverlay();
    void post(const std::string& suffix) const;

    std::string m_prefix;
    std::shared_ptr<FeedbackTextView> m_textView;
    std::shared_ptr<zmplatform::UILabel> m_lenLabel;
    std::shared_ptr<zmplatform::UIButton> m_sendBtn;
    std::shared_ptr<zmplatform::UITextField> m_contact;
    std::shared_ptr<zmplatform::UIView> m_headerView, m_contantView;
    std::shared_ptr<ZMLogUpdateProgressView> m_progress;
    static constexpr double kKeyboardGap = 44;
    static constexpr double kKeyboardAnimation = 0.25;
    bool m_isResumeUI = false;
    double m_formShift = 0;  // how far the form slid up for the keyboard
    bool m_isSendSuccess = false;
    bool m_landscape = false;
    uint64_t m_sendId = 0;  // the send the callbacks belong to
    uint64_t m_uploadId = 0;  // the send whose job runs on the shared FTP client
    std::string m_archive;
    zmplatform::TimerToken m_timeout;
};
