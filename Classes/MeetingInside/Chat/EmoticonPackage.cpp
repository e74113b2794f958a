#include "Classes/MeetingInside/Chat/EmoticonPackage.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <utility>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf16.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIApplication.h"

using zmplatform::NSAttributedString;
using zmplatform::Value;

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

const std::string& TextOf(const Value& v) {
    static const std::string kEmpty;
    return v.type() == Value::Type::Text ? v.asText() : kEmpty;
}

// The set as read from the files: the package id and its emoticons in display order.
struct LoadedSet {
    std::string id;
    std::vector<EmoticonRef> emoticons;
    std::map<std::string, EmoticonRef> byCode;  // the first emoticon of each code
};

struct Cache {
    std::string bundleOverride;
    std::map<std::string, std::shared_ptr<const LoadedSet>> sets;  // by bundle path
    std::map<std::pair<std::string, size_t>, std::shared_ptr<const EmoticonPackage>> packages;
    // Each emoticon's image, read and decoded once (a message of hundreds of codes would
    // otherwise read the file once per code).
    std::map<std::string, zmplatform::UIImageRef> images;  // by file path
    uint64_t reads = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

std::shared_ptr<const LoadedSet> ReadSet(const std::string& bundle) {
    Cache& cache = TheCache();
    auto it = cache.sets.find(bundle);
    if (it != cache.sets.end()) return it->second;
    auto set = std::make_shared<LoadedSet>();
    ++cache.reads;
    zmplatform::Error error;
    std::optional<Value> list = zmplatform::PropertyList::readFile(JoinPath(bundle, "emoticons.plist"), &error);
    if (!list) {
        debugPrint("emoticons: no readable emoticons.plist in " + bundle);
    } else {
        set->id = TextOf((*list)["packages"][size_t{0}]["id"]);
        // A package id is one folder inside the bundle: never a path out of it.
        if (set->id.empty() || set->id.find('/') != std::string::npos || set->id == "." || set->id == "..") {
            debugPrint("emoticons: emoticons.plist in " + bundle + " names no usable package");
            set->id.clear();
        }
    }
    if (!set->id.empty()) {
        ++cache.reads;
        std::optional<Value> info = zmplatform::PropertyList::readFile(JoinPath(JoinPath(bundle, set->id), "Info.plist"), &error);
        const Value& items = info ? (*info)["emoticons"] : Value();
        if (!info || items.type() != Value::Type::Array || items.size() == 0)
            debugPrint("emoticons: package " + set->id + " has no emoticons");
        if (items.type() == Value::Type::Array) {
            for (const Value& dic : items.asArray()) {
                auto e = std::make_shared<const Emoticon>(dic, set->id, bundle);
                set->emoticons.push_back(e);
                if (!e->serverStr.empty()) set->byCode.emplace(e->serverStr, e);
            }
        }
    }
    cache.sets[bundle] = set;
    return set;
}

// A code at byte offset i of text ("/:E", digits, "(", letters, ")", case-insensitive): its
// length in bytes, 0 when none starts there.
size_t CodeAt(const std::string& text, size_t i) {
    const size_t n = text.size();
    if (i + 3 > n || text[i] != '/' || text[i + 1] != ':' || (text[i + 2] != 'E' && text[i + 2] != 'e')) return 0;
    size_t j = i + 3;
    const size_t digits = j;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == digits || j >= n || text[j] != '(') return 0;
    ++j;
    const size_t letters = j;
    while (j < n && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
    if (j == letters || j >= n || text[j] != ')') return 0;
    return j + 1 - i;
}

}  // namespace

Emoticon::Emoticon(const Value& dic, const std::string& pID, const std::string& bundle)
    : pID(pID), name(TextOf(dic["name"])), png(TextOf(dic["png"])), lenght(TextOf(dic["lenght"])) {
    // An image name is a file inside the package folder, never a path out of it.
    if (!png.empty() && png.find('/') == std::string::npos && png != "." && png != "..")
        imgPath = JoinPath(JoinPath(bundle, pID), png);
    serverStr = "/:E" + lenght + "(" + Upper(name) + ")";
}

NSAttributedString EmoticonTextAttachment::imageText(const Emoticon& emoticon, const zmplatform::UIFont& font) {
    auto attachment = std::make_shared<EmoticonTextAttachment>();
    if (!emoticon.imgPath.empty()) {
        auto& images = TheCache().images;
        auto it = images.find(emoticon.imgPath);
        if (it == images.end())
            it = images.emplace(emoticon.imgPath, zmplatform::UIImage::imageWithContentsOfFile(emoticon.imgPath)).first;
        attachment->image = it->second;
    }
    attachment->serverStr = emoticon.serverStr;
    const zmplatform::CGFloat side = font.lineHeight();
    attachment->bounds = zmplatform::CGRectMake(0, -4, side, side);
    zmplatform::TextAttributes attributes;
    attributes.font = font;
    return NSAttributedString::withAttachment(attachment, attributes);
}

EmoticonPackage::EmoticonPackage(std::string id, size_t pageSize)
    : m_pID(std::move(id)), m_pageSize(pageSize < 2 ? kPhonePortraitPage : pageSize) {}

size_t EmoticonPackage::currentPageSize() {
    const bool landscape = MeetingRoomService::shareInstance()->isLandscape();
    const bool pad = zmplatform::UIDevice::currentDevice().userInterfaceIdiom() == zmplatform::UIUserInterfaceIdiom::Pad;
    return landscape || pad ? kWidePage : kPhonePortraitPage;
}

std::shared_ptr<const EmoticonPackage> EmoticonPackage::loadPackage() { return loadPackage(currentPageSize()); }

std::shared_ptr<const EmoticonPackage> EmoticonPackage::loadPackage(size_t pageSize) {
    Cache& cache = TheCache();
    const std::string bundle = bundlePath();
    auto key = std::make_pair(bundle, pageSize);
    auto it = cache.packages.find(key);
    if (it != cache.packages.end()) return it->second;
    auto set = ReadSet(bundle);
    auto package = std::make_shared<EmoticonPackage>(set->id, pageSize);
    package->loadEmoticon();
    package->appendEmptyEmoticon();
    cache.packages[key] = package;
    return package;
}

void EmoticonPackage::loadEmoticon() {
    const size_t capacity = m_pageSize - 1;
    m_emoticons.clear();
    if (m_pID.empty()) return;
    auto set = ReadSet(bundlePath());
    size_t sinceDelete = 0;
    for (const EmoticonRef& e : set->emoticons) {
        if (sinceDelete == capacity) {
            m_emoticons.push_back(std::make_shared<const Emoticon>(true));
            sinceDelete = 0;
        }
        m_emoticons.push_back(e);
        ++sinceDelete;
    }
}

void EmoticonPackage::appendEmptyEmoticon() {
    for (size_t i = m_emoticons.size() % m_pageSize; i + 1 < m_pageSize; ++i)
        m_emoticons.push_back(std::make_shared<const Emoticon>(false));
    m_emoticons.push_back(std::make_shared<const Emoticon>(true));
}

std::string EmoticonPackage::emoticonPath() const { return JoinPath(JoinPath(bundlePath(), m_pID), "Info.plist"); }

std::string EmoticonPackage::bundlePath() {
    const Cache& cache = TheCache();
    if (!cache.bundleOverride.empty()) return cache.bundleOverride;
    return JoinPath(zmplatform::Bundle::main().path(), kBundleName);
}

void EmoticonPackage::setBundlePath(const std::string& path) {
    TheCache().bundleOverride = path;
    resetCache();
}

void EmoticonPackage::resetCache() {
    TheCache().sets.clear();
    TheCache().packages.clear();
    TheCache().images.clear();
}

uint64_t EmoticonPackage::propertyListReads() { return TheCache().reads; }

std::string EmoticonPackage::convertAttributedStrToServerStr(const NSAttributedString& text) {
    std::string out;
    const std::string& s = text.string();
    for (const NSAttributedString::Run& run : text.runs()) {
        if (run.attributes.attachment) {
            auto* emoticon = dynamic_cast<const EmoticonTextAttachment*>(run.attributes.attachment.get());
            if (emoticon == nullptr || emoticon->serverStr.empty()) continue;
            // A run of one attachment may span several equal characters: one code each.
            for (size_t i = 0; i < run.range.length; ++i) out += emoticon->serverStr;
            continue;
        }
        const size_t from = zmplatform::Utf16::offsetOfIndex(s, run.range.location);
        const size_t to = zmplatform::Utf16::offsetOfIndex(s, run.range.end());
        out.append(s, from, to - from);
    }
    return out;
}

NSAttributedString EmoticonPackage::attributedStrWithStr(const std::string& text) {
    NSAttributedString out;
    if (text.empty()) return out;
    const zmplatform::UIFont font = zmplatform::UIFont::systemFontOfSize(15);
    std::shared_ptr<const LoadedSet> set;
    size_t plainFrom = 0;
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        const size_t length = text[i] == '/' ? CodeAt(text, i) : 0;
        if (length == 0) {
            ++i;
            continue;
        }
        if (!set) set = ReadSet(bundlePath());
        auto found = set->byCode.find(Upper(text.substr(i, length)));
        if (found == set->byCode.end()) {
            i += length;
            continue;
        }
        if (i > plainFrom) out.append(NSAttributedString(text.substr(plainFrom, i - plainFrom)));
        out.append(EmoticonTextAttachment::imageText(*found->second, font));
        i += length;
        plainFrom = i;
    }
    if (plainFrom < text.size()) out.append(NSAttributedString(text.substr(plainFrom)));
    return out;
}

EmoticonRef EmoticonPackage::emoticonWithStr(const std::string& text) {
    auto set = ReadSet(bundlePath());
    auto found = set->byCode.find(Upper(text));
    return found == set->byCode.end() ? nullptr : found->second;
}

void InsertEmoticon(zmplatform::UITextView& view, const Emoticon& emoticon) {
    if (emoticon.isRemoveBtn) {
        if (view.isEditing()) {
            view.deleteBackward();
            return;
        }
        // The panel stands in for the keyboard, so the box is not editing: delete as its delete
        // key would, the delegate asked first.
        const zmplatform::Utf16Range selection = view.selectedRange();
        zmplatform::Utf16Range gone = selection;
        if (gone.length == 0) {
            if (gone.location == 0) return;
            gone = zmplatform::Utf16::rangeOfComposedCharacterSequence(view.text(), gone.location - 1);
        }
        auto delegate = view.delegate();
        if (delegate && !delegate->shouldChangeTextInRange(view, gone, "")) return;
        NSAttributedString text = view.attributedText();
        text.replaceCharacters(gone, NSAttributedString());
        view.setAttributedText(text);
        view.setSelectedRange({gone.location, 0});
        if (delegate) delegate->textViewDidChange(view);
        return;
    }
    if (!emoticon.isEmoticon()) return;
    const zmplatform::Utf16Range selection = view.selectedRange();
    NSAttributedString text = view.attributedText();
    text.replaceCharacters(selection, EmoticonTextAttachment::imageText(emoticon, view.font()));
    view.setAttributedText(text);
    view.setSelectedRange({std::min(selection.location, text.length()) + 1, 0});
    if (auto delegate = view.delegate()) delegate->textViewDidChange(view);
}
