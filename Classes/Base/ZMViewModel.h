// The base of the app's view models.
//
// View models are made with ZMViewModel::create<T>(args...): the view model is constructed
// (without arguments), then initialize() runs once, with the object already shared (commands
// may hold it weakly), before create returns; then, when arguments were given, the view
// model's own initializer initWith(args...) runs. So a view model sets itself up in
// initialize (calling the base first) and values its initializer assigns are not yet there
// during initialize. A view model made otherwise (make<T>) never runs initialize.
//
// errors, executing and the three appearance subjects are plain subjects (nothing replayed),
// made on first read and replaceable through their setters. An error carries its display rule
// as ZMError.h describes; executing carries true while the view model works.
//
// Locks: m_mutex guards the subjects' slots only (a first read may come from any thread); it is
// never held while a subject sends.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Subject.h"

class ZMViewModel : public zmplatform::Object {
public:
    ZMViewModel() = default;

    template <class T, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        static_assert(std::is_base_of_v<ZMViewModel, T>, "create makes view models");
        std::shared_ptr<T> viewModel = zmplatform::make<T>();
        static_cast<ZMViewModel&>(*viewModel).initialize();
        if constexpr (sizeof...(Args) > 0) viewModel->initWith(std::forward<Args>(args)...);
        return viewModel;
    }

    // The set-up point: empty in the base; an override calls it first.
    virtual void initialize() {}

    zmplatform::rx::Subject<zmplatform::Error> errors();
    void setErrors(zmplatform::rx::Subject<zmplatform::Error> subject);
    zmplatform::rx::Subject<bool> executing();
    void setExecuting(zmplatform::rx::Subject<bool> subject);
    zmplatform::rx::Subject<zmplatform::rx::Unit> willAppearSignal();
    void setWillAppearSignal(zmplatform::rx::Subject<zmplatform::rx::Unit> subject);
    zmplatform::rx::Subject<zmplatform::rx::Unit> willDisappearSignal();
    void setWillDisappearSignal(zmplatform::rx::Subject<zmplatform::rx::Unit> subject);
    zmplatform::rx::Subject<zmplatform::rx::Unit> didAppearSignal();
    void setDidAppearSignal(zmplatform::rx::Subject<zmplatform::rx::Unit> subject);

    // What a route hands to the view model.
    const std::string& data() const { return m_data; }
    void setData(std::string data) { m_data = std::move(data); }

private:
    template <class T>
    zmplatform::rx::Subject<T> Slot(std::optional<zmplatform::rx::Subject<T>>& slot);

    std::mutex m_mutex;
    std::optional<zmplatform::rx::Subject<zmplatform::Error>> m_errors;
    std::optional<zmplatform::rx::Subject<bool>> m_executing;
    std::optional<zmplatform::rx::Subject<zmplatform::rx::Unit>> m_willAppear, m_willDisappear, m_didAppear;
    std::string m_data;
};
