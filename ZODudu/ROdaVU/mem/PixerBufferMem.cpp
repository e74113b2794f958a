#include "ZODudu/ROdaVU/mem/PixerBufferMem.h"

namespace vncview::mem {

PixerBufferMem::PixerBufferMem() : TranslatingPixelBuffer("PixerBufferMem", "ZODudu/ROdaVU/mem/PixerBufferMem", false) {}

}  // namespace vncview::mem
