// Presenters: where the pictures of a window go at the end of each main-loop turn that changed
// its tree (UIWindow's commit draws it then and hands the picture over).
//
// NullPresenter draws nothing (the window gets no presenter); the pictures a test asks for are
// drawn on demand (RenderWindow). PngPresenter writes every new picture of its window into a
// folder as "frame-0001.png", "frame-0002.png"..., and named snapshots beside them. The PNG
// bytes depend only on the pixels (libpng's simplified writer: fixed zlib settings, no time
// chunk), so two runs of the same screen write identical files.
//
// Snapshot names stay inside the folder: a name that is empty, holds "/", "\" or "..", or
// begins with "." is refused with a clear error and nothing is written.
//
// Main-thread-only, like the windows they serve.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

namespace zmplatform {

class Presenter {
public:
    virtual ~Presenter();
    // Hangs this presenter on window's commit, in place of any other; the next turn draws.
    virtual void attach(UIWindow& window);
    // Takes it off the window it was attached to (the destructor does too).
    void detach();
    UIWindow* window() const { return m_window.lock().get(); }
    // Pictures handed to this presenter so far.
    uint64_t framesPresented() const { return m_frames; }
    // Also hands each new picture to tap (after the presenter had it); an empty one stops.
    void setPictureTap(std::function<void(const Bitmap&)> tap) { m_tap = std::move(tap); }

protected:
    // One new picture of the window.
    virtual void present(const Bitmap& picture) = 0;

private:
    std::weak_ptr<UIWindow> m_window;
    uint64_t m_frames = 0;
    std::function<void(const Bitmap&)> m_tap;
};

class NullPresenter : public Presenter {
public:
    // Leaves the window without a presenter: nothing is drawn.
    void attach(UIWindow& window) override;

protected:
    void present(const Bitmap&) override {}
};

class PngPresenter : public Presenter {
public:
    explicit PngPresenter(std::string folder);
    const std::string& folder() const { return m_folder; }
    // Files written so far (numbered frames only).
    uint64_t framesWritten() const { return m_written; }
    // The last picture presented (empty before the first).
    const Bitmap& lastPicture() const { return m_last; }
    // The last write error ("" when every write worked).
    const std::string& lastError() const { return m_error; }

protected:
    void present(const Bitmap& picture) override;

private:
    std::string m_folder;
    Bitmap m_last;
    uint64_t m_written = 0;
    std::string m_error;
};

// The window's layer tree drawn now at scale (the screen's scale when 0), after its commit.
Bitmap RenderWindow(UIWindow& window, CGFloat scale = 0);

// Checks a snapshot name (see the head of this file) and gives the file name it is written as
// ("<name>.png" unless it already ends in ".png"); "" with why set when refused.
std::string SnapshotFileName(const std::string& name, std::string* why);

// Writes picture as PNG to folder/<name>.png; false with why on a refused name or a failed write.
bool WriteSnapshot(const Bitmap& picture, const std::string& folder, const std::string& name, std::string* why);

// How far two pictures are apart: the share of pixels (0..1) whose colour differs by more
// than 24 (of 255) in some channel; 1 when their sizes differ.
double PictureDifference(const Bitmap& a, const Bitmap& b);

// Compares picture with the golden PNG at path: true when the file reads and the difference is
// at most tolerance. why tells the difference or the read error otherwise.
bool MatchesGoldenPicture(const Bitmap& picture, const std::string& path, double tolerance, std::string* why);

}  // namespace zmplatform
