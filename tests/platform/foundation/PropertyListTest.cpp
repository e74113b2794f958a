#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/PropertyList.h"

using zmplatform::Error;
using zmplatform::PropertyList;
using zmplatform::Value;

namespace {

// Written the way toXml writes it, so it must come back byte for byte.
const char* const kGolden = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>MeetingFrontURL</key>
	<dict>
		<key>INTERFACE_HOMEPAGE</key>
		<string>https://front.example.test/home?a=1&amp;b=&lt;2&gt;</string>
		<key>Version</key>
		<string>3.2</string>
	</dict>
	<key>blob</key>
	<data>AAH/</data>
	<key>empty</key>
	<array/>
	<key>emptyDict</key>
	<dict/>
	<key>flags</key>
	<array>
		<true/>
		<false/>
	</array>
	<key>huge</key>
	<integer>18446744073709551615</integer>
	<key>negative</key>
	<integer>-9223372036854775808</integer>
	<key>real</key>
	<real>0.1</real>
	<key>spaces</key>
	<string>  two  spaces
and a line	tab  </string>
	<key>中文</key>
	<string>会议</string>
</dict>
</plist>
)";

}  // namespace

TEST(PropertyList, GoldenFileReadsAndWritesBackByteForByte) {
    Error error;
    std::optional<Value> value = PropertyList::fromXml(kGolden, &error);
    ASSERT_TRUE(value) << error.localizedDescription();
    EXPECT_EQ("https://front.example.test/home?a=1&b=<2>", (*value)["MeetingFrontURL"]["INTERFACE_HOMEPAGE"].asText());
    EXPECT_EQ((Value::Bytes{0, 1, 0xff}), (*value)["blob"].asBytes());
    EXPECT_EQ(18446744073709551615ull, (*value)["huge"].asUInt());
    EXPECT_EQ(INT64_MIN, (*value)["negative"].asInt());
    EXPECT_EQ(0.1, (*value)["real"].asDouble());
    EXPECT_EQ("  two  spaces\nand a line\ttab  ", (*value)["spaces"].asText());
    EXPECT_EQ("会议", (*value)["中文"].asText());
    EXPECT_EQ(Value::Type::Array, (*value)["empty"].type());
    EXPECT_EQ(kGolden, PropertyList::toXml(*value).value_or(""));
}

TEST(PropertyList, ReadsFilesWrittenByOtherTools) {
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.test/plist.dtd\">\r\n"
        "<plist version=\"1.0\"><dict>\r\n"
        "  <!-- a comment with <dict> inside -->\r\n"
        "  <key>hex</key><integer> 0x1F </integer>\r\n"
        "  <key>plus</key><integer>+7</integer>\r\n"
        "  <key>cdata</key><string><![CDATA[a  <b>]]> and  more</string>\r\n"
        "  <key>crlf</key><string>one\r\ntwo</string>\r\n"
        "  <key>blank</key><string>   </string>\r\n"
        "  <key>data</key><data>\r\n    AAH/\r\n    AA==\r\n  </data>\r\n"
        "  <key>date</key><date>2026-12-14T23:00:00Z</date>\r\n"
        "  <key>real</key><real>-1e3</real>\r\n"
        "  <key>dup</key><string>first</string><key>dup</key><string>last</string>\r\n"
        "</dict></plist>\r\n";
    Error error;
    std::optional<Value> value = PropertyList::fromXml(xml, &error);
    ASSERT_TRUE(value) << error.localizedDescription();
    EXPECT_EQ(31, (*value)["hex"].asInt());
    EXPECT_EQ(7, (*value)["plus"].asInt());
    EXPECT_EQ("a  <b> and  more", (*value)["cdata"].asText());
    EXPECT_EQ("one\ntwo", (*value)["crlf"].asText());
    EXPECT_EQ("   ", (*value)["blank"].asText());
    EXPECT_EQ((Value::Bytes{0, 1, 0xff, 0}), (*value)["data"].asBytes());
    EXPECT_EQ("2026-12-14T23:00:00Z", (*value)["date"].asText());
    EXPECT_EQ(-1000.0, (*value)["real"].asDouble());
    EXPECT_EQ("last", (*value)["dup"].asText());
}

TEST(PropertyList, BadInputIsRefusedNamingTheLine) {
    std::string deep = "<plist>\n";
    for (int i = 0; i < 65; ++i) deep += "<array>";
    deep += "\n";
    for (int i = 0; i < 65; ++i) deep += "</array>";
    deep += "</plist>";
    // Far deeper than any reader's stack: refused before the XML is parsed into a tree.
    std::string abyss = "<plist>\n\n";
    for (int i = 0; i < 100000; ++i) abyss += "<array>";
    abyss += "</plist>";
    // TinyXML takes end tags before the root for unknown nodes; they close nothing.
    std::string strayEnds;
    for (int i = 0; i < 100000; ++i) strayEnds += "</a>";
    strayEnds += "\n" + abyss;
    // TinyXML ends a DOCTYPE or an instruction other than <?xml at its first '>', quoted or not.
    auto hiddenIn = [](const std::string& open, const std::string& close) {
        std::string xml = "<plist>\n" + open;
        for (int i = 0; i < 100000; ++i) xml += "<array>";
        return xml + close + "</plist>";
    };
    struct Case {
        const char* name;
        std::string xml;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"unknown element", "<plist>\n<dict>\n<key>a</key>\n<colour>red</colour>\n</dict></plist>", 4, "unknown element <colour>"},
        {"bad integer", "<plist>\n<array>\n\n<integer>12a</integer></array></plist>", 4, "bad integer \"12a\""},
        {"integer out of range", "<plist><integer>18446744073709551616</integer></plist>", 1, "bad integer"},
        {"negative out of range", "<plist><integer>-9223372036854775809</integer></plist>", 1, "bad integer"},
        {"bad real", "<plist>\n<real>1.5x</real></plist>", 2, "bad real"},
        {"bad base64", "<plist>\n\n<data>AA=A</data></plist>", 3, "bad base64"},
        {"base64 of a wrong length", "<plist><data>AAA</data></plist>", 1, "bad base64"},
        {"nesting", deep, 2, "nested deeper than 64"},
        {"nesting 100,000 deep", abyss, 3, "nested deeper than 64"},
        {"100,000 deep after stray end tags", strayEnds, 4, "nested deeper than 64"},
        {"100,000 deep inside an instruction", hiddenIn("<?x >", "?>"), 2, "nested deeper than 64"},
        {"100,000 deep inside a quoted instruction", hiddenIn("<?x \">", "\"?>"), 2, "nested deeper than 64"},
        {"100,000 deep inside a DOCTYPE subset", hiddenIn("<!DOCTYPE p [ <!ENTITY e \"x\"> ", "]>"), 2, "nested deeper than 64"},
        {"not XML", "<plist>\n<dict>\n</plist>", 3, "not well-formed XML"},
        {"other root", "<dict/>", 1, "root element is not <plist>"},
        {"two values", "<plist><true/><false/></plist>", 1, "holds 2 values"},
        {"key without value", "<plist><dict>\n<key>a</key></dict></plist>", 2, "<key> without a value"},
        {"value without key", "<plist><dict>\n<string>a</string></dict></plist>", 2, "expects <key>"},
        {"text in a dict", "<plist><dict>\nloose</dict></plist>", 2, "text where <dict> expects elements"},
        {"not UTF-8", "<plist>\n<string>t\xE1" "b&#x20;</string></plist>", 2, "not UTF-8"},
        {"element in a string", "<plist><string>a<b/></string></plist>", 1, "element inside <string>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(PropertyList::fromXml(c.xml, &error));
        EXPECT_EQ(PropertyList::kErrorDomain, error.domain());
        EXPECT_EQ(c.line, error.info("line").asInt()) << error.localizedDescription();
        EXPECT_NE(std::string::npos, error.localizedDescription().find(c.says)) << error.localizedDescription();
    }
}

TEST(PropertyList, WritesOnlyWhatAPropertyListCanHold) {
    EXPECT_FALSE(PropertyList::toXml(Value()));
    EXPECT_FALSE(PropertyList::toXml(Value(Value::Array{Value(1), Value()})));
    EXPECT_FALSE(PropertyList::toXml(Value(std::string("bell\a"))));
    Value deep = Value(1);
    for (int i = 0; i < 64; ++i) deep = Value(Value::Array{deep});
    EXPECT_FALSE(PropertyList::toXml(deep));
    // A carriage return survives as a reference.
    std::optional<std::string> xml = PropertyList::toXml(Value("a\rb"));
    ASSERT_TRUE(xml);
    EXPECT_EQ("a\rb", PropertyList::fromXml(*xml).value_or(Value()).asText());
}
