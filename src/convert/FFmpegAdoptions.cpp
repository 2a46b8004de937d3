#include "FFmpegAdoptions.h"

namespace caddora::convert {

FFmpegAdoptions &FFmpegAdoptions::shared()
{
    static auto *instance = new FFmpegAdoptions; // lives until the process ends
    return *instance;
}

} // namespace caddora::convert
