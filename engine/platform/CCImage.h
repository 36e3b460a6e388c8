#pragma once
// The engine's image loader: PNG (libpng) and JPEG (libjpeg) decoded into
// 8-bit channels, row-major from the top row, rows packed without padding.
//
// The format comes from the bytes (PNG signature, JPEG start-of-image
// marker), never from the file name. Layouts after decoding:
//   grey            1 byte per pixel
//   grey + alpha    2
//   RGB             3   (JPEG colour, PNG truecolour, palette without tRNS)
//   RGBA            4   (PNG with alpha, or with tRNS transparency)
// Palettes are expanded, grey below 8 bits widened, 16-bit channels reduced
// to their high byte; no gamma or colour conversion is applied and alpha is
// not premultiplied, so a stored value reads back as it was written.
//
// Failures (unreadable file, unknown format, corrupt or truncated data,
// CMYK JPEG, sizes beyond the bounds below, allocation failure) are logged
// and leave the image empty: 0 x 0, no data, and the init call returns
// false. Corrupt data is never papered over: a PNG chunk or checksum error
// and every libjpeg warning about corrupt data (a damaged or cut scan, bad
// Huffman or arithmetic codes, extraneous bytes, a bogus progression, a
// premature end) fail the decode; only libjpeg's notes about header fields
// it does not know (an unknown JFIF revision or Adobe transform code) are
// ignored.
//
// Size bounds. An image is refused from the size its header gives, before
// any pixel buffer or decoder buffer of that size exists, for PNG and JPEG
// alike, when a side exceeds kMaxSide (8192 pixels, the largest texture
// side phones take) or it holds more than kMaxPixels (16 Mi pixels, as many
// as 4096 x 4096: 64 MiB as RGBA; a path-finding map of that size adds two
// grids of one byte per pixel). A progressive JPEG is also refused past
// kMaxJpegScans scans, so a small file cannot keep the decoder busy. The
// decoders' own memory is bounded too: no single allocation of libpng above
// 16 MiB (a chunk's declared length cannot make it allocate more), and
// libjpeg's working memory within 160 MiB.
//
// Threads: an image is used by one thread at a time; decoding keeps no
// shared state, so loader threads and the main thread decode concurrently.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCImage : public CCObject {
public:
    enum class Format { Unknown, Png, Jpeg };

    // The size bounds (see above).
    static constexpr int kMaxSide = 8192;
    static constexpr uint64_t kMaxPixels = uint64_t(4096) * 4096;
    static constexpr int kMaxJpegScans = 256;
    // True when an image of this size is within the bounds.
    static bool sizeAccepted(uint64_t width, uint64_t height);

    CCImage() = default;
    ~CCImage() override;

    // The file is found through the file utilities (relative names through
    // the search paths).
    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, size_t size);

    // The format the bytes start with.
    static Format detectFormat(const unsigned char* data, size_t size);

    bool isValid() const { return m_data != nullptr; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getBytesPerPixel() const { return m_bytesPerPixel; }
    int getBitsPerComponent() const { return m_data ? 8 : 0; }
    bool hasAlpha() const { return m_bytesPerPixel == 2 || m_bytesPerPixel == 4; }
    Format getFormat() const { return m_format; }
    const unsigned char* getData() const { return m_data; }
    size_t getDataLen() const { return m_dataLen; }

private:
    void clear();
    bool decodePng(const unsigned char* data, size_t size);
    bool decodeJpeg(const unsigned char* data, size_t size);
    // Checks the size against the bounds and allocates m_data (logged on failure).
    bool allocate(uint32_t width, uint32_t height, int bytesPerPixel, const char* what);

    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 0;
    Format m_format = Format::Unknown;
    unsigned char* m_data = nullptr;  // from new[] (nothrow)
    size_t m_dataLen = 0;
};

}  // namespace engine
