#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"
#include "platform/foundation/DarwinNotifyCenter.h"
#include "platform/video/PlatformInfo.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using zmplatform::DeviceIdiom;
using zmplatform::PlatformInfo;
using zmvnc::AppExtentionTool;

struct Observer : zmplatform::Object {};

TEST(AppExtentionToolTest, ShareFrameFollowsIdiomAndAngle) {
    struct Case {
        DeviceIdiom idiom;
        int angle;
        int width, height;
    } cases[] = {
        {DeviceIdiom::Phone, 0, 720, 1280},   {DeviceIdiom::Phone, 180, 720, 1280},
        {DeviceIdiom::Phone, 90, 1280, 720},  {DeviceIdiom::Phone, 45, 1280, 720},
        {DeviceIdiom::Pad, 180, 960, 1280},   {DeviceIdiom::Pad, 270, 1280, 960},
        {DeviceIdiom::Desktop, 0, 960, 1280},
    };
    for (const Case& c : cases) {
        PlatformInfo::shared().setIdiom(c.idiom);
        SCOPED_TRACE(testing::Message() << "idiom " << static_cast<int>(c.idiom) << " angle " << c.angle);
        zmplatform::CGRect frame = AppExtentionTool::vncViewFrame(c.angle);
        EXPECT_EQ(frame.origin.x, 0);
        EXPECT_EQ(frame.origin.y, 0);
        EXPECT_EQ(frame.size.width, c.width);
        EXPECT_EQ(frame.size.height, c.height);
        EXPECT_EQ(AppExtentionTool::viewWidth(c.angle), c.width);
        EXPECT_EQ(AppExtentionTool::viewHeight(c.angle), c.height);
    }
    PlatformInfo::shared().reset();
}

// The identifiers relayed to one observer, in order.
struct Heard {
    std::mutex mutex;
    std::vector<std::string> names;
    void add(const zmplatform::Notification& note) {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(note.userInfo["identifier"].asText());
    }
    std::vector<std::string> copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return names;
    }
};

class NotifyFolder : public testing::Test {
protected:
    void SetUp() override { setenv("ZM_NOTIFY_DIR", (m_dir.str() + "/n").c_str(), 1); }
    void TearDown() override { unsetenv("ZM_NOTIFY_DIR"); }
    zmtest::TempDir m_dir;
};

// Reads lines from fd until one equals want or the bound runs out; returns every line read.
std::vector<std::string> ReadLinesUntil(int fd, const std::string& want, int boundMs) {
    std::vector<std::string> lines;
    std::string partial;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        partial.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            lines.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
            if (lines.back() == want) return lines;
        }
    }
    return lines;
}

TEST_F(NotifyFolder, TwoProcessesHearTheirOwnNamesOnly) {
    auto observer = std::make_shared<Observer>();
    Heard heard;
    zmvnc::InterprocessCommunication ipc;
    ipc.clientAddUploaderEventMonitor(observer, [&](const zmplatform::Notification& note) {
        EXPECT_EQ(note.object, observer);
        heard.add(note);
    });

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char path[] = BROADCAST_NOTIFY_PEER;
    char* argv[] = {path, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    EXPECT_EQ(ReadLinesUntil(out[0], "ready", 10000), std::vector<std::string>{"ready"});
    ASSERT_TRUE(zmtest::WaitUntil([&] { return heard.copy().size() >= 2; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(heard.copy(), (std::vector<std::string>{"broadcastStartedWithSetupInfo", "broadcastFinished"}));

    // The extension watches "stopBroadcast" alone: the names before it never reach it.
    EXPECT_TRUE(AppExtentionTool::sendNotificationForMessageWithIdentifier("broadcastFinished"));
    EXPECT_TRUE(AppExtentionTool::sendNotificationForMessageWithIdentifier("stopBroadcast"));
    EXPECT_EQ(ReadLinesUntil(out[0], "stopBroadcast", 10000), std::vector<std::string>{"stopBroadcast"});
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(out[0]);
    // This process watches "broadcastFinished" and hears its own post of it.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return heard.copy().size() >= 3; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(heard.copy().back(), "broadcastFinished");

    // Unregistered: a later post is not relayed. A name still watched, posted after it, marks
    // that the earlier one has been handled (one sender's posts arrive in order).
    ipc.clientRemoveUploaderEventMonitor(observer);
    std::atomic<bool> marker{false};
    int token = 0;
    ASSERT_TRUE(zmplatform::DarwinNotifyCenter::shared().addObserver(&token, "marker", [&](const std::string&) {
        marker = true;
    }));
    EXPECT_TRUE(AppExtentionTool::sendNotificationForMessageWithIdentifier("broadcastStartedWithSetupInfo"));
    EXPECT_TRUE(AppExtentionTool::sendNotificationForMessageWithIdentifier("marker"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return marker.load(); }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(heard.copy().size(), 3u);
    zmplatform::DarwinNotifyCenter::shared().removeObserver(&token, "marker");
}

TEST_F(NotifyFolder, BadNamesAndFoldersOthersMayWriteAreRefused) {
    auto& center = zmplatform::DarwinNotifyCenter::shared();
    int token = 0;
    for (const std::string& name : {std::string(), std::string(256, 'x')}) {
        EXPECT_FALSE(center.post(name)) << name.size();
        EXPECT_FALSE(center.addObserver(&token, name, [](const std::string&) {})) << name.size();
    }
    EXPECT_TRUE(center.post(std::string(255, 'x')));

    std::string open = m_dir.str() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    setenv("ZM_NOTIFY_DIR", open.c_str(), 1);
    EXPECT_EQ(zmplatform::DarwinNotifyCenter::folder(), "");
    EXPECT_FALSE(center.post("stopBroadcast"));
    EXPECT_FALSE(center.addObserver(&token, "stopBroadcast", [](const std::string&) {}));
}

TEST_F(NotifyFolder, DeadObserversAreSweptAndFreshOnesHear) {
    auto& center = zmplatform::DarwinNotifyCenter::shared();
    std::string dir = zmplatform::DarwinNotifyCenter::folder();
    ASSERT_FALSE(dir.empty());
    // A socket file whose process is gone.
    m_dir.WriteFile("n/999999-0.ntf", "");
    std::atomic<int> calls{0};
    int token = 0;
    ASSERT_TRUE(center.addObserver(&token, "ping", [&](const std::string&) { ++calls; }));
    EXPECT_TRUE(center.post("ping"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(dir + "/999999-0.ntf"));
    center.removeObserver(&token, "ping");
}

}  // namespace
