#include "engine/platform/CCImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

// Both decoders report errors by longjmp out of the library. The functions
// that call setjmp keep no C++ objects with destructors alive across the
// decoder calls, and every local changed after setjmp is volatile, so the
// jump skips nothing that needs running.

namespace engine {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

struct PngError {
    jmp_buf jump;
    char message[256];
};

void pngReadFn(png_structp png, png_bytep out, png_size_t n) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "truncated data");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void pngErrorFn(png_structp png, png_const_charp message) {
    PngError* err = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(err->message, sizeof err->message, "%s", message ? message : "unknown error");
    std::longjmp(err->jump, 1);
}

// Warnings (unknown chunks, odd profiles) do not make an image unusable.
void pngWarningFn(png_structp, png_const_charp) {}

// libpng's own allocations (row buffers, chunk data, inflate state). A
// chunk's declared length only draws a benign warning from libpng before it
// allocates that much, so a 61-byte file could ask for 2 GiB: anything
// beyond this bound is refused, which libpng reports as an error or skips
// the chunk. Its largest legitimate allocation is a kept text or profile
// chunk (at most 8 MB by its own default).
const png_alloc_size_t kPngAllocation = png_alloc_size_t(16) << 20;

png_voidp pngMalloc(png_structp, png_alloc_size_t size) {
    return size <= kPngAllocation ? std::malloc(size) : nullptr;
}

void pngFree(png_structp, png_voidp p) { std::free(p); }

struct JpegError {
    jpeg_error_mgr mgr;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegError* jpegError(j_common_ptr cinfo) { return reinterpret_cast<JpegError*>(cinfo->err); }

void jpegErrorExit(j_common_ptr cinfo) {
    JpegError* err = jpegError(cinfo);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg reports corrupt data as warnings and goes on, filling what it
// could not decode with invented pixels; here every such warning fails the
// decode. Only the notes on header fields it does not know are harmless.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    int code = cinfo->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    jpegErrorExit(cinfo);
}

// Called as the input is consumed; a progressive image may not have more
// scans than the bound.
void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > CCImage::kMaxJpegScans) {
        JpegError* err = jpegError(cinfo);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", CCImage::kMaxJpegScans);
        std::longjmp(err->jump, 1);
    }
}

// Decoder memory beyond the pixels (a progressive image keeps all its
// coefficients): the bound's worst case needs 96 MiB.
const long kJpegMemory = 160L << 20;

}  // namespace

CCImage::~CCImage() { clear(); }

void CCImage::clear() {
    delete[] m_data;
    m_data = nullptr;
    m_dataLen = 0;
    m_width = m_height = m_bytesPerPixel = 0;
    m_format = Format::Unknown;
}

CCImage::Format CCImage::detectFormat(const unsigned char* data, size_t size) {
    if (!data) return Format::Unknown;
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return Format::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    return Format::Unknown;
}

bool CCImage::initWithImageFile(const std::string& path) {
    clear();
    if (path.empty()) {
        log("CCImage: no image file name");
        return false;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(path);
    unsigned long size = 0;
    unsigned char* bytes = files->getFileData(full, "rb", &size);
    if (!bytes) {
        log("CCImage: cannot read image %s", full.c_str());
        return false;
    }
    bool ok = initWithImageData(bytes, size);
    delete[] bytes;
    if (!ok) log("CCImage: cannot decode image %s", full.c_str());
    return ok;
}

bool CCImage::initWithImageData(const unsigned char* data, size_t size) {
    clear();
    switch (detectFormat(data, size)) {
    case Format::Png:
        if (!decodePng(data, size)) return false;
        m_format = Format::Png;
        return true;
    case Format::Jpeg:
        if (!decodeJpeg(data, size)) return false;
        m_format = Format::Jpeg;
        return true;
    case Format::Unknown:
        break;
    }
    log("CCImage: unsupported image format (%zu bytes, not PNG or JPEG)", size);
    return false;
}

bool CCImage::sizeAccepted(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= uint64_t(kMaxSide) && height <= uint64_t(kMaxSide) &&
           width * height <= kMaxPixels;
}

namespace {
void logRefusedSize(const char* what, uint64_t width, uint64_t height) {
    log("CCImage: %s image size %llux%llu is beyond the bounds (1..%d a side, at most %llu pixels)", what,
        (unsigned long long)width, (unsigned long long)height, CCImage::kMaxSide,
        (unsigned long long)CCImage::kMaxPixels);
}
}  // namespace

bool CCImage::allocate(uint32_t width, uint32_t height, int bytesPerPixel, const char* what) {
    if (!sizeAccepted(width, height)) {
        logRefusedSize(what, width, height);
        return false;
    }
    uint64_t bytes = uint64_t(width) * height * uint64_t(bytesPerPixel);
    if (bytes > uint64_t(SIZE_MAX)) {
        log("CCImage: %s image of %ux%u is too large", what, width, height);
        return false;
    }
    m_data = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
    if (!m_data) {
        log("CCImage: out of memory for a %ux%u %s image", width, height, what);
        return false;
    }
    m_dataLen = static_cast<size_t>(bytes);
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_bytesPerPixel = bytesPerPixel;
    return true;
}

bool CCImage::decodePng(const unsigned char* data, size_t size) {
    PngSource src = {data, size, 0};
    PngError err;
    err.message[0] = '\0';
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &err, pngErrorFn, pngWarningFn, nullptr,
                                               pngMalloc, pngFree);
    if (!png) {
        log("CCImage: PNG decoder unavailable");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        log("CCImage: PNG decoder unavailable");
        return false;
    }
    png_bytep* volatile rows = nullptr;
    if (setjmp(err.jump)) {
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        clear();
        log("CCImage: PNG decode failed: %s", err.message);
        return false;
    }
    png_set_read_fn(png, &src, pngReadFn);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // The header's size decides before anything of that size is allocated.
    if (!sizeAccepted(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        logRefusedSize("PNG", width, height);
        return false;
    }
    int depth = png_get_bit_depth(png, info);
    int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int channels = png_get_channels(png, info);
    bool ok = channels >= 1 && channels <= 4 && png_get_bit_depth(png, info) == 8 &&
              png_get_rowbytes(png, info) == size_t(width) * size_t(channels);
    if (!ok) log("CCImage: unsupported PNG layout (%d channels, %d bits)", channels, depth);
    ok = ok && allocate(width, height, channels, "PNG");
    if (ok) {
        rows = new (std::nothrow) png_bytep[height];
        if (!rows) {
            log("CCImage: out of memory for PNG rows");
            ok = false;
        }
    }
    if (!ok) {
        png_destroy_read_struct(&png, &info, nullptr);
        clear();
        return false;
    }
    size_t stride = size_t(width) * size_t(channels);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = m_data + y * stride;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool CCImage::decodeJpeg(const unsigned char* data, size_t size) {
    if (size > (unsigned long)-1) {
        log("CCImage: JPEG data too large");
        return false;
    }
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegError err;
    err.message[0] = '\0';
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmitMessage;
    err.progress.progress_monitor = jpegProgress;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        clear();
        log("CCImage: JPEG decode failed: %s", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &err.progress;
    cinfo.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
    default:
        jpeg_destroy_decompress(&cinfo);
        log("CCImage: unsupported JPEG colour space %d", int(cinfo.jpeg_color_space));
        return false;
    }
    // The header's size decides before the decoder allocates its own buffers.
    if (!sizeAccepted(cinfo.image_width, cinfo.image_height)) {
        logRefusedSize("JPEG", cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    int channels = cinfo.output_components;
    if ((channels != 1 && channels != 3) || !allocate(cinfo.output_width, cinfo.output_height, channels, "JPEG")) {
        if (channels != 1 && channels != 3) log("CCImage: unsupported JPEG layout (%d components)", channels);
        jpeg_destroy_decompress(&cinfo);
        clear();
        return false;
    }
    size_t stride = size_t(cinfo.output_width) * size_t(channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = m_data + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace engine
