/*
 * Draws one texture rectangle as a 3 by 3 grid of pieces, so that the corners keep their size
 * while the edges and centre stretch. The init methods that find a texture end in
 * initWithTexture(), which stores the source rectangle and calls layout(). layout() cuts source
 * and destination into m_pieces, updateQuads() turns those into vertices, texture coordinates and
 * colours in node space, and draw() submits a copy moved to world space. A size or inset change
 * reruns layout(); a colour or opacity change needs only updateQuads().
 */
#include "engine/scene/CCScale9Sprite.h"

#include <algorithm>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

CCScale9Sprite::CCScale9Sprite() : CCBlendProtocol(kCCBlendFuncPremultiplied()) {}

// Gives up the reference that setRetained() took in initWithTexture().
CCScale9Sprite::~CCScale9Sprite() { safeRelease(m_texture); }

CCScale9Sprite* CCScale9Sprite::create() {
    CCScale9Sprite* s = new CCScale9Sprite();
    return autoreleasedIf(s, s->init());
}

CCScale9Sprite* CCScale9Sprite::create(const std::string& file) {
    CCScale9Sprite* s = new CCScale9Sprite();
    return autoreleasedIf(s, s->initWithFile(file));
}

CCScale9Sprite* CCScale9Sprite::create(const std::string& file, const CCRect& rect, const CCRect& capInsets) {
    CCScale9Sprite* s = new CCScale9Sprite();
    return autoreleasedIf(s, s->initWithFile(file, rect, capInsets));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets) {
    CCScale9Sprite* s = new CCScale9Sprite();
    return autoreleasedIf(s, s->initWithSpriteFrame(frame, capInsets));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrameName(const std::string& name, const CCRect& capInsets) {
    CCScale9Sprite* s = new CCScale9Sprite();
    return autoreleasedIf(s, s->initWithSpriteFrameName(name, capInsets));
}

// Resets to an empty sprite of zero size. The size is set through CCNode directly, because this
// class's setContentSize() would run a layout as well.
bool CCScale9Sprite::init() {
    m_initialised = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    safeRelease(m_texture);
    m_spriteRect = CCRect();
    m_rotated = false;
    m_originalSize = CCSize();
    m_capInsets = CCRect();
    for (PieceRects& p : m_pieces) p = PieceRects();
    m_preferredSize = CCSize();
    CCNode::setContentSize(CCSize());
    updateQuads();
    return true;
}

// A null texture is refused before anything changes, so a failed call leaves the sprite as it was.
bool CCScale9Sprite::initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCSize& original,
                                     const CCRect& capInsets) {
    if (!texture) return false;
    m_initialised = true;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setRetained(m_texture, texture);
    // The blend function and the colour flag must agree: a premultiplied texture is blended
    // without multiplying by alpha again, so updateQuads() has to scale the colour by the opacity
    // itself or fading would leave it too bright.
    m_blendFunc = texture->hasPremultipliedAlpha() ? kCCBlendFuncPremultiplied() : kCCBlendFuncAlpha();
    setOpacityModifyRGB(texture->hasPremultipliedAlpha());
    CCRect r = rect;
    // An empty rectangle stands for the whole texture.
    if (r.size.width <= 0 || r.size.height <= 0)
        r = CCRect(0, 0, texture->getContentSize().width, texture->getContentSize().height);
    m_spriteRect = r;
    m_rotated = rotated;
    // initWithFile() passes rect.size, which is zero when the rectangle stands for the whole
    // texture; the resolved size is used then.
    m_originalSize = (original.width > 0 && original.height > 0) ? original : r.size;
    m_capInsets = capInsets;
    m_preferredSize = r.size;
    // While the flag is set, setContentSize() leaves the preferred size and the pieces alone, so
    // the layout() below does the work once, with every field in place.
    m_laying = true;
    CCNode::setContentSize(r.size);
    m_laying = false;
    layout();
    return true;
}

bool CCScale9Sprite::initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect, const CCRect& capInsets) {
    return initWithBatchNode(batchNode, rect, false, capInsets);
}

// Only the batch node's texture is taken, and initWithTexture() retains it; the sprite keeps no
// pointer to the batch node and draws itself.
bool CCScale9Sprite::initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect, bool rotated,
                                       const CCRect& capInsets) {
    if (!batchNode || !batchNode->getTexture()) {
        log("CCScale9Sprite: no batch node");
        return false;
    }
    return initWithTexture(batchNode->getTexture(), rect, rotated, rect.size, capInsets);
}

bool CCScale9Sprite::initWithFile(const std::string& file, const CCRect& rect, const CCRect& capInsets) {
    // An empty name never reaches the cache and fails like an image that cannot be loaded.
    CCTexture2D* t = file.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(file);
    if (!t) {
        log("CCScale9Sprite: cannot load \"%s\"", file.c_str());
        return false;
    }
    return initWithTexture(t, rect, false, rect.size, capInsets);
}

bool CCScale9Sprite::initWithFile(const std::string& file) { return initWithFile(file, CCRect(), CCRect()); }

// For a rotated frame the rectangle must carry the upright width and height, since layout() cuts
// it unturned and only then maps the pieces into the atlas.
bool CCScale9Sprite::initWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets) {
    if (!frame || !frame->getTexture()) {
        log("CCScale9Sprite: no sprite frame");
        return false;
    }
    return initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated(), frame->getOriginalSize(),
                           capInsets);
}

bool CCScale9Sprite::initWithSpriteFrame(CCSpriteFrame* frame) { return initWithSpriteFrame(frame, CCRect()); }

bool CCScale9Sprite::initWithSpriteFrameName(const std::string& name, const CCRect& capInsets) {
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name), capInsets);
}

bool CCScale9Sprite::initWithSpriteFrameName(const std::string& name) { return initWithSpriteFrameName(name, CCRect()); }

bool CCScale9Sprite::initWithFileAsync(const std::string& file, CCObject* target, CallNodeFn operation) {
    // With async mode off or the texture already cached, the image is set up at once: the result
    // tells whether that worked, and target and operation are not used. Otherwise true only means
    // that the request went to the hook.
    if (!isAsyncImageMode() || CCTextureCache::sharedTextureCache()->textureForKey(file)) {
        CCSpriteBatchNode* batch = CCSpriteBatchNode::create(file, 9);
        return batch && initWithBatchNode(batch, CCRect(), CCRect());
    }
    // init() would wipe the texture, size and insets, so it runs only on a sprite that was never
    // initialised.
    if (!m_initialised) init();
    asyncImageHook()->loadSpriteFile(this, file, target, operation);
    return true;
}

bool CCScale9Sprite::initWithSpriteFrameNameAsync(const std::string& name, CCObject* target, CallNodeFn operation) {
    if (!isAsyncImageMode() || CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name))
        return initWithSpriteFrameName(name);
    if (!m_initialised) init();
    if (!asyncImageHook()->attachSpriteFrame(this, name, target, operation))
        log("CCScale9Sprite: no pending atlas has the frame \"%s\"", name.c_str());
    return true;
}

// The insets give the centre piece in the source rectangle's own coordinates, y down from its top;
// all zeros select equal thirds.
void CCScale9Sprite::setCapInsets(const CCRect& capInsets) {
    m_capInsets = capInsets;
    layout();
}

void CCScale9Sprite::setPreferredSize(const CCSize& size) { setContentSize(size); }

// The content size and the preferred size are one value here, so resizing by either setter lays
// the pieces out again.
void CCScale9Sprite::setContentSize(const CCSize& size) {
    CCNode::setContentSize(size);
    if (m_laying) return;
    m_preferredSize = size;
    layout();
}

// Must run after any change to the texture, source rectangle, insets or preferred size, as
// m_pieces and the quads are derived from them.
void CCScale9Sprite::layout() {
    if (!m_texture) {
        for (PieceRects& p : m_pieces) p = PieceRects();
        updateQuads();
        return;
    }
    const float W = m_spriteRect.size.width, H = m_spriteRect.size.height;
    CCRect in = m_capInsets;
    if (in.size.width == 0 && in.size.height == 0 && in.origin.x == 0 && in.origin.y == 0)
        in = CCRect(W / 3, H / 3, W / 3, H / 3);
    // Clamped into the rectangle.
    float l = std::min(std::max(in.origin.x, 0.0f), W);
    float t = std::min(std::max(in.origin.y, 0.0f), H);
    // The size is limited to what the origin leaves over, so the last column and row are never
    // negative. With W = 30, x = 20 and width 20, the columns become 20, 10 and 0.
    float cw = std::min(std::max(in.size.width, 0.0f), W - l);
    float ch = std::min(std::max(in.size.height, 0.0f), H - t);
    float r = W - l - cw, b = H - t - ch;
    // Source columns and rows (unrotated space, y down).
    const float colX[3] = {0, l, l + cw}, colW[3] = {l, cw, r};
    const float rowY[3] = {0, t, t + ch}, rowH[3] = {t, ch, b};
    // Destination: caps keep their size unless the preferred size is smaller.
    const float PW = std::max(m_preferredSize.width, 0.0f), PH = std::max(m_preferredSize.height, 0.0f);
    // The centre takes what the caps leave. With caps of 10 and 10, a width of 50 gives a centre
    // of 30; a width of 15 gives -5, so the caps shrink by 15 / 20 to 7.5 each and the centre
    // vanishes.
    float dl = l, dr = r, dcw = PW - l - r;
    if (dcw < 0) {
        float k = (l + r) > 0 ? PW / (l + r) : 0;
        dl = l * k;
        dr = r * k;
        dcw = 0;
    }
    float dt = t, db = b, dch = PH - t - b;
    if (dch < 0) {
        float k = (t + b) > 0 ? PH / (t + b) : 0;
        dt = t * k;
        db = b * k;
        dch = 0;
    }
    // Spans touch without gaps and add up to the preferred size. For rows, a height of 40 with
    // caps of 10 above and 5 below puts the bottom row at 0, the middle at 5 and the top at 30.
    const float dX[3] = {0, dl, dl + dcw}, dW[3] = {dl, dcw, dr};
    // Rows from the top: the top row sits highest (y up).
    const float dY[3] = {db + dch, db, 0}, dH[3] = {dt, dch, db};
    const CCRect& s = m_spriteRect;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            PieceRects& p = m_pieces[row * 3 + col];
            // Both branches store the piece's upright size; updateQuads() swaps width and height
            // for a rotated one. With H = 30 and a top row 10 high, the rotated piece starts at x
            // + 20.
            if (!m_rotated) {
                p.texture = CCRect(s.origin.x + colX[col], s.origin.y + rowY[row], colW[col], rowH[row]);
            } else {
                // Stored turned clockwise: (u, v) → (x + H − v, y + u).
                p.texture = CCRect(s.origin.x + H - rowY[row] - rowH[row], s.origin.y + colX[col], colW[col],
                                   rowH[row]);
            }
            p.node = CCRect(dX[col], dY[row], dW[col], dH[row]);
        }
    updateQuads();
}

void CCScale9Sprite::updateQuads() {
    ccColor3B c = getDisplayedColor();
    uint8_t a = getDisplayedOpacity();
    ccColor4B c4 = ccc4(c.r, c.g, c.b, a);
    // Alpha itself stays as it is. A red of 200 at opacity 128 becomes 200 * 128 / 255 = 100.
    if (isOpacityModifyRGB()) {
        c4.r = static_cast<uint8_t>(c.r * a / 255);
        c4.g = static_cast<uint8_t>(c.g * a / 255);
        c4.b = static_cast<uint8_t>(c.b * a / 255);
    }
    // Without a texture the divisor is 1, which avoids dividing by zero.
    const float tw = m_texture ? static_cast<float>(m_texture->getPixelsWide()) : 1;
    const float th = m_texture ? static_cast<float>(m_texture->getPixelsHigh()) : 1;
    for (int i = 0; i < kPieces; ++i) {
        const PieceRects& p = m_pieces[i];
        ccV3F_C4B_T2F_Quad& q = m_quads[i];
        float x1 = p.node.origin.x, y1 = p.node.origin.y;
        float x2 = x1 + p.node.size.width, y2 = y1 + p.node.size.height;
        q.bl.vertices = {x1, y1, 0};
        q.br.vertices = {x2, y1, 0};
        q.tl.vertices = {x1, y2, 0};
        q.tr.vertices = {x2, y2, 0};
        const CCRect& r = p.texture;
        // In the atlas a turned piece runs its height along x and its width along y, so its
        // upright bottom-left corner is found at the stored top-left.
        if (m_rotated) {
            float left = r.origin.x / tw, right = (r.origin.x + r.size.height) / tw;
            float top = r.origin.y / th, bottom = (r.origin.y + r.size.width) / th;
            q.bl.texCoords = {left, top};
            q.br.texCoords = {left, bottom};
            q.tl.texCoords = {right, top};
            q.tr.texCoords = {right, bottom};
        } else {
            float left = r.origin.x / tw, right = (r.origin.x + r.size.width) / tw;
            float top = r.origin.y / th, bottom = (r.origin.y + r.size.height) / th;
            q.bl.texCoords = {left, bottom};
            q.br.texCoords = {right, bottom};
            q.tl.texCoords = {left, top};
            q.tr.texCoords = {right, top};
        }
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c4;
    }
}

// The base call comes first because updateQuads() reads the displayed colour it computes.
// setColor() and a cascading parent both arrive here.
void CCScale9Sprite::updateDisplayedColor(const ccColor3B& parentColor) {
    CCNodeRGBA::updateDisplayedColor(parentColor);
    updateQuads();
}

// The whole quad colour is rebuilt, since with premultiplied alpha the opacity changes red, green
// and blue too.
void CCScale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateQuads();
}

void CCScale9Sprite::draw() {
    if (!m_texture) return;
    // The transform is applied to a copy; m_quads stays in node space, so repeated draws do not
    // add up transforms.
    ccV3F_C4B_T2F_Quad world[kPieces];
    const Transform2D& t = currentTransform();
    for (int i = 0; i < kPieces; ++i) {
        world[i] = m_quads[i];
        for (ccV3F_C4B_T2F* v : {&world[i].bl, &world[i].br, &world[i].tl, &world[i].tr}) {
            CCPoint p = t.apply(CCPoint(v->vertices.x, v->vertices.y));
            v->vertices.x = p.x;
            v->vertices.y = p.y;
        }
    }
    // If no program is found, only its setup is skipped; the texture, blend function and quads are
    // still submitted.
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor)) {
        program->use();
        program->setUniformsForBuiltins();
    }
    ccGLBindTexture2D(m_texture->getName());
    ccGLBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    CCDrawLog::drawQuads(this, world, kPieces);
}

}  // namespace engine
