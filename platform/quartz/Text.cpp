#include "platform/quartz/Text.h"

#include <algorithm>

namespace zmplatform {

std::string UIFont::fontName() const {
    if (m_bold && m_italic) return m_family + "-BoldItalic";
    if (m_bold) return m_family + "-Bold";
    if (m_italic) return m_family + "-Italic";
    return m_family;
}

NSAttributedString::NSAttributedString(std::string text, TextAttributes attributes) : m_text(std::move(text)) {
    m_length = Utf16::length(m_text);
    if (m_length > 0) m_runs.push_back({{0, m_length}, std::move(attributes)});
}

NSAttributedString NSAttributedString::withAttachment(std::shared_ptr<NSTextAttachment> attachment,
                                                      TextAttributes attributes) {
    attributes.attachment = std::move(attachment);
    return NSAttributedString(kAttachmentCharacter, std::move(attributes));
}

Utf16Range NSAttributedString::snap(Utf16Range range) const {
    const size_t from = std::min(range.location, m_length);
    const size_t to = std::min(range.end() < range.location ? m_length : range.end(), m_length);
    const size_t start = Utf16::indexOfOffset(m_text, Utf16::offsetOfIndex(m_text, from));
    size_t end = to;
    if (to > from && to < m_length) {
        // An end inside a surrogate pair takes the pair.
        const char16_t last = Utf16::unitAt(m_text, to - 1);
        if (last >= 0xD800 && last <= 0xDBFF) end = to + 1;
    }
    return {start, std::max(start, end) - start};
}

void NSAttributedString::normalise() {
    std::vector<Run> out;
    for (Run& r : m_runs) {
        if (r.range.length == 0) continue;
        if (!out.empty() && out.back().attributes == r.attributes && out.back().range.end() == r.range.location) {
            out.back().range.length += r.range.length;
        } else {
            out.push_back(std::move(r));
        }
    }
    m_runs = std::move(out);
}

TextAttributes NSAttributedString::attributesAt(size_t index, Utf16Range* effective) const {
    for (const Run& r : m_runs) {
        if (index >= r.range.location && index < r.range.end()) {
            if (effective) *effective = r.range;
            return r.attributes;
        }
    }
    if (effective) *effective = {m_length, 0};
    return {};
}

template <class F>
void NSAttributedString::editRange(Utf16Range range, F change) {
    const Utf16Range r = snap(range);
    if (r.length == 0) return;
    std::vector<Run> out;
    for (const Run& run : m_runs) {
        const size_t a = run.range.location, b = run.range.end();
        const size_t lo = std::max(a, r.location), hi = std::min(b, r.end());
        if (lo >= hi) {
            out.push_back(run);
            continue;
        }
        if (a < lo) out.push_back({{a, lo - a}, run.attributes});
        Run mid{{lo, hi - lo}, run.attributes};
        change(mid.attributes);
        out.push_back(std::move(mid));
        if (hi < b) out.push_back({{hi, b - hi}, run.attributes});
    }
    m_runs = std::move(out);
    normalise();
}

void NSAttributedString::setAttributes(const TextAttributes& attributes, Utf16Range range) {
    editRange(range, [&](TextAttributes& a) { a = attributes; });
}

void NSAttributedString::setFont(const UIFont& font, Utf16Range range) {
    editRange(range, [&](TextAttributes& a) { a.font = font; });
}

void NSAttributedString::setForegroundColor(const UIColor& color, Utf16Range range) {
    editRange(range, [&](TextAttributes& a) { a.foregroundColor = color; });
}

NSAttributedString NSAttributedString::attributedSubstring(Utf16Range range) const {
    const Utf16Range r = snap(range);
    NSAttributedString out;
    out.m_text = Utf16::substring(m_text, r);
    out.m_length = Utf16::length(out.m_text);
    for (const Run& run : m_runs) {
        const size_t lo = std::max(run.range.location, r.location), hi = std::min(run.range.end(), r.end());
        if (lo < hi) out.m_runs.push_back({{lo - r.location, hi - lo}, run.attributes});
    }
    out.normalise();
    return out;
}

void NSAttributedString::append(const NSAttributedString& other) {
    const size_t base = m_length;
    m_text += other.m_text;
    m_length += other.m_length;
    for (const Run& run : other.m_runs) m_runs.push_back({{run.range.location + base, run.range.length}, run.attributes});
    normalise();
}

void NSAttributedString::replaceCharacters(Utf16Range range, const NSAttributedString& replacement) {
    const Utf16Range r = snap(range);
    NSAttributedString out = attributedSubstring({0, r.location});
    out.append(replacement);
    out.append(attributedSubstring({r.end(), m_length - std::min(m_length, r.end())}));
    *this = std::move(out);
}

}  // namespace zmplatform
