#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <tinyxml.h>

#include "CoreTestLog.h"
#include "meetingcore/core/XmlPersist.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const kEmptyStore = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root />\n";

class XmlPersistTest : public ::testing::Test {
protected:
    std::string File(const char* name = "store.xml") const { return (dir.path() / name).string(); }
    std::string Text() const { return zmtest::ReadFile(File()); }
    // Opens the store on a file holding these sections.
    void Open(const std::string& sections) {
        dir.WriteFile("store.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>") + sections + "</Root>\n");
        ASSERT_EQ(1, store.Init(File().c_str()));
    }

    zmtest::TempDir dir;
    coretest::CapturedDesktopLog log;
    CXmlPersist store;
};

}  // namespace

TEST_F(XmlPersistTest, InitOfAMissingFileWritesTheDeclarationAndAnEmptyRoot) {
    ASSERT_EQ(1, store.Init(File().c_str()));
    EXPECT_EQ(kEmptyStore, Text());
}

TEST_F(XmlPersistTest, OpenKeyCreatesNothingAndCreateKeyAddsTheSectionWhenItCloses) {
    ASSERT_EQ(1, store.Init(File().c_str()));
    EXPECT_EQ(0, store.OpenKey("Login"));
    store.CloseKey();
    EXPECT_EQ(kEmptyStore, Text());

    ASSERT_EQ(1, store.CreateKey("Login"));
    WriteIntValue(store, "SavePwd", 1);
    EXPECT_EQ(kEmptyStore, Text()) << "written when the section closes";
    store.CloseKey();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n    <Login>\n        <SavePwd>1</SavePwd>\n"
              "    </Login>\n</Root>\n",
              Text());
    // A section created but left without values is still kept.
    ASSERT_EQ(1, store.CreateKey("Audio"));
    store.CloseKey();
    EXPECT_NE(std::string::npos, Text().find("<Audio />"));
}

TEST_F(XmlPersistTest, OpeningASectionWritesTheChangedOneOnceAndUnchangedOnesNever) {
    Open("<A><v>1</v></A><B><v>2</v></B>");
    ASSERT_EQ(1, store.OpenKey("A"));
    WriteIntValue(store, "v", 10);
    ASSERT_EQ(1, store.OpenKey("B"));  // closes A: the file is written before B is open
    EXPECT_NE(std::string::npos, Text().find("<v>10</v>"));

    // From here nothing changes: opening, reading, rewriting equal values and closing sections
    // never writes the file again (its removal shows any write).
    std::filesystem::remove(File());
    int32_t v = 0;
    EXPECT_EQ(1, ReadIntValue(store, "v", v));
    WriteIntValue(store, "v", 2);
    ASSERT_EQ(1, store.CreateKey("A"));
    store.WriteStringValueA("v", "10");
    store.CloseKey();
    store.Release();
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(XmlPersistTest, AnEmptyTextIsKeptWithoutTextAndReadsBackAsMissing) {
    Open("<S><name>old</name></S>");
    ASSERT_EQ(1, store.OpenKey("S"));
    store.WriteStringValueA("name", "");
    store.WriteStringValueA("fresh", "");
    std::string text = "kept";
    EXPECT_EQ(0, store.ReadStringValueA("name", text));
    EXPECT_EQ(0, store.ReadStringValueA("fresh", text));
    EXPECT_EQ("kept", text);
    store.CloseKey();
    EXPECT_NE(std::string::npos, Text().find("<name />"));
    EXPECT_NE(std::string::npos, Text().find("<fresh />"));

    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File().c_str()));
    ASSERT_EQ(1, again.OpenKey("S"));
    EXPECT_EQ(0, again.ReadStringValueA("name", text));
    int32_t n = 5;
    EXPECT_EQ(0, ReadIntValue(again, "name", n));
    EXPECT_EQ(5, n);
}

TEST_F(XmlPersistTest, OnlyTheFirstOfTwoEqualNamesIsReadAndWritten) {
    Open("<S><v>first</v><v>second</v></S><S><w>other</w></S>");
    ASSERT_EQ(1, store.OpenKey("S"));
    std::string text;
    ASSERT_EQ(1, store.ReadStringValueA("v", text));
    EXPECT_EQ("first", text);
    EXPECT_EQ(0, store.ReadStringValueA("w", text));
    store.WriteStringValueA("v", "changed");
    store.CloseKey();
    EXPECT_NE(std::string::npos, Text().find("<v>changed</v>\n        <v>second</v>"));
}

TEST_F(XmlPersistTest, ReservedCharactersRoundTrip) {
    ASSERT_EQ(1, store.Init(File().c_str()));
    ASSERT_EQ(1, store.CreateKey("S"));
    store.WriteStringValueA("v", "a<b>&\"c'");
    store.CloseKey();
    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File().c_str()));
    ASSERT_EQ(1, again.OpenKey("S"));
    std::string text;
    ASSERT_EQ(1, again.ReadStringValueA("v", text));
    EXPECT_EQ("a<b>&\"c'", text);
}

TEST_F(XmlPersistTest, TextsAreCutToTheBufferAtACharacterBoundary) {
    const std::string ascii(300, 'x');
    // "é" is two bytes: 62 'a' then "é" ends at byte 64, past a 63-byte cut.
    const std::string straddling = std::string(62, 'a') + "\xC3\xA9" + "tail";
    const std::string euro = std::string(254, 'b') + "\xE2\x82\xAC";  // 3-byte character from byte 255
    Open("<S><ascii>" + ascii + "</ascii><straddling>" + straddling + "</straddling><euro>" + euro +
         "</euro><short>abc</short></S>");
    ASSERT_EQ(1, store.OpenKey("S"));

    struct Case {
        const char* name;
        uint32_t length;
        std::string expected;
    } cases[] = {
        {"ascii", 63, std::string(63, 'x')},
        {"straddling", 63, std::string(62, 'a')},
        {"straddling", 64, std::string(62, 'a') + "\xC3\xA9"},
        {"short", 63, "abc"},
        {"short", 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[80];
        std::memset(buffer, '#', sizeof(buffer));
        uint32_t length = c.length;
        ASSERT_EQ(1, store.ReadStringValueA(c.name, buffer, length)) << c.name;
        EXPECT_EQ(c.expected, std::string(buffer)) << c.name << " " << c.length;
        EXPECT_EQ(c.length, length);
        EXPECT_EQ('#', buffer[c.length + 1]) << "nothing written past length + 1 bytes";
    }

    std::string text;
    ASSERT_EQ(1, store.ReadStringValueA("ascii", text));
    EXPECT_EQ(std::string(255, 'x'), text);
    ASSERT_EQ(1, store.ReadStringValueA("euro", text));
    EXPECT_EQ(std::string(254, 'b'), text);
}

TEST_F(XmlPersistTest, NumbersReadAsTheCLibraryReadsThem) {
    Open("<N><a>12ab</a><b>x</b><c>  -7</c><d>4294967295</d><e>-1</e><f>65537</f><g>0</g><h>2</h>"
         "<i>99999999999</i><j>+3</j></N>");
    ASSERT_EQ(1, store.OpenKey("N"));
    struct Case {
        const char* name;
        int32_t number;
    } ints[] = {{"a", 12}, {"b", 0}, {"c", -7}, {"d", -1}, {"e", -1}, {"f", 65537}, {"i", 0}, {"j", 3}};
    for (const Case& c : ints) {
        int32_t v = 1234;
        ASSERT_EQ(1, ReadIntValue(store, c.name, v)) << c.name;
        EXPECT_EQ(c.number, v) << c.name;
    }
    uint16_t s = 0;
    ASSERT_EQ(1, ReadShortValue(store, "f", s));
    EXPECT_EQ(1, s);
    uint8_t flag = 7;
    for (auto [name, expected] : {std::pair{"g", 0}, {"h", 1}, {"b", 0}, {"e", 1}}) {
        ASSERT_EQ(1, ReadBoolValue(store, name, flag));
        EXPECT_EQ(expected, flag) << name;
    }
    EXPECT_EQ(0, ReadBoolValue(store, "missing", flag));
}

TEST_F(XmlPersistTest, AnUnsignedValueIsWrittenSignedAndReadsBackToTheSameBits) {
    ASSERT_EQ(1, store.Init(File().c_str()));
    ASSERT_EQ(1, store.CreateKey("N"));
    for (uint32_t value : {4294967295u, 2147483648u, 2147483647u, 0u}) {
        WriteIntValue(store, "v", static_cast<int32_t>(value));
        int32_t back = 0;
        ASSERT_EQ(1, ReadIntValue(store, "v", back));
        EXPECT_EQ(value, static_cast<uint32_t>(back));
    }
    WriteIntValue(store, "v", static_cast<int32_t>(4294967295u));
    store.CloseKey();
    EXPECT_NE(std::string::npos, Text().find("<v>-1</v>"));
}

TEST_F(XmlPersistTest, BadNamesPathsAndCallsOutsideAnOpenSectionAreRefused) {
    std::string text = "untouched";
    int32_t n = 9;
    // Before Init and without an open section nothing reads or writes.
    EXPECT_EQ(0, store.OpenKey("S"));
    EXPECT_EQ(0, store.CreateKey("S"));
    EXPECT_EQ(0, store.ReadStringValueA("v", text));
    store.WriteStringValueA("v", "x");
    WriteIntValue(store, "v", 1);
    store.CloseKey();
    store.Release();

    const std::string longName(256, 'n');
    const std::string longPath = dir.str() + "/" + std::string(250, 'p') + ".xml";
    for (const char* path : {static_cast<const char*>(nullptr), "", longPath.c_str()})
        EXPECT_EQ(0, store.Init(path)) << (path ? path : "null");
    EXPECT_EQ(0, store.CreateKey("S")) << "a refused Init leaves nothing open";

    Open("<S><v>1</v></S>");
    EXPECT_EQ(0, store.ReadStringValueA("v", text)) << "no section open";
    for (const char* name : {static_cast<const char*>(nullptr), "", "1abc", "a b", "<x>", "a/b", longName.c_str()}) {
        EXPECT_EQ(0, store.CreateKey(name)) << (name ? name : "null");
        EXPECT_EQ(0, store.OpenKey(name));
    }
    ASSERT_EQ(1, store.CreateKey("S"));
    for (const char* name : {static_cast<const char*>(nullptr), "", "1abc", "a b", "<x>", longName.c_str()}) {
        store.WriteStringValueA(name, "x");
        WriteIntValue(store, name, 1);
        store.WritePassword(name, "secret");
        EXPECT_EQ(0, store.ReadStringValueA(name, text));
        EXPECT_EQ(0, ReadIntValue(store, name, n));
        EXPECT_EQ(0, store.ReadPassword(name, text));
    }
    char buffer[8];
    uint32_t length = 7;
    EXPECT_EQ(0, store.ReadStringValueA("v", nullptr, length));
    EXPECT_EQ(0, store.ReadStringValueA("missing", buffer, length));
    store.WriteStringValueA("v", nullptr);  // changes nothing, but counts as a change
    store.CloseKey();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n    <S>\n        <v>1</v>\n    </S>\n</Root>\n",
              Text());
    EXPECT_EQ("untouched", text);
    EXPECT_EQ(9, n);
    // Names with letters beyond ASCII, digits, '-', '.', '_' and ':' are names.
    ASSERT_EQ(1, store.CreateKey("Vid\xC3\xA9o_1-a.b:c"));
    store.CloseKey();
    EXPECT_NE(std::string::npos, Text().find("<Vid\xC3\xA9o_1-a.b:c />"));
}

TEST_F(XmlPersistTest, AStoreThatIsNoXmlOrHasNoRootStartsAnew) {
    struct Case {
        const char* content;
        const char* expected;
    } cases[] = {
        {"this is not XML", kEmptyStore},
        {"<Root><S><v>1</v></S>", kEmptyStore},  // cut short: whatever parsed is dropped
        {"", kEmptyStore},
        {"<Other><v>1</v></Other>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Other>\n    <v>1</v>\n</Other>\n<Root />\n"},
    };
    for (const Case& c : cases) {
        dir.WriteFile("store.xml", c.content);
        ASSERT_EQ(1, store.Init(File().c_str())) << c.content;
        EXPECT_EQ(c.expected, Text()) << c.content;
        ASSERT_EQ(1, store.CreateKey("S")) << c.content;
        WriteIntValue(store, "v", 2);
        store.Release();
        CXmlPersist again;
        ASSERT_EQ(1, again.Init(File().c_str()));
        int32_t v = 0;
        ASSERT_EQ(1, again.OpenKey("S")) << c.content;
        ASSERT_EQ(1, ReadIntValue(again, "v", v));
        EXPECT_EQ(2, v) << "the file written reads back";
    }
    EXPECT_TRUE(log.Has("is no well-formed XML")) << log.All();
    // A folder in place of the file is not read as one; it cannot be replaced either.
    std::filesystem::create_directory(dir.path() / "folder.xml");
    EXPECT_EQ(1, store.Init(File("folder.xml").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.xml"));
}

TEST_F(XmlPersistTest, AnUnwritableFolderKeepsValuesInMemoryAndTheNextWriteTriesAgain) {
    const auto blocker = dir.WriteFile("data", "a file where the folder should be");
    const std::string path = (blocker / "store.xml").string();
    ASSERT_EQ(1, store.Init(path.c_str()));
    ASSERT_EQ(1, store.CreateKey("A"));
    store.WriteStringValueA("v", "kept");
    store.CloseKey();
    ASSERT_EQ(1, store.OpenKey("A"));
    std::string text;
    ASSERT_EQ(1, store.ReadStringValueA("v", text));
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(log.Has("Writing " + path + " failed")) << log.All();

    std::filesystem::remove(blocker);
    std::filesystem::create_directory(dir.path() / "data");
    ASSERT_EQ(1, store.CreateKey("B"));
    WriteIntValue(store, "w", 1);
    store.CloseKey();
    const std::string written = zmtest::ReadFile(path);
    EXPECT_NE(std::string::npos, written.find("<v>kept</v>")) << written;
    EXPECT_NE(std::string::npos, written.find("<w>1</w>")) << written;
}

TEST_F(XmlPersistTest, PasswordsGoToAPrivateSecretsFileNeverIntoTheStore) {
    ASSERT_EQ(1, store.Init(File("configData.xml").c_str()));
    ASSERT_EQ(1, store.CreateKey("Login"));
    store.WritePassword("UserPwd", "s3cr<e>t");
    store.CloseKey();
    const std::string xml = zmtest::ReadFile(File("configData.xml"));
    EXPECT_EQ(std::string::npos, xml.find("s3cr")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<UserPwd />")) << xml;
    const auto secrets = dir.path() / "configData.secrets";
    struct stat st {};
    ASSERT_EQ(0, ::stat(secrets.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    store.Release();

    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File("configData.xml").c_str()));
    ASSERT_EQ(1, again.OpenKey("Login"));
    std::string password;
    ASSERT_EQ(1, again.ReadPassword("UserPwd", password));
    EXPECT_EQ("s3cr<e>t", password);
    again.WritePassword("UserPwd", "");
    password = "untouched";
    EXPECT_EQ(0, again.ReadPassword("UserPwd", password));
    EXPECT_EQ("untouched", password);
    EXPECT_FALSE(log.Has("s3cr")) << "no password in the log";
}

TEST_F(XmlPersistTest, APasswordAnOlderStoreKeptInClearIsReadAndMovedOutAtTheNextWrite) {
    dir.WriteFile("configData.xml", "<Root><Login><UserPwd>legacy</UserPwd></Login></Root>");
    ASSERT_EQ(1, store.Init(File("configData.xml").c_str()));
    ASSERT_EQ(1, store.OpenKey("Login"));
    std::string password;
    ASSERT_EQ(1, store.ReadPassword("UserPwd", password));
    EXPECT_EQ("legacy", password);
    store.WritePassword("UserPwd", password.c_str());
    store.CloseKey();
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(File("configData.xml")).find("legacy"));
    EXPECT_NE(std::string::npos, zmtest::ReadFile(dir.path() / "configData.secrets").find("legacy"));
}

TEST_F(XmlPersistTest, ASecretsFileOthersMayReadIsNotUsedAndSaysSoInTheLog) {
    dir.WriteFile("configData.xml", "<Root><Login><UserPwd /></Login></Root>");
    const auto secrets = dir.WriteFile("configData.secrets", "zm-secrets 1\nLogin/UserPwd\texposed\n");
    ASSERT_EQ(0, ::chmod(secrets.c_str(), 0644));
    ASSERT_EQ(1, store.Init(File("configData.xml").c_str()));
    ASSERT_EQ(1, store.OpenKey("Login"));
    std::string password = "none";
    EXPECT_EQ(0, store.ReadPassword("UserPwd", password));
    EXPECT_EQ("none", password);
    EXPECT_EQ(0, store.ReadPassword("UserPwd", password));
    size_t said = 0;
    for (const std::string& line : log.lines) said += line.find("is not used") != std::string::npos;
    EXPECT_EQ(1u, said) << log.All();
    EXPECT_TRUE(log.Has("group or other users")) << log.All();

    store.WritePassword("UserPwd", "fresh");
    struct stat st {};
    ASSERT_EQ(0, ::stat(secrets.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(secrets).find("exposed"));
}

// A byte that is no part of a whole character would make TinyXML refuse the whole file at the
// next start, and every setting in it would be lost.
TEST_F(XmlPersistTest, TextsThatAreNoValidUtf8AreStoredAsValidUtf8) {
    ASSERT_EQ(1, store.Init(File().c_str()));
    ASSERT_EQ(1, store.CreateKey("S"));
    store.WriteStringValueA("cut", "abc\xC3");        // a character cut in half
    store.WriteStringValueA("stray", "a\xFF" "b\x80"); // bytes no character starts or continues
    store.WriteStringValueA("fine", "caf\xC3\xA9");
    store.CloseKey();
    store.Release();
    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File().c_str()));
    ASSERT_EQ(1, again.OpenKey("S"));
    std::string text;
    ASSERT_EQ(1, again.ReadStringValueA("cut", text));
    EXPECT_EQ("abc\xEF\xBF\xBD", text);
    ASSERT_EQ(1, again.ReadStringValueA("stray", text));
    EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", text);
    ASSERT_EQ(1, again.ReadStringValueA("fine", text));
    EXPECT_EQ("caf\xC3\xA9", text);
}

// A store written by hand or by another program may hold markup TinyXML prints in a form it
// cannot read back (a declaration with a stray byte); the store keeps only its elements and
// texts, so that what it writes always loads.
TEST_F(XmlPersistTest, AForeignStoreIsWrittenBackAsOneThatLoads) {
    // TinyXML takes the declaration's unquoted value, and prints it back quoted around a stray
    // byte: read again, that swallows the rest of the file, and the next start finds no Root.
    dir.WriteFile("store.xml", "<?xml version=\"1.0\" encoding=\xDC>\n<!-- by hand -->\n<Root kind=\"x\">"
                               "<S><v><![CDATA[1 < 2]]></v></S></Root>\n");
    ASSERT_EQ(1, store.Init(File().c_str()));
    ASSERT_EQ(1, store.CreateKey("S"));
    std::string text;
    ASSERT_EQ(1, store.ReadStringValueA("v", text));
    EXPECT_EQ("1 < 2", text);
    WriteIntValue(store, "n", 1);
    store.Release();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n    <S>\n        <v>1 &lt; 2</v>\n"
              "        <n>1</n>\n    </S>\n</Root>\n",
              Text());
    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File().c_str()));
    ASSERT_EQ(1, again.OpenKey("S"));
    int32_t n = 0;
    EXPECT_EQ(1, ReadIntValue(again, "n", n));
}

// A store is a file anyone with access to the folder may have written: however deep it nests,
// or however it ends, loading it must neither exhaust the stack nor read past its end.
TEST_F(XmlPersistTest, AHostileStoreStartsAnewWithoutCrashing) {
    const size_t deep = 1000000;
    std::string nested;
    for (size_t i = 0; i < deep; ++i)
        nested += "<a>";
    const std::string cases[] = {
        "<Root>" + nested,                                 // never closed
        "<Root>" + nested + std::string(deep, ' ') + "</Root>",
        std::string("<Root><S><v>1</v></S></Root>\n<"),    // a lone '<' at the end
        std::string("<Root><S><v>1</v></S></Root>\n<\xF0"), // a character cut at the end
    };
    for (const std::string& content : cases) {
        dir.WriteFile("store.xml", content);
        ASSERT_EQ(1, store.Init(File().c_str())) << content.size();
        store.Release();
        CXmlPersist again;
        EXPECT_EQ(1, again.Init(File().c_str()));
    }
}

// A store whose stray markup left text beside the elements at the top (the parser's recovery
// from "<>" and an unmatched end tag) is written back as a file that loads again.
TEST_F(XmlPersistTest, StrayTextAtTheTopIsNotWrittenBack) {
    const std::string content(
        "<?xml version=\"1.0\" encoding=\"\xDC\"?>\n<!-- written by hand -->\n"
        "<>\n<!DOCTYPE odd>\n<System><Language><![CDATA[2]]></Language>"
        "<ShowDept>1\xC3</ShowDept></System>\n</Rooguage><![CDATA[2]]></L"
        "anguage><ShowDept>1\xC3</ShowDept></System>\n</Root>\n",
        229);
    dir.WriteFile("store.xml", content);
    ASSERT_EQ(1, store.Init(File().c_str()));
    ASSERT_EQ(1, store.CreateKey("S"));
    store.WriteNumber("w", 7);
    store.CloseKey();
    store.Release();

    TiXmlDocument written;
    ASSERT_TRUE(written.LoadFile(File().c_str(), TIXML_ENCODING_UTF8)) << Text();
    ASSERT_NE(nullptr, written.FirstChildElement("Root")) << Text();
    CXmlPersist again;
    ASSERT_EQ(1, again.Init(File().c_str()));
    ASSERT_EQ(1, again.OpenKey("S"));
    int32_t value = 0;
    EXPECT_EQ(1, again.ReadNumber("w", value));
    EXPECT_EQ(7, value);
}
