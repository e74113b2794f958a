// The in-memory window's pixel buffer (TranslatingPixelBuffer.h).
#pragma once

#include "ZODudu/ROdaVU/TranslatingPixelBuffer.h"

namespace vncview::mem {

class PixerBufferMem : public TranslatingPixelBuffer {
public:
    PixerBufferMem();
};

}  // namespace vncview::mem
