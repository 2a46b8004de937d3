// The lenient JSON reader under the service's records: any bytes either parse or fail with a
// decoding error; nothing else may happen.

#include "FuzzSupport.h"

#include "APIError.h"
#include "JsonValue.h"

using caddora::core::APIError;
using caddora::core::JsonValue;

namespace {

void walk(const JsonValue &value)
{
    FUZZ_CHECK(!value.description().isEmpty());
    for (const JsonValue &element : value.elements())
        walk(element);
    for (const auto &[key, member] : value.members())
        walk(member);
    if (value.integer())
        FUZZ_CHECK(value.type() == JsonValue::Type::Number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        walk(JsonValue::parse(QByteArrayView(data, qsizetype(size))));
    } catch (const APIError &error) {
        FUZZ_CHECK(error.asDecoding());
    }
    return 0;
}
