#include "platform/quartz/Image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Console.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/Context.h"

namespace zmplatform {

namespace {

bool IsPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
bool IsJpeg(std::string_view b) { return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8; }

// The "@2x" of "name@2x.png" or "name@2x".
CGFloat ScaleOfName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    for (int s : {2, 3}) {
        std::string tag("@");
        tag.append(std::to_string(s)).append("x");
        if (base.size() > tag.size() && base.compare(base.size() - tag.size(), tag.size(), tag) == 0) return s;
    }
    return 1;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

UIImageRef UIImage::imageWithBitmap(Bitmap bitmap, CGFloat scale, UIImageOrientation orientation) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height) {
        return nullptr;
    }
    auto image = std::make_shared<UIImage>(std::move(bitmap), scale);
    image->m_orientation = orientation;
    return image;
}

CGSize UIImage::size() const {
    const CGSize stored{m_bitmap.width / m_scale, m_bitmap.height / m_scale};
    switch (m_orientation) {
        case UIImageOrientation::Left:
        case UIImageOrientation::Right:
        case UIImageOrientation::LeftMirrored:
        case UIImageOrientation::RightMirrored:
            return {stored.height, stored.width};
        default:
            return stored;
    }
}

UIImageRef UIImage::imageWithData(std::string_view bytes, CGFloat scale) {
    Bitmap bm;
    std::string error;
    bool ok = false;
    if (IsPng(bytes)) ok = DecodePng(bytes, bm, error);
    else if (IsJpeg(bytes)) ok = DecodeJpeg(bytes, bm, error);
    else error = "not a PNG or JPEG picture";
    if (!ok) {
        std::string line("UIImage: cannot decode ");
        line.append(std::to_string(bytes.size())).append(" bytes: ").append(error);
        ConsoleWrite(line);
        return nullptr;
    }
    return imageWithBitmap(std::move(bm), scale);
}

UIImageRef UIImage::imageWithContentsOfFile(const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return nullptr;
    return imageWithData(bytes, ScaleOfName(path));
}

UIImageRef UIImage::imageNamed(const std::string& name) { return imageNamed(name, Bundle::main()); }

UIImageRef UIImage::imageNamed(const std::string& name, const Bundle& bundle) {
    std::vector<std::pair<std::string, std::string>> candidates;  // name, type
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) {
        candidates.emplace_back(name.substr(0, dot), name.substr(dot + 1));
    } else {
        for (const char* type : {"png", "jpg"}) {
            candidates.emplace_back(name + "@2x", type);
            candidates.emplace_back(name, type);
            candidates.emplace_back(name + "@3x", type);
        }
    }
    for (const auto& [base, type] : candidates) {
        const std::string path = bundle.pathForResource(base, type);
        if (path.empty()) continue;
        if (UIImageRef image = imageWithContentsOfFile(path)) return image;
    }
    ConsoleWrite("UIImage: no image named \"" + name + "\"; a placeholder is shown");
    Bitmap checker(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) checker.at(x, y) = ((x / 4 + y / 4) % 2) ? 0xFFC0C0C0u : 0xFFFFFFFFu;
    }
    auto image = std::make_shared<UIImage>(std::move(checker), 2);
    image->m_placeholder = true;
    return image;
}

UIImageRef UIImage::imageWithColor(const UIColor& color, CGSize size, CGFloat scale) {
    const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    return imageWithBitmap(Bitmap(w, h, color.premultipliedARGB()), scale);
}

bool UIImage::hasAlpha() const {
    return std::any_of(m_bitmap.pixels.begin(), m_bitmap.pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

UIImageRef UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->m_capInsets = insets;
    copy->m_resizingMode = mode;
    return copy;
}

UIImageRef UIImage::resizedToSize(CGSize size) const {
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    if (w <= 0 || h <= 0 || (this->size() == CGSize{double(w), double(h)} && m_scale == 1)) {
        if (auto self = weak_from_this().lock()) return self;
        return std::make_shared<UIImage>(*this);
    }
    ImageContext canvas({double(w), double(h)}, 1);
    canvas.context().drawImage(*this, CGRectMake(0, 0, w, h));
    return canvas.makeImage();
}

std::string UIImage::pngRepresentation() const { return EncodePng(m_bitmap); }

std::string UIImage::jpegRepresentation(double quality) const {
    return EncodeJpeg(m_bitmap, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
}

}  // namespace zmplatform
