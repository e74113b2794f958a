#include "platform/shell/Presenter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/quartz/Renderer.h"
#include "platform/storage/AtomicFile.h"

namespace zmplatform {

Presenter::~Presenter() { detach(); }

void Presenter::attach(UIWindow& window) {
    detach();
    m_window = window.windowRef();
    window.setPresenter([this](const Bitmap& picture) {
        ++m_frames;
        present(picture);
        if (m_tap) m_tap(picture);
    });
}

void Presenter::detach() {
    if (auto w = m_window.lock()) w->setPresenter(nullptr);
    m_window.reset();
}

void NullPresenter::attach(UIWindow& window) {
    detach();
    window.setPresenter(nullptr);
}

PngPresenter::PngPresenter(std::string folder) : m_folder(std::move(folder)) {}

void PngPresenter::present(const Bitmap& picture) {
    m_last = picture;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04llu", static_cast<unsigned long long>(m_written + 1));
    std::string why;
    if (!WriteSnapshot(picture, m_folder, name, &why)) {
        m_error = why;
        return;
    }
    ++m_written;
}

Bitmap RenderWindow(UIWindow& window, CGFloat scale) {
    window.commit();
    LayerRenderer renderer(scale > 0 ? scale : UIScreen::mainScreen().scale());
    return renderer.render(*window.layer());
}

std::string SnapshotFileName(const std::string& name, std::string* why) {
    auto refuse = [&](const char* reason) {
        if (why) *why = "snapshot name \"" + name + "\" refused: " + reason;
        return std::string();
    };
    if (name.empty()) return refuse("empty");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return refuse("it names a folder");
    if (name.find("..") != std::string::npos) return refuse("it holds \"..\"");
    if (name[0] == '.') return refuse("it begins with \".\"");
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return refuse("it holds a control character");
    }
    if (name.size() > 200) return refuse("longer than 200 characters");
    const std::string ext = ".png";
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return name;
    return name + ext;
}

bool WriteSnapshot(const Bitmap& picture, const std::string& folder, const std::string& name, std::string* why) {
    const std::string file = SnapshotFileName(name, why);
    if (file.empty()) return false;
    if (folder.empty()) {
        if (why) *why = "no snapshot folder given";
        return false;
    }
    const std::string bytes = EncodePng(picture);
    if (bytes.empty()) {
        if (why) *why = "the picture of " + file + " could not be encoded (empty window?)";
        return false;
    }
    const std::string path = folder + "/" + file;
    if (!WriteFileAtomically(path, bytes)) {
        if (why) *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

double PictureDifference(const Bitmap& a, const Bitmap& b) {
    if (a.width != b.width || a.height != b.height) return 1;
    if (a.pixels.empty()) return 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff);
            if (std::abs(d) > 24) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

bool MatchesGoldenPicture(const Bitmap& picture, const std::string& path, double tolerance, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot read golden picture " + path;
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    Bitmap golden;
    std::string error;
    if (!DecodePng(bytes.str(), golden, error)) {
        if (why) *why = "golden picture " + path + " does not decode: " + error;
        return false;
    }
    if (golden.width != picture.width || golden.height != picture.height) {
        if (why)
            *why = "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " differs from " +
                   path + "'s " + std::to_string(golden.width) + "x" + std::to_string(golden.height);
        return false;
    }
    const double diff = PictureDifference(picture, golden);
    if (diff > tolerance) {
        if (why) {
            char text[160];
            std::snprintf(text, sizeof text, "%.4f of the pixels differ from %s (tolerance %.4f)", diff, path.c_str(),
                          tolerance);
            *why = text;
        }
        return false;
    }
    return true;
}

}  // namespace zmplatform
