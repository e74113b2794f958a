// The emoticon set that ships with the app and the chat text encoding.
//
// Resources: "Emoticons.bundle" in the app bundle; its "emoticons.plist" names the package folder
// (key "packages", element 0, key "id"); that folder's "Info.plist" lists the emoticons under
// "emoticons" in display order ("name", "png", "lenght": the key is spelled so in the file).
//
// Code of an emoticon (its server text, what travels in a chat message): "/:E" + lenght + "(" +
// the upper-cased name + ")". Codes are recognised in chat text case-insensitively as "/:E",
// one or more decimal digits, "(", one or more letters A to Z, ")"; anything else (no digits,
// other characters in the name, an unclosed bracket) stays text, and so does a well-formed code
// that names no emoticon of the package. A code is one attachment character on screen.
//
// Pages: the picker shows the entries page by page; a page holds 40 entries on a phone in
// portrait (5 x 8) and 42 otherwise (3 x 14), the last being the delete entry; the last page is
// filled up with fillers before its delete entry.
//
// The package is read once per bundle folder and page size and kept (the set does not change
// while the app runs); a lookup of a code never reads the property lists again. A missing or
// unreadable "emoticons.plist", an empty "packages" or a missing Info.plist gives an empty
// package (one page of fillers and the delete entry), with a log line.
//
// Main thread only (the cache is not locked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/quartz/Text.h"

class Emoticon {
public:
    // A filler entry.
    Emoticon() = default;
    // YES: the delete entry; NO: a filler.
    explicit Emoticon(bool isRemoveBtn) : isRemoveBtn(isRemoveBtn) {}
    // An emoticon from one Info.plist dictionary of package pID.
    Emoticon(const zmplatform::Value& dic, const std::string& pID, const std::string& bundlePath);

    // An emoticon entry (has an image and a code), not the delete entry nor a filler.
    bool isEmoticon() const { return !isRemoveBtn && !serverStr.empty(); }

    bool isRemoveBtn = false;
    std::string imgPath;
    std::string serverStr;
    std::string pID;
    std::string name, png, lenght;
};
using EmoticonRef = std::shared_ptr<const Emoticon>;

// An inline emoticon in attributed text: one character carrying the emoticon's code.
class EmoticonTextAttachment : public zmplatform::NSTextAttachment {
public:
    std::string serverStr;

    // A one-character attributed text holding a new attachment of the emoticon: its image, its
    // code, bounds (0, -4) square one line of font high; the font is set on the character. The
    // image is read once per emoticon and shared by every attachment of it.
    static zmplatform::NSAttributedString imageText(const Emoticon& emoticon, const zmplatform::UIFont& font);
};

class EmoticonPackage {
public:
    static constexpr const char* kBundleName = "Emoticons.bundle";
    // Entries per page: a phone in portrait, otherwise.
    static constexpr size_t kPhonePortraitPage = 40;
    static constexpr size_t kWidePage = 42;

    explicit EmoticonPackage(std::string id, size_t pageSize = kPhonePortraitPage);

    // The package for the current page size (the meeting screen's orientation and the device),
    // read once and kept.
    static std::shared_ptr<const EmoticonPackage> loadPackage();
    static std::shared_ptr<const EmoticonPackage> loadPackage(size_t pageSize);
    // The page size now: 42 in landscape or on a tablet, 40 on a phone in portrait.
    static size_t currentPageSize();

    // Attributed text to server text: emoticon attachments become their codes, other
    // attachments (or one without a code) are dropped, plain text is kept.
    static std::string convertAttributedStrToServerStr(const zmplatform::NSAttributedString& text);
    // Server text to attributed text: every code of the package becomes its attachment (system
    // font of size 15), anything else stays text without attributes.
    static zmplatform::NSAttributedString attributedStrWithStr(const std::string& text);
    // The emoticon whose code is text upper-cased, or null.
    static EmoticonRef emoticonWithStr(const std::string& text);
    // The app bundle's path plus "Emoticons.bundle".
    static std::string bundlePath();

    // Another bundle folder ("" puts back the app bundle's); drops the kept packages.
    static void setBundlePath(const std::string& path);
    // Drops the kept packages and images (the next load reads the files again).
    static void resetCache();
    // How many times a property list of the set was read since the process began.
    static uint64_t propertyListReads();

    // The steps of loading, for the package made here.
    void loadEmoticon();
    void appendEmptyEmoticon();
    std::string emoticonPath() const;

    const std::string& pID() const { return m_pID; }
    const std::vector<EmoticonRef>& emoticons() const { return m_emoticons; }
    size_t pageSize() const { return m_pageSize; }

private:
    std::string m_pID;
    size_t m_pageSize;
    std::vector<EmoticonRef> m_emoticons;
};

// Inserts a picked entry into a text view: the delete entry deletes backwards as the keyboard's
// delete key does; an emoticon replaces the selection (font of the view), the caret after it,
// then the delegate hears textViewDidChange (it is not asked first); a filler does nothing.
namespace zmplatform {
class UITextView;
}
void InsertEmoticon(zmplatform::UITextView& view, const Emoticon& emoticon);
