#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/quartz/PangoSupport.h"
#include "platform/quartz/Text.h"

namespace zmplatform {

namespace {

struct ContextHolder {
    PangoContext* context = nullptr;
    ~ContextHolder() {
        if (context) g_object_unref(context);
    }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Without blanks and case: "DejaVuSans" and "DejaVu Sans" name one family.
std::string Squeezed(const std::string& s) {
    std::string out;
    for (char c : Lower(s)) {
        if (c != ' ' && c != '-') out.push_back(c);
    }
    return out;
}

}  // namespace

PangoContext* ThreadPangoContext() {
    thread_local ContextHolder holder;
    if (!holder.context) {
        PangoFontMap* map = pango_cairo_font_map_get_default();  // this thread's
        holder.context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(holder.context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(holder.context, 72);
        pango_context_set_round_glyph_positions(holder.context, FALSE);
        pango_context_set_language(holder.context, pango_language_from_string("en"));
    }
    return holder.context;
}

PangoFontDescription* NewFontDescription(const UIFont& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.familyName().c_str());
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(d, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

std::optional<UIFont> UIFont::fontWithName(const std::string& name, CGFloat size) {
    std::string family = name;
    bool bold = false, italic = false;
    const size_t dash = name.rfind('-');
    if (dash != std::string::npos) {
        const std::string style = Lower(name.substr(dash + 1));
        if (style == "bold") bold = true;
        else if (style == "italic" || style == "oblique") italic = true;
        else if (style == "bolditalic" || style == "boldoblique") bold = italic = true;
        if (bold || italic || style == "regular") family = name.substr(0, dash);
    }
    // Families the screens name that Linux does not ship, each to the installed face of its
    // kind: Menlo is a monospaced face, Helvetica the plain sans serif.
    static const std::map<std::string, std::string> kStandIns = {
        {"menlo", "DejaVu Sans Mono"},
        {"helvetica", UIFont::kSystemFamily},
    };
    if (const auto standIn = kStandIns.find(Squeezed(family)); standIn != kStandIns.end()) family = standIn->second;
    // fontconfig always offers a fallback: the match must be the family asked for.
    static std::mutex mutex;
    static std::map<std::string, std::string> known;  // squeezed name -> family, "" for none
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(Squeezed(family));
    if (it == known.end()) {
        std::string found;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, os);
        for (int i = 0; set && i < set->nfont && found.empty(); ++i) {
            FcChar8* fam = nullptr;
            for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
                const std::string f(reinterpret_cast<const char*>(fam));
                if (Squeezed(f) == Squeezed(family)) {
                    found = f;
                    break;
                }
            }
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pattern);
        it = known.emplace(Squeezed(family), found).first;
    }
    if (it->second.empty()) return std::nullopt;
    return UIFont(it->second, size, bold, italic);
}

namespace {

TextMeasurer::Metrics PangoMetrics(const UIFont& font) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, double, bool, bool>, TextMeasurer::Metrics> cache;
    const auto key = std::make_tuple(font.familyName(), font.pointSize(), font.isBold(), font.isItalic());
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    PangoFontDescription* d = NewFontDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(ThreadPangoContext(), d, nullptr);
    TextMeasurer::Metrics out;
    out.ascent = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    out.descent = double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    const int height = pango_font_metrics_get_height(m);
    out.lineHeight = height > 0 ? double(height) / PANGO_SCALE : out.ascent + out.descent;
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    std::lock_guard<std::mutex> lock(mutex);
    cache[key] = out;
    return out;
}

}  // namespace

CGFloat UIFont::ascender() const { return PangoMetrics(*this).ascent; }
CGFloat UIFont::descender() const { return PangoMetrics(*this).descent; }
CGFloat UIFont::lineHeight() const { return PangoMetrics(*this).lineHeight; }

PangoLayout* NewLineLayout(const NSAttributedString& text, const TextStyle& style) {
    PangoLayout* layout = pango_layout_new(ThreadPangoContext());
    const std::string& s = text.string();
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    PangoFontDescription* d = NewFontDescription(style.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoAttrList* attrs = pango_attr_list_new();
    for (const auto& run : text.runs()) {
        const auto start = static_cast<guint>(Utf16::offsetOfIndex(s, run.range.location));
        const auto end = static_cast<guint>(Utf16::offsetOfIndex(s, run.range.end()));
        const TextAttributes& a = run.attributes;
        auto add = [&](PangoAttribute* attr) {
            attr->start_index = start;
            attr->end_index = end;
            pango_attr_list_insert(attrs, attr);
        };
        if (a.font && !(*a.font == style.font)) {
            PangoFontDescription* fd = NewFontDescription(*a.font);
            add(pango_attr_font_desc_new(fd));
            pango_font_description_free(fd);
        }
        if (a.foregroundColor) {
            const UIColor& c = *a.foregroundColor;
            const auto u16 = [](double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
            add(pango_attr_foreground_new(u16(c.red()), u16(c.green()), u16(c.blue())));
            add(pango_attr_foreground_alpha_new(std::max<guint16>(1, u16(c.alpha()))));
        }
        if (a.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (a.strikethrough) add(pango_attr_strikethrough_new(TRUE));
        if (a.attachment) {
            CGRect b = a.attachment->bounds;
            if (b.size.width <= 0 && a.attachment->image) b.size = a.attachment->image->size();
            PangoRectangle r;
            r.x = static_cast<int>(b.origin.x * PANGO_SCALE);
            r.y = static_cast<int>(-(b.origin.y + b.size.height) * PANGO_SCALE);
            r.width = static_cast<int>(b.size.width * PANGO_SCALE);
            r.height = static_cast<int>(b.size.height * PANGO_SCALE);
            add(pango_attr_shape_new(&r, &r));
        }
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

namespace {

// This thread's line layouts, by text and font (all of the style a line layout uses). Emptied
// when full.
class LineLayoutCache {
public:
    static constexpr size_t kCapacity = 512;
    ~LineLayoutCache() { clear(); }

    // The kept layout, or with keep a new one kept; null when none is kept and keep is false.
    PangoLayout* get(const NSAttributedString& text, const TextStyle& style, bool keep) {
        const size_t hash = std::hash<std::string>()(text.string()) ^ (text.runs().size() * 0x9e3779b97f4a7c15ULL);
        auto [from, to] = m_entries.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            if (it->second.font == style.font && it->second.text == text) return it->second.layout;
        }
        if (!keep) return nullptr;
        if (m_entries.size() >= kCapacity) clear();
        PangoLayout* made = NewLineLayout(text, style);
        m_entries.emplace(hash, Entry{text, style.font, made});
        return made;
    }

    void clear() {
        for (auto& entry : m_entries) g_object_unref(entry.second.layout);
        m_entries.clear();
    }

private:
    struct Entry {
        NSAttributedString text;
        UIFont font;
        PangoLayout* layout;
    };
    std::unordered_multimap<size_t, Entry> m_entries;
};

LineLayoutCache& ThreadLineLayoutCache() {
    thread_local LineLayoutCache cache;
    return cache;
}

}  // namespace

PangoLayout* KeptLineLayout(const NSAttributedString& text, const TextStyle& style, bool keep) {
    for (const auto& run : text.runs())
        if (run.attributes.attachment) return NewLineLayout(text, style);
    PangoLayout* kept = ThreadLineLayoutCache().get(text, style, keep);
    return kept ? static_cast<PangoLayout*>(g_object_ref(kept)) : NewLineLayout(text, style);
}

void ForgetKeptLineLayouts() { ThreadLineLayoutCache().clear(); }

CGFloat PangoTextMeasurer::lineWidth(const NSAttributedString& text, const TextStyle& style) const {
    if (text.length() == 0) return 0;
    // Measuring tries many cuts of a text that are never drawn: it uses a kept layout (a line
    // drawn before) but keeps none of its own.
    PangoLayout* layout = KeptLineLayout(text, style, false);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return double(logical.width) / PANGO_SCALE;
}

TextMeasurer::Metrics PangoTextMeasurer::metrics(const UIFont& font) const { return PangoMetrics(font); }

}  // namespace zmplatform
