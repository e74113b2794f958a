// Feeds arbitrary bytes to the readers of the analytics collector's replies: the answer to a
// posted record (percent escapes, then the flag and message), the access-server discovery's
// results and the network features' rebuild. A reply is outside input: each reader must take
// anything without crashing, and a reply that is no answer carries no message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "analytics/AnalyticsRecords.h"
#include "analytics/Features.h"
#include "analytics/ServerDiscovery.h"
#include "analytics/Transport.h"
#include "platform/foundation/Value.h"

using namespace analytics;
using zmplatform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::optional<std::string> decoded = network::DecodePercentEscapes(text);
    const CommonReturn answer = CommonReturn::FromReply(decoded ? decoded : std::optional<std::string>(text));
    if (answer.flag == CommonReturn::kNoReplyFlag && answer.msg) std::abort();  // no reply has no msg

    std::optional<Value> reply = Value::fromJson(text);
    if (!reply || reply->type() != Value::Type::Dict) return 0;
    const Value* result = reply->find("result");
    if (result == nullptr) return 0;
    if (result->type() == Value::Type::Array) {
        for (const Value& element : result->asArray())
            if (element.type() == Value::Type::Dict) (void)ServerResult::initWithDic(element.asDict());
    }
    (void)FeatureModel::instance().replaceNetworkFeatures(*result);
    return 0;
}
