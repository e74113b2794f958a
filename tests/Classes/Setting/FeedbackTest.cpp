// The feedback screen: the description's and the number's limits, the send button, the number
// check, the events and the landscape layout from a meeting; sending through the fake FTP
// server: the stored archive, a failure and its retry, the one time-out of the latest send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "Classes/Setting/FeedbackViewController.h"
#include "Classes/Utils/FTP/RMVFtpUpload.h"
#include "Classes/Utils/Report/ZbXmlCreate.h"
#include "platform/archive/ZipArchive.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Utf16.h"
#include "tests/Classes/Setting/SettingsFixture.h"
#include "tests/peers/ftp/FakeFtpServer.h"

using namespace zmplatform;
using namespace settingstest;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

TEST(FeedbackRules, CutsKeepPairsWholeAndMendLoneHalves) {
    EXPECT_EQ("abc", feedback::cutUnits("abcdef", 3));
    // "a😀": the pair is not split, it goes whole.
    EXPECT_EQ("a", feedback::cutUnits("a\xF0\x9F\x98\x80", 2));
    EXPECT_EQ("a\xF0\x9F\x98\x80", feedback::cutUnits("a\xF0\x9F\x98\x80", 3));
    // A lone high surrogate (as UTF-8 of the unit) becomes U+FFFD.
    const std::string lone = Utf16::toUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'});
    EXPECT_EQ(3u, Utf16::length(feedback::cutUnits(lone, 10)));
    EXPECT_EQ(std::string::npos, feedback::cutUnits(lone, 10).find("\xED"));
    for (const auto& c : std::vector<std::pair<const char*, bool>>{{"", true}, {"1", false}, {"123", false}, {"1234", true}})
        EXPECT_EQ(c.second, feedback::isValidContact(c.first)) << c.first;
}

class FeedbackScreen : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        deployment = g_bundle->bundle() + "/Deployment.plist";
        std::ifstream in(deployment);
        original.assign(std::istreambuf_iterator<char>(in), {});
        documents = DocumentsDirectory();
        fs::create_directories(documents);
        day = ZbXmlCreate::formatTime(WallClock::Now(), "%Y-%m-%d");
        fs::create_directories(fs::path(documents) / "log" / day);
        std::ofstream(fs::path(documents) / "log" / day / "core.log") << "today's log";
    }
    void TearDown() override {
        RMVFtpUpload::sharedInstance().stop();
        RMVFtpUpload::sharedInstance().setFinishBlock(nullptr);
        RMVFtpUpload::sharedInstance().setFtpUploadProgressBlock(nullptr);
        std::ofstream(deployment) << original;
        screen.reset();
        SettingsFixture::TearDown();
    }
    // The report server's folder of manual reports.
    static void ManualFolder(zmtest::FakeFtpServer& server) {
        server.addFolder("/ios");
        server.addFolder("/ios/manual");
    }
    void UseFtp(const std::string& host) {
        std::string text = original;
        const std::string keys = "<key>CrashReportFtpHost</key><string>" + host +
                                 "</string><key>CrashReportFtpPassword</key><string>abcdefghijk</string>";
        text.insert(text.rfind("</dict>"), keys);  // after the bundle's own: the last one counts
        std::ofstream(deployment) << text;
    }
    void Open(const char* prefix) {
        Push(make<UIViewController>());  // the settings screen it is pushed over
        screen = make<FeedbackViewController>();
        screen->setPrefix(prefix);
        Push(screen);
    }
    std::string Description() { return screen->tv_feedback()->textView()->text(); }
    void Describe(const std::string& text) {
        tap("tv_feedback_text");
        type(text);
        runUntilIdle();
    }
    std::vector<fs::path> Archives() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(documents))
            if (e.path().extension() == ".zip") out.push_back(e.path());
        return out;
    }
    std::string deployment, original, documents, day;
    std::shared_ptr<FeedbackViewController> screen;
};

TEST_F(FeedbackScreen, DescriptionLimitAndSendButton) {
    Open("mid");
    EXPECT_FALSE(screen->sendBtn()->isEnabled());
    EXPECT_TRUE(shows("tv_feedback_placeholder"));
    Describe("   \n ");
    EXPECT_FALSE(screen->sendBtn()->isEnabled());  // blanks only
    EXPECT_FALSE(shows("tv_feedback_placeholder"));
    screen->tv_feedback()->textView()->setText("");
    Describe(std::string(400, 'a'));
    EXPECT_EQ(400u, Description().size());
    EXPECT_EQ("400/400", screen->lab_len()->text());
    EXPECT_TRUE(screen->sendBtn()->isEnabled());
    type("b");  // at the end: refused
    EXPECT_EQ(std::string(400, 'a'), Description());

    // A 500-unit paste into an empty description keeps 400 with the caret at the end.
    screen->tv_feedback()->textView()->setText("");
    screen->tv_feedback()->textView()->setSelectedRange({0, 0});
    type(std::string(500, 'c'));
    runUntilIdle();
    EXPECT_EQ(std::string(400, 'c'), Description());
    EXPECT_EQ((Utf16Range{400, 0}), screen->tv_feedback()->textView()->selectedRange());
    EXPECT_EQ("400/400", screen->lab_len()->text());
}

TEST_F(FeedbackScreen, NumberTypingAndCheck) {
    Open("mid");
    Describe("it breaks");
    tap("feedbackContact");
    for (const char* key : {"1", "2", "a"}) type(key);
    EXPECT_EQ("12", screen->contactTextField()->text());
    screen->contactTextField()->setText("");
    type("123456789012345");
    EXPECT_EQ("123456789012", screen->contactTextField()->text());
    // Three digits: the tip, nothing sent.
    screen->contactTextField()->setText("123");
    tap("sendBtn");
    advance(300);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("formatIsIncorrect"), Alert()->alertTitle());
    EXPECT_FALSE(screen->logUpdateProgressView());
    EXPECT_TRUE(events.end() == std::find(events.begin(), events.end(), "mid_feedback_send"));
    advance(3000);
    // No network: the message box.
    screen->contactTextField()->setText("");
    online = false;
    tap("sendBtn");
    advance(1000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("noInternetTip"), Alert()->message());
    EXPECT_FALSE(screen->logUpdateProgressView());
}

// A phone whose keyboard covers the number's row.
class FeedbackOnASmallPhone : public FeedbackScreen {
protected:
    Profile profile() const override {
        Profile p;
        p.width = 320;
        p.height = 480;
        return p;
    }
    // The number's container in the window.
    CGRect Row() {
        UIView* row = screen->contactTextField()->superview();
        return row->convertRectToView(row->bounds(), nullptr);
    }
};

TEST_F(FeedbackOnASmallPhone, TheFormMakesRoomForTheKeyboardWhileTheNumberIsEdited) {
    Open("mid");
    const CGRect unmoved = Row();
    // The description's keyboard moves nothing.
    tap("tv_feedback_text");
    advance(500);
    ASSERT_TRUE(UIKeyboard::isVisible());
    EXPECT_FALSE(screen->isResumeUI());
    EXPECT_EQ(unmoved, Row());
    // On to the number with the keyboard up, then from a hidden keyboard: either way the row
    // ends 44 points above the keyboard.
    for (bool fromDescription : {true, false}) {
        SCOPED_TRACE(fromDescription ? "from the description" : "keyboard hidden first");
        if (!fromDescription) {
            screen->hideKeyboard();
            advance(500);
            ASSERT_FALSE(UIKeyboard::isVisible());
            EXPECT_FALSE(screen->isResumeUI());
            EXPECT_EQ(unmoved, Row());
        }
        tap("feedbackContact");
        advance(500);
        ASSERT_TRUE(screen->contactTextField()->isFirstResponder());
        EXPECT_TRUE(screen->isResumeUI());
        EXPECT_DOUBLE_EQ(Row().origin.y + Row().size.height + 44, UIKeyboard::frame().origin.y);
        EXPECT_LT(Row().origin.y, unmoved.origin.y);
    }
    // Back to the description (its area is partly under the bar now): the form returns.
    ASSERT_TRUE(screen->tv_feedback()->textView()->becomeFirstResponder());
    advance(500);
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_FALSE(screen->isResumeUI());
    EXPECT_EQ(unmoved, Row());
}

TEST_F(FeedbackScreen, FromAMeetingInLandscapeWithItsEvents) {
    Open("end");
    EXPECT_TRUE(screen->isLandscapeLayout());
    nav->popViewController(false);
    advance(1000);
    EXPECT_EQ(Strings({"end_feedback_load", "end_feedback_back"}), events);
}

TEST_F(FeedbackScreen, SentArchiveHoldsTheReportAndTheLogs) {
    zmtest::FakeFtpServer server(std::map<std::string, std::string>{{"errorreport", "abcdefghijk"}});
    ManualFolder(server);
    UseFtp(server.url());
    Open("mid");
    Describe("the camera stays black");
    tap("feedbackContact");
    type("13800000000");
    tap("sendBtn");
    runUntilIdle();
    EXPECT_TRUE(shows("logUpdateProgressView"));
    EXPECT_FALSE(screen->sendBtn()->isEnabled());
    EXPECT_EQ("mid_feedback_send", events.back());
    ASSERT_TRUE(Pump([&] { return Alert() != nullptr; }));
    EXPECT_EQ(Text("send_success"), Alert()->message());
    EXPECT_FALSE(shows("logUpdateProgressView"));
    const Strings names = server.fileNames();
    ASSERT_EQ(1u, names.size());
    EXPECT_TRUE(std::regex_match(names[0], std::regex("/ios/manual/" + day + "/" + day + R"(-\d\d-\d\d-\d\d-\{\d{8}\}\.zip)")))
        << names[0];
    const fs::path copy = fs::path(documents) / "stored.bin";
    std::ofstream(copy, std::ios::binary) << *server.file(names[0]);
    const auto entries = ZipArchive::entryNames(copy.string());
    const std::set<std::string> got(entries.begin(), entries.end());
    EXPECT_TRUE(got.count("Report.xml"));
    EXPECT_TRUE(got.count("log/" + day + "/core.log"));
    std::string report;
    ASSERT_TRUE(ZipArchive::readEntry(copy.string(), "Report.xml", &report));
    EXPECT_NE(std::string::npos, report.find("the camera stays black"));
    EXPECT_NE(std::string::npos, report.find("13800000000"));
    fs::remove(copy);
    // Both the archive and the staging folder are gone; the alert leaves the screen.
    EXPECT_TRUE(Archives().empty());
    EXPECT_FALSE(fs::exists(fs::path(documents) / "logDoc"));
    EXPECT_TRUE(Press(Alert(), Text("Ok")));
    EXPECT_NE(static_cast<UIViewController*>(screen.get()), nav->topViewController());
}

// A second report of the day finds its day folder there already: it is stored all the same.
TEST_F(FeedbackScreen, ASecondReportOfTheDayIsStoredToo) {
    zmtest::FakeFtpServer server(std::map<std::string, std::string>{{"errorreport", "abcdefghijk"}});
    ManualFolder(server);
    server.addFolder("/ios/manual/" + day);
    UseFtp(server.url());
    Open("mid");
    Describe("again");
    tap("sendBtn");
    ASSERT_TRUE(Pump([&] { return Alert() != nullptr; }));
    EXPECT_EQ(Text("send_success"), Alert()->message());
    EXPECT_EQ(1u, server.fileNames().size());
}

TEST_F(FeedbackScreen, FailedUploadOffersARetryWithANewArchive) {
    zmtest::FakeFtpServer server(std::map<std::string, std::string>{{"errorreport", "abcdefghijk"}});
    ManualFolder(server);
    server.setRefuseLogin(true);
    UseFtp(server.url());
    Open("mid");
    Describe("fails first");
    tap("sendBtn");
    ASSERT_TRUE(Pump([&] { return Alert() != nullptr; }));
    EXPECT_EQ(Text("send_fail"), Alert()->message());
    EXPECT_FALSE(shows("logUpdateProgressView"));
    const std::vector<fs::path> failed = Archives();
    ASSERT_EQ(1u, failed.size());  // kept until the retry
    const std::string first = screen->archivePath();
    server.setRefuseLogin(false);
    advance(1100);  // a new second: a new name
    ASSERT_TRUE(Press(Alert(), Text("retry")));
    EXPECT_TRUE(shows("logUpdateProgressView") || Alert());
    EXPECT_FALSE(fs::exists(first));  // the failed archive went first
    ASSERT_TRUE(Pump([&] { return Alert() != nullptr; }));
    EXPECT_EQ(Text("send_success"), Alert()->message());
    EXPECT_NE(first, screen->archivePath());
    EXPECT_EQ(1u, server.fileNames().size());
    EXPECT_EQ(2, std::count(events.begin(), events.end(), "mid_feedback_send"));
}

// A server that takes connections and never greets (closed by the caller).
int StallingServer(std::string* url) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *url = "ftp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    return fd;
}

// A report archive bears the crash archives' name: one left in the documents folder would be
// sent as a crash report at the next start. None stays once the screen gives the report up.
TEST_F(FeedbackScreen, AnArchiveGivenUpIsDeleted) {
    enum class Way { CancelAfterFailure, LeaveWhileZipping, LeaveWhileUploading };
    for (Way way : {Way::CancelAfterFailure, Way::LeaveWhileZipping, Way::LeaveWhileUploading}) {
        SCOPED_TRACE(static_cast<int>(way));
        zmtest::FakeFtpServer server(std::map<std::string, std::string>{{"errorreport", "abcdefghijk"}});
        ManualFolder(server);
        server.setRefuseLogin(true);
        std::string stalling;
        const int fd = StallingServer(&stalling);
        ASSERT_GE(fd, 0);
        UseFtp(way == Way::LeaveWhileUploading ? stalling : server.url());
        Open("mid");
        Describe("given up");
        tap("sendBtn");
        if (way == Way::CancelAfterFailure) {
            ASSERT_TRUE(Pump([&] { return Alert() != nullptr; }));
            ASSERT_EQ(1u, Archives().size());
            ASSERT_TRUE(Press(Alert(), Text("Cancel")));
        } else {
            if (way == Way::LeaveWhileUploading) {
                ASSERT_TRUE(Pump([] { return RMVFtpUpload::sharedInstance().isSending(); }));
                ASSERT_EQ(1u, Archives().size());
            }
            nav->popViewController(false);
            runUntilIdle();
            screen.reset();
            // The report queue finishes the archive; its answer finds the screen gone.
            ZbXmlCreate::reportQueue().sync([] {});
            runUntilIdle();
        }
        EXPECT_TRUE(Archives().empty());
        RMVFtpUpload::sharedInstance().stop();
        runUntilIdle();
        ::close(fd);
        Push(make<UIViewController>());
    }
}

// While another job (the crash reports') holds the shared FTP client, a send waits for its
// time-out; that time-out offers the retry and leaves the other job running.
TEST_F(FeedbackScreen, TheTimeOutStopsOnlyItsOwnUpload) {
    std::string stalling;
    const int fd = StallingServer(&stalling);
    ASSERT_GE(fd, 0);
    UseFtp(stalling);
    const fs::path other = fs::path(documents) / "other.bin";
    std::ofstream(other) << "crash report";
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    ftp.setUserName("errorreport");
    ftp.startSendFile(stalling + "/ios/crash/", other.string());
    ASSERT_TRUE(ftp.isSending());
    Open("mid");
    Describe("waits");
    tap("sendBtn");
    ASSERT_TRUE(Pump([&] { return !screen->archivePath().empty() && Archives().size() == 1; }));
    ZbXmlCreate::reportQueue().sync([] {});
    runUntilIdle();
    advance(120000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("send_fail"), Alert()->message());
    EXPECT_TRUE(ftp.isSending());
    ftp.stop();
    ::close(fd);
}

// A send that never ends gets the retry alert after 120 s; a retry arms its own time-out and the
// earlier one no longer counts.
TEST_F(FeedbackScreen, OnlyTheLatestSendsTimeOutCounts) {
    // A server that takes the connection and never greets.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::listen(fd, 4));
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    UseFtp("ftp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    Open("mid");
    Describe("stalls");
    tap("sendBtn");
    ASSERT_TRUE(Pump([] { return RMVFtpUpload::sharedInstance().isSending(); }));
    advance(60000);
    EXPECT_EQ(nullptr, Alert());
    advance(60000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("send_fail"), Alert()->message());
    EXPECT_FALSE(RMVFtpUpload::sharedInstance().isSending());
    ASSERT_TRUE(Press(Alert(), Text("retry")));  // at 122 s
    ASSERT_TRUE(Pump([] { return RMVFtpUpload::sharedInstance().isSending(); }));
    advance(100000);  // 222 s: past where a second time-out of the first send would be
    EXPECT_EQ(nullptr, Alert());
    EXPECT_TRUE(RMVFtpUpload::sharedInstance().isSending());
    advance(21000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("send_fail"), Alert()->message());
    ::close(fd);
}

}  // namespace
