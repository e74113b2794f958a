// Graphics objects held by the tests, freed the way the whiteboard frees them.
#pragma once

#include <memory>

#include "multiwhiteboard/WBGraphicsObj.h"

namespace wbtest {

struct ObjDeleter {
    void operator()(multiwhiteboard::WBGraphicsObj* obj) const { multiwhiteboard::WBDataHelper::FreeWBGraphicsObj(obj); }
};
using ObjPtr = std::unique_ptr<multiwhiteboard::WBGraphicsObj, ObjDeleter>;

}  // namespace wbtest
