// The pixel size of a JPEG picture, read from its header.
#pragma once

#include <cstdint>

namespace filemanager {

// Width and height from the JPEG header of the file; false (both 0) when the file cannot be
// opened or is no readable JPEG (damaged or cut short before its frame header).
bool ReadJpegSize(const char* path, uint32_t& width, uint32_t& height);

}  // namespace filemanager
