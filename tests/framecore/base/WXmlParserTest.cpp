#include "framecore/base/WXmlParser.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "framecore/base/WGuid.h"
#include "tests/support/TestSupport.h"

using namespace WBASELIB;

namespace {

const _GUID kGuid = {0x1A2B3C4D, 0x5E6F, 0x0708, {0x90, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};

std::string Print(const TiXmlElement& e) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.CStr();
}

// Elements nested deeper than any file the client reads.
std::string NestedPastAnyFile() {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "<a>";
    for (int i = 0; i < 70; ++i) text += "</a>";
    return text;
}

}  // namespace

TEST(XmlCommand, WrittenFieldsReadBackAfterATextRoundTrip) {
    TiXmlElement cmd("cmd");
    EXPECT_EQ(WXmlParser_SetCommand(&cmd, 6504), 1);
    EXPECT_EQ(WXmlParser_SetVersion(&cmd, "1.0"), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&cmd, "count", 7), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&cmd, "name", "a&b<\"c\">"), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&cmd, "wname", L"\u4E2D\u6587\U0001F600\U0001F600"), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&cmd, "file", kGuid), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&cmd, "count", 8), 1);  // a second child of the same name

    const std::string text = Print(cmd);
    EXPECT_EQ(text.rfind("<cmd id=\"6504\" ver=\"1.0\"><count val=\"7\" />", 0), 0u) << text;

    TiXmlElement in("x");
    in.SetAttribute("stale", "1");
    const char* end = WXmlParser_LoadCommand(in, text.data(), static_cast<int>(text.size()));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end, text.data() + text.size());
    EXPECT_EQ(in.Attribute("stale"), nullptr);

    uint16_t id = 0;
    EXPECT_STREQ(WXmlParser_GetCommand(&in, id), "6504");
    EXPECT_EQ(id, 6504);
    EXPECT_STREQ(WXmlParser_GetVersion(&in), "1.0");

    int count = 0;
    EXPECT_STREQ(WXmlParser_GetFieldValue(&in, "count", count), "7");  // the first of that name
    EXPECT_EQ(count, 7);
    char name[32];
    EXPECT_STREQ(WXmlParser_GetFieldValue(&in, "name", name, sizeof(name)), "a&b<\"c\">");
    EXPECT_STREQ(name, "a&b<\"c\">");
    wchar_t wname[8];
    EXPECT_NE(WXmlParser_GetFieldValue(&in, "wname", wname, 8), nullptr);
    EXPECT_EQ(std::wstring(wname), L"\u4E2D\u6587\U0001F600\U0001F600");
    _GUID g = GUID_NULL;
    EXPECT_STREQ(WXmlParser_GetFieldValue(&in, "file", g), "{1a2b3c4d-5e6f-0708-90ab-cdef01234567}");
    EXPECT_EQ(g, kGuid);

    EXPECT_EQ(WXmlParser_SetFieldValue(&in, "name", "renamed"), 1);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&in, "name"), "renamed");
    EXPECT_EQ(WXmlParser_SetFieldValue(&in, "absent", "x"), 0);
    EXPECT_EQ(in.FirstChildElement("absent"), nullptr);
}

TEST(XmlCommand, LoadRefusesWhatIsNotACommand) {
    TiXmlElement e("cmd");
    struct Case {
        const char* text;
        int length;
    };
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<a>";
    nested = "<cmd>" + nested;
    const Case cases[] = {
        {"<other id=\"1\"/>", -1},
        {"<cmd id=\"1\">", -1},          // unterminated
        {"<cmd id=\"1\" id=\"2\"/>", -1},  // duplicate attribute
        {"not xml", -1},
        {"<cmd/>", 0},
        {"", -1},
        {nested.c_str(), -1},            // nested deeper than any command
        {"<cmd id=\"1\"><a val=\"\xE4\xB8\"/></cmd>", -1},  // character cut short
        {"<cmd id=\"1\"/>\xE4\xB8", -1},                    // cut short at the very end
        {"<cmd id=\"1\"/>\xC0\x80", -1},                    // overlong form
        {" \xEF\xBB\xBF <", -1},                            // lone bracket after a byte-order mark
        {"<", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int len = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
        EXPECT_EQ(WXmlParser_LoadCommand(e, c.text, len), nullptr);
    }
    EXPECT_EQ(WXmlParser_LoadCommand(e, nullptr, 5), nullptr);
}

// The nesting limit follows the element structure: "/>" or "</" hidden where they close
// nothing (attribute values, comments, CDATA) neither hides an open element nor stops the
// count, so properly terminated nesting far past the limit is refused, and the same markup in
// a command of ordinary depth is read as it is.
TEST(XmlCommand, NestingIsCountedByElementTagsOnly) {
    struct Case {
        const char* name;
        const char* open;   // one level, with its hiding place
        const char* close;
    };
    const Case cases[] = {
        {"\"/>\" in a double-quoted value", "<a v=\"/>\">", "</a>"},
        {"'/>' in a single-quoted value", "<a v='/>'>", "</a>"},
        {"\"</x>\" in a value", "<a v=\"</x>\">", "</a>"},
        {"\"/>\" in a comment", "<a><!-- /> -->", "</a>"},
        {"\"</x>\" in a comment", "<a><!-- </x> -->", "</a>"},
        {"\"/>\" in a CDATA section", "<a><![CDATA[/></x>]]>", "</a>"},
        {"\"/>\" in unknown markup", "<a><!X />", "</a>"},
    };
    auto build = [](const Case& c, int levels) {
        std::string text = "<cmd id=\"1\">";
        for (int i = 0; i < levels; ++i)
            text += c.open;
        text += "<leaf val=\"1\"/>";
        for (int i = 0; i < levels; ++i)
            text += c.close;
        return text + "</cmd>";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlElement e("cmd");
        const std::string deep = build(c, 100);
        EXPECT_EQ(WXmlParser_LoadCommand(e, deep.c_str(), static_cast<int>(deep.size())), nullptr);
        // A few levels of the same markup: read, and nothing of it is lost.
        const std::string shallow = build(c, 3);
        ASSERT_NE(WXmlParser_LoadCommand(e, shallow.c_str(), static_cast<int>(shallow.size())), nullptr);
        const TiXmlElement* level = &e;
        for (int i = 0; i < 3 && level != nullptr; ++i)
            level = level->FirstChildElement("a");
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(WXmlParser_GetFieldValue(level, "leaf"), "1");
    }
}

// The parser reads "&#" up to the next ';' as one character as long as digits (hexadecimal
// after "&#x") follow the last '#' (or 'x') before that ';', so a reference can swallow a
// closing quote or the root's end tag: the count must follow it there, or deep nesting reaches
// the parser unseen.
TEST(XmlCommand, NestingBehindCharacterReferencesIsCounted) {
    auto levels = [](int n) {
        std::string open, close;
        for (int i = 0; i < n; ++i) {
            open += "<x>";
            close += "</x>";
        }
        return std::make_pair(open, close);
    };
    struct Case {
        const char* name;
        const char* head;  // ends where the parser is inside cmd's content
        const char* tail;
    };
    const Case cases[] = {
        {"a reference in a value runs past its closing quote", "<cmd a=\"&#x\" x41;\">", "</cmd>"},
        {"a reference in text runs past the root's end", "<cmd>&#x</cmd>x41;", "</cmd>"},
        {"the same in single quotes", "<cmd a='&#x' x;'>", "</cmd>"},
        {"a decimal reference in a value", "<cmd a=\"&#\" #65;\">", "</cmd>"},
        {"a decimal reference in text", "<cmd>&#</cmd>#;", "</cmd>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlElement e("cmd");
        const auto [deepOpen, deepClose] = levels(1000);
        const std::string deep = c.head + deepOpen + deepClose + c.tail;
        EXPECT_EQ(WXmlParser_LoadCommand(e, deep.c_str(), static_cast<int>(deep.size())), nullptr);
        // Right at the limit (cmd and 63 levels below it) the same text is read.
        const auto [open, close] = levels(63);
        const std::string at = c.head + open + close + c.tail;
        EXPECT_NE(WXmlParser_LoadCommand(e, at.c_str(), static_cast<int>(at.size())), nullptr);
        EXPECT_NE(e.FirstChildElement("x"), nullptr);
    }
    // Ordinary references are read as characters and count for nothing.
    TiXmlElement e("cmd");
    const char* plain = "<cmd a=\"&#x41;&#66;&amp;\">&#x43;<f val=\"&#x3C;/cmd&#x3E;\"/></cmd>";
    ASSERT_NE(WXmlParser_LoadCommand(e, plain, static_cast<int>(std::strlen(plain))), nullptr);
    EXPECT_STREQ(e.Attribute("a"), "AB&");
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "f"), "</cmd>");
}

TEST(XmlCommand, NestingLimitAndDeclarations) {
    TiXmlElement e("cmd");
    auto nested = [](int levels) {
        std::string text = "<cmd>";
        for (int i = 1; i < levels; ++i)
            text += "<a v=\"/>\">";
        for (int i = 1; i < levels; ++i)
            text += "</a>";
        return text + "</cmd>";
    };
    const std::string at = nested(64), past = nested(65);
    EXPECT_NE(WXmlParser_LoadCommand(e, at.c_str(), static_cast<int>(at.size())), nullptr);
    EXPECT_EQ(WXmlParser_LoadCommand(e, past.c_str(), static_cast<int>(past.size())), nullptr);
    // Deep nesting after the root's end is not part of the command.
    const std::string trailing = "<cmd id=\"2\"/>" + nested(100);
    EXPECT_NE(WXmlParser_LoadCommand(e, trailing.c_str(), static_cast<int>(trailing.size())), nullptr);
    // The parser reads a declaration's quoted values past its first '>': a declaration is
    // refused wherever it stands, whatever its case.
    for (const char* text : {"<cmd><?xml version=\"1.0\"?></cmd>", "<cmd><?XmL version=\"</a>\"?></cmd>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WXmlParser_LoadCommand(e, text, static_cast<int>(std::strlen(text))), nullptr);
    }
}

TEST(XmlFile, LoadsUtf8FilesAndRefusesTextsTheParserReadsPastTheEndOf) {
    zmtest::TempDir dir;
    const std::string nested = NestedPastAnyFile();
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<List><Log Name=\"a\" Level=\"2\"/></List>\n", true},
        {"byte-order mark and line ends", "\xEF\xBB\xBF<Vote>\r\n<Name>\xE6\x8A\x95</Name>\r\n</Vote>\r\n", true},
        {"empty", "", false},
        {"not well-formed", "<List><Log>", false},
        {"character cut short at the end", "<?xml version=\"1.0\"?>\n<Lol version=\"1.0 \xC9", false},
        {"character cut short in a name", "<root><Api key=\"x\">a\xE1</Api></root>", false},
        {"not UTF-8", "<Vote><Name>\xCE\xD2</Name></Vote>", false},
        {"NUL inside", std::string("<a>x\0y</a>", 10), false},
        {"lone bracket", " \xEF\xBB\xBF <", false},
        {"nested deeper than any file", nested, false},
        {"nested deeper behind a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nested, false},
        {"declaration never closed", "<?xml version=\"1.0\" <a/>", false},
        {"a second declaration", "<?xml version=\"1.0\"?><a><?xml x=\">\"?></a>", false},
        {"larger than any file the client reads", "<a>" + std::string(WBASELIB::kMaxXmlFileBytes, 'x') + "</a>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument doc;
        EXPECT_EQ(WBASELIB::TiXmlLoadFile(doc, dir.WriteFile("f.xml", c.text).c_str()), c.loads);
        if (c.loads) {
            EXPECT_NE(doc.RootElement(), nullptr);
        }
    }
    TiXmlDocument doc;
    EXPECT_FALSE(WBASELIB::TiXmlLoadFile(doc, (dir.str() + "/missing.xml").c_str()));
    EXPECT_FALSE(WBASELIB::TiXmlLoadFile(doc, nullptr));
    EXPECT_FALSE(WBASELIB::TiXmlLoadFile(doc, ""));
}

TEST(XmlFile, LineEndsAndDeclaredEncodingsAreReadAsTinyXmlReadsAFile) {
    using WBASELIB::XmlFileText;
    zmtest::TempDir dir;
    const std::string gbk = "<!-- \xC8\xD5\xD6\xBE -->";  // a comment in a two-byte Chinese encoding
    const std::string legacy = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    const std::string nested = NestedPastAnyFile();
    const struct {
        const char* name;
        std::string text;
        XmlFileText reading;
        const char* value;  // Name attribute, else text, of the root's first child; null: refused
    } cases[] = {
        {"declared encoding, read as declared", legacy + gbk + "\r\n<L><Log Name=\"N\xC8\"/></L>\r\n",
         XmlFileText::AsDeclared, "N\xC8"},
        {"declared encoding, read as UTF-8", legacy + gbk + "<L><Log Name=\"N\"/></L>", XmlFileText::Utf8, nullptr},
        {"UTF-8 declared in lower case", "<?xml version='1.0' encoding='utf-8'?><L>" + gbk + "<Log Name=\"N\"/></L>",
         XmlFileText::AsDeclared, nullptr},
        {"a byte-order mark says UTF-8", "\xEF\xBB\xBF" + legacy + "<L>" + gbk + "<Log Name=\"N\"/></L>",
         XmlFileText::AsDeclared, nullptr},
        {"an encoding named inside another value", "<?xml version=\"encoding='GB2312'\"?><L>" + gbk + "<Log Name=\"N\"/></L>",
         XmlFileText::AsDeclared, nullptr},
        {"no declaration", "<L>" + gbk + "<Log Name=\"N\"/></L>", XmlFileText::AsDeclared, nullptr},
        {"byte by byte, a character cut short at the end", legacy + "<Lol version=\"1.0 \xC9", XmlFileText::AsDeclared,
         nullptr},
        {"byte by byte, nested deeper than any file", legacy + nested, XmlFileText::AsDeclared, nullptr},
        {"CRLF and lone CR in a CDATA section", "<V>\r\n<D><![CDATA[a\r\nb\rc  d]]></D>\r\n</V>\r\n", XmlFileText::Utf8,
         "a\nb\nc  d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument doc;
        const bool loaded = WBASELIB::TiXmlLoadFile(doc, dir.WriteFile("f.xml", c.text).c_str(), c.reading);
        ASSERT_EQ(loaded, c.value != nullptr);
        if (!loaded) continue;
        const TiXmlElement* child = doc.RootElement()->FirstChildElement();
        ASSERT_NE(child, nullptr);
        const char* value = child->Attribute("Name") ? child->Attribute("Name") : child->GetText();
        EXPECT_STREQ(value, c.value);
    }
}

TEST(XmlCommand, LoadReadsOnlyTheGivenLength) {
    // The bytes after length are not part of the message; the buffer is not terminated.
    const char text[] = {'<', 'c', 'm', 'd', ' ', 'i', 'd', '=', '"', '9', '"', '/', '>', '<', 'x'};
    TiXmlElement e("cmd");
    const char* end = WXmlParser_LoadCommand(e, text, 13);
    ASSERT_EQ(end, text + 13);
    uint16_t id = 0;
    WXmlParser_GetCommand(&e, id);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(WXmlParser_LoadCommand(e, text, 10), nullptr);
}

TEST(XmlCommand, CopiesIntoCallerBuffersAreBounded) {
    TiXmlElement cmd("cmd");
    WXmlParser_AddFieldValue(&cmd, "v8", "12345678");
    WXmlParser_AddFieldValue(&cmd, "emoji", L"\U0001F600\U0001F600");
    WXmlParser_AddFieldValue(&cmd, "noval", "x");
    cmd.FirstChildElement("noval")->RemoveAttribute("val");

    char buf[9];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "v8", buf, 8), nullptr);
    EXPECT_EQ(buf[0], '#');
    EXPECT_STREQ(WXmlParser_GetFieldValue(&cmd, "v8", buf, 9), "12345678");
    EXPECT_STREQ(buf, "12345678");
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "v8", buf, 0), nullptr);

    wchar_t wide[3];
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "emoji", wide, 2), nullptr);  // 2 characters + terminator
    EXPECT_NE(WXmlParser_GetFieldValue(&cmd, "emoji", wide, 3), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "emoji", static_cast<wchar_t*>(nullptr), 3), nullptr);

    // Missing child: outputs untouched. Child without "val": the int reads 0.
    int v = 42;
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "absent", v), nullptr);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "noval", v), nullptr);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, "noval", buf, sizeof(buf)), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(nullptr, "v8"), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(&cmd, nullptr), nullptr);
}

TEST(XmlCommand, NumbersAndGuidsFromForeignText) {
    TiXmlElement cmd("cmd");
    struct IntCase {
        const char* text;
        int expected;
    };
    const IntCase ints[] = {
        {"123", 123},   {" -5", -5},     {"12abc", 12},           {"abc", 0},
        {"", 0},        {"4294967295", -1},  // unsigned 32-bit fields wrap as written
        {"99999999999999999999", 0},    {"-99999999999", 0},
    };
    for (const IntCase& c : ints) {
        TiXmlElement field("n");
        field.SetAttribute("val", c.text);
        TiXmlElement holder("cmd");
        holder.InsertEndChild(field);
        int v = 7;
        WXmlParser_GetFieldValue(&holder, "n", v);
        EXPECT_EQ(v, c.expected) << c.text;
    }

    // Strict whole numbers: what a reader needs to tell a number from anything else.
    const IntCase strict[] = {{"123", 123}, {" -5 ", -5}, {"4294967295", -1}, {"0", 0}};
    for (const IntCase& c : strict) {
        int v = 7;
        EXPECT_TRUE(WXmlParser_ParseInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    for (const char* bad : {"12abc", "abc", "", "-", "1.5", "4294967296", "-2147483649", "0x10"}) {
        int v = 7;
        EXPECT_FALSE(WXmlParser_ParseInt(bad, v)) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
    EXPECT_FALSE(WXmlParser_ParseInt(nullptr, *std::make_unique<int>()));

    // A command id is a number from 0 to 65535: a larger one never wraps onto another command
    // ("72236" is not 6700), and a text that is no number leaves the id alone.
    const std::pair<const char*, int> ids[] = {{"6700", 6700}, {"65535", 65535}, {"0", 0},   {"72236", -1},
                                               {"65536", -1},  {"-1", -1},       {"67x", -1}, {"", -1}};
    for (const auto& [text, expected] : ids) {
        cmd.SetAttribute("id", text);
        uint16_t id = 1234;
        EXPECT_STREQ(WXmlParser_GetCommand(&cmd, id), text);
        EXPECT_EQ(id, expected < 0 ? 1234 : expected) << text;
    }

    const char* badGuids[] = {"{1a2b3c4d-5e6f-0708-90ab-cdef0123456}", "{1a2b3c4d-5e6f-0708-90ab-cdef0123456z}",
                              "\xFF\xFE", ""};
    for (const char* b : badGuids) {
        TiXmlElement holder("cmd");
        WXmlParser_AddFieldValue(&holder, "g", b);
        _GUID g = kGuid;
        EXPECT_EQ(WXmlParser_GetFieldValue(&holder, "g", g), nullptr) << b;
        EXPECT_EQ(g, kGuid);
    }
}

TEST(XmlConfig, ElementTextValues) {
    TiXmlElement root("config");
    EXPECT_TRUE(TiXmlAddElementValue(&root, "port", 8080));
    EXPECT_TRUE(TiXmlAddElementValue(&root, "host", "srv"));
    EXPECT_TRUE(TiXmlSetElementValue(&root, "host", "other"));  // replaces the text
    EXPECT_TRUE(TiXmlSetElementValue(&root, "ratio", "0.25"));  // missing: appended
    EXPECT_TRUE(TiXmlSetElementValue(&root, "port", -3));
    EXPECT_EQ(Print(root), "<config><port>-3</port><host>other</host><ratio>0.25</ratio></config>");

    int port = 0;
    EXPECT_STREQ(TiXmlGetElementValue(&root, "port", port), "-3");
    EXPECT_EQ(port, -3);
    double ratio = 0;
    EXPECT_STREQ(TiXmlGetElementValue(&root, "ratio", ratio), "0.25");
    EXPECT_DOUBLE_EQ(ratio, 0.25);
    EXPECT_STREQ(TiXmlGetValue(&root, "host"), "other");

    // An empty element has no content; its text node is added on the next set.
    root.LinkEndChild(new TiXmlElement("empty"));
    EXPECT_EQ(TiXmlGetValue(&root, "empty"), nullptr);
    EXPECT_TRUE(TiXmlSetValue(&root, "empty", "now"));
    EXPECT_STREQ(TiXmlGetValue(&root, "empty"), "now");

    int untouched = 5;
    EXPECT_EQ(TiXmlGetElementValue(&root, "missing", untouched), nullptr);
    EXPECT_EQ(untouched, 5);
    EXPECT_FALSE(TiXmlSetValue(nullptr, "a", "b"));
    EXPECT_FALSE(TiXmlAddValue(&root, nullptr, "b"));
    EXPECT_FALSE(TiXmlAddValue(&root, "a", nullptr));
}

TEST(XmlConfig, BufferCopyIsBoundedAndTerminated) {
    TiXmlElement root("config");
    TiXmlAddValue(&root, "name", "abcdefgh");
    char buf[12];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(TiXmlGetElementValue(&root, "name", buf, 8), nullptr);  // would fill all 8 bytes
    EXPECT_EQ(buf[0], '#');
    EXPECT_STREQ(TiXmlGetElementValue(&root, "name", buf, 9), "abcdefgh");
    EXPECT_STREQ(buf, "abcdefgh");
    EXPECT_EQ(buf[9], '#');
    EXPECT_EQ(TiXmlGetElementValue(&root, "name", nullptr, 9), nullptr);
}
