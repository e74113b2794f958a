// Fonts and attributed text.
//
// UIFont: a family, a size in points, bold and italic. The system font is "DejaVu Sans"; other
// families are found by name through fontconfig ("Menlo", "DejaVu Sans Mono", or a PostScript-
// style "Family-Bold" / "Family-Italic" / "Family-BoldItalic"). Metrics come from pango.
//
// NSAttributedString: UTF-8 text whose attributes are given in runs over UTF-16 unit ranges
// (the screens count in UTF-16 units, see platform/foundation/Utf16.h). A range that starts or
// ends inside a surrogate pair is widened to the whole pair. An attachment (an inline image,
// NSTextAttachment) is one U+FFFC character carrying the attachment attribute.
//
// Values; not shared between threads while one of them changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"

namespace zmplatform {

class UIFont {
public:
    static constexpr const char* kSystemFamily = "DejaVu Sans";

    static UIFont systemFontOfSize(CGFloat size) { return UIFont(kSystemFamily, size, false, false); }
    static UIFont boldSystemFontOfSize(CGFloat size) { return UIFont(kSystemFamily, size, true, false); }
    static UIFont italicSystemFontOfSize(CGFloat size) { return UIFont(kSystemFamily, size, false, true); }
    // The font of that name, or nullopt when fontconfig has no such family. "Menlo" and
    // "Helvetica" are taken as the installed monospaced and plain sans serif faces.
    static std::optional<UIFont> fontWithName(const std::string& name, CGFloat size);

    UIFont(std::string family, CGFloat size, bool bold, bool italic)
        : m_family(std::move(family)), m_size(size > 0 ? size : 0), m_bold(bold), m_italic(italic) {}

    const std::string& familyName() const { return m_family; }
    // "<family>", "<family>-Bold", "<family>-Italic" or "<family>-BoldItalic".
    std::string fontName() const;
    CGFloat pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    UIFont fontWithSize(CGFloat size) const { return UIFont(m_family, size, m_bold, m_italic); }

    // From pango (cached per font).
    CGFloat ascender() const;
    CGFloat descender() const;  // positive, below the baseline
    CGFloat lineHeight() const;

    bool operator==(const UIFont&) const = default;

private:
    std::string m_family;
    CGFloat m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
};

// An inline image in text; subclasses carry what they need (a code, an id).
class NSTextAttachment {
public:
    virtual ~NSTextAttachment() = default;
    UIImageRef image;
    // x, y (up from the baseline; negative lowers it), width, height in points; an empty
    // rectangle takes the image's size on the baseline.
    CGRect bounds;
};

struct TextAttributes {
    std::optional<UIFont> font;
    std::optional<UIColor> foregroundColor;
    bool underline = false;
    bool strikethrough = false;
    std::shared_ptr<NSTextAttachment> attachment;

    bool operator==(const TextAttributes&) const = default;
};

class NSAttributedString {
public:
    static constexpr const char* kAttachmentCharacter = "\xEF\xBF\xBC";  // U+FFFC

    NSAttributedString() = default;
    explicit NSAttributedString(std::string text, TextAttributes attributes = {});
    static NSAttributedString withAttachment(std::shared_ptr<NSTextAttachment> attachment, TextAttributes attributes = {});

    const std::string& string() const { return m_text; }
    size_t length() const { return m_length; }

    struct Run {
        Utf16Range range;
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };
    // Runs covering the whole text in order; neighbours with equal attributes are one run.
    const std::vector<Run>& runs() const { return m_runs; }
    // The attributes at index (none past the end); effective gets the run's range.
    TextAttributes attributesAt(size_t index, Utf16Range* effective = nullptr) const;

    void setAttributes(const TextAttributes& attributes, Utf16Range range);
    void setFont(const UIFont& font, Utf16Range range);
    void setForegroundColor(const UIColor& color, Utf16Range range);
    void replaceCharacters(Utf16Range range, const NSAttributedString& replacement);
    void append(const NSAttributedString& other);
    NSAttributedString attributedSubstring(Utf16Range range) const;

    bool operator==(const NSAttributedString&) const = default;

private:
    Utf16Range snap(Utf16Range range) const;
    void normalise();
    template <class F>
    void editRange(Utf16Range range, F change);

    std::string m_text;
    size_t m_length = 0;
    std::vector<Run> m_runs;
};

}  // namespace zmplatform
