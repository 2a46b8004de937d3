// The decoders of the service's answers, the parse engine's project answer and a web page's
// session message: bytes from outside either become a record or fail with a decoding error.

#include "FuzzSupport.h"

#include "APIError.h"
#include "JobInfo.h"
#include "JsonDecoding.h"
#include "NprParseResult.h"
#include "Preset.h"
#include "Session.h"
#include "SessionStore.h"

using namespace caddora::core;

namespace {

template <typename Decode>
void expectRecordOrDecodingError(Decode decode)
{
    try {
        decode();
    } catch (const APIError &error) {
        FUZZ_CHECK(error.asDecoding());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    expectRecordOrDecodingError([&] { (void)JobInfo::decode(body); });
    expectRecordOrDecodingError([&] { (void)caddora::exporting::NprParseResult::decode(body); });
    expectRecordOrDecodingError([&] {
        const QJsonValue json = JsonDecoding::parse(body);
        expectRecordOrDecodingError([&] { (void)Session::fromJson(json); });
        expectRecordOrDecodingError([&] { (void)PresetsPayload::fromJson(json); });
    });
    const std::optional<Session> web = SessionStore::parseWebSession(QString::fromUtf8(body));
    if (web)
        FUZZ_CHECK(!web->accessToken.isEmpty() || !web->refreshToken.isEmpty());
    return 0;
}
