/*
 * Writes an RGBA picture to a PNG file through libpng, whose errors arrive as a jump back into the
 * writing function. Success and failure then share one cleanup path, and a file that was not
 * completely written is deleted.
 */
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/CCLog.h"
#include "engine/render/CCSoftRenderer.h"

namespace engine {

namespace {
void pngError(png_structp png, png_const_charp message) {
    log("[render] PNG write failed: %s", message);
    // libpng requires an error handler not to return; this lands at the setjmp in writePngFile.
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool writePngFile(const std::string& path, int width, int height, const uint8_t* rgba, int stride) {
    // stride is in bytes. Checking before fopen leaves an existing file alone when the arguments
    // are bad.
    if (width <= 0 || height <= 0 || !rgba || stride < width * 4) {
        log("[render] screenshot %s: empty picture", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        log("[render] screenshot %s: cannot open for writing (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // The first pass gives 0 and writes; a jump from pngError comes back with 1 and takes the else
    // branch.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The cast makes the row offset a size_t product, which an int could overflow on large
        // pictures.
        for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * stride));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A full disk shows at close.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        log("[render] screenshot %s: not written", path.c_str());
    }
    return ok;
}

}  // namespace engine
