// Views that are handed an item to show: one operation, bindViewModel with the item. The room
// list's cells adopt it.
#pragma once

#include <memory>

template <class Item>
class ReactiveViewProtocol {
public:
    virtual ~ReactiveViewProtocol() = default;
    virtual void bindViewModel(const std::shared_ptr<Item>& item) = 0;
};
