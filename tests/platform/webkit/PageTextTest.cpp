#include <gtest/gtest.h>

#include "platform/webkit/PageText.h"

namespace {

using namespace zmplatform::webkit;

TEST(PageText, TakesTitleTextScriptsAndLinksFromMarkup) {
    PageContent page = ScanPage(
        "<!DOCTYPE html><html><head><TITLE> Sign &amp; up </TITLE><style>p{color:red}</style>"
        "<script>var a = '<p>not text</p>';</script><script src=\"x.js\"></script>"
        "<script type=\"text/template\">ignored</script></head>"
        "<body><h1>Welcome</h1><p>Fill   in\n the form &lt;now&gt;</p><!-- a <b>comment</b> -->"
        "<a href=\"/terms\" target=\"_blank\">Terms of use</a><br>Tail 3 &#x4E2D;&#25991;"
        "<script>window.x = 1 < 2;</script></body></html>");
    EXPECT_EQ(page.title, "Sign & up");
    EXPECT_EQ(page.text, "Welcome\nFill in the form <now>\nTerms of use\nTail 3 \xE4\xB8\xAD\xE6\x96\x87");
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts[0], "var a = '<p>not text</p>';");
    EXPECT_EQ(page.scripts[1], "window.x = 1 < 2;");
    EXPECT_EQ(page.externalScripts, 1u);
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].href, "/terms");
    EXPECT_EQ(page.links[0].target, "_blank");
    EXPECT_EQ(page.links[0].text, "Terms of use");
}

TEST(PageText, BrokenMarkupEndsWithoutLosingWhatCameBefore) {
    struct Case {
        const char* html;
        const char* text;
        size_t scripts;
    };
    const Case cases[] = {
        {"<p>open <script>while(1){}", "open", 1},  // a script never closed runs to the end
        {"a < b and <", "a < b and <", 0},
        {"<title>only a title", "", 0},
        {"<a href='x'>never closed", "never closed", 0},
        {"<p attr=\"unterminated>text", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        PageContent page = ScanPage(c.html);
        EXPECT_EQ(page.text, c.text) << c.html;
        EXPECT_EQ(page.scripts.size(), c.scripts) << c.html;
    }
}

TEST(PageText, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ok \xE4\xB8\xAD", "ok \xE4\xB8\xAD"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xE4\xB8", r + r},                  // cut short at the end
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out);
}

}  // namespace
