// The work of layer tree changes, counted without a clock, for tests of large trees.
#pragma once

#include <cstdint>

namespace zmplatform {

// The entries of sublayer lists that the calling thread has looked at or moved so far to put
// layers into lists or take them out.
uint64_t SublayerListSteps();

}  // namespace zmplatform
