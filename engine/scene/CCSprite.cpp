/*
 * Shows a texture rectangle by keeping one finished quad in node space and recomputing the parts
 * that a change affects. The synchronous init functions end in initSprite, which stores the state
 * and then calls setTexture and setTextureRect; setDisplayFrame takes the same two steps but
 * leaves flips and anchor alone. Positions, texture coordinates and colours come from three
 * separate functions, so a flip redoes the first two and a colour change only the last. draw
 * transforms a copy of the quad and logs it, unless a batch node has taken over the drawing.
 */
#include "engine/scene/CCSprite.h"

#include <utility>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

// A new sprite that is initialised empty keeps this blend function: setTexture sees null replacing
// null as no change, so updateBlendFunc does not run.
CCSprite::CCSprite() : CCBlendProtocol(kCCBlendFuncPremultiplied()) {}

CCSprite::~CCSprite() { safeRelease(m_texture); }

CCSprite* CCSprite::create() {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->init());
}

CCSprite* CCSprite::create(const std::string& file) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithFile(file));
}

CCSprite* CCSprite::create(const std::string& file, const CCRect& rect) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithFile(file, rect));
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* texture) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithTexture(texture));
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithTexture(texture, rect, rotated));
}

CCSprite* CCSprite::createWithSpriteFrame(CCSpriteFrame* frame) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithSpriteFrame(frame));
}

CCSprite* CCSprite::createWithSpriteFrameName(const std::string& name) {
    CCSprite* s = new CCSprite();
    return autoreleasedIf(s, s->initWithSpriteFrameName(name));
}

// The order matters. Offset and flips are stored first because setTextureRect computes the quad
// from them, and the texture comes before the rect because texture coordinates are divided by its
// pixel size.
bool CCSprite::initSprite(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                          const CCSize& untrimmed) {
    m_initialised = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_flipX = m_flipY = false;
    m_unflippedOffset = offset;
    setTexture(texture);
    setTextureRect(rect, rotated, untrimmed);
    return true;
}

bool CCSprite::init() { return initSprite(nullptr, CCRect(), false, CCPoint(), CCSize()); }

bool CCSprite::initWithTexture(CCTexture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, CCRect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

bool CCSprite::initWithTexture(CCTexture2D* texture, const CCRect& rect) { return initWithTexture(texture, rect, false); }

bool CCSprite::initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated) {
    if (!texture) {
        log("CCSprite: no texture");
        return false;
    }
    // With a zero offset and the rect's own size as the untrimmed size, the rect fills the content
    // exactly.
    return initSprite(texture, rect, rotated, CCPoint(), rect.size);
}

bool CCSprite::initWithFile(const std::string& file) {
    CCTexture2D* t = file.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(file);
    if (!t) {
        log("CCSprite: cannot load \"%s\"", file.c_str());
        return false;
    }
    return initWithTexture(t);
}

bool CCSprite::initWithFile(const std::string& file, const CCRect& rect) {
    CCTexture2D* t = file.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(file);
    if (!t) {
        log("CCSprite: cannot load \"%s\"", file.c_str());
        return false;
    }
    return initWithTexture(t, rect);
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
    if (!frame || !frame->getTexture()) {
        log("CCSprite: no sprite frame");
        return false;
    }
    return initSprite(frame->getTexture(), frame->getRect(), frame->isRotated(), frame->getOffset(),
                      frame->getOriginalSize());
}

bool CCSprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

// The init resets the anchor to the centre, so it is copied beforehand and put back. When there is
// no texture the init returns before changing anything, and the sprite goes on showing its old
// picture.
bool CCSprite::reinitWithTexture(CCTexture2D* texture) {
    CCPoint anchor = getAnchorPoint();
    bool ok = initWithTexture(texture);
    setAnchorPoint(anchor);
    return ok;
}

bool CCSprite::reinitWithFile(const std::string& file) {
    CCPoint anchor = getAnchorPoint();
    bool ok = initWithFile(file);
    setAnchorPoint(anchor);
    return ok;
}

bool CCSprite::reinitWithSpriteFrame(CCSpriteFrame* frame) {
    CCPoint anchor = getAnchorPoint();
    bool ok = initWithSpriteFrame(frame);
    setAnchorPoint(anchor);
    return ok;
}

bool CCSprite::initWithFileAsync(const std::string& file, CCObject* target, CallNodeFn operation) {
    if (!isAsyncImageMode() || CCTextureCache::sharedTextureCache()->textureForKey(file)) return initWithFile(file);
    // Only a sprite that never went through an init is emptied here; running init on a live one
    // would blank its picture while the load is pending.
    if (!m_initialised) init();
    asyncImageHook()->loadSpriteFile(this, file, target, operation);
    return true;
}

bool CCSprite::initWithSpriteFrameNameAsync(const std::string& name, CCObject* target, CallNodeFn operation) {
    if (!isAsyncImageMode() || CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name))
        return initWithSpriteFrameName(name);
    if (!m_initialised) init();
    // A refusal by the hook is only logged; the caller still gets true.
    if (!asyncImageHook()->attachSpriteFrame(this, name, target, operation))
        log("CCSprite: no pending atlas has the frame \"%s\"", name.c_str());
    return true;
}

// Setting the same texture again is a no-op, so a blend function chosen with setBlendFunc survives
// it. Texture coordinates are not recomputed here: follow a change of texture with setTextureRect,
// as initSprite and setDisplayFrame do, or they stay scaled to the previous texture's size.
void CCSprite::setTexture(CCTexture2D* texture) {
    if (texture == m_texture) return;
    setRetained(m_texture, texture);
    updateBlendFunc();
}

// Blend function and opacity-modifies-RGB must change together, since premultiplied blending
// expects vertex colours already multiplied by opacity. setOpacityModifyRGB also recolours the
// quad.
void CCSprite::updateBlendFunc() {
    if (!m_texture || !m_texture->hasPremultipliedAlpha()) {
        m_blendFunc = kCCBlendFuncAlpha();
        setOpacityModifyRGB(false);
    } else {
        m_blendFunc = kCCBlendFuncPremultiplied();
        setOpacityModifyRGB(true);
    }
}

void CCSprite::setTextureRect(const CCRect& rect) { setTextureRect(rect, false, rect.size); }

void CCSprite::setTextureRect(const CCRect& rect, bool rotated, const CCSize& untrimmedSize) {
    m_rect = rect;
    m_rectRotated = rotated;
    // Must precede updateQuadPositions, which centres the rect within the content size.
    setContentSize(untrimmedSize);
    updateTextureCoords();
    updateQuadPositions();
    updateColor();
}

// Centres the rect in the content, shifts it by the offset and stores the resulting lower-left
// corner in m_offsetPosition. For content 100 x 80, rect 60 x 40 and offset (5, -10), the corner
// is (5 + 20, -10 + 20) = (25, 10) and the quad spans x 25 to 85. With flipX the offset becomes -5
// and the span 15 to 75, the mirror image within the content.
void CCSprite::updateQuadPositions() {
    CCPoint rel = m_unflippedOffset;
    if (m_flipX) rel.x = -rel.x;
    if (m_flipY) rel.y = -rel.y;
    const CCSize& size = getContentSize();
    m_offsetPosition = CCPoint(rel.x + (size.width - m_rect.size.width) / 2,
                               rel.y + (size.height - m_rect.size.height) / 2);
    float x1 = m_offsetPosition.x, y1 = m_offsetPosition.y;
    float x2 = x1 + m_rect.size.width, y2 = y1 + m_rect.size.height;
    float z = getVertexZ();
    m_quad.bl.vertices = {x1, y1, z};
    m_quad.br.vertices = {x2, y1, z};
    m_quad.tl.vertices = {x1, y2, z};
    m_quad.tr.vertices = {x2, y2, z};
}

void CCSprite::updateTextureCoords() {
    // Without a texture of positive size the coordinates are zeroed, which also avoids dividing by
    // zero below.
    if (!m_texture || m_texture->getPixelsWide() <= 0 || m_texture->getPixelsHigh() <= 0) {
        m_quad.bl.texCoords = m_quad.br.texCoords = m_quad.tl.texCoords = m_quad.tr.texCoords = ccTex2F();
        return;
    }
    const float w = static_cast<float>(m_texture->getPixelsWide());
    const float h = static_cast<float>(m_texture->getPixelsHigh());
    const CCRect& r = m_rect;
    // A rotated rect keeps its upright size but occupies height across and width down in the
    // texture. Origin (10, 20) and size 30 x 50 in a 100 x 200 texture give left 0.1, right 0.6,
    // top 0.1, bottom 0.25. Moving right across the sprite therefore moves down the texture, so
    // flipX swaps top and bottom, and flipY swaps left and right.
    if (m_rectRotated) {
        float left = r.origin.x / w, right = (r.origin.x + r.size.height) / w;
        float top = r.origin.y / h, bottom = (r.origin.y + r.size.width) / h;
        if (m_flipX) std::swap(top, bottom);
        if (m_flipY) std::swap(left, right);
        m_quad.bl.texCoords = {left, top};
        m_quad.br.texCoords = {left, bottom};
        m_quad.tl.texCoords = {right, top};
        m_quad.tr.texCoords = {right, bottom};
    } else {
        float left = r.origin.x / w, right = (r.origin.x + r.size.width) / w;
        float top = r.origin.y / h, bottom = (r.origin.y + r.size.height) / h;
        if (m_flipX) std::swap(left, right);
        if (m_flipY) std::swap(top, bottom);
        m_quad.bl.texCoords = {left, bottom};
        m_quad.br.texCoords = {right, bottom};
        m_quad.tl.texCoords = {left, top};
        m_quad.tr.texCoords = {right, top};
    }
}

// Premultiplying uses integer division, which rounds down: a channel of 200 at opacity 128 becomes
// 25600 / 255 = 100. Opacity 255 leaves the channels unchanged.
void CCSprite::updateColor() {
    ccColor3B c = getDisplayedColor();
    uint8_t a = getDisplayedOpacity();
    ccColor4B c4 = ccc4(c.r, c.g, c.b, a);
    if (isOpacityModifyRGB()) {
        c4.r = static_cast<uint8_t>(c.r * a / 255);
        c4.g = static_cast<uint8_t>(c.g * a / 255);
        c4.b = static_cast<uint8_t>(c.b * a / 255);
    }
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = c4;
}

void CCSprite::updateDisplayedColor(const ccColor3B& parentColor) {
    // The base class goes first because updateColor reads the displayed colour it updates.
    CCNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCSprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void CCSprite::setOpacityModifyRGB(bool modify) {
    CCNodeRGBA::setOpacityModifyRGB(modify);
    updateColor();
}

void CCSprite::setDisplayFrame(CCSpriteFrame* frame) {
    if (!frame) {
        log("CCSprite: setDisplayFrame with no frame");
        return;
    }
    // Stored before setTextureRect, which places the quad using this offset.
    m_unflippedOffset = frame->getOffset();
    if (frame->getTexture() != m_texture) setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

// Compares what the frame describes rather than its pointer, so a different frame object with
// equal values matches. Flips and the original size are not compared.
bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame) const {
    return frame && frame->getTexture() == m_texture && frame->getRect() == m_rect &&
           frame->isRotated() == m_rectRotated && frame->getOffset() == m_unflippedOffset;
}

// Uses the offset as it was before flipping, so the frame does not carry the flips, and passes the
// current content size as the original size.
CCSpriteFrame* CCSprite::displayFrame() const {
    if (!m_texture) return nullptr;
    return CCSpriteFrame::createWithTexture(m_texture, m_rect, m_rectRotated, m_unflippedOffset, getContentSize());
}

void CCSprite::setFlipX(bool flip) {
    if (flip == m_flipX) return;
    m_flipX = flip;
    // Both updates are needed: the first mirrors the image inside the rect, the second mirrors the
    // position of a trimmed rect inside the content.
    updateTextureCoords();
    updateQuadPositions();
}

void CCSprite::setFlipY(bool flip) {
    if (flip == m_flipY) return;
    m_flipY = flip;
    updateTextureCoords();
    updateQuadPositions();
}

void CCSprite::draw() {
    if (!m_texture || m_batchNode) return;
    // Works on a copy, so m_quad stays in node space for the next draw. In this order the strip
    // forms the triangles bl, br, tl and br, tl, tr, which share a diagonal.
    std::vector<ccV3F_C4B_T2F> v{m_quad.bl, m_quad.br, m_quad.tl, m_quad.tr};
    for (ccV3F_C4B_T2F& p : v) {
        CCPoint w = currentTransform().apply(CCPoint(p.vertices.x, p.vertices.y));
        p.vertices.x = w.x;
        p.vertices.y = w.y;
    }
    std::string key = getShaderProgram() ? CCShaderCache::sharedShaderCache()->keyForProgram(getShaderProgram())
                                         : std::string(kCCShader_PositionTextureColor);
    CCDrawLog::drawPrimitives(this, key.c_str(), m_texture->getName(), m_blendFunc, VORN_GL_TRIANGLE_STRIP, v);
}

}  // namespace engine
