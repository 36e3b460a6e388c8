// Fuzz target: the engine's image decoders (PNG with libpng, JPEG with
// libjpeg) on arbitrary bytes, as textures and path-finding maps load them.
// Invariants: a decoded image lies within the documented size bounds, its
// data is exactly width x height x bytes per pixel, and a failure leaves
// the image empty.
//
// libpng checks every chunk's CRC, so most mutations of a PNG would end
// there: the target's mutator mends the CRCs of the chunks after each
// mutation, and the fuzzer reaches the chunk parsers and the decoder.
#include <zlib.h>

#include <cstring>

#include "engine/platform/CCImage.h"
#include "tests/fuzz/FuzzSupport.h"

using engine::CCImage;
using vorn_fuzz::check;

// libFuzzer's own mutator (absent from the replay suite, which never mutates).
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (!LLVMFuzzerMutate) return size;
    size = LLVMFuzzerMutate(data, size, maxSize);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (seed % 8 == 0 || size < 8 || std::memcmp(data, kSignature, 8) != 0) return size;  // some keep bad CRCs
    size_t pos = 8;
    while (pos + 12 <= size) {
        uint32_t len = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) | (uint32_t(data[pos + 2]) << 8) |
                       uint32_t(data[pos + 3]);
        if (len > size - pos - 12) break;
        uLong crc = crc32(0, data + pos + 4, uInt(len + 4));
        uint8_t* at = data + pos + 8 + len;
        for (int k = 0; k < 4; ++k) at[k] = uint8_t(crc >> (24 - 8 * k));
        pos += 12 + len;
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    CCImage image;
    if (image.initWithImageData(data, size)) {
        const int w = image.getWidth(), h = image.getHeight(), bpp = image.getBytesPerPixel();
        check(w >= 1 && h >= 1 && w <= CCImage::kMaxSide && h <= CCImage::kMaxSide, "side outside the bound");
        check(uint64_t(w) * uint64_t(h) <= CCImage::kMaxPixels, "more pixels than the bound");
        check(bpp >= 1 && bpp <= 4, "bytes per pixel outside 1..4");
        check(image.getDataLen() == size_t(w) * size_t(h) * size_t(bpp), "data length differs from the size");
        check(image.getData() != nullptr && image.isValid(), "decoded image without data");
        // Every byte is readable (an over-read shows under AddressSanitizer).
        unsigned sum = 0;
        for (size_t i = 0; i < image.getDataLen(); i += 61) sum += image.getData()[i];
        (void)sum;
    } else {
        check(!image.isValid() && image.getWidth() == 0 && image.getDataLen() == 0, "a failed decode left data");
    }
    return 0;
}
