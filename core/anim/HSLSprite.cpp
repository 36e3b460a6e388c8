/*
 * Draws a sprite's quad through a cached HSL program with seven float uniforms, or as a plain
 * sprite when that program cannot be used. The create functions load the image and then call
 * initHSL(), which makes sure the program has been built. Each HSL draw asks hslProgram() for it
 * again, so a rebuilt program is picked up with fresh uniform locations. The setters only store
 * the shifts, and setL() also a blend function; the shifts reach the shader in drawHSL(). The
 * program is shared between sprites, so each draw sets all its uniforms again.
 */
#include "core/anim/HSLSprite.h"

#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCShaderCache.h"
#include "engine/render/CCHslEffect.h"
#include "engine/textures/CCTexture2D.h"

namespace {
// The order must match the values array in drawHSL(), since both are paired by index through
// m_uniformLocations.
const char* const kHslUniformNames[7] = {"AddHue", "AddSat", "AddLig", "AddRed", "AddGreen", "AddBlue", "AddAlpha"};

float hslFiniteShift(float v) { return std::isfinite(v) ? v : 0.0f; }

void buildHslProgram(engine::CCGLProgram* program) {
    program->initWithVertexShaderByteArray(engine::ccPositionTextureColor_vert, engine::ccPositionHsl_frag);
    // Attribute bindings take effect only at link time, so they come before link(); uniform
    // locations exist only after it.
    program->addAttribute(engine::kCCAttributeNamePosition, engine::kCCVertexAttrib_Position);
    program->addAttribute(engine::kCCAttributeNameColor, engine::kCCVertexAttrib_Color);
    program->addAttribute(engine::kCCAttributeNameTexCoord, engine::kCCVertexAttrib_TexCoords);
    program->link();
    program->updateUniforms();
}
}  // namespace

engine::CCGLProgram* HSLSprite::loadHslProgram() {
    engine::CCShaderCache* cache = engine::CCShaderCache::sharedShaderCache();
    engine::CCGLProgram* program = new engine::CCGLProgram();
    buildHslProgram(program);
    cache->addProgram(program, engine::kCCShader_Position_hsl);
    // The cache's own reference keeps the program alive from here on, so the pointer stays usable
    // below.
    program->release();
    cache->addReloadHook("HSLSprite", [] {
        engine::CCShaderCache* c = engine::CCShaderCache::sharedShaderCache();
        // Rebuilding in place keeps the object's address, so sprites that hold it stay valid and
        // hslProgram() notices the change by the link count.
        if (engine::CCGLProgram* p = c->programForKey(engine::kCCShader_Position_hsl))
            buildHslProgram(p);
        else
            HSLSprite::loadHslProgram();
    });
    // A program that failed to link stays in the cache, so initHSL() does not build it again for
    // each sprite; hslProgram() turns it down instead.
    if (!program->isLinked()) {
        engine::log("HSLSprite: the program %s did not link", engine::kCCShader_Position_hsl);
        return nullptr;
    }
    return program;
}

HSLSprite* HSLSprite::create(const std::string& imageFile) {
    HSLSprite* sprite = new HSLSprite();
    if (!sprite->initWithFile(imageFile)) {
        // Not autoreleased yet, so the reference from new is dropped directly.
        sprite->release();
        return nullptr;
    }
    sprite->initHSL();
    sprite->autorelease();
    return sprite;
}

HSLSprite* HSLSprite::createWithTexture(engine::CCTexture2D* texture) {
    HSLSprite* sprite = new HSLSprite();
    if (!texture || !sprite->initWithTexture(texture)) {
        sprite->release();
        return nullptr;
    }
    sprite->initHSL();
    sprite->autorelease();
    return sprite;
}

engine::CCGLProgram* HSLSprite::hslProgram() {
    engine::CCGLProgram* program =
        engine::CCShaderCache::sharedShaderCache()->programForKey(engine::kCCShader_Position_hsl);
    if (!program || !program->isLinked()) return nullptr;
    // The link count is compared as well as the pointer, because a reload can relink the same
    // object and make the old locations stale.
    if (program != m_locationsProgram || program->linkCount() != m_locationsLink) {
        for (int i = 0; i < 7; ++i) m_uniformLocations[i] = program->getUniformLocationForName(kHslUniformNames[i]);
        m_locationsProgram = program;
        m_locationsLink = program->linkCount();
    }
    return program;
}

void HSLSprite::initHSL() {
    if (m_hslProgramReady) return;
    engine::CCShaderCache* cache = engine::CCShaderCache::sharedShaderCache();
    if (!cache->programForKey(engine::kCCShader_Position_hsl)) loadHslProgram();
    // Says that the setup has run, not that the program works: it is set even after a failed link,
    // and hslProgram() decides at each draw.
    m_hslProgramReady = true;
    engine::CCGLProgram* program = hslProgram();
    if (program) {
        setShaderProgram(program);
    } else {
        engine::log("HSLSprite: no usable program %s; drawing plainly", engine::kCCShader_Position_hsl);
        setShaderProgram(cache->programForKey(engine::kCCShader_PositionTextureColor));
    }
}

void HSLSprite::setUseHsl(bool use) {
    m_useHsl = use;
    engine::CCShaderCache* cache = engine::CCShaderCache::sharedShaderCache();
    engine::CCGLProgram* program =
        use ? hslProgram() : nullptr;
    setShaderProgram(program ? program : cache->programForKey(engine::kCCShader_PositionTextureColor));
}

void HSLSprite::setH(float value) { m_hueShift = hslFiniteShift(value); }
void HSLSprite::setS(float value) { m_saturationShift = hslFiniteShift(value); }

void HSLSprite::setL(float value) {
    m_lightnessShift = hslFiniteShift(value);
    engine::ccBlendFunc blend;
    // Tests the filtered value, so a NaN counts as 0 and takes the GL_ONE branch.
    blend.src = m_lightnessShift > 0 ? engine::VORN_GL_SRC_ALPHA : engine::VORN_GL_ONE;
    blend.dst = engine::VORN_GL_ONE_MINUS_SRC_ALPHA;
    setBlendFunc(blend);
}

void HSLSprite::setHSL(float h, float s, float l) {
    setH(h);
    setS(s);
    setL(l);
}

void HSLSprite::updateBlendFunc() {
    // Calls made before initHSL() has run leave the blend function as it was.
    if (!m_hslProgramReady) return;
    engine::ccBlendFunc blend;
    blend.src = engine::VORN_GL_SRC_COLOR;
    blend.dst = engine::VORN_GL_ONE_MINUS_SRC_ALPHA;
    setBlendFunc(blend);
}

void HSLSprite::draw() {
    if (m_useHsl)
        drawHSL();
    else
        engine::CCSprite::draw();
}

void HSLSprite::drawHSL() {
    // A sprite that belongs to a batch node draws nothing here.
    if (!m_texture || getBatchNode()) return;
    engine::CCGLProgram* program = m_hslProgramReady ? hslProgram() : nullptr;
    if (!program) {
        // No usable HSL program: a plain sprite through the standard program.
        engine::CCGLProgram* standard =
            engine::CCShaderCache::sharedShaderCache()->programForKey(engine::kCCShader_PositionTextureColor);
        // The sprite may still hold the HSL program from an earlier draw, so the standard one is
        // put back first.
        if (getShaderProgram() != standard) setShaderProgram(standard);
        engine::CCSprite::draw();
        return;
    }
    if (getShaderProgram() != program) setShaderProgram(program);
    updateBlendFunc();
    const engine::ccColor3B& colour = getDisplayedColor();
    m_alphaFactor = getOpacity() / 255.0f;
    // Colour bytes are scaled to 0..1: a colour of (255, 128, 0) gives 1, about 0.502 and 0.
    const float values[7] = {m_hueShift,          m_saturationShift,     m_lightnessShift,     colour.r / 255.0f,
                             colour.g / 255.0f, colour.b / 255.0f, m_alphaFactor};
    for (int i = 0; i < 7; ++i) program->setUniformLocationWith1f(m_uniformLocations[i], values[i]);
    // In this order the strip forms the triangles bl-br-tl and br-tl-tr, which cover the quad. The
    // vertices are copies, so the transform below does not alter m_quad and cannot pile up over
    // frames.
    std::vector<engine::ccV3F_C4B_T2F> v{m_quad.bl, m_quad.br, m_quad.tl, m_quad.tr};
    for (engine::ccV3F_C4B_T2F& p : v) {
        engine::CCPoint w = currentTransform().apply(engine::CCPoint(p.vertices.x, p.vertices.y));
        p.vertices.x = w.x;
        p.vertices.y = w.y;
    }
    engine::CCDrawLog::drawPrimitives(this, engine::kCCShader_Position_hsl, m_texture->getName(), m_blendFunc,
                                      engine::VORN_GL_TRIANGLE_STRIP, v);
}
