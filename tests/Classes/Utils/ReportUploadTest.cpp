// The diagnostic reports end to end on the loopback: the descriptor and staging folder, the FTP
// client against the fake FTP server, the crash upload and the log upload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Classes/Utils/FTP/RMVFtpUpload.h"
#include "Classes/Utils/Network/NetworkManager.h"
#include "Classes/Utils/Report/UploadLogTool.h"
#include "Classes/Utils/Report/ZbXmlCreate.h"
#include "Classes/records/WebRecords.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/archive/ZipArchive.h"
#include "platform/crash/CrashDumpWriter.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/video/PlatformInfo.h"
#include "tests/Classes/Utils/AppBundleEnvironment.h"
#include "tests/peers/ftp/FakeFtpServer.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using zmplatform::Value;

namespace {

constexpr double kNow = 1765950000;  // 2025-12-17 05:40:00 UTC
constexpr uint32_t kBoundMs = 10000;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        zmplatform::WallClock::Pin(kNow);
        zmplatform::PlatformInfo::shared().setMachineModel("iPhone10,3");
        zmplatform::PlatformInfo::shared().setSystemVersion("12.1");
        documents = zmplatform::DocumentsDirectory();
        std::error_code ec;
        fs::remove_all(documents, ec);
        fs::remove_all(zmplatform::CrashDumpWriter::defaultDumpFolder(), ec);
        fs::create_directories(documents);
        auto& d = zmplatform::UserDefaults::standard();
        for (const char* key : {"configLastloginSrvAddr", "saveLastCrash", "saveLastUploadCrashTime"}) d.remove(key);
        // The start-up defaults.
        d.set("configUserRight", Value("0"));
        d.set("configDataState", Value(""));
        d.set("configRoomID", Value("0"));
        d.set("configRoomName", Value(";"));
        d.set("configRoomSrvAddr", Value(";"));
        d.set("configAudioState", Value(""));
        d.set("configLastUserName", Value(""));
        d.set("configLastloginUserID", Value(""));
    }
    void TearDown() override { zmplatform::WallClock::Unpin(); }

    void writeDeployment(const std::string& host, const std::string& password) {
        writeFile(zmtest::g_appBundle->bundle() + "/Deployment.plist",
                  "<plist><dict><key>ProductDisplayName</key><string>ZMeeting &amp; Co</string>"
                  "<key>CrashReportFtpHost</key><string>" + host +
                      "</string><key>CrashReportFtpPassword</key><string>" + password +
                      "</string></dict></plist>");
    }

    fs::path documents;
};

TEST_F(ReportTest, DescriptorOfCrashAndManualReports) {
    writeDeployment("unused", "unused");
    const struct {
        std::optional<std::string> desc, contact;
        bool manual;
        const char* golden;
    } cases[] = {
        {std::nullopt, std::nullopt, false, "Report-crash.xml"},
        {std::string("sound <lost> & \"gone\""), std::string("a@b.example"), true, "Report-manual.xml"},
    };
    for (const auto& c : cases) {
        ZbXmlCreate::createXml(c.desc, c.contact, c.manual);
        const std::string xml = readAll(documents / "Report.xml");
        const fs::path golden = fs::path(ZM_APPUTILS_GOLDEN_DIR) / c.golden;
        if (std::getenv("ZM_UPDATE_GOLDENS")) writeFile(golden, xml);
        EXPECT_EQ(xml, readAll(golden)) << c.golden;
    }
}

TEST_F(ReportTest, OsInfoNamesTheModelOrTheMachine) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone10,3", "iPhone X;12.1"}, {"iPad8,4", "iPad Pro;12.1"}, {"iPhone12,1", "iPhone12,1;12.1"}};
    for (const auto& [machine, osinfo] : cases) {
        zmplatform::PlatformInfo::shared().setMachineModel(machine);
        EXPECT_EQ(XMLDataSource().osinfo, osinfo);
    }
    EXPECT_EQ(XMLDataSource::devicesModel().size(), 79u);
}

TEST_F(ReportTest, StagingFolderTakesSevenDaysTheSinkAndAFreshDescriptor) {
    for (int i = 0; i <= 7; ++i) {
        writeFile(documents / "log" / ZbXmlCreate::formatTime(kNow - i * 86400.0, "%Y-%m-%d") / "core.log",
                  "day " + std::to_string(i));
    }
    writeFile(documents / "log/Logs/app.log", "sink");
    // What an interrupted report left behind.
    writeFile(documents / "logDoc/Report.xml", "stale");
    writeFile(documents / "logDoc/old.dmp", "stale dump");
    ZbXmlCreate::createXml(std::nullopt, std::nullopt, false);
    ZbXmlCreate::createLogDoc();
    const fs::path staging = documents / "logDoc";
    for (int i = 0; i <= 7; ++i) {
        const fs::path copied = staging / "log" / ZbXmlCreate::formatTime(kNow - i * 86400.0, "%Y-%m-%d") / "core.log";
        EXPECT_EQ(fs::exists(copied), i < 7) << i;
    }
    EXPECT_EQ(readAll(staging / "log/Logs/app.log"), "sink");
    EXPECT_EQ(readAll(staging / "Report.xml"), readAll(documents / "Report.xml"));
    EXPECT_FALSE(fs::exists(staging / "old.dmp"));
}

// ---- FTP client ----

class FtpTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
        ftp.setUserName("up");
        ftp.setUserPwd("secret");
        ftp.setFtpUploadProgressBlock({});
        ftp.setFinishBlock([this](bool ok) { results.push_back(ok); });
    }
    void TearDown() override {
        RMVFtpUpload::sharedInstance().stop();
        RMVFtpUpload::sharedInstance().setFinishBlock({});
        RMVFtpUpload::sharedInstance().setFtpUploadProgressBlock({});
        ReportTest::TearDown();
    }
    bool waitResults(size_t n) { return loop.RunUntil([&] { return results.size() >= n; }, kBoundMs); }

    zmplatform::MainLoop loop;
    zmtest::FakeFtpServer server{{{"up", "secret"}}};
    std::vector<bool> results;
};

TEST_F(FtpTest, FolderIsMadeThenPresent) {
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    for (const std::string name : {"2025-12-17", "a b#c?d"}) {
        results.clear();
        const size_t operations = NetworkManager::sharedInstance().networkOperationCount();
        ftp.startCreateDir(server.url(), name);
        ASSERT_TRUE(waitResults(1)) << name;
        ftp.startCreateDir(server.url(), name);
        ASSERT_TRUE(waitResults(2)) << name;
        EXPECT_EQ(results, (std::vector<bool>{true, false})) << name;
        EXPECT_TRUE(server.hasFolder("/" + name)) << name;
        EXPECT_FALSE(ftp.isSending());
        EXPECT_EQ(NetworkManager::sharedInstance().networkOperationCount(), operations);
    }
}

TEST_F(FtpTest, FileStoredByteForByteWithProgress) {
    std::string content;
    for (size_t i = 0; i < 3 * RMVFtpUpload::kChunkSize - 100; ++i) content += static_cast<char>(i * 7 % 251);
    const struct {
        const char* name;
        std::string content;
        size_t progressCalls;
    } cases[] = {{"three.bin", content, 3}, {"empty.bin", "", 0}, {"odd name #2?.bin", "odd", 1}};
    server.addFolder("/in");
    for (const auto& c : cases) {
        results.clear();
        std::vector<double> progress;
        RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
        ftp.setFtpUploadProgressBlock([&](double f) { progress.push_back(f); });
        writeFile(documents / c.name, c.content);
        ftp.startSendFile(server.url() + "/in", (documents / c.name).string());
        ASSERT_TRUE(waitResults(1)) << c.name;
        EXPECT_EQ(results, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(server.file(std::string("/in/") + c.name), c.content) << c.name;
        ASSERT_EQ(progress.size(), c.progressCalls) << c.name;
        if (!progress.empty()) {
            EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        }
        EXPECT_EQ(ftp.uploadedSize(), 0.0);
    }
}

std::mutex g_consoleLock;
std::string g_console;
void captureConsole(const char* line) {
    std::lock_guard<std::mutex> g(g_consoleLock);
    g_console += line;
}

TEST_F(FtpTest, FailuresEndTheJobWithNoAndTheirStatus) {
    const std::string big(20 * RMVFtpUpload::kChunkSize, 'x');
    writeFile(documents / "big.bin", big);
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string path;
        const char* status;
    } cases[] = {
        {"refused login", [&] { server.setRefuseLogin(true); }, (documents / "big.bin").string(), "Stop:Stream open error"},
        {"overlong reply", [&] { server.setGreeting("220 " + std::string(300000, 'a')); },
         (documents / "big.bin").string(), "Stop:Stream open error"},
        {"broken transfer", [&] { server.setBreakTransferAfter(5000); }, (documents / "big.bin").string(),
         "Stop:Network write error"},
        // Every byte went out, but the server did not confirm the file.
        {"unconfirmed file", [&] { server.setBreakTransferAfter(big.size()); }, (documents / "big.bin").string(),
         "Stop:Network write error"},
        {"missing file", [] {}, (documents / "none.bin").string(), "Stop:File read error"},
    };
    zmplatform::ConsoleSetSink(captureConsole);
    for (const Case& c : cases) {
        server.setRefuseLogin(false);
        server.setBreakTransferAfter(std::nullopt);
        server.setGreeting("220 fake ftp ready");
        c.script();
        results.clear();
        {
            std::lock_guard<std::mutex> g(g_consoleLock);
            g_console.clear();
        }
        RMVFtpUpload::sharedInstance().startSendFile(server.url(), c.path);
        ASSERT_TRUE(waitResults(1)) << c.what;
        EXPECT_EQ(results, std::vector<bool>{false}) << c.what;
        EXPECT_FALSE(RMVFtpUpload::sharedInstance().isSending()) << c.what;
        std::lock_guard<std::mutex> g(g_consoleLock);
        EXPECT_NE(g_console.find(c.status), std::string::npos) << c.what;
    }
    zmplatform::ConsoleSetSink(nullptr);
}

TEST_F(FtpTest, AFileCutShortMidUploadIsAReadError) {
    const fs::path file = documents / "shrinking.bin";
    writeFile(file, std::string(10 * RMVFtpUpload::kChunkSize, 'z'));
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    ftp.setFtpUploadProgressBlock([&](double) {
        if (fs::file_size(file) > 100) fs::resize_file(file, 100);
    });
    zmplatform::ConsoleSetSink(captureConsole);
    {
        std::lock_guard<std::mutex> g(g_consoleLock);
        g_console.clear();
    }
    ftp.startSendFile(server.url(), file.string());
    ASSERT_TRUE(waitResults(1));
    zmplatform::ConsoleSetSink(nullptr);
    EXPECT_EQ(results, std::vector<bool>{false});
    std::lock_guard<std::mutex> g(g_consoleLock);
    EXPECT_NE(g_console.find("Stop:File read error"), std::string::npos);
}

TEST_F(FtpTest, StopMidFileCallsNothingAndANewJobStarts) {
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    writeFile(documents / "big.bin", std::string(50 * RMVFtpUpload::kChunkSize, 'y'));
    writeFile(documents / "small.bin", "small");
    const size_t operationsBefore = NetworkManager::sharedInstance().networkOperationCount();
    int progressCalls = 0;
    double lastProgress = 0;
    ftp.setFtpUploadProgressBlock([&](double fraction) {
        ++progressCalls;
        lastProgress = fraction;
    });
    ftp.startSendFile(server.url(), (documents / "big.bin").string());
    ASSERT_TRUE(loop.RunUntil([&] { return progressCalls > 0; }, kBoundMs));
    // A start while sending is ignored.
    ftp.startSendFile(server.url(), (documents / "small.bin").string());
    ftp.stop();
    EXPECT_FALSE(ftp.isSending());
    EXPECT_EQ(ftp.uploadedSize(), 0);
    EXPECT_EQ(NetworkManager::sharedInstance().networkOperationCount(), operationsBefore);
    ftp.startSendFile(server.url(), (documents / "small.bin").string());
    ASSERT_TRUE(waitResults(1));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(server.file("/small.bin"), "small");
    EXPECT_EQ(lastProgress, 1.0) << "the new job's progress counts its own bytes only";
    EXPECT_EQ(NetworkManager::sharedInstance().networkOperationCount(), operationsBefore);
    loop.RunUntil([] { return false; }, 50);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(FtpTest, AddressRule) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  host/dir\t", "ftp://host/dir"},
        {"FTP://Host/x", "FTP://Host/x"},
        {"ftp://h", "ftp://h"},
        {"http://host/dir", std::nullopt},
        {"sftp://host", std::nullopt},
        {" \t ", std::nullopt},
        {"host name/dir", std::nullopt},
        {"ftp:///dir", std::nullopt},
    };
    for (const auto& [text, url] : cases) EXPECT_EQ(NetworkManager::smartFtpURLForString(text), url) << text;
    RMVFtpUpload::sharedInstance().startCreateDir("http://127.0.0.1/", "x");
    EXPECT_FALSE(RMVFtpUpload::sharedInstance().isSending());
    loop.RunUntil([] { return false; }, 20);
    EXPECT_TRUE(results.empty());
}

// ---- crash upload ----

struct AgentRecord {
    std::mutex lock;
    std::optional<std::string> crash;
    std::vector<std::optional<std::string>> links;
    int posts = 0;
    int counter = 0;
};

class CrashUploadTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        writeDeployment("127.0.0.1:" + std::to_string(server.port()), "abcdefghijk");
        server.addFolder("/ios");
        server.addFolder("/ios/crash");
        auto r = record;
        ReportCrashAgent a;
        a.setCustomCrashInfo = [r](const std::string& n, const std::string&, const std::string&) {
            std::lock_guard<std::mutex> g(r->lock);
            r->crash = n + " #" + std::to_string(++r->counter);
        };
        a.lastCrashLog = [r] {
            std::lock_guard<std::mutex> g(r->lock);
            return r->crash;
        };
        a.setLastCrashDownLink = [r](std::optional<std::string> l) {
            std::lock_guard<std::mutex> g(r->lock);
            r->links.push_back(l);
        };
        a.postCrashInfoToAnalyze = [r] {
            std::lock_guard<std::mutex> g(r->lock);
            ++r->posts;
        };
        a.lastUserName = [] { return std::string("alice"); };
        a.deviceId = [] { return std::string("dev-1"); };
        ZMCrashUpload::setAgent(a);
        ZMCrashUpload::setFinishedHook([this](bool stored) { finished.push_back(stored); });
    }
    void TearDown() override {
        ZMCrashUpload::setFinishedHook({});
        ReportTest::TearDown();
    }
    // Runs one crash upload to its end (the report queue, then the main loop).
    void runUpload() {
        ZMCrashUpload::crashUpload();
        ZbXmlCreate::reportQueue().sync([] {});
        loop.RunUntilIdle();
    }
    std::vector<std::string> archivesInDocuments() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(documents))
            if (e.path().extension() == ".zip") names.push_back(e.path().filename().string());
        return names;
    }

    zmplatform::MainLoop loop;
    zmtest::FakeFtpServer server{{{"errorreport", "abcdefghijk"}}};
    std::shared_ptr<AgentRecord> record = std::make_shared<AgentRecord>();
    std::vector<bool> finished;
};

TEST_F(CrashUploadTest, TwoDumpsGoInOneStoredArchive) {
    const fs::path dumps = zmplatform::CrashDumpWriter::defaultDumpFolder();
    writeFile(dumps / "a.dmp", "dump a");
    writeFile(dumps / "b.dmp", "dump b");
    fs::create_symlink(documents / "Report.xml", dumps / "link.dmp");
    writeFile(documents / ("log/" + ZbXmlCreate::formatTime(kNow, "%Y-%m-%d") + "/core.log"), "today");
    runUpload();
    ASSERT_TRUE(loop.RunUntil([&] { return !finished.empty(); }, kBoundMs));
    EXPECT_EQ(finished, std::vector<bool>{true});
    const std::string day = ZbXmlCreate::formatTime(kNow, "%Y-%m-%d");
    const auto names = server.fileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string remote = names[0];
    EXPECT_TRUE(std::regex_match(remote, std::regex("/ios/crash/" + day + "/" + day + R"(-\d\d-\d\d-\d\d-\{\d{8}\}\.zip)")))
        << remote;
    // The archive as stored holds both dumps beside the descriptor and the logs.
    const fs::path copy = documents / "stored.zip";
    writeFile(copy, *server.file(remote));
    const auto entries = zmplatform::ZipArchive::entryNames(copy.string());
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
              (std::set<std::string>{"Report.xml", "a.dmp", "b.dmp", "log/" + day + "/core.log"}));
    std::string a;
    ASSERT_TRUE(zmplatform::ZipArchive::readEntry(copy.string(), "a.dmp", &a));
    EXPECT_EQ(a, "dump a");
    fs::remove(copy);
    EXPECT_EQ(ZMCrashUpload::crashDir(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(dumps / "link.dmp")) << "a link is no dump of the writer's";
    EXPECT_TRUE(archivesInDocuments().empty());
    EXPECT_FALSE(fs::exists(documents / "logDoc"));
    std::lock_guard<std::mutex> g(record->lock);
    ASSERT_EQ(record->links.size(), 2u);
    EXPECT_EQ(record->links[0], std::nullopt);
    EXPECT_EQ(record->links[1], remote.substr(1));
    EXPECT_EQ(record->posts, 1);
    EXPECT_EQ(zmplatform::UserDefaults::standard().text("saveLastCrash"), *record->crash);
}

TEST_F(CrashUploadTest, NothingToSendDoesNothing) {
    runUpload();
    EXPECT_FALSE(zmplatform::UserDefaults::standard().contains("saveLastCrash"));
    EXPECT_TRUE(server.commands().empty());
    // A crash text handled before.
    writeFile(zmplatform::CrashDumpWriter::defaultDumpFolder() + "/a.dmp", "dump");
    record->counter = 0;
    zmplatform::UserDefaults::standard().set("saveLastCrash", Value(std::string(ZMCrashUpload::kCrashName) + " #1"));
    runUpload();
    EXPECT_TRUE(server.commands().empty());
    EXPECT_EQ(ZMCrashUpload::crashDir().size(), 1u);
    EXPECT_TRUE(archivesInDocuments().empty());
}

TEST_F(CrashUploadTest, AnArchiveNotStoredIsKeptAndSentAtTheNextStart) {
    writeFile(zmplatform::CrashDumpWriter::defaultDumpFolder() + "/a.dmp", "dump");
    server.setRefuseLogin(true);
    runUpload();
    ASSERT_TRUE(loop.RunUntil([&] { return !finished.empty(); }, kBoundMs));
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(archivesInDocuments().size(), 1u);
    {
        std::lock_guard<std::mutex> g(record->lock);
        EXPECT_EQ(record->posts, 0);
    }
    server.setRefuseLogin(false);
    runUpload();
    ASSERT_TRUE(loop.RunUntil([&] { return finished.size() == 2; }, kBoundMs));
    EXPECT_EQ(finished[1], true);
    EXPECT_EQ(server.fileNames().size(), 1u);
    EXPECT_TRUE(archivesInDocuments().empty());
}

TEST_F(CrashUploadTest, AJobOfTheFeedbackScreenKeepsItsCallbackAndTheArchiveWaits) {
    writeFile(zmplatform::CrashDumpWriter::defaultDumpFolder() + "/a.dmp", "dump");
    writeFile(documents / "feedback.zip", std::string(200 * RMVFtpUpload::kChunkSize, 'f'));
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    std::vector<bool> feedback;
    ftp.setUserName("errorreport");
    ftp.setUserPwd("abcdefghijk");
    ftp.setFinishBlock([&](bool ok) { feedback.push_back(ok); });
    ftp.startSendFile(server.url(), (documents / "feedback.zip").string());
    ASSERT_TRUE(ftp.isSending());
    runUpload();
    ASSERT_TRUE(loop.RunUntil([&] { return !feedback.empty(); }, kBoundMs));
    loop.RunUntilIdle();
    EXPECT_EQ(feedback, std::vector<bool>{true});
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(server.fileNames(), std::vector<std::string>{"/feedback.zip"});
    EXPECT_EQ(archivesInDocuments().size(), 2u);  // the feedback's and the crash archive
    ftp.setFinishBlock({});
}

// ---- log upload ----

class LogUploadTest : public CrashUploadTest {
protected:
    static analytics::ServerAddresses target(const std::string& url, const char* user, const char* pwd) {
        Value::Dict account{{"user_name", Value(user)}, {"user_password", Value(pwd)}};
        return {url, Value::Dict{{"accounts", Value(Value::Array{Value(account)})}}};
    }
    void TearDown() override {
        UploadLogTool::shared().setReporter({});
        UploadLogTool::shared().setAddresses({});
        CrashUploadTest::TearDown();
    }
};

TEST_F(LogUploadTest, SecondTargetTakesTheArchiveAndTheReportAnswers) {
    zmtest::FakeFtpServer refusing{{{"u", "p"}}};
    refusing.setRefuseLogin(true);
    zmtest::FakeFtpServer second{{{"u", "p"}}};
    writeFile(documents / "CrashReporter/old.crash", "old crash");
    std::shared_ptr<tagProductLogParamObj> reported;
    UploadLogTool& tool = UploadLogTool::shared();
    tool.setReporter([&](std::shared_ptr<tagProductLogParamObj> log, std::function<void(bool)> done) {
        zmplatform::MainLoop::PostToMain([&, log, done] {
            reported = log;
            done(true);
        });
    });
    tool.setAddresses({target(refusing.url(), "u", "p"), target("", "u", "p"), target(second.url(), "u", "p")});
    std::vector<bool> results;
    tool.uploadLogWithCallback([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(loop.RunUntil([&] { return !results.empty(); }, kBoundMs));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(refusing.fileNames().empty());
    const auto names = second.fileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string day = ZbXmlCreate::formatTime(kNow, "%Y-%m-%d");
    EXPECT_TRUE(std::regex_match(names[0], std::regex("/client/report/" + day + "/" + day + R"(-\d\d-\d\d-\d\d-\d{13}\.zip)")))
        << names[0];
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->downloadUrl, names[0].substr(1));
    EXPECT_EQ(reported->logName, fs::path(names[0]).filename().string());
    EXPECT_EQ(reported->logType, 1);
    EXPECT_EQ(reported->productName, "iOS");
    EXPECT_EQ(reported->userName, "alice");
    EXPECT_EQ(reported->devId, "dev-1");
    const fs::path copy = documents / "stored.zip";
    writeFile(copy, *second.file(names[0]));
    std::string crash;
    EXPECT_TRUE(zmplatform::ZipArchive::readEntry(copy.string(), "old.crash", &crash));
    EXPECT_EQ(crash, "old crash");
    fs::remove(copy);
    EXPECT_TRUE(archivesInDocuments().empty());
    EXPECT_TRUE(fs::exists(documents / "CrashReporter/old.crash"));
}

TEST_F(LogUploadTest, OnlyFtpTargetsTakeTheArchiveAndAColonStaysInTheUserName) {
    // A target naming a local file (as a hostile address answer might) writes nothing there;
    // the next target's account name holds a ":".
    const std::string day = ZbXmlCreate::formatTime(kNow, "%Y-%m-%d");
    zmtest::TempDir dir;
    const fs::path outside = dir.path();
    fs::create_directories(outside / "client/report" / day);
    zmtest::FakeFtpServer server{{{"log:up", "p:w"}}};
    UploadLogTool& tool = UploadLogTool::shared();
    tool.setReporter([](std::shared_ptr<tagProductLogParamObj>, std::function<void(bool)> done) {
        zmplatform::MainLoop::PostToMain([done] { done(true); });
    });
    tool.setAddresses({target("file://" + outside.string(), "u", "p"), target(server.url(), "log:up", "p:w")});
    std::vector<bool> results;
    tool.uploadLogWithCallback([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(loop.RunUntil([&] { return !results.empty(); }, kBoundMs));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(fs::is_empty(outside / "client/report" / day));
    EXPECT_EQ(server.fileNames().size(), 1u);
}

TEST_F(LogUploadTest, NoTargetsGiveNoOnTheMainLoopAndLeaveNoArchive) {
    UploadLogTool& tool = UploadLogTool::shared();
    std::vector<bool> results;
    bool onMain = false;
    tool.uploadLogWithCallback([&](bool ok) {
        onMain = loop.Ref().IsLoopThread();
        results.push_back(ok);
    });
    ASSERT_TRUE(loop.RunUntil([&] { return !results.empty(); }, kBoundMs));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(archivesInDocuments().empty());
    EXPECT_FALSE(fs::exists(documents / "logDoc"));
}

TEST_F(LogUploadTest, TwoUploadsAskedAtOnceEachAnswerTheirOwnCaller) {
    zmtest::FakeFtpServer server{{{"u", "p"}}};
    UploadLogTool& tool = UploadLogTool::shared();
    tool.setReporter([](std::shared_ptr<tagProductLogParamObj>, std::function<void(bool)> done) {
        zmplatform::MainLoop::PostToMain([done] { done(true); });
    });
    struct Case {
        const char* what;
        std::vector<analytics::ServerAddresses> targets;
        bool stored;
    } cases[] = {
        {"no targets", {}, false},
        {"one target", {target(server.url(), "u", "p")}, true},
    };
    for (const Case& c : cases) {
        tool.setAddresses(c.targets);
        std::vector<bool> first, second;
        tool.uploadLogWithCallback([&](bool ok) { first.push_back(ok); });
        tool.uploadLogWithCallback([&](bool ok) { second.push_back(ok); });
        ASSERT_TRUE(loop.RunUntil([&] { return first.size() + second.size() >= 2; }, kBoundMs)) << c.what;
        ZbXmlCreate::reportQueue().sync([] {});
        loop.RunUntilIdle();
        EXPECT_EQ(first, std::vector<bool>{c.stored}) << c.what;
        EXPECT_EQ(second, std::vector<bool>{c.stored}) << c.what;
    }
}

}  // namespace
