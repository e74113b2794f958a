// The iOS window's pixel buffer: native RGB565 from the GL render, host pixels translated into
// it, I420 frames converted into it (TranslatingPixelBuffer.h).
#pragma once

#include "ZODudu/ROdaVU/TranslatingPixelBuffer.h"

namespace vncview::ios {

class PixerBufferIOS : public TranslatingPixelBuffer {
public:
    PixerBufferIOS();
};

}  // namespace vncview::ios
