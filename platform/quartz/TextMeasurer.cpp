#include "platform/quartz/TextMeasurer.h"

#include "platform/quartz/PangoSupport.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace zmplatform {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || c == 0x00A0; }

// Unit indices after which a line may break (ICU's line breaks), ascending, ending with the length.
std::vector<size_t> LineBreaks(const std::u16string& u) {
    std::vector<size_t> out;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(u.data()),
                                   static_cast<int32_t>(u.size()), &status);
    if (U_SUCCESS(status) && it) {
        for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) {
            if (p > 0) out.push_back(static_cast<size_t>(p));
        }
        ubrk_close(it);
    }
    if (out.empty() || out.back() != u.size()) out.push_back(u.size());
    return out;
}

// Candidates of v inside (lo, hi], in order.
std::vector<size_t> Between(const std::vector<size_t>& v, size_t lo, size_t hi) {
    std::vector<size_t> out;
    for (auto it = std::upper_bound(v.begin(), v.end(), lo); it != v.end() && *it <= hi; ++it) out.push_back(*it);
    return out;
}

// The last index i of candidates for which fits(candidates[i]) holds, fits being true up to
// some point and false after; -1 when it holds for none.
template <class F>
long LastFitting(const std::vector<size_t>& candidates, F fits) {
    long lo = 0, hi = static_cast<long>(candidates.size()) - 1, best = -1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        if (fits(candidates[static_cast<size_t>(mid)])) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

std::mutex g_sharedMutex;
std::shared_ptr<const TextMeasurer> g_shared;

}  // namespace

std::shared_ptr<const TextMeasurer> TextMeasurer::shared() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (!g_shared) g_shared = std::make_shared<PangoTextMeasurer>();
    return g_shared;
}

void TextMeasurer::setShared(std::shared_ptr<const TextMeasurer> measurer) {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    g_shared = std::move(measurer);
}

CGSize TextMeasurer::sizeOf(const std::string& text, const UIFont& font, CGSize box) const {
    TextStyle style;
    style.font = font;
    return layout(NSAttributedString(text), box, style).size;
}

namespace {

// The layouts one thread made last, for measurers whose layouts repeat. Keyed by the
// measurer's type (they hold no state), the text, the box and the style; a full cache is
// emptied, so that a screen with more texts than it holds costs one look-up more, no more.
class LayoutCache {
public:
    static constexpr size_t kCapacity = 512;

    const TextLayout* find(size_t hash, const std::type_info& kind, const NSAttributedString& text, CGSize box,
                           const TextStyle& style) const {
        auto [from, to] = m_entries.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            const Entry& e = it->second;
            if (*e.kind == kind && SameBox(e.box, box) && SameStyle(e.style, style) && e.text == text) return &e.layout;
        }
        return nullptr;
    }
    void put(size_t hash, const std::type_info& kind, const NSAttributedString& text, CGSize box,
             const TextStyle& style, const TextLayout& layout) {
        if (m_entries.size() >= kCapacity) m_entries.clear();
        m_entries.emplace(hash, Entry{&kind, text, box, style, layout});
    }
    void clear() { m_entries.clear(); }

    static size_t Hash(const std::type_info& kind, const NSAttributedString& text, CGSize box, const TextStyle& style) {
        size_t h = kind.hash_code();
        const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(text.string()));
        mix(text.runs().size());
        mix(std::hash<double>()(box.width));
        mix(std::hash<double>()(box.height));
        mix(std::hash<double>()(style.font.pointSize()));
        mix(static_cast<size_t>(style.lineBreakMode) * 31 + static_cast<size_t>(style.alignment) * 7 +
            static_cast<size_t>(style.numberOfLines));
        return h;
    }
    static bool Cacheable(const NSAttributedString& text) {
        for (const auto& run : text.runs())
            if (run.attributes.attachment) return false;
        return true;
    }

private:
    struct Entry {
        const std::type_info* kind;
        NSAttributedString text;
        CGSize box;
        TextStyle style;
        TextLayout layout;
    };
    // Equal as stored: the same bits, so that an infinite box matches and -0 is not 0.
    static bool SameBox(CGSize a, CGSize b) {
        return std::memcmp(&a.width, &b.width, sizeof a.width) == 0 &&
               std::memcmp(&a.height, &b.height, sizeof a.height) == 0;
    }
    static bool SameStyle(const TextStyle& a, const TextStyle& b) {
        return a.font == b.font && a.color == b.color && a.lineBreakMode == b.lineBreakMode &&
               a.numberOfLines == b.numberOfLines && a.alignment == b.alignment;
    }
    std::unordered_multimap<size_t, Entry> m_entries;
};

LayoutCache& ThreadLayoutCache() {
    thread_local LayoutCache cache;
    return cache;
}

}  // namespace

void TextMeasurer::forgetKeptLayouts() {
    ThreadLayoutCache().clear();
    ForgetKeptLineLayouts();
}

TextLayout TextMeasurer::layout(const NSAttributedString& text, CGSize box, const TextStyle& style) const {
    if (text.length() == 0 || !layoutsRepeat() || !LayoutCache::Cacheable(text)) return makeLayout(text, box, style);
    LayoutCache& cache = ThreadLayoutCache();
    const std::type_info& kind = typeid(*this);
    const size_t hash = LayoutCache::Hash(kind, text, box, style);
    if (const TextLayout* kept = cache.find(hash, kind, text, box, style)) return *kept;
    TextLayout made = makeLayout(text, box, style);
    cache.put(hash, kind, text, box, style, made);
    return made;
}

TextLayout TextMeasurer::makeLayout(const NSAttributedString& text, CGSize box, const TextStyle& style) const {
    TextLayout out;
    const size_t n = text.length();
    if (n == 0) return out;
    const CGFloat W = box.width > 0 ? box.width : kUnlimited;
    const CGFloat H = box.height > 0 ? box.height : kUnlimited;
    const bool wraps = style.numberOfLines != 1;
    const size_t maxLines = style.numberOfLines > 0 ? static_cast<size_t>(style.numberOfLines) : SIZE_MAX;
    const NSLineBreakMode mode = style.lineBreakMode;
    const bool truncates = mode == NSLineBreakMode::TruncatingHead || mode == NSLineBreakMode::TruncatingTail ||
                           mode == NSLineBreakMode::TruncatingMiddle;

    const std::u16string u = Utf16::toUtf16(text.string());
    const std::vector<size_t> sequences = Utf16::composedBoundaries(text.string());
    const std::vector<size_t> breaks = LineBreaks(u);

    // Paragraphs without their separators.
    std::vector<Utf16Range> paragraphs;
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        if (u[i] == u'\n' || u[i] == u'\r' || u[i] == 0x2029) {
            paragraphs.push_back({from, i - from});
            if (u[i] == u'\r' && i + 1 < n && u[i + 1] == u'\n') ++i;
            from = i + 1;
        }
    }
    paragraphs.push_back({from, n - from});

    const auto sub = [&](size_t a, size_t b) { return text.attributedSubstring({a, b - a}); };
    const auto trimmedEnd = [&](size_t a, size_t b) {
        while (b > a && IsSpace(u[b - 1])) --b;
        return b;
    };
    const auto width = [&](const NSAttributedString& s) { return lineWidth(s, style); };
    const auto widthOf = [&](size_t a, size_t b) { return width(sub(a, trimmedEnd(a, b))); };
    const auto lineMetrics = [&](size_t a, size_t b) {
        Metrics m = metrics(style.font);
        if (a == b) return m;
        Metrics best{0, 0, 0};
        for (const auto& run : text.runs()) {
            if (run.range.end() <= a || run.range.location >= b) continue;
            const Metrics r = metrics(run.attributes.font.value_or(style.font));
            best.ascent = std::max(best.ascent, r.ascent);
            best.descent = std::max(best.descent, r.descent);
            best.lineHeight = std::max(best.lineHeight, r.lineHeight);
        }
        return best;
    };
    // The ellipsis with the attributes of the text at index.
    const auto ellipsisAt = [&](size_t index) {
        TextAttributes a = text.attributesAt(std::min(index, n - 1));
        a.attachment = nullptr;
        return NSAttributedString(kEllipsis, a);
    };
    // The truncated form of [a, b) that fits W.
    const auto truncate = [&](size_t a, size_t b) {
        std::vector<size_t> cuts{a};
        for (size_t c : Between(sequences, a, b)) cuts.push_back(c);
        NSAttributedString shown;
        if (mode == NSLineBreakMode::TruncatingTail) {
            const long k = LastFitting(cuts, [&](size_t c) {
                NSAttributedString s = sub(a, trimmedEnd(a, c));
                s.append(ellipsisAt(c > a ? c - 1 : a));
                return width(s) <= W;
            });
            const size_t c = cuts[static_cast<size_t>(std::max(0L, k))];
            shown = sub(a, trimmedEnd(a, c));
            shown.append(ellipsisAt(c > a ? c - 1 : a));
            return std::make_pair(shown, Utf16Range{a, c - a});
        }
        if (mode == NSLineBreakMode::TruncatingHead) {
            std::vector<size_t> reversed(cuts.rbegin(), cuts.rend());  // fewer kept first
            const long k = LastFitting(reversed, [&](size_t c) {
                NSAttributedString s = ellipsisAt(c);
                s.append(sub(c, b));
                return width(s) <= W;
            });
            const size_t c = reversed[static_cast<size_t>(std::max(0L, k))];
            shown = ellipsisAt(c);
            shown.append(sub(c, b));
            return std::make_pair(shown, Utf16Range{c, b - c});
        }
        // Middle: keep sequences from both ends, the head taking the odd one.
        const size_t count = cuts.size() - 1;
        std::vector<size_t> keeps;
        for (size_t k = 0; k < count; ++k) keeps.push_back(k);
        const auto build = [&](size_t keep) {
            const size_t head = cuts[(keep + 1) / 2];
            const size_t tail = cuts[count - keep / 2];
            NSAttributedString s = sub(a, head);
            s.append(ellipsisAt(head > a ? head - 1 : a));
            s.append(sub(tail, b));
            return s;
        };
        const long k = LastFitting(keeps, [&](size_t keep) { return width(build(keep)) <= W; });
        const size_t keep = keeps.empty() ? 0 : keeps[static_cast<size_t>(std::max(0L, k))];
        return std::make_pair(build(keep), Utf16Range{a, b - a});
    };

    CGFloat y = 0;
    bool full = false;
    for (size_t pi = 0; pi < paragraphs.size() && !full; ++pi) {
        const Utf16Range p = paragraphs[pi];
        size_t start = p.location;
        do {
            const Metrics m = lineMetrics(start, p.end());
            const bool lastByCount = out.lines.size() + 1 >= maxLines;
            // A second line must fit the height; the first is always kept.
            if (!out.lines.empty() && y + m.lineHeight > H + 1e-9) {
                full = true;
                out.clipped = true;
                break;
            }
            const Metrics next = m;
            const bool lastByHeight = H != kUnlimited && y + m.lineHeight + next.lineHeight > H + 1e-9;
            size_t end = p.end();
            if (wraps && widthOf(start, end) > W) {
                std::vector<size_t> candidates =
                    mode == NSLineBreakMode::CharWrapping ? Between(sequences, start, p.end()) : Between(breaks, start, p.end());
                long k = LastFitting(candidates, [&](size_t c) { return widthOf(start, c) <= W; });
                if (k < 0) {
                    candidates = Between(sequences, start, p.end());
                    k = std::max(0L, LastFitting(candidates, [&](size_t c) { return widthOf(start, c) <= W; }));
                }
                end = candidates[static_cast<size_t>(k)];
            }
            const bool more = end < p.end() || pi + 1 < paragraphs.size();
            const bool last = lastByCount || lastByHeight;
            TextLine line;
            bool cutShort = false;
            if ((last && more) || (!wraps && widthOf(start, p.end()) > W)) {
                out.clipped = true;
                if (truncates) {
                    auto [shown, range] = truncate(start, p.end());
                    line.shown = std::move(shown);
                    line.range = range;
                    out.truncated = true;
                    cutShort = true;
                } else {
                    line.range = {start, (wraps ? end : p.end()) - start};
                    line.shown = sub(start, line.range.end());
                }
                full = last && more;
            } else {
                line.range = {start, end - start};
                line.shown = sub(start, end);
            }
            const CGFloat w = cutShort ? width(line.shown) : widthOf(start, line.range.end());
            line.rect = {{0, y}, {std::min(w, W), m.lineHeight}};
            line.ascent = m.ascent;
            y += m.lineHeight;
            out.lines.push_back(std::move(line));
            start = end;
            if (full) break;
        } while (start < p.end());
    }
    CGFloat widest = 0;
    for (const TextLine& l : out.lines) widest = std::max(widest, l.rect.size.width);
    const CGFloat boxW = W == kUnlimited ? widest : W;
    for (TextLine& l : out.lines) {
        if (style.alignment == NSTextAlignment::Center) l.rect.origin.x = (boxW - l.rect.size.width) / 2;
        else if (style.alignment == NSTextAlignment::Right) l.rect.origin.x = boxW - l.rect.size.width;
    }
    out.size = {widest, y};
    return out;
}

CGFloat FixedTextMeasurer::lineWidth(const NSAttributedString& text, const TextStyle& style) const {
    CGFloat w = 0;
    const std::vector<size_t> b = Utf16::composedBoundaries(text.string());
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        const TextAttributes a = text.attributesAt(b[i]);
        if (a.attachment) {
            w += a.attachment->bounds.size.width > 0 ? a.attachment->bounds.size.width
                 : a.attachment->image                ? a.attachment->image->size().width
                                                      : 0;
        } else {
            w += 0.6 * a.font.value_or(style.font).pointSize();
        }
    }
    return w;
}

TextMeasurer::Metrics FixedTextMeasurer::metrics(const UIFont& font) const {
    return {0.9 * font.pointSize(), 0.3 * font.pointSize(), 1.2 * font.pointSize()};
}

}  // namespace zmplatform
