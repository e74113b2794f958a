#include "ZODudu/ROdaVU/ios/PixerBufferIOS.h"

namespace vncview::ios {

PixerBufferIOS::PixerBufferIOS() : TranslatingPixelBuffer("PixerBufferAndroid", "ZODudu/ROdaVU/ios/PixerBufferIOS", true) {}

}  // namespace vncview::ios
