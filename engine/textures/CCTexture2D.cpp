/*
 * Turns decoded images or raw bytes into textures held in memory, and keeps a process-wide table
 * that finds a live texture by its number. Pixels from every source end in initWithPixels, which
 * checks them against the size and format before take moves them in, so a refused call leaves the
 * texture as it was. The table is filled by the constructor and emptied by the destructor under
 * one mutex, while the name and live counters are atomics. The image conversion touches none of
 * this shared state.
 */
#include "engine/textures/CCTexture2D.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/base/CCLog.h"
#include "engine/platform/CCImage.h"

namespace engine {

namespace {
// Starts at 1 so that 0 stays free to mean "no texture", as the atlas uses it when it binds.
std::atomic<unsigned int> g_nextName{1};
std::atomic<unsigned int> g_live{0};

inline unsigned char mulAlpha(unsigned int c, unsigned int a) {
    // Divides by 255 without a division. For c = 200 and a = 128, t is 25728, t >> 8 is 100, and
    // 25828 >> 8 gives 100 (exactly 100.39). For c = a = 255 it gives 255, so full alpha changes
    // nothing.
    unsigned int t = c * a + 128;
    return static_cast<unsigned char>((t + (t >> 8)) >> 8);  // c × a / 255, rounded
}

// Live textures by name (a texture may be made on a loader thread).
std::mutex& namesMutex() {
    // A function-local static is built on first use, so a texture made during static
    // initialisation still finds a working mutex; the map below relies on the same.
    static std::mutex m;
    return m;
}
std::unordered_map<unsigned int, CCTexture2D*>& names() {
    static std::unordered_map<unsigned int, CCTexture2D*> n;
    return n;
}
}  // namespace

// Relaxed order is enough because only uniqueness matters here. The texture is registered before
// any init call, so a lookup can return one that has no pixels yet.
CCTexture2D::CCTexture2D() : m_name(g_nextName.fetch_add(1, std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(namesMutex());
    names()[m_name] = this;
    g_live.fetch_add(1, std::memory_order_relaxed);
}

CCTexture2D::~CCTexture2D() {
    {
        // The entry goes before the object's memory does, so a later lookup gets null instead of a
        // dangling pointer.
        std::lock_guard<std::mutex> lock(namesMutex());
        names().erase(m_name);
    }
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

// The lock covers the map only. The pointer comes back without a reference, so the caller must
// know that the texture stays alive while it is used.
CCTexture2D* CCTexture2D::textureForName(unsigned int name) {
    std::lock_guard<std::mutex> lock(namesMutex());
    auto it = names().find(name);
    return it == names().end() ? nullptr : it->second;
}

unsigned int CCTexture2D::liveTextures() { return g_live.load(std::memory_order_relaxed); }

CCTexturePixels CCTexture2D::pixelsFromImage(const CCImage& image) {
    CCTexturePixels p;
    const unsigned char* src = image.getData();
    int w = image.getWidth(), h = image.getHeight(), bpp = image.getBytesPerPixel();
    // A result without data is the only failure signal; callers test data or let initWithPixels
    // refuse it.
    if (!src || w <= 0 || h <= 0 || bpp < 1 || bpp > 4) return p;
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit int holds.
    size_t n = size_t(w) * size_t(h);
    p.data.reset(new (std::nothrow) unsigned char[n * 4]);
    if (!p.data) return CCTexturePixels();
    p.length = n * 4;
    p.width = w;
    p.height = h;
    p.format = kCCTexture2DPixelFormat_RGBA8888;
    unsigned char* d = p.data.get();
    switch (bpp) {
    case 4: {
        for (size_t i = 0; i < n; ++i, src += 4, d += 4) {
            unsigned int a = src[3];
            // Multiplying by 255 / 255 returns the same value, so opaque pixels are copied whole
            // with an identical result.
            if (a == 255) {
                std::memcpy(d, src, 4);
            } else {
                d[0] = mulAlpha(src[0], a);
                d[1] = mulAlpha(src[1], a);
                d[2] = mulAlpha(src[2], a);
                d[3] = static_cast<unsigned char>(a);
            }
        }
        // Set by the image's layout, not its contents: a four-byte image whose pixels are all
        // opaque is flagged too.
        p.premultiplied = true;  // an image with an alpha channel
        break;
    }
    case 3:
        for (size_t i = 0; i < n; ++i, src += 3, d += 4) {
            d[0] = src[0];
            d[1] = src[1];
            d[2] = src[2];
            d[3] = 255;
        }
        break;
    // Grey then alpha: the bytes 200, 128 become 100, 100, 100, 128.
    case 2:
        for (size_t i = 0; i < n; ++i, src += 2, d += 4) {
            unsigned int a = src[1];
            unsigned char g = mulAlpha(src[0], a);
            d[0] = d[1] = d[2] = g;
            d[3] = static_cast<unsigned char>(a);
        }
        p.premultiplied = true;
        break;
    // Only one byte per pixel gets here, since the check at the top refused everything outside 1
    // to 4.
    default:
        for (size_t i = 0; i < n; ++i, ++src, d += 4) {
            d[0] = d[1] = d[2] = src[0];
            d[3] = 255;
        }
        break;
    }
    return p;
}

// Overwrites without checking, so the pixels must have been validated first. The old buffer is
// freed by the move; the name and source path are untouched.
void CCTexture2D::take(CCTexturePixels& pixels, const CCSize& contentSize) {
    m_data = std::move(pixels.data);
    m_length = pixels.length;
    m_width = pixels.width;
    m_height = pixels.height;
    m_format = pixels.format;
    m_premultiplied = pixels.premultiplied;
    m_contentSize = contentSize;
}

bool CCTexture2D::initWithPixels(CCTexturePixels pixels) {
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0) {
        log("CCTexture2D: no pixels");
        return false;
    }
    // Computed in 64 bits. A 100 x 50 RGB565 texture needs 5000 x 16 / 8 = 10000 bytes; a format
    // missing from the bits table yields 0, so any non-empty data is refused.
    uint64_t want = uint64_t(pixels.width) * uint64_t(pixels.height) * bitsPerPixelForFormat(pixels.format) / 8;
    if (pixels.length != want) {
        log("CCTexture2D: %zu bytes do not make a %d x %d %s texture", pixels.length, pixels.width,
            pixels.height, pixelFormatName(pixels.format));
        return false;
    }
    CCSize size(float(pixels.width), float(pixels.height));
    take(pixels, size);
    return true;
}

// A failed replacement keeps the old pixels, which a reload depends on. A successful one also
// resets the content size to the new pixel size.
bool CCTexture2D::replacePixels(CCTexturePixels pixels) { return initWithPixels(std::move(pixels)); }

bool CCTexture2D::initWithImage(const CCImage* image) {
    if (!image || !image->isValid()) {
        log("CCTexture2D: the image is empty");
        return false;
    }
    return initWithPixels(pixelsFromImage(*image));
}

bool CCTexture2D::initWithData(const void* data, size_t length, CCTexture2DPixelFormat format, int pixelsWide,
                               int pixelsHigh, const CCSize& contentSize) {
    if (!data || pixelsWide <= 0 || pixelsHigh <= 0) {
        log("CCTexture2D: no data");
        return false;
    }
    CCTexturePixels p;
    // Allocates at least one byte, so that a zero length still gives a valid pointer and is judged
    // by the length check in initWithPixels.
    p.data.reset(new (std::nothrow) unsigned char[length ? length : 1]);
    if (!p.data) return false;
    std::memcpy(p.data.get(), data, length);
    p.length = length;
    p.width = pixelsWide;
    p.height = pixelsHigh;
    p.format = format;
    if (!initWithPixels(std::move(p))) return false;
    // Must follow initWithPixels, which sets the content size to the full pixel size.
    m_contentSize = contentSize;
    return true;
}

const char* CCTexture2D::pixelFormatName(CCTexture2DPixelFormat format) {
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888: return "RGBA8888";
    case kCCTexture2DPixelFormat_RGB888: return "RGB888";
    case kCCTexture2DPixelFormat_RGB565: return "RGB565";
    case kCCTexture2DPixelFormat_A8: return "A8";
    case kCCTexture2DPixelFormat_I8: return "I8";
    case kCCTexture2DPixelFormat_AI88: return "AI88";
    case kCCTexture2DPixelFormat_RGBA4444: return "RGBA4444";
    case kCCTexture2DPixelFormat_RGB5A1: return "RGB5A1";
    case kCCTexture2DPixelFormat_PVRTC4: return "PVRTC4";
    case kCCTexture2DPixelFormat_PVRTC2: return "PVRTC2";
    }
    // Reached only by a value outside the enum. With no default label above, compilers can warn
    // when a new format is left out.
    return "unknown";
}

unsigned int CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format) {
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888: return 32;
    case kCCTexture2DPixelFormat_RGB888: return 24;
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_AI88:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1: return 16;
    case kCCTexture2DPixelFormat_A8:
    case kCCTexture2DPixelFormat_I8: return 8;
    case kCCTexture2DPixelFormat_PVRTC4: return 4;
    case kCCTexture2DPixelFormat_PVRTC2: return 2;
    }
    return 0;
}

uint64_t CCTexture2D::getBytes() const {
    return uint64_t(m_width) * uint64_t(m_height) * bitsPerPixelForFormat(m_format) / 8;
}

// Rows are stored one after another: in a texture 4 wide, pixel (1, 2) starts at byte (2 x 4 + 1)
// x 4 = 36. Red lands in the top byte, so 255, 128, 0, 255 reads as 0xFF8000FF. Premultiplied
// colours are returned as stored.
uint32_t CCTexture2D::pixelAt(int x, int y) const {
    if (!m_data || m_format != kCCTexture2DPixelFormat_RGBA8888 || x < 0 || y < 0 || x >= m_width ||
        y >= m_height)
        return 0;
    const unsigned char* p = m_data.get() + (size_t(y) * size_t(m_width) + size_t(x)) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace engine
