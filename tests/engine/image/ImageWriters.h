#pragma once
// Test fixtures: PNG and JPEG files encoded in memory with libpng and
// libjpeg (header-only, shared by the image, A* and benchmark programs).
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <zlib.h>

namespace vorn_test {

struct PngLayout {
    int width = 0;
    int height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;  // libpng's PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;       // palette images
    std::vector<png_byte> paletteAlpha;   // tRNS for palette images
    bool greyKey = false;                 // tRNS for grey: this grey value is transparent
    int greyKeyValue = 0;
    // Rows as stored in the file: packed samples, 16-bit samples big-endian.
    std::vector<unsigned char> rows;
};

inline size_t pngRowBytes(const PngLayout& s) {
    int channels = 1;
    switch (s.colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: break;
    }
    return (size_t(s.width) * size_t(channels) * size_t(s.bitDepth) + 7) / 8;
}

namespace detail {
inline void pngWriteToString(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
inline void pngFlushNothing(png_structp) {}
}  // namespace detail

namespace detail {
// The libpng part: no object with a destructor lives in this frame, so the
// error jump leaves nothing half-built (the caller owns the rows and text).
inline bool pngEncodeInto(const PngLayout& s, png_bytep* rowPtrs, std::string* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWriteToString, pngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty())
        png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    if (s.greyKey) {
        png_color_16 key;
        std::memset(&key, 0, sizeof key);
        key.gray = png_uint_16(s.greyKeyValue);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    png_write_image(png, rowPtrs);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace detail

// The encoded file; empty on a libpng error.
inline std::string encodePng(const PngLayout& s) {
    std::vector<png_bytep> rowPtrs(size_t(s.height));
    size_t stride = pngRowBytes(s);
    for (int y = 0; y < s.height; ++y)
        rowPtrs[size_t(y)] = const_cast<png_bytep>(s.rows.data() + size_t(y) * stride);
    std::string out;
    if (!detail::pngEncodeInto(s, rowPtrs.data(), &out)) return std::string();
    return out;
}

// An 8-bit PNG from packed pixels of 1 (grey), 2 (grey+alpha), 3 (RGB) or
// 4 (RGBA) bytes.
inline std::string encodePng8(int width, int height, int bytesPerPixel, const unsigned char* pixels) {
    static const int types[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                 PNG_COLOR_TYPE_RGB_ALPHA};
    PngLayout s;
    s.width = width;
    s.height = height;
    s.colourType = types[bytesPerPixel];
    s.rows.assign(pixels, pixels + size_t(width) * size_t(height) * size_t(bytesPerPixel));
    return encodePng(s);
}

// How a JPEG's scans are laid out.
enum class JpegScans {
    Baseline,     // one sequential scan
    Progressive,  // libjpeg's usual progression (about ten scans)
    // One scan per coefficient and bit of every component, each component
    // on its own: 1 + 63 x 2 scans per component.
    ManyProgressive
};

// A JPEG from 1 (grey), 3 (RGB) or 4 (CMYK) bytes per pixel; colour is
// coded without chroma subsampling.
inline std::string encodeJpeg(int width, int height, int components, const unsigned char* pixels, int quality = 95,
                              JpegScans scans = JpegScans::Baseline) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    std::vector<jpeg_scan_info> script;
    if (scans == JpegScans::Progressive) jpeg_simple_progression(&cinfo);
    if (scans == JpegScans::ManyProgressive) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            jpeg_scan_info dc = {1, {c, 0, 0, 0}, 0, 0, 0, 0};
            script.push_back(dc);
        }
        for (int c = 0; c < cinfo.num_components; ++c)
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info first = {1, {c, 0, 0, 0}, k, k, 0, 1};
                jpeg_scan_info refine = {1, {c, 0, 0, 0}, k, k, 1, 0};
                script.push_back(first);
                script.push_back(refine);
            }
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// The offset of the first marker FF <code> at or after `from`
// (std::string::npos when there is none).
inline size_t findJpegMarker(const std::string& file, unsigned char code, size_t from = 2) {
    for (size_t i = from; i + 1 < file.size(); ++i)
        if (static_cast<unsigned char>(file[i]) == 0xFF && static_cast<unsigned char>(file[i + 1]) == code) return i;
    return std::string::npos;
}

// The file with the size in its frame header (SOF0 or SOF2) replaced.
inline std::string withJpegSize(std::string file, unsigned width, unsigned height) {
    size_t sof = findJpegMarker(file, 0xC0);
    if (sof == std::string::npos) sof = findJpegMarker(file, 0xC2);
    if (sof == std::string::npos) return std::string();
    file[sof + 5] = char(height >> 8);
    file[sof + 6] = char(height & 0xFF);
    file[sof + 7] = char(width >> 8);
    file[sof + 8] = char(width & 0xFF);
    return file;
}

// The file with the size in its IHDR chunk replaced (and the chunk's CRC
// made to match).
inline std::string withPngSize(std::string file, uint32_t width, uint32_t height) {
    for (int k = 0; k < 4; ++k) {
        file[16 + k] = char((width >> (24 - 8 * k)) & 0xFF);
        file[20 + k] = char((height >> (24 - 8 * k)) & 0xFF);
    }
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const unsigned char*>(file.data()) + 12, 17));
    for (int k = 0; k < 4; ++k) file[29 + k] = char((crc >> (24 - 8 * k)) & 0xFF);
    return file;
}

}  // namespace vorn_test
