// Presenters and the loop's wait: pictures only for changed trees, snapshot names kept inside
// their folder, golden comparison, an idle screen that draws nothing, and a loop that sleeps
// in the waiter until a post or a timer; the tree dump's facts.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/shell/Presenter.h"
#include "platform/shell/TreeDump.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"

namespace {

using namespace zmplatform;
namespace fs = std::filesystem;

class Presenting : public UITestHarness {
protected:
    Profile profile() const override {
        Profile p;
        p.width = 200;
        p.height = 120;
        p.scale = 1;
        return p;
    }
    void SetUp() override {
        UITestHarness::SetUp();
        root = make<UIViewController>();
        show(root);
        root->view()->setBackgroundColor(UIColor::whiteColor());
        box = make<UIView>(CGRect{10, 10, 50, 40});
        box->setBackgroundColor(UIColor::redColor());
        root->view()->addSubview(box);
        runUntilIdle();
    }
    void TearDown() override {
        box.reset();
        root.reset();
        UITestHarness::TearDown();
    }
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIView> box;
};

TEST_F(Presenting, PngPresenterWritesANumberedPictureOnlyWhenTheTreeChanged) {
    PngPresenter png(snapshotDir());
    png.attach(*window);
    runUntilIdle();
    ASSERT_EQ(png.framesWritten(), 1u) << png.lastError();
    EXPECT_EQ(png.lastPicture().width, 200);
    EXPECT_EQ(png.lastPicture().height, 120);
    advance(2000);
    EXPECT_EQ(png.framesWritten(), 1u) << "an unchanged tree was drawn again";
    box->setFrame({100, 50, 50, 40});
    runUntilIdle();
    EXPECT_EQ(png.framesWritten(), 2u);
    EXPECT_EQ(png.framesPresented(), 2u);
    for (const char* name : {"frame-0001.png", "frame-0002.png"}) {
        Bitmap read;
        std::string error;
        std::ifstream in(snapshotDir() + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_TRUE(DecodePng(bytes.str(), read, error)) << name << ": " << error;
        EXPECT_EQ(read.width, 200);
    }
    // The second frame shows the box where it moved.
    EXPECT_EQ(png.lastPicture().at(120, 70), RenderWindow(*window).at(120, 70));
    EXPECT_NE(png.lastPicture().at(120, 70), png.lastPicture().at(5, 5));

    // Detached, the window draws nothing more.
    png.detach();
    box->setFrame({0, 0, 10, 10});
    runUntilIdle();
    EXPECT_EQ(png.framesWritten(), 2u);
}

TEST_F(Presenting, AWriteThatFailsIsReportedAndLaterFramesStillTry) {
    PngPresenter png(snapshotDir() + "/missing/folder");
    png.attach(*window);
    runUntilIdle();
    EXPECT_EQ(png.framesWritten(), 0u);
    EXPECT_NE(png.lastError().find("cannot write"), std::string::npos) << png.lastError();
    EXPECT_EQ(png.framesPresented(), 1u);
}

TEST_F(Presenting, AnIdleScreenDrawsAndPresentsNothing) {
    PngPresenter png(snapshotDir());
    png.attach(*window);
    runUntilIdle();
    const uint64_t drawn = window->framesDrawn();
    const uint64_t presented = png.framesPresented();
    // Ten seconds of test clock, frame by frame.
    for (int i = 0; i < 625; ++i) {
        WBASELIB::TestClock::Advance(16);
        EXPECT_EQ(loop->RunUntilIdle(), 0u) << "an idle screen ran a task at frame " << i;
    }
    EXPECT_EQ(window->framesDrawn(), drawn);
    EXPECT_EQ(png.framesPresented(), presented);
    EXPECT_EQ(png.framesWritten(), presented);
}

TEST_F(Presenting, NullPresenterDrawsNothingButSnapshotsStillWork) {
    NullPresenter none;
    none.attach(*window);
    box->setFrame({20, 20, 30, 30});
    advance(100);
    EXPECT_EQ(window->framesDrawn(), 0u);
    EXPECT_EQ(none.framesPresented(), 0u);
    ScriptDriver::Result r = driver->runLine("snapshot boxed");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(snapshotDir() + "/boxed.png"));
}

TEST_F(Presenting, SnapshotNamesStayInsideTheirFolder) {
    struct Case {
        const char* name;
        const char* file;  // "" when refused
    };
    const Case cases[] = {
        {"home", "home.png"},     {"home.png", "home.png"}, {"a-b_c.1", "a-b_c.1.png"}, {"", ""},
        {"../up", ""},            {"..", ""},               {"a/b", ""},               {"/etc/passwd", ""},
        {"a\\b", ""},             {".hidden", ""},          {"x..y", ""},              {"tab\there", ""},
    };
    const Bitmap picture = RenderWindow(*window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(SnapshotFileName(c.name, &why), c.file);
        const bool written = WriteSnapshot(picture, snapshotDir(), c.name, &why);
        EXPECT_EQ(written, c.file[0] != '\0') << why;
        if (!written) {
            EXPECT_NE(why.find("refused"), std::string::npos) << why;
        }
    }
    // Only the accepted names came to exist, all inside the folder.
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(snapshotDir()).parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
    std::string why;
    EXPECT_FALSE(WriteSnapshot(picture, "", "home", &why));
    EXPECT_EQ(why, "no snapshot folder given");
}

TEST_F(Presenting, GoldenComparisonToleratesLittleAndReportsWhy) {
    const Bitmap picture = RenderWindow(*window);
    ASSERT_TRUE(WriteSnapshot(picture, snapshotDir(), "golden", nullptr));
    const std::string golden = snapshotDir() + "/golden.png";
    std::string why;
    EXPECT_TRUE(MatchesGoldenPicture(picture, golden, 0, &why)) << why;

    // A one-pixel box somewhere else: 1 of 24000 pixels differs.
    Bitmap changed = picture;
    changed.at(150, 100) = 0xff000000;
    EXPECT_DOUBLE_EQ(PictureDifference(changed, picture), 1.0 / 24000);
    EXPECT_TRUE(MatchesGoldenPicture(changed, golden, 0.001, &why)) << why;
    EXPECT_FALSE(MatchesGoldenPicture(changed, golden, 0, &why));
    EXPECT_NE(why.find("of the pixels differ"), std::string::npos) << why;
    // A faint change (under the per-channel threshold) is no difference at all.
    Bitmap faint = picture;
    faint.at(150, 100) = picture.at(150, 100) - 0x00080808;
    EXPECT_EQ(PictureDifference(faint, picture), 0);

    EXPECT_FALSE(MatchesGoldenPicture(Bitmap(10, 10, 0xffffffff), golden, 1, &why));
    EXPECT_EQ(why, "size 10x10 differs from " + golden + "'s 200x120");
    EXPECT_FALSE(MatchesGoldenPicture(picture, snapshotDir() + "/none.png", 1, &why));
    EXPECT_EQ(why, "cannot read golden picture " + snapshotDir() + "/none.png");
    std::ofstream(snapshotDir() + "/junk.png") << "not a png";
    EXPECT_FALSE(MatchesGoldenPicture(picture, snapshotDir() + "/junk.png", 1, &why));
    EXPECT_NE(why.find("does not decode"), std::string::npos) << why;
}

TEST_F(Presenting, TreeDumpTellsWhatEachViewShows) {
    auto label = make<UILabel>(CGRect{1, 2, 30, 10});
    label->setText("say \"hi\"\n");
    label->setAccessibilityIdentifier("greeting");
    label->setAlpha(0.5);
    box->addSubview(label);
    auto button = make<UIButton>(CGRect{0, 0, 20, 10});
    button->setTitle("Go");
    button->setEnabled(false);
    button->setSelected(true);
    root->view()->addSubview(button);
    auto secret = make<UITextField>(CGRect{0, 60, 100, 20});
    secret->setText("abc");
    secret->setSecureTextEntry(true);
    secret->setPlaceholder("Password");
    secret->setHidden(true);
    root->view()->addSubview(secret);
    runUntilIdle();

    EXPECT_EQ(DescribeView(*label), "UILabel #greeting frame=(11,12,30,10) alpha=0.5 text=\"say \\\"hi\\\"\\n\"");
    EXPECT_EQ(DescribeView(*button), "UIButton frame=(0,0,20,10) title=\"Go\" disabled selected");
    // A secure field shows bullets in the dump, never its text.
    EXPECT_EQ(DescribeView(*secret), "UITextField frame=(0,60,100,20) hidden text=\"•••\" placeholder=\"Password\"");
    const std::string text = DumpTreeText();
    EXPECT_EQ(text.rfind("window 0 key shown level=0 frame=(0,0,200,120)\n  controllers:\n    UIViewController\n  views:\n"
                         "    UIWindow frame=(0,0,200,120)\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n          UILabel #greeting"), std::string::npos) << text;
    const std::string json = DumpTreeJson();
    EXPECT_NE(json.find("{\"class\":\"UILabel\",\"id\":\"greeting\",\"frame\":[11,12,30,10],\"alpha\":0.5,"
                        "\"text\":\"say \\\"hi\\\"\\n\"}"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("abc"), std::string::npos);
    EXPECT_EQ(text.find("abc"), std::string::npos);
}

// A waiter that records how the loop sleeps: woken by wake(), else after ms of real time.
class RecordingWaiter : public LoopWaiter {
public:
    void wait(uint32_t ms) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        waits.push_back(ms);
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken; });
        m_woken = false;
    }
    void wake() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
        ++wakes;
        m_cv.notify_all();
    }
    std::vector<uint32_t> waits;  // loop thread only
    int wakes = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
};

// The real clock: these runs sleep in the waiter, bounded by the loop's own caps.
TEST(LoopWaiter, TheLoopSleepsInTheWaiterUntilATimer) {
    MainLoop loop;
    auto waiter = std::make_shared<RecordingWaiter>();
    ASSERT_TRUE(loop.SetWaiter(waiter));
    bool fired = false;
    loop.PostDelayed(150, [&] {
        fired = true;
        loop.Quit();
    });
    EXPECT_TRUE(loop.Run());
    EXPECT_TRUE(fired);
    ASSERT_FALSE(waiter->waits.empty());
    // It slept towards the timer rather than spinning.
    EXPECT_LE(waiter->waits.size(), 4u);
    EXPECT_GT(waiter->waits.front(), 0u);
    EXPECT_LE(waiter->waits.front(), 150u);
}

TEST(LoopWaiter, APostFromAnotherThreadWakesTheWaiter) {
    MainLoop loop;
    auto waiter = std::make_shared<RecordingWaiter>();
    ASSERT_TRUE(loop.SetWaiter(waiter));
    LoopRef ref = loop.Ref();
    std::thread poster([ref] { ref.Post([ref] { ref.Quit(); }); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.Run());
    poster.join();
    // Woken by the post, not by the wait's one-second cap.
    EXPECT_GE(waiter->wakes, 1);
    for (uint32_t ms : waiter->waits) EXPECT_EQ(ms, 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Back to the loop's own wait; the waiter is no longer woken.
    ASSERT_TRUE(loop.SetWaiter(nullptr));
    const int wakes = waiter->wakes;
    loop.Post([] {});
    loop.RunUntilIdle();
    EXPECT_EQ(waiter->wakes, wakes);
}

TEST(LoopWaiter, OnlyTheLoopThreadOutsideItsTasksMaySetIt) {
    MainLoop loop;
    bool inside = true;
    loop.Post([&] { inside = loop.SetWaiter(std::make_shared<RecordingWaiter>()); });
    loop.RunUntilIdle();
    EXPECT_FALSE(inside);
    bool other = true;
    std::thread([&] { other = loop.SetWaiter(nullptr); }).join();
    EXPECT_FALSE(other);
}

}  // namespace
