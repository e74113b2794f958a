// A source of pixels that encoders read rectangles from.
#pragma once

namespace rfb {

struct Rect;

class ImageGetter {
public:
    virtual ~ImageGetter() = default;
    // Copies r's pixels into imageBuf, rows stride pixels apart (r's width when stride is 0).
    virtual void getImage(void* imageBuf, const Rect& r, int stride = 0) = 0;
};

}  // namespace rfb
