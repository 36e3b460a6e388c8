// libFuzzer entry for the receive path (built with clang only).
//   bash tools/fuzz.sh netcore SECONDS   (build/fuzz/fuzz/netcore_fuzz)
#include <cstddef>
#include <cstdint>

#include "engine/base/CCLog.h"
#include "tests/fuzz/ReceivePath.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoders log every message; keep the lines away from the terminal.
    engine::LogCapture::start();
    engine::LogCapture::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::runReceivePath(data, size);
    engine::LogCapture::clear();
    return 0;
}
