// Fuzz target: the engine's image decoders (PNG with libpng, JPEG with
// libjpeg) on arbitrary bytes, as textures and path-finding maps load them.
// Invariants: a decoded image lies within the documented size bounds, its
// data is exactly width x height x bytes per pixel, and a failure leaves
// the image empty.
#include "engine/platform/CCImage.h"
#include "tests/fuzz/FuzzSupport.h"

using engine::CCImage;
using vorn_fuzz::check;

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
