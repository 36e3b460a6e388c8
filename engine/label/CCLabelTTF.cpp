/*
 * Lays out text through the font backend, rasterises it into an alpha bitmap and draws that as one
 * textured quad. Setters that change the text, font, size or dimensions lay out at once, so the
 * content size is current when they return; the alignment setters only mark the bitmap dirty.
 * Rasterising waits until getBitmap(), getGlyphBoxes() or draw() asks for it. The layout holds
 * face pointers owned by the backend, so its generation is compared before rasterising and a purge
 * leads to a new layout.
 */
#include "engine/label/CCLabelTTF.h"

#include <algorithm>
#include <cmath>

#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {

namespace {

// Used by init() and in place of an unusable size in initWithString(); setFontSize() ignores such
// a size and keeps the current one.
const float kDefaultFontSize = 12;

// Maps NaN, infinities and negative lengths to 0, which for a dimension means that the text
// decides it.
float side(float v) { return (std::isfinite(v) && v > 0) ? v : 0; }

}  // namespace

CCLabelTTF::CCLabelTTF() = default;
CCLabelTTF::~CCLabelTTF() {
    if (m_texture) m_texture->release();
}

CCLabelTTF* CCLabelTTF::create() {
    CCLabelTTF* label = new CCLabelTTF();
    return autoreleasedIf(label, label->init());
}

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize) {
    // Zero dimensions let the text set the content size, and without a wrap width lines break only
    // at '\n'.
    return create(text, fontName, fontSize, CCSizeZero, kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                               CCTextAlignment hAlignment) {
    return create(text, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                               CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
    CCLabelTTF* label = new CCLabelTTF();
    return autoreleasedIf(label, label->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment));
}

bool CCLabelTTF::init() { return initWithString("", "", kDefaultFontSize); }

bool CCLabelTTF::initWithString(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                                CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
    // The base class is named on purpose: this class's own init() calls initWithString(), so
    // calling it here would recurse without end.
    if (!CCNodeRGBA::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_string = text ? text : "";
    m_fontName = fontName ? fontName : "";
    // Names are resolved only here and in setFontName(); later layouts, including the one after a
    // purge, reuse the stored path.
    m_fontFile = CCFontBackend::shared()->resolveFontFile(m_fontName);
    m_fontSize = (std::isfinite(fontSize) && fontSize > 0) ? fontSize : kDefaultFontSize;
    m_dimensions = CCSize(side(dimensions.width), side(dimensions.height));
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    updateLayout();
    return true;
}

void CCLabelTTF::setString(const char* text) {
    std::string s = text ? text : "";
    if (s == m_string) return;
    m_string = std::move(s);
    updateLayout();
}

void CCLabelTTF::setFontName(const char* fontName) {
    std::string s = fontName ? fontName : "";
    if (s == m_fontName) return;
    m_fontName = std::move(s);
    m_fontFile = CCFontBackend::shared()->resolveFontFile(m_fontName);
    updateLayout();
}

void CCLabelTTF::setFontSize(float fontSize) {
    // Written as a negated test so that NaN is rejected as well.
    if (!(std::isfinite(fontSize) && fontSize > 0) || fontSize == m_fontSize) return;
    m_fontSize = fontSize;
    updateLayout();
}

void CCLabelTTF::setDimensions(const CCSize& dimensions) {
    // Compared after clamping, so going from 0 to a negative width, for example, causes no new
    // layout.
    CCSize d(side(dimensions.width), side(dimensions.height));
    if (d == m_dimensions) return;
    m_dimensions = d;
    updateLayout();
}

// Alignment moves ink inside the box but changes neither line breaks nor content size, so the
// layout is kept and only the bitmap is redone.
void CCLabelTTF::setHorizontalAlignment(CCTextAlignment alignment) {
    if (alignment == m_hAlignment) return;
    m_hAlignment = alignment;
    m_bitmapDirty = true;
}

void CCLabelTTF::setVerticalAlignment(CCVerticalTextAlignment alignment) {
    if (alignment == m_vAlignment) return;
    m_vAlignment = alignment;
    m_bitmapDirty = true;
}

void CCLabelTTF::enableStroke(const ccColor3B& color, float size, bool mustUpdate) {
    m_strokeEnabled = true;
    m_strokeColor = color;
    m_strokeSize = side(size);
}

void CCLabelTTF::disableStroke(bool mustUpdate) { m_strokeEnabled = false; }

void CCLabelTTF::enableShadow(const CCSize& offset, float opacity, float blur, bool mustUpdate) {
    m_shadowEnabled = true;
    m_shadowOffset = offset;
    m_shadowOpacity = std::isfinite(opacity) ? std::min(1.0f, std::max(0.0f, opacity)) : 0.0f;
    m_shadowBlur = side(blur);
}

void CCLabelTTF::disableShadow(bool mustUpdate) { m_shadowEnabled = false; }

// Each axis is decided on its own: dimensions of (100, 0) with text that wraps to three lines of
// height 15 give a content size of 100 x 45. When the backend cannot lay out the text it returns
// an empty layout, so an axis without a set dimension becomes 0.
void CCLabelTTF::updateLayout() {
    CCFontBackend::shared()->layoutText(m_string, m_fontFile, m_fontSize, m_dimensions.width, &m_layout);
    float w = m_dimensions.width > 0 ? m_dimensions.width : static_cast<float>(m_layout.width());
    float h = m_dimensions.height > 0 ? m_dimensions.height : static_cast<float>(m_layout.height());
    setContentSize(CCSize(w, h));
    m_bitmapDirty = true;
}

const CCLabelBitmap& CCLabelTTF::getBitmap() {
    // After a purge the face pointers in the layout are stale and rasterise() would draw nothing
    // for them, so the text is laid out anew first.
    if (m_layout.generation != CCFontBackend::generation()) updateLayout();
    if (m_bitmapDirty) {
        const CCSize& size = getContentSize();
        // Rounded up so that a fractional dimension loses no pixels: 100.5 becomes a bitmap 101
        // wide.
        int w = static_cast<int>(std::ceil(size.width));
        int h = static_cast<int>(std::ceil(size.height));
        // Bitmap and glyph boxes are filled by the same call, so they describe the same layout and
        // alignment.
        CCFontBackend::shared()->rasterise(m_layout, w, h, m_hAlignment, m_vAlignment, &m_bitmap, &m_glyphBoxes);
        m_bitmapDirty = false;
    }
    return m_bitmap;
}

const std::vector<CCGlyphBox>& CCLabelTTF::getGlyphBoxes() {
    // Called for its side effect: it refreshes the boxes along with the bitmap when either is out
    // of date.
    getBitmap();
    return m_glyphBoxes;
}

void CCLabelTTF::draw() {
    bool changed = m_bitmapDirty || m_layout.generation != CCFontBackend::generation() || !m_texture;
    const CCLabelBitmap& bitmap = getBitmap();
    if (bitmap.empty()) return;
    if (changed) {
        // White text as premultiplied RGBA: the colour comes with the vertices.
        CCTexturePixels px;
        px.width = bitmap.width;
        px.height = bitmap.height;
        // Widened before multiplying, so the byte count is not computed in int.
        px.length = size_t(bitmap.width) * size_t(bitmap.height) * 4;
        px.data.reset(new unsigned char[px.length]);
        px.premultiplied = true;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                unsigned char a = bitmap.at(x, y);
                unsigned char* p = &px.data[(size_t(y) * size_t(bitmap.width) + size_t(x)) * 4];
                // Premultiplied white has colour equal to alpha: a coverage of 128 becomes (128,
                // 128, 128, 128). The texture rows are packed by width, while at() steps through
                // the source by its stride.
                p[0] = p[1] = p[2] = p[3] = a;
            }
        if (!m_texture) m_texture = new CCTexture2D();
        m_texture->initWithPixels(std::move(px));
    }
    // The quad takes the bitmap's whole-pixel size rather than the content size, so one texel
    // covers one label unit.
    const float w = float(bitmap.width), h = float(bitmap.height);
    const ccColor3B& c = getDisplayedColor();
    // Fill and displayed colour multiply as fractions of 255, rounded down: 200 with a fill of 128
    // gives 25600 / 255 = 100. A channel at 255 leaves the other value unchanged.
    ccColor4B colour = ccc4(uint8_t(c.r * m_fillColor.r / 255), uint8_t(c.g * m_fillColor.g / 255),
                            uint8_t(c.b * m_fillColor.b / 255), getDisplayedOpacity());
    // bl, br, tl, tr; texture row 0 is the top of the text.
    const float corners[4][4] = {{0, 0, 0, 1}, {w, 0, 1, 1}, {0, h, 0, 0}, {w, h, 1, 0}};
    std::vector<ccV3F_C4B_T2F> v(4);
    for (int i = 0; i < 4; ++i) {
        // Vertices are handed over in world space, so this must run while the node's own transform
        // is the current one.
        CCPoint p = currentTransform().apply(CCPoint(corners[i][0], corners[i][1]));
        v[i].vertices.x = p.x;
        v[i].vertices.y = p.y;
        v[i].colors = colour;
        v[i].texCoords.u = corners[i][2];
        v[i].texCoords.v = corners[i][3];
    }
    CCDrawLog::drawPrimitives(this, kCCShader_PositionTextureColor, m_texture->getName(),
                              kCCBlendFuncPremultiplied(), VORN_GL_TRIANGLE_STRIP, v);
}

}  // namespace engine
