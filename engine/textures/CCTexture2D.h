#pragma once
// A texture: a decoded image kept in memory with its pixel size, content
// size, pixel format and the bytes it accounts for. Nothing is uploaded
// anywhere; the pixels stay for the headless renderer to draw from, and the
// texture carries a name that stands in for its GL texture name (unique per
// texture in the process, never 0).
//
// Decoded images become RGBA8888 (the default format): RGB and grey images
// get an opaque alpha, grey + alpha is widened. Images with an alpha channel
// are premultiplied (each colour channel × alpha / 255, rounded) and flagged
// as such; opaque images are not. Other formats can be given raw with
// initWithData (the bytes are kept as they are).
//
// Threads: a texture belongs to the main thread. The pixel conversion
// (pixelsFromImage) is a pure function that the texture cache's decode
// thread runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {

class CCImage;

enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_RGBA8888 = 0,  // 32-bit RGBA
    kCCTexture2DPixelFormat_RGB888,        // 24-bit RGB
    kCCTexture2DPixelFormat_RGB565,        // 16-bit RGB
    kCCTexture2DPixelFormat_A8,            // 8-bit alpha
    kCCTexture2DPixelFormat_I8,            // 8-bit intensity
    kCCTexture2DPixelFormat_AI88,          // 16-bit alpha + intensity
    kCCTexture2DPixelFormat_RGBA4444,      // 16-bit RGBA
    kCCTexture2DPixelFormat_RGB5A1,        // 16-bit RGB + 1-bit alpha
    kCCTexture2DPixelFormat_PVRTC4,        // 4-bit compressed
    kCCTexture2DPixelFormat_PVRTC2,        // 2-bit compressed
    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

// Decoded pixels on their way to a texture (made on any thread).
struct CCTexturePixels {
    std::unique_ptr<unsigned char[]> data;
    size_t length = 0;
    int width = 0;
    int height = 0;
    CCTexture2DPixelFormat format = kCCTexture2DPixelFormat_RGBA8888;
    bool premultiplied = false;
};

class CCTexture2D : public CCObject {
public:
    CCTexture2D();
    ~CCTexture2D() override;

    // RGBA8888 from a decoded image; false (logged) for an empty image.
    bool initWithImage(const CCImage* image);
    // Takes the pixels; false for empty pixels or a length that does not
    // match the size and format.
    bool initWithPixels(CCTexturePixels pixels);
    // Raw bytes in the given format (copied), with a content size.
    bool initWithData(const void* data, size_t length, CCTexture2DPixelFormat format, int pixelsWide,
                      int pixelsHigh, const CCSize& contentSize);
    // Replaces the pixels (texture reload); name and identity stay.
    bool replacePixels(CCTexturePixels pixels);

    // RGBA8888 pixels of a decoded image (premultiplied when it has alpha);
    // empty for an empty image. Thread-safe.
    static CCTexturePixels pixelsFromImage(const CCImage& image);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    const CCSize& getContentSize() const { return m_contentSize; }
    CCTexture2DPixelFormat getPixelFormat() const { return m_format; }
    // The engine's name of the texture's pixel format ("RGBA8888", ...).
    const char* getStringForFormat() const { return pixelFormatName(m_format); }
    static const char* pixelFormatName(CCTexture2DPixelFormat format);
    static unsigned int bitsPerPixelForFormat(CCTexture2DPixelFormat format);
    unsigned int bitsPerPixel() const { return bitsPerPixelForFormat(m_format); }
    // Bytes the texture accounts for: width × height × bits per pixel / 8.
    uint64_t getBytes() const;
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    // The stand-in GL texture name.
    unsigned int getName() const { return m_name; }
    // The pixel bytes (null for an empty texture).
    const unsigned char* getData() const { return m_data.get(); }
    size_t getDataLength() const { return m_length; }
    // The RGBA of a pixel of an RGBA8888 texture (row 0 is the top row);
    // zero outside the texture or for other formats.
    uint32_t pixelAt(int x, int y) const;
    // Texture coordinates span 0..1 over the pixels.
    float getMaxS() const { return 1.0f; }
    float getMaxT() const { return 1.0f; }

    // The file the texture was decoded from (for reloads); empty otherwise.
    const std::string& getSourcePath() const { return m_sourcePath; }
    void setSourcePath(const std::string& path) { m_sourcePath = path; }

    // The live texture with a name (null for none): how draws that carry a
    // name find their pixels.
    static CCTexture2D* textureForName(unsigned int name);

    // Live textures in the process (leak checks).
    static unsigned int liveTextures();

private:
    void take(CCTexturePixels& pixels, const CCSize& contentSize);

    std::unique_ptr<unsigned char[]> m_data;
    size_t m_length = 0;
    int m_width = 0;
    int m_height = 0;
    CCSize m_contentSize;
    CCTexture2DPixelFormat m_format = kCCTexture2DPixelFormat_RGBA8888;
    bool m_premultiplied = false;
    unsigned int m_name;
    std::string m_sourcePath;
};

}  // namespace engine
