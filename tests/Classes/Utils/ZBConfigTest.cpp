#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/Overlays/LegacyOverlays.h"
#include "Classes/Utils/Config/ZBConfig.h"
#include "platform/foundation/PropertyList.h"
#include "platform/storage/AtomicFile.h"
#include "tests/Classes/Utils/AppBundleEnvironment.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using zmplatform::Value;

std::string Seed(const std::string& configPath, const std::string& configType, const std::string& extra = "") {
    return "<plist><dict><key>configPath</key><string>" + configPath + "</string><key>configType</key>" +
           configType + extra + "</dict></plist>";
}

// A data folder of its own for each test, and the seed written into the process's bundle.
class KeyValueStore : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("ZM_DATA_DIR");
        m_savedData = saved ? saved : "";
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
        ZBConfig::resetEngine();
    }
    void TearDown() override {
        ZBConfig::resetEngine();
        fs::remove(seedPath());
        ::setenv("ZM_DATA_DIR", m_savedData.c_str(), 1);
    }
    static std::string seedPath() { return zmtest::g_appBundle->bundle() + "/config.plist"; }
    static void WriteSeed(const std::string& text) { ASSERT_TRUE(zmplatform::WriteFileAtomically(seedPath(), text)); }
    std::string documents() const { return data.str() + "/Documents"; }

    zmtest::TempDir data;

private:
    std::string m_savedData;
};

TEST_F(KeyValueStore, FirstCreationCopiesTheSeedAndTakesTheServerAddress) {
    WriteSeed(Seed("store/", "<integer>1</integer>",
                   "<key>Domain</key><string>meet.example</string><key>greeting</key><string>hello</string>"));
    const std::string path = documents() + "/store/config.plist";
    EXPECT_EQ(ZBConfig::getConfigPath(), path);
    EXPECT_TRUE(ZBConfig::readValueWithKey("greeting").isNull()) << "no store before the first creation";
    EXPECT_FALSE(ZBConfig::setValue(Value("x"), "greeting"));

    ZMBusyOverlays::reset();
    EXPECT_EQ(ZMBusyOverlays::box(), nullptr);
    EXPECT_EQ(ZBConfig::engine().serverURL(), "meet.example");
    EXPECT_NE(ZMBusyOverlays::box(), nullptr) << "the creation makes the shared busy views";
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(ZBConfig::readValueWithKey("greeting"), Value("hello"));
    EXPECT_EQ(ZBConfig::readMainValueWithKey("greeting"), Value("hello"));

    // serverURL stays what it was at creation; the store follows changes.
    ASSERT_TRUE(ZBConfig::setValue(Value("other.example"), "Domain"));
    EXPECT_EQ(ZBConfig::engine().serverURL(), "meet.example");
    EXPECT_EQ(ZBConfig::readValueWithKey("Domain"), Value("other.example"));
    EXPECT_EQ(ZBConfig::readMainValueWithKey("Domain"), Value("meet.example")) << "the seed is never written";

    // A second creation finds the store and keeps it.
    ZBConfig::resetEngine();
    EXPECT_EQ(ZBConfig::engine().serverURL(), "other.example");
}

TEST_F(KeyValueStore, IntegersAndFlagsAreStoredAsTextsAndReadBack) {
    WriteSeed(Seed("s/", "<integer>1</integer>"));
    ZBConfig::engine();
    ASSERT_TRUE(ZBConfig::setBoolValue(true, "flag"));
    EXPECT_EQ(ZBConfig::readValueWithKey("flag"), Value("1"));
    ASSERT_TRUE(ZBConfig::setBoolValue(false, "flag"));
    EXPECT_EQ(ZBConfig::readValueWithKey("flag"), Value("0"));
    ASSERT_TRUE(ZBConfig::setIntegerValue(-42, "n"));
    EXPECT_EQ(ZBConfig::readValueWithKey("n"), Value("-42"));

    struct Case {
        Value stored;
        int32_t asInteger;
        bool asBool;
    } cases[] = {
        {Value("2"), 2, true},
        {Value("-1"), -1, false},
        {Value("0"), 0, false},
        {Value("12abc"), 12, true},
        {Value("abc"), 0, false},
        {Value(" 7"), 7, true},
        {Value("99999999999"), INT32_MAX, true},
        {Value("-99999999999"), INT32_MIN, false},
        {Value(int64_t{5000000000}), INT32_MAX, true},
        {Value(3.9), 3, true},
        {Value(true), 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ZBConfig::setValue(c.stored, "k"));
        EXPECT_EQ(ZBConfig::readIntegerWithKey("k", 77), c.asInteger) << *c.stored.toJson();
        EXPECT_EQ(ZBConfig::readBoolWithKey("k", true), c.asBool) << *c.stored.toJson();
    }
    EXPECT_EQ(ZBConfig::readIntegerWithKey("missing"), 0);
    EXPECT_EQ(ZBConfig::readIntegerWithKey("missing", 9), 9);
    EXPECT_TRUE(ZBConfig::readBoolWithKey("missing", true));
    EXPECT_FALSE(ZBConfig::readBoolWithKey("missing"));
    EXPECT_EQ(ZBConfig::readValueWithKey("missing", Value("d")), Value("d"));

    // Arrays and dictionaries go through whole; removals of one or several keys.
    Value list;
    list.append(Value("a"));
    list.append(Value(int64_t{2}));
    ASSERT_TRUE(ZBConfig::setArray(list, "list"));
    EXPECT_EQ(ZBConfig::readArrayWithKey("list"), list);
    ASSERT_TRUE(ZBConfig::setValue(Value(), "list")) << "a set without a value writes the file back";
    EXPECT_EQ(ZBConfig::readArrayWithKey("list"), list);
    ASSERT_TRUE(ZBConfig::removeValuesForKeys({"list", "n"}));
    ASSERT_TRUE(ZBConfig::removeValueForKey("flag"));
    EXPECT_TRUE(ZBConfig::readValueWithKey("list").isNull());
    EXPECT_TRUE(ZBConfig::readValueWithKey("n").isNull());
    EXPECT_TRUE(ZBConfig::readValueWithKey("flag").isNull());
    EXPECT_EQ(ZBConfig::readIntegerWithKey("k"), 1);
}

TEST_F(KeyValueStore, AChangeWithoutAStoreFileAnswersNoAndMakesNone) {
    WriteSeed(Seed("s/", "<integer>1</integer>"));
    const std::string path = ZBConfig::getConfigPath();
    EXPECT_FALSE(ZBConfig::setValue(Value("v"), "k"));
    EXPECT_FALSE(ZBConfig::setBoolValue(true, "k"));
    EXPECT_FALSE(ZBConfig::removeValueForKey("k"));
    EXPECT_FALSE(ZBConfig::removeValuesForKeys({"k"}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(ZBConfig::readValueWithKey("k").isNull());

    // A store file that is not a property list reads as empty and is not written over.
    ASSERT_TRUE(zmplatform::WriteFileAtomically(path, "not a plist"));
    EXPECT_TRUE(ZBConfig::readValueWithKey("k").isNull());
    EXPECT_FALSE(ZBConfig::setValue(Value("v"), "k"));
    EXPECT_EQ(zmtest::ReadFile(path), "not a plist");
}

TEST_F(KeyValueStore, TheStoreLivesWhereTheSeedSays) {
    const std::string d = data.str();
    struct Case {
        std::string configPath, configType, path, folderMade;
    } cases[] = {
        {"folder/", "<integer>1</integer>", d + "/Documents/folder/config.plist", d + "/Documents/folder"},
        {"folder", "<integer>1</integer>", d + "/Documents/folderconfig.plist", d + "/Documents/folder"},
        {"folder/", "<string>1</string>", d + "/Documents/folder/config.plist", d + "/Documents/folder"},
        {"/conf/", "<integer>2</integer>", d + "/Library/conf/config.plist", d + "/Library/conf"},
        {"/conf", "<integer>2</integer>", d + "/Library/confconfig.plist", d + "/Library/conf"},
        {"ignored/", "<integer>3</integer>", d + "/tmp/config.plist", d + "/tmp"},
        {d + "/elsewhere.plist", "<integer>7</integer>", d + "/elsewhere.plist", ""},
        {d + "/plain.plist", "<string>none</string>", d + "/plain.plist", ""},
        {"../../outside/", "<integer>1</integer>", "", ""},
        {"a/../../b/", "<integer>2</integer>", "", ""},
    };
    for (const Case& c : cases) {
        WriteSeed(Seed(c.configPath, c.configType));
        EXPECT_EQ(ZBConfig::getConfigPath(), c.path) << c.configPath << " " << c.configType;
        if (!c.folderMade.empty()) {
            EXPECT_TRUE(fs::is_directory(c.folderMade)) << c.folderMade;
        }
    }
    EXPECT_FALSE(fs::exists(d + "/../outside"));

    // A seed that is not a dictionary property list: no store at all.
    for (const char* seed : {"<plist><array><string>x</string></array></plist>", "garbage"}) {
        WriteSeed(seed);
        ZBConfig::resetEngine();
        EXPECT_EQ(ZBConfig::getConfigPath(), "");
        EXPECT_EQ(ZBConfig::engine().serverURL(), "");
        EXPECT_FALSE(ZBConfig::setValue(Value("v"), "k"));
        EXPECT_TRUE(ZBConfig::readMainValueWithKey("configPath").isNull());
    }
}

// Two threads changing the store at once: every change lands. Each change rewrites the whole
// file and flushes it to the disk, so a few dozen each keep the test short; unserialised, the
// two read-modify-writes overlap on nearly every change and the store loses keys.
TEST_F(KeyValueStore, ChangesFromTwoThreadsAtOnceAllLand) {
    WriteSeed(Seed("s/", "<integer>1</integer>"));
    ZBConfig::engine();
    constexpr int kEach = 25;
    auto writer = [](char prefix) {
        for (int i = 0; i < kEach; ++i) ZBConfig::setIntegerValue(i, std::string(1, prefix) + std::to_string(i));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::optional<Value> store = zmplatform::PropertyList::readFile(ZBConfig::getConfigPath());
    ASSERT_TRUE(store);
    size_t written = 0;
    for (const auto& [key, value] : store->asDict()) written += key[0] == 'a' || key[0] == 'b';
    EXPECT_EQ(written, 2u * kEach);
    EXPECT_EQ(store->size(), 2u * kEach + 2) << "the seed's two keys stay";
    EXPECT_EQ(ZBConfig::readIntegerWithKey("a" + std::to_string(kEach - 1)), kEach - 1);
    EXPECT_EQ(ZBConfig::readIntegerWithKey("b0"), 0);
}

}  // namespace
