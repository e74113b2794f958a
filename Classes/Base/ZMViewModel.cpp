#include "Classes/Base/ZMViewModel.h"

using namespace zmplatform;

template <class T>
rx::Subject<T> ZMViewModel::Slot(std::optional<rx::Subject<T>>& slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!slot) slot.emplace();
    return *slot;
}

rx::Subject<Error> ZMViewModel::errors() { return Slot(m_errors); }
rx::Subject<bool> ZMViewModel::executing() { return Slot(m_executing); }
rx::Subject<rx::Unit> ZMViewModel::willAppearSignal() { return Slot(m_willAppear); }
rx::Subject<rx::Unit> ZMViewModel::willDisappearSignal() { return Slot(m_willDisappear); }
rx::Subject<rx::Unit> ZMViewModel::didAppearSignal() { return Slot(m_didAppear); }

void ZMViewModel::setErrors(rx::Subject<Error> subject) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors = std::move(subject);
}
void ZMViewModel::setExecuting(rx::Subject<bool> subject) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executing = std::move(subject);
}
void ZMViewModel::setWillAppearSignal(rx::Subject<rx::Unit> subject) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_willAppear = std::move(subject);
}
void ZMViewModel::setWillDisappearSignal(rx::Subject<rx::Unit> subject) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_willDisappear = std::move(subject);
}
void ZMViewModel::setDidAppearSignal(rx::Subject<rx::Unit> subject) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_didAppear = std::move(subject);
}
