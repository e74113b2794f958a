#include "Classes/Utils/Category/ZMError.h"

namespace ZMError {

zmplatform::Error zm_defaultErrorWithDescription(const std::string& text, uint64_t messageType) {
    zmplatform::Value::Dict info;
    info.emplace(zmplatform::Error::kLocalizedDescriptionKey, zmplatform::Value(text));
    info.emplace(kMessageTypeKey, zmplatform::Value(messageType));
    return zmplatform::Error(kDomain, 0, std::move(info));
}

zmplatform::Error zm_defaultErrorWithoutDescription() { return zmplatform::Error(kDomain, 0); }

uint64_t messageType(const zmplatform::Error& error) {
    const zmplatform::Value& type = error.info(kMessageTypeKey);
    return type.isNumber() ? type.asUInt() : 0;
}

bool hasDescription(const zmplatform::Error& error) {
    return error.info(zmplatform::Error::kLocalizedDescriptionKey).type() == zmplatform::Value::Type::Text;
}

}  // namespace ZMError
