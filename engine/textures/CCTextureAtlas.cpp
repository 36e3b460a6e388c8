/*
 * Keeps a fixed number of quad slots for one texture and hands a run of them to the draw log as a
 * single call. The used quads stay packed at the front: inserting and removing shift the slots
 * behind the index, and the total marks where the used part ends. Drawing clamps the requested run
 * to that total, then sets program, texture and blend state before the quads are logged.
 */
#include "engine/textures/CCTextureAtlas.h"

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

CCTextureAtlas::~CCTextureAtlas() { safeRelease(m_texture); }

// A null file is passed on as a null texture, so both kinds of failure end in initWithTexture's
// refusal.
CCTextureAtlas* CCTextureAtlas::create(const char* file, unsigned int capacity) {
    CCTexture2D* t = file ? CCTextureCache::sharedTextureCache()->addImage(file) : nullptr;
    return createWithTexture(t, capacity);
}

CCTextureAtlas* CCTextureAtlas::createWithTexture(CCTexture2D* texture, unsigned int capacity) {
    CCTextureAtlas* a = new CCTextureAtlas();
    return autoreleasedIf(a, a->initWithTexture(texture, capacity));
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned int capacity) {
    if (!texture) {
        log("CCTextureAtlas: no texture");
        return false;
    }
    setTexture(texture);
    // Initialising again wipes every slot; a null texture returns before anything has changed.
    m_quads.assign(capacity, ccV3F_C4B_T2F_Quad());
    m_total = 0;
    return true;
}

void CCTextureAtlas::setTexture(CCTexture2D* texture) { setRetained(m_texture, texture); }

bool CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned int index) {
    if (index >= m_quads.size()) {
        log("CCTextureAtlas: quad index %u beyond the capacity %u", index, getCapacity());
        return false;
    }
    m_quads[index] = quad;
    // Writing slot 5 with a total of 3 makes the total 6, so slots 3 and 4 are then drawn with
    // whatever they hold.
    if (index >= m_total) m_total = index + 1;
    return true;
}

bool CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned int index) {
    if (m_total >= m_quads.size() || index > m_total) {
        log("CCTextureAtlas: cannot insert a quad at %u (%u of %u in use)", index, m_total, getCapacity());
        return false;
    }
    // Runs from the back so that no quad is overwritten before it has moved. With 3 in use and
    // index 1, slot 2 goes to 3, then 1 to 2. An index equal to the total moves nothing and
    // appends.
    for (unsigned int i = m_total; i > index; --i) m_quads[i] = m_quads[i - 1];
    m_quads[index] = quad;
    ++m_total;
    return true;
}

bool CCTextureAtlas::removeQuadAtIndex(unsigned int index) {
    if (index >= m_total) return false;
    for (unsigned int i = index; i + 1 < m_total; ++i) m_quads[i] = m_quads[i + 1];
    --m_total;
    return true;
}

bool CCTextureAtlas::resizeCapacity(unsigned int capacity) {
    // May move the array, so pointers obtained from getQuads must be fetched again afterwards.
    m_quads.resize(capacity);
    if (m_total > capacity) m_total = capacity;
    return true;
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n, unsigned int start, const CCNode* node) {
    if (start >= m_total || n == 0) return;
    // The subtraction cannot wrap because start is below the total here. With 10 quads, start 8
    // and n 5, two are drawn.
    if (n > m_total - start) n = m_total - start;
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor)) {
        // The program has to be current before its uniforms are set.
        program->use();
        program->setUniformsForBuiltins();
    }
    ccGLBindTexture2D(m_texture ? m_texture->getName() : 0);
    ccGLBlendFunc(m_blend.src, m_blend.dst);
    CCDrawLog::drawQuads(node, m_quads.data() + start, n);
}

}  // namespace engine
