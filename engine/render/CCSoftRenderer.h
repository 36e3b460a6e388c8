#pragma once
// The headless renderer: turns one frame's draw log (CCDrawLog, filled by
// the director's visit of the running scene) into pixels. Every node kind
// that draws through the draw log — solid primitives, textured quads,
// stencils of clipping nodes — is rendered without the renderer knowing the
// kind, so later node kinds only have to draw through the log.
//
// Pixel work is pixman's (affine sampling with bilinear filtering,
// Porter-Duff operators, A8 coverage masks); this file only maps draws to
// pixman calls:
//   - coordinates: world (design) units, origin bottom-left, are scaled by
//     the GL view's frame-per-design scale; the picture's first row is the
//     top of the screen;
//   - solid draws (texture 0): triangle strips, fans and lists are filled with
//     their vertex colour; vertex colours that differ along one line (colour
//     and gradient layers) become a linear gradient; other mixes use the
//     mean colour. Points are discs of the call's line width (radius),
//     lines and line loops bands of twice it (at least one pixel);
//   - textured draws: the quad's texture rectangle is mapped onto its
//     corners by the affine transform its corners give (rotation, scale,
//     flip, rotated atlas frames), sampled bilinearly, multiplied by the
//     vertex colour (tint and opacity);
//   - blend functions: source-over (SRC_ALPHA or ONE with
//     ONE_MINUS_SRC_ALPHA; straight-alpha pixels are premultiplied first),
//     additive (any source with ONE), multiply (DST_COLOR with
//     ONE_MINUS_SRC_ALPHA or ZERO), copy (ONE, ZERO); anything else is drawn
//     source-over and logged once;
//   - the HSL program ("KCCShader_Position_hsl", CCHslEffect.h): each
//     covered pixel runs the HSL fragment maths on the sampled texel and
//     is blended by the GL equation (source × src factor + destination ×
//     dst factor, any of the standard factors, per colour channel, clamped;
//     the alpha source-over), so (SRC_COLOR, ONE_MINUS_SRC_ALPHA) squares
//     the colour it writes;
//   - light masks are clips whose stencil is a sprite (alpha threshold 0);
//   - clips: a clip's stencil draws are rendered into a coverage mask (with
//     an alpha threshold below 1 only texels above the threshold count);
//     an inverted clip inverts it; nested clips intersect. A clip record
//     without a stencil clips to its stencil box (rectangle clipping).
//
// Textures come from a pixel source (the GL name of a draw → its decoded
// pixels): by default the live CCTexture2D of that name. A draw whose
// texture has no pixels draws nothing and is logged once per texture name.
//
// Rendering runs only when asked (screenshots, tests); the frame loop never
// calls it. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ccTypes.h"

namespace engine {

// An RGBA8888 picture, straight (not premultiplied) alpha, row 0 at the top.
class CCFrameBuffer {
public:
    CCFrameBuffer() = default;
    CCFrameBuffer(int width, int height) { resize(width, height); }
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Row-major RGBA bytes, width × 4 per row.
    const std::vector<uint8_t>& rgba() const { return m_rgba; }
    std::vector<uint8_t>& rgba() { return m_rgba; }
    // (0, 0) is the top-left pixel; outside the picture: transparent black.
    ccColor4B pixel(int x, int y) const;
    // The pixel under a point in window pixels with the origin bottom-left.
    ccColor4B pixelAtGL(int x, int yFromBottom) const { return pixel(x, m_height - 1 - yFromBottom); }
    // Number of different colours (for "is anything drawn at all").
    size_t distinctColours() const;

private:
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_rgba;
};

// Decoded pixels of a texture, as the texture layer keeps them.
struct CCRenderPixels {
    const uint8_t* data = nullptr;  // RGBA8888 rows
    int width = 0, height = 0;      // in pixels
    int stride = 0;                 // bytes per row
    bool premultiplied = false;     // colour already multiplied by alpha
};

class CCSoftRenderer {
public:
    // Given a texture's GL name, fill `out` and return true; false when the
    // name is unknown or has no pixels. Null restores the default source.
    using PixelSource = std::function<bool(unsigned int textureName, CCRenderPixels& out)>;
    static void setPixelSource(PixelSource source);

    struct Target {
        int width = 0, height = 0;           // picture size in pixels
        float scaleX = 1, scaleY = 1;        // pixels per world unit
        ccColor4B clear = ccc4(0, 0, 0, 255);
    };
    // The window's picture: frame size and scale of the director's GL view.
    static Target windowTarget();

    // Renders the draw log as it stands (the last frame's draws).
    static void renderDrawLog(const Target& target, CCFrameBuffer& out);
    // Visits the running scene now (a fresh draw log, exactly as the frame's
    // draw pass does) and renders it.
    static void renderRunningScene(CCFrameBuffer& out);
    // renderRunningScene into a PNG; false (logged) when the file cannot
    // be written or there is no window.
    static bool saveScreenshot(const std::string& path);

    // The picture of the current frame, after its updates: written at the
    // start of the next frame, before that frame's updates.
    // False (logged) when the path cannot be written or there is no window.
    static bool requestScreenshot(const std::string& path);

    // Draw calls skipped so far because their texture had no pixels.
    static unsigned int missingTextureDraws();
};

// Writes RGBA8888 rows (straight alpha) as a PNG; false (logged) on failure.
bool writePngFile(const std::string& path, int width, int height, const uint8_t* rgba, int stride);

}  // namespace engine
