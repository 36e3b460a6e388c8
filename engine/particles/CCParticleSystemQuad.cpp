/*
 * Turns simulated particles into textured quads, one per particle slot, and draws them when no
 * batch node does. The quads live either in the system's own store or, while a batch node is set,
 * in that node's atlas; quadForParticle picks the place, so the writing code is the same for both.
 * Texture coordinates are written for all slots at once when the texture, rectangle or store size
 * changes, while colours and corners are rewritten per live particle through the update hook.
 * Drawing then takes the first m_particleCount quads and moves them into world space.
 */
#include "engine/particles/CCParticleSystemQuad.h"

#include <cmath>

#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/particles/CCParticleBatchNode.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"

namespace engine {

namespace {

// Maps [0, 1] to [0, 255] with rounding: 0.5 gives 127.5 + 0.5 = 128. The negated test also sends
// NaN to 0, which keeps the cast in range.
uint8_t particleQuadByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

CCParticleSystemQuad::~CCParticleSystemQuad() = default;

CCParticleSystemQuad* CCParticleSystemQuad::create(const char* plistFile) {
    CCParticleSystemQuad* p = new CCParticleSystemQuad();
    return autoreleasedIf(p, p->initWithFile(plistFile));
}

CCParticleSystemQuad* CCParticleSystemQuad::create() {
    CCParticleSystemQuad* p = new CCParticleSystemQuad();
    return autoreleasedIf(p, p->init());
}

CCParticleSystemQuad* CCParticleSystemQuad::createWithTotalParticles(unsigned int numberOfParticles) {
    CCParticleSystemQuad* p = new CCParticleSystemQuad();
    return autoreleasedIf(p, p->initWithTotalParticles(numberOfParticles));
}

bool CCParticleSystemQuad::initWithTotalParticles(unsigned int numberOfParticles) {
    if (!CCParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    initTexCoordsWithRect(m_textureRect);
    return true;
}

void CCParticleSystemQuad::particleStoreResized() {
    m_quads.resize(m_totalParticles);
    // The batch node hears of the new size before the texture coordinates are written, because the
    // loop below writes through its atlas.
    if (m_batchNode) m_batchNode->childStoreResized(this);
    // Slots added by the resize need texture coordinates here, since the update hook writes
    // colours and vertices but not these.
    initTexCoordsWithRect(m_textureRect);
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture) {
    CCRect whole;
    if (texture)
        whole = CCRect(0, 0, static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()));
    setTextureWithRect(texture, whole);
}

void CCParticleSystemQuad::setTextureWithRect(CCTexture2D* texture, const CCRect& rect) {
    // The base must store the texture first: the coordinates below are divided by the size of
    // m_texture.
    CCParticleSystem::setTexture(texture);
    m_textureRect = rect;
    initTexCoordsWithRect(rect);
}

// The rectangle is in pixels: x 16 and width 32 on a 64 pixel wide texture give left 0.25 and
// right 0.75. Without a texture, or with one of zero size, the coordinates are all 0. Unborn slots
// are filled too, and as all slots share the same values, a particle that moves to another slot
// needs no update here.
void CCParticleSystemQuad::initTexCoordsWithRect(const CCRect& rect) {
    float left = 0, right = 0, top = 0, bottom = 0;
    if (m_texture && m_texture->getPixelsWide() > 0 && m_texture->getPixelsHigh() > 0) {
        const float w = static_cast<float>(m_texture->getPixelsWide());
        const float h = static_cast<float>(m_texture->getPixelsHigh());
        left = rect.origin.x / w;
        right = (rect.origin.x + rect.size.width) / w;
        top = rect.origin.y / h;
        bottom = (rect.origin.y + rect.size.height) / h;
    }
    for (unsigned int i = 0; i < m_totalParticles; ++i) {
        ccV3F_C4B_T2F_Quad* q = quadForParticle(i);
        if (!q) break;
        q->bl.texCoords = {left, bottom};
        q->br.texCoords = {right, bottom};
        q->tl.texCoords = {left, top};
        q->tr.texCoords = {right, top};
    }
}

ccV3F_C4B_T2F_Quad* CCParticleSystemQuad::quadForParticle(unsigned int index) {
    if (index >= m_totalParticles) return nullptr;
    // A batched system owns a run of atlas slots: with atlas index 100, particle 3 uses quad 103.
    if (m_batchNode) return m_batchNode->quadAt(m_atlasIndex + index);
    return index < m_quads.size() ? &m_quads[index] : nullptr;
}

void CCParticleSystemQuad::setBatchNode(CCParticleBatchNode* batchNode) {
    if (batchNode == m_batchNode) return;
    // The quads move between the own store and the atlas.
    if (m_batchNode) {
        // Copies the quads back while m_batchNode and m_atlasIndex still refer to the old atlas,
        // so this has to come before the base call.
        for (unsigned int i = 0; i < m_totalParticles && i < m_quads.size(); ++i)
            if (ccV3F_C4B_T2F_Quad* q = m_batchNode->quadAt(m_atlasIndex + i)) m_quads[i] = *q;
    }
    CCParticleSystem::setBatchNode(batchNode);
}

void CCParticleSystemQuad::updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition) {
    // The slot is the particle's offset in the store, so the pointer must point into m_particles,
    // not to a copy.
    ccV3F_C4B_T2F_Quad* quad = quadForParticle(static_cast<unsigned int>(particle - getParticles()));
    if (!quad) return;
    ccColor4B c;
    float a = particle->color.a < 0 ? 0 : (particle->color.a > 1 ? 1 : particle->color.a);
    // With opacity-modifies-colour on, red 1 at alpha 0.5 is stored as 128, otherwise as 255.
    // Alpha is clamped beforehand so that it cannot scale a colour up.
    float m = m_opacityModifyRGB ? a : 1.0f;
    c.r = particleQuadByte(particle->color.r * m);
    c.g = particleQuadByte(particle->color.g * m);
    c.b = particleQuadByte(particle->color.b * m);
    c.a = particleQuadByte(a);
    quad->bl.colors = quad->br.colors = quad->tl.colors = quad->tr.colors = c;

    const float h = particle->size / 2;
    const float x = newPosition.x, y = newPosition.y;
    if (particle->rotation != 0) {
        // Clockwise spin, as nodes rotate.
        const float r = -particle->rotation * 3.14159265358979f / 180.0f;
        const float cr = std::cos(r), sr = std::sin(r);
        auto corner = [&](ccV3F_C4B_T2F& v, float dx, float dy) {
            v.vertices.x = dx * cr - dy * sr + x;
            v.vertices.y = dx * sr + dy * cr + y;
            v.vertices.z = 0;
        };
        corner(quad->bl, -h, -h);
        corner(quad->br, h, -h);
        corner(quad->tl, -h, h);
        corner(quad->tr, h, h);
    } else {
        quad->bl.vertices = {x - h, y - h, 0};
        quad->br.vertices = {x + h, y - h, 0};
        quad->tl.vertices = {x - h, y + h, 0};
        quad->tr.vertices = {x + h, y + h, 0};
    }
}

void CCParticleSystemQuad::draw() {
    if (m_batchNode || !m_texture || m_particleCount == 0) return;
    const Transform2D& world = currentTransform();
    // Works on a copy because m_quads stays in the emitter's space; transforming it in place would
    // apply the transform again if a second draw came before the next update.
    std::vector<ccV3F_C4B_T2F_Quad> quads(m_quads.begin(), m_quads.begin() + m_particleCount);
    for (ccV3F_C4B_T2F_Quad& q : quads)
        for (ccV3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            CCPoint p = world.apply(CCPoint(v->vertices.x, v->vertices.y));
            v->vertices.x = p.x;
            v->vertices.y = p.y;
        }
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor)) {
        program->use();
        program->setUniformsForBuiltins();
    }
    ccGLBindTexture2D(m_texture->getName());
    ccGLBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    CCDrawLog::drawQuads(this, quads.data(), static_cast<unsigned int>(quads.size()));
}

}  // namespace engine
