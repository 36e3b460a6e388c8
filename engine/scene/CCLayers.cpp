// The coloured layers (RGBA, colour, gradient); one file keeps the shared
// colour maths together.
#include <cmath>

#include "engine/director/CCDirector.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCLayerRGBA.h"

namespace engine {

// A constructor cannot report failure, so the work that may fail sits in init(), and its result
// goes to autoreleasedIf() together with the new object. The other creators here follow the same
// two steps.
CCLayerRGBA* CCLayerRGBA::create() {
    CCLayerRGBA* layer = new CCLayerRGBA();
    return autoreleasedIf(layer, layer->init());
}

// ---- colour layer

CCLayerColor::CCLayerColor() : CCBlendProtocol(kCCBlendFuncAlpha()) {}

CCLayerColor* CCLayerColor::create() {
    CCLayerColor* layer = new CCLayerColor();
    return autoreleasedIf(layer, layer->init());
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color) {
    CCLayerColor* layer = new CCLayerColor();
    return autoreleasedIf(layer, layer->initWithColor(color));
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, float width, float height) {
    CCLayerColor* layer = new CCLayerColor();
    return autoreleasedIf(layer, layer->initWithColor(color, width, height));
}

// Transparent black at window size, so a layer made without a colour shows nothing under alpha
// blending until it is given an opacity.
bool CCLayerColor::init() { return initWithColor(ccc4(0, 0, 0, 0)); }

bool CCLayerColor::initWithColor(const ccColor4B& color) {
    CCSize win = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool CCLayerColor::initWithColor(const ccColor4B& color, float width, float height) {
    if (!CCLayerRGBA::init()) return false;
    // The qualified calls bypass overrides in subclasses. The corner colours are filled by the
    // updateColor() below, once colour, opacity and size are all set.
    CCRGBAProtocol::setColor(ccc3(color.r, color.g, color.b));
    CCRGBAProtocol::setOpacity(color.a);
    setContentSize(CCSize(width, height));
    updateColor();
    return true;
}

// Resizing needs no updateColor(): corner colours do not depend on the size, and draw() reads the
// content size afresh.
void CCLayerColor::changeWidth(float width) { setContentSize(CCSize(width, getContentSize().height)); }
void CCLayerColor::changeHeight(float height) { setContentSize(CCSize(getContentSize().width, height)); }
void CCLayerColor::changeWidthAndHeight(float width, float height) { setContentSize(CCSize(width, height)); }

void CCLayerColor::updateDisplayedColor(const ccColor3B& parentColor) {
    // The base call comes first because it refreshes the displayed colour that updateColor() then
    // copies into the corners.
    CCLayerRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCLayerColor::updateDisplayedOpacity(uint8_t parentOpacity) {
    CCLayerRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

// Gives all four corners the same colour. Opacity goes into alpha alone and the colour is not
// multiplied by it: red at opacity 128 becomes (255, 0, 0, 128).
void CCLayerColor::updateColor() {
    ccColor3B c = getDisplayedColor();
    for (ccColor4B& corner : m_squareColors) corner = ccc4(c.r, c.g, c.b, getDisplayedOpacity());
}

void CCLayerColor::draw() {
    const CCSize& size = getContentSize();
    // Triangle strip order: lower left, lower right, upper left, upper right. The indices must
    // match m_squareColors, which the gradient fills in this same order.
    const CCPoint corners[4] = {CCPoint(0, 0), CCPoint(size.width, 0), CCPoint(0, size.height),
                                CCPoint(size.width, size.height)};
    std::vector<ccV3F_C4B_T2F> vertices(4);
    for (int i = 0; i < 4; ++i) {
        // Vertices are transformed here, on the CPU. visit() has already pushed this node's
        // transform, so currentTransform() maps layer coordinates all the way to the space of the
        // stack's base.
        CCPoint p = currentTransform().apply(corners[i]);
        vertices[i].vertices.x = p.x;
        vertices[i].vertices.y = p.y;
        vertices[i].vertices.z = getVertexZ();
        vertices[i].colors = m_squareColors[i];
    }
    CCDrawLog::drawPrimitives(this, kCCShader_PositionColor, 0, getBlendFunc(), VORN_GL_TRIANGLE_STRIP, vertices);
}

// ---- gradient layer

namespace {
// The difference is taken as int, so falling ranges work, and the result is truncated: mix(200,
// 100, 0.25) is 175, mix(0, 255, 0.5) is 127. f must lie in 0 ... 1, or the value may not fit the
// byte.
uint8_t mix(uint8_t from, uint8_t to, float f) { return static_cast<uint8_t>(from + (to - from) * f); }
}  // namespace

CCLayerGradient* CCLayerGradient::create() {
    CCLayerGradient* layer = new CCLayerGradient();
    return autoreleasedIf(layer, layer->init());
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end) {
    // The vector points from start to end, so (0, -1) puts the start colour at the top and the end
    // colour at the bottom.
    return create(start, end, CCPoint(0, -1));
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end, const CCPoint& vector) {
    CCLayerGradient* layer = new CCLayerGradient();
    return autoreleasedIf(layer, layer->initWithColor(start, end, vector));
}

bool CCLayerGradient::init() { return initWithColor(ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255), CCPoint(0, -1)); }

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& vector) {
    // The gradient's fields are stored before the base initialiser runs, because that ends in
    // updateColor(), which reads them.
    m_endColor = ccc3(end.r, end.g, end.b);
    m_startOpacity = start.a;
    m_endOpacity = end.a;
    m_vector = vector;
    // The layer's own opacity is 255 since start.a is already in m_startOpacity. Passing it here
    // too would count it twice: 128 would come out as 64.
    return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

// The start colour has no field of its own: it is the layer's colour, which updateColor() reads
// back through getDisplayedColor().
void CCLayerGradient::setStartColor(const ccColor3B& color) { setColor(color); }

void CCLayerGradient::setEndColor(const ccColor3B& color) {
    m_endColor = color;
    updateColor();
}

void CCLayerGradient::setStartOpacity(uint8_t opacity) {
    m_startOpacity = opacity;
    updateColor();
}

void CCLayerGradient::setEndOpacity(uint8_t opacity) {
    m_endOpacity = opacity;
    updateColor();
}

void CCLayerGradient::setVector(const CCPoint& vector) {
    m_vector = vector;
    updateColor();
}

void CCLayerGradient::setCompressedInterpolation(bool compressed) {
    m_compressedInterpolation = compressed;
    updateColor();
}

void CCLayerGradient::updateColor() {
    float h = m_vector.getLength();
    // A zero vector has no direction and cannot be normalised, so the layer falls back to one flat
    // colour; the end colour and both gradient opacities are then unused.
    if (h == 0) {
        CCLayerColor::updateColor();
        return;
    }
    CCPoint u(m_vector.x / h, m_vector.y / h);
    float c = std::sqrt(2.0f);
    if (m_compressedInterpolation) {
        // Stretches u until |x| + |y| is sqrt(2), so the farthest corners get exactly 0 and 1. For
        // (0, -1) u becomes (0, -1.414), giving f = 1 at the bottom and 0 at the top;
        // uncompressed, the same corners get about 0.85 and 0.15. A 45 degree vector is left as it
        // is.
        float h2 = 1 / (std::fabs(u.x) + std::fabs(u.y));
        u = u * (h2 * c);
    }
    // Corners in [-1, 1] squares (lower left, lower right, upper left, upper
    // right); f is how far along the vector the corner lies, 0 ... 1.
    const CCPoint corners[4] = {CCPoint(-1, -1), CCPoint(1, -1), CCPoint(-1, 1), CCPoint(1, 1)};
    ccColor3B from = getDisplayedColor();
    float opacity = getDisplayedOpacity() / 255.0f;
    for (int i = 0; i < 4; ++i) {
        float f = (c + corners[i].x * u.x + corners[i].y * u.y) / (2.0f * c);
        // Rounding can push f slightly past either end, and mix() needs it within 0 ... 1.
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        m_squareColors[i] = ccc4(mix(from.r, m_endColor.r, f), mix(from.g, m_endColor.g, f),
                                 mix(from.b, m_endColor.b, f),
                                 static_cast<uint8_t>(mix(m_startOpacity, m_endOpacity, f) * opacity));
    }
}

}  // namespace engine
