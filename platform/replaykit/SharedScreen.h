#pragma once
// The app's last rendered screen, shared with the broadcast extension through shared memory, so
// a person broadcasting from the app's window shares what the window shows.
//
// The memory is a file mapped by both processes: SharedScreenPath() ($ZM_SHARED_SCREEN when
// set, else "zm-screen" in $XDG_RUNTIME_DIR, else /tmp/zm-screen-<uid>). A 64-byte header
// ("ZMSS", version 1, a sequence number that is odd while a picture is being written, width,
// height) is followed by the picture in BGRA, rows top to bottom, four bytes a pixel. The file
// only grows, so a reader's mapping never loses its pages. Either side refuses a path that is
// a link, not a plain file, or not the user's own with no access for others (a console line
// says why).
//
// SharedScreenWriter (the app): publish() writes the picture. SharedScreenSource (the
// extension): next() makes a BGRA screen sample of the last picture, with the broadcast
// orientation attached; a picture caught mid-write is read again, and after a few tries the
// last whole one is sent again. Nothing until the app published one; a header that makes no
// sense (sides 0 or above 8192, a picture past the file's end) gives nothing.
//
// Each object: one thread at a time. The two processes share no lock: the sequence number
// orders them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/PixelBuffer.h"

namespace zmplatform {

std::string SharedScreenPath();

class SharedScreenMap;

class SharedScreenWriter {
public:
    explicit SharedScreenWriter(std::string path = SharedScreenPath());
    ~SharedScreenWriter();
    SharedScreenWriter(const SharedScreenWriter&) = delete;
    SharedScreenWriter& operator=(const SharedScreenWriter&) = delete;

    // pixels: width x height BGRA words (the renderer's ARGB words in memory order). False
    // when the file cannot be opened, grown or mapped, or a side is 0 or above 8192.
    bool publish(int width, int height, const uint32_t* pixels);
    uint64_t published() const { return m_published; }

private:
    std::unique_ptr<SharedScreenMap> m_map;
    uint64_t m_published = 0;
};

class SharedScreenSource {
public:
    explicit SharedScreenSource(std::string path = SharedScreenPath());
    ~SharedScreenSource();
    SharedScreenSource(const SharedScreenSource&) = delete;
    SharedScreenSource& operator=(const SharedScreenSource&) = delete;

    // 1, 3, 6 and 8 are orientations; false (nothing changes) for any other.
    bool setOrientation(int64_t orientation);
    std::shared_ptr<zmmedia::SampleBuffer> next();

private:
    bool readPicture();

    std::unique_ptr<SharedScreenMap> m_map;
    int64_t m_orientation = 1;
    uint64_t m_samples = 0;
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_picture;
};

}  // namespace zmplatform
