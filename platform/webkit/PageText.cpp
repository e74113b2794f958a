#include "platform/webkit/PageText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace zmplatform::webkit {

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Finds needle in hay from pos, ASCII case ignored.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t pos) {
    if (needle.empty()) return pos;
    for (size_t i = pos; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() &&
               std::tolower(static_cast<unsigned char>(hay[i + k])) == std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

struct Tag {
    std::string name;  // lower case, "/name" for an end tag, "!" for a comment or declaration
    std::vector<std::pair<std::string, std::string>> attrs;
    size_t end = 0;  // just past '>'
};

// Reads the tag starting at html[pos] == '<'.
Tag ReadTag(std::string_view html, size_t pos) {
    Tag tag;
    if (html.compare(pos, 4, "<!--") == 0) {
        size_t close = html.find("-->", pos + 4);
        tag.name = "!";
        tag.end = close == std::string_view::npos ? html.size() : close + 3;
        return tag;
    }
    size_t i = pos + 1;
    size_t start = i;
    if (i < html.size() && (html[i] == '/' || html[i] == '!' || html[i] == '?')) ++i;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && !(html[i] == '/' && i > start + 1)) ++i;
    tag.name = Lower(html.substr(start, i - start));
    if (!tag.name.empty() && (tag.name[0] == '!' || tag.name[0] == '?')) tag.name = "!";
    while (i < html.size() && html[i] != '>') {
        if (IsSpace(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        size_t n = i;
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
        std::string name = Lower(html.substr(n, i - n));
        std::string value;
        while (i < html.size() && IsSpace(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsSpace(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char q = html[i++];
                size_t v = i;
                while (i < html.size() && html[i] != q) ++i;
                value = DecodeEntities(html.substr(v, i - v));
                if (i < html.size()) ++i;
            } else {
                size_t v = i;
                while (i < html.size() && !IsSpace(html[i]) && html[i] != '>') ++i;
                value = DecodeEntities(html.substr(v, i - v));
            }
        }
        if (!name.empty()) tag.attrs.emplace_back(std::move(name), std::move(value));
        if (i == n) ++i;  // a stray character: skip it
    }
    tag.end = std::min(html.size(), i + 1);
    return tag;
}

const std::string* Attr(const Tag& tag, const char* name) {
    for (const auto& [k, v] : tag.attrs)
        if (k == name) return &v;
    return nullptr;
}

// Appends text with blanks collapsed into out.
void AppendText(std::string& out, std::string_view raw) {
    std::string text = DecodeEntities(raw);
    for (char c : text) {
        if (IsSpace(c)) {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
        } else {
            out += c;
        }
    }
}

void BreakLine(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
}

bool IsBlock(const std::string& name) {
    static const char* blocks[] = {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                                   "tr", "table", "section", "header", "footer", "form", "button", "hr"};
    std::string bare = name[0] == '/' ? name.substr(1) : name;
    for (const char* b : blocks)
        if (bare == b) return true;
    return false;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (c >= 0xF5) len = 0;
        uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= bytes.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            AppendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        std::string_view name = text.substr(i + 1, semi - i - 1);
        std::string repl;
        if (name == "amp") repl = "&";
        else if (name == "lt") repl = "<";
        else if (name == "gt") repl = ">";
        else if (name == "quot") repl = "\"";
        else if (name == "apos") repl = "'";
        else if (name == "nbsp") repl = " ";
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits(name.substr(hex ? 2 : 1));
            bool ok = !digits.empty() && digits.size() <= 7 &&
                      std::all_of(digits.begin(), digits.end(), [hex](char c) {
                          return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
                      });
            if (ok) AppendUtf8(repl, static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10)));
        }
        if (repl.empty()) {
            out += '&';
            continue;
        }
        out += repl;
        i = semi;
    }
    return out;
}

PageContent ScanPage(std::string_view html) {
    PageContent page;
    bool inBody = false, sawBody = false;
    long linkAt = -1;  // the link whose text is being read
    size_t i = 0;
    std::string text;
    auto visible = [&] { return inBody || !sawBody; };
    while (i < html.size()) {
        size_t lt = html.find('<', i);
        std::string_view run = html.substr(i, (lt == std::string_view::npos ? html.size() : lt) - i);
        if (!run.empty() && visible()) {
            AppendText(text, run);
            if (linkAt >= 0) AppendText(page.links[linkAt].text, run);
        }
        if (lt == std::string_view::npos) break;
        if (lt + 1 >= html.size() || !(std::isalpha(static_cast<unsigned char>(html[lt + 1])) || html[lt + 1] == '/' ||
                                       html[lt + 1] == '!' || html[lt + 1] == '?')) {
            if (visible()) text += '<';
            i = lt + 1;
            continue;
        }
        Tag tag = ReadTag(html, lt);
        i = tag.end;
        const std::string& name = tag.name;
        if (name == "script" || name == "style" || name == "title" || name == "textarea") {
            size_t close = FindNoCase(html, "</" + name, i);
            std::string_view inner = html.substr(i, (close == std::string_view::npos ? html.size() : close) - i);
            i = close == std::string_view::npos ? html.size() : std::min(html.size(), html.find('>', close) == std::string_view::npos ? html.size() : html.find('>', close) + 1);
            if (name == "title") {
                if (page.title.empty()) {
                    std::string t;
                    AppendText(t, inner);
                    while (!t.empty() && t.back() == ' ') t.pop_back();
                    page.title = t;
                }
            } else if (name == "script") {
                const std::string* type = Attr(tag, "type");
                std::string kind = type ? Lower(*type) : "";
                bool js = kind.empty() || kind.find("javascript") != std::string::npos || kind == "module";
                if (Attr(tag, "src")) ++page.externalScripts;
                else if (js) page.scripts.emplace_back(inner);
            } else if (name == "textarea" && visible()) {
                AppendText(text, inner);
            }
            continue;
        }
        if (name == "body") inBody = sawBody = true;
        else if (name == "/body") inBody = false;
        else if (name == "head") inBody = false;
        if (name == "a") {
            const std::string* href = Attr(tag, "href");
            if (href) {
                const std::string* target = Attr(tag, "target");
                page.links.push_back({*href, target ? *target : "", ""});
                linkAt = static_cast<long>(page.links.size()) - 1;
            }
        } else if (name == "/a" && linkAt >= 0) {
            std::string& t = page.links[linkAt].text;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
            if (!t.empty() && t.front() == ' ') t.erase(0, 1);
            linkAt = -1;
        }
        if (visible() && IsBlock(name)) BreakLine(text);
        else if (visible() && !text.empty() && text.back() != ' ' && text.back() != '\n' && (name == "td" || name == "th"))
            text += ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    // Lines without their blanks at either end.
    std::string tidy;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(start, (nl == std::string::npos ? text.size() : nl) - start);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (!line.empty()) {
            if (!tidy.empty()) tidy += '\n';
            tidy += line;
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    page.text = std::move(tidy);
    return page;
}

}  // namespace zmplatform::webkit
