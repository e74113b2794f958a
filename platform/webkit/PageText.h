// What the web view takes from a page's markup without a DOM: the title, the visible text,
// the inline scripts in order and the links. The markup is read leniently, as a browser does:
// unknown or broken tags are skipped, a tag left open runs to the end of the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zmplatform::webkit {

struct PageLink {
    std::string href;
    std::string target;
    std::string text;
};

struct PageContent {
    std::string title;
    std::string text;                  // the body's text, blanks collapsed, one line per block
    std::vector<std::string> scripts;  // inline <script> blocks of JavaScript, in page order
    size_t externalScripts = 0;        // <script src=...> blocks, which are not fetched
    std::vector<PageLink> links;       // <a href=...>
};

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);
// Replaces the character references &amp; &lt; &gt; &quot; &apos; &#39; &nbsp; and numeric
// ones (&#NN; &#xHH;); others stay as they are.
std::string DecodeEntities(std::string_view text);
// The page's parts; html should be valid UTF-8 (ValidUtf8).
PageContent ScanPage(std::string_view html);

}  // namespace zmplatform::webkit
