/*
 * Gathers the quads of several particle systems in one atlas and draws them with a single call.
 * Each child has a run of slots starting at its atlas index; addChild(), removeChild() and
 * childStoreResized() have layOutSlots() pack these runs again. A child's batch node pointer marks
 * it as a member, and the order in which it is set or cleared around a layout decides where its
 * quads are read from. Drawing copies the live quads out of the slots and transforms the copies,
 * so the atlas stays in each child's own space.
 */
#include "engine/particles/CCParticleBatchNode.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

CCParticleBatchNode::CCParticleBatchNode() = default;

// Children can outlive this node through other references, so their plain back pointers are
// cleared before it goes.
CCParticleBatchNode::~CCParticleBatchNode() {
    for (CCNode* c : getChildren())
        if (CCParticleSystemQuad* s = dynamic_cast<CCParticleSystemQuad*>(c)) s->setBatchNode(nullptr);
}

CCParticleBatchNode* CCParticleBatchNode::create(const char* imageFile, unsigned int capacity) {
    CCParticleBatchNode* b = new CCParticleBatchNode();
    return autoreleasedIf(b, b->initWithFile(imageFile, capacity));
}

CCParticleBatchNode* CCParticleBatchNode::createWithTexture(CCTexture2D* texture, unsigned int capacity) {
    CCParticleBatchNode* b = new CCParticleBatchNode();
    return autoreleasedIf(b, b->initWithTexture(texture, capacity));
}

bool CCParticleBatchNode::initWithFile(const char* imageFile, unsigned int capacity) {
    CCTexture2D* t = loadBatchTexture(imageFile ? imageFile : "", "CCParticleBatchNode");
    return t && initWithTexture(t, capacity);
}

bool CCParticleBatchNode::initWithTexture(CCTexture2D* texture, unsigned int capacity) {
    if (!texture) {
        log("CCParticleBatchNode: no texture");
        return false;
    }
    // The capacity is brought into the range 1 to kMaxTotalParticles, so a request for 0 gives 1
    // slot. It is a starting size, as layOutSlots() grows the atlas when the children need more.
    return adoptTexture(texture, std::min(std::max(capacity, 1u), CCParticleSystem::kMaxTotalParticles));
}

// The pointer leads into the atlas's own storage, which layOutSlots() may resize, so fetch it
// again after any change to the children.
ccV3F_C4B_T2F_Quad* CCParticleBatchNode::quadAt(unsigned int index) {
    if (!m_atlas || index >= m_atlas->getCapacity()) return nullptr;
    return m_atlas->getQuads() + index;
}

void CCParticleBatchNode::addChild(CCNode* child, int zOrder, int tag) {
    CCParticleSystemQuad* system = dynamic_cast<CCParticleSystemQuad*>(child);
    if (!system) {
        log("CCParticleBatchNode: only quad particle systems can be children");
        return;
    }
    if (!system->getTexture() || system->getTexture() != getTexture()) {
        log("CCParticleBatchNode: the particle system does not show the batch node's texture");
        return;
    }
    if (system->getParent()) {
        CCNode::addChild(child, zOrder, tag);  // refused (logged) by the tree
        return;
    }
    CCNode::addChild(child, zOrder, tag);
    // The base class may refuse the child, and a refused one must get no slots. The layout comes
    // before setBatchNode(), so that the quads are copied from the system's own store and its
    // atlas index is set by the time it becomes a member.
    if (system->getParent() != this) return;
    layOutSlots(system, nullptr);
    system->setBatchNode(this);
}

// The child takes its quads back while its slots still hold them; the layout then overwrites those
// slots. It is still in getChildren() at that point, hence it is passed as the one to leave out. A
// node that is not a member goes straight to the base class.
void CCParticleBatchNode::removeChild(CCNode* child, bool cleanup) {
    CCParticleSystemQuad* system = dynamic_cast<CCParticleSystemQuad*>(child);
    if (system && system->getParent() == this && system->getBatchNode() == this) {
        system->setBatchNode(nullptr);  // takes its quads back
        layOutSlots(nullptr, system);
    }
    CCNode::removeChild(child, cleanup);
}

// Every system must be detached before the atlas is emptied, since it recovers its quads from
// there.
void CCParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    for (CCNode* c : getChildren())
        if (CCParticleSystemQuad* s = dynamic_cast<CCParticleSystemQuad*>(c)) s->setBatchNode(nullptr);
    CCNode::removeAllChildrenWithCleanup(cleanup);
    if (m_atlas) m_atlas->removeAllQuads();
}

void CCParticleBatchNode::childStoreResized(CCParticleSystemQuad* child) {
    if (child && child->getBatchNode() == this) layOutSlots(nullptr, nullptr);
}

// Works in two passes: copy out every member's quads, then write them back packed. Writing
// directly could overwrite a run not yet moved. With members of 100, 50 and 30 particles the runs
// start at 0, 100 and 150; when the first leaves, the others move to 0 and 50.
void CCParticleBatchNode::layOutSlots(CCParticleSystemQuad* joining, CCParticleSystemQuad* leaving) {
    if (!m_atlas) return;
    // Each member's current quads: the joining one's own, the others' from
    // their present slots (as many as both their slots and total allow).
    std::vector<CCParticleSystemQuad*> members;
    std::vector<std::vector<ccV3F_C4B_T2F_Quad>> saved;
    const unsigned int capacity = m_atlas->getCapacity();
    const ccV3F_C4B_T2F_Quad* slots = m_atlas->getQuads();
    for (CCNode* c : getChildren()) {
        CCParticleSystemQuad* s = dynamic_cast<CCParticleSystemQuad*>(c);
        if (!s || s == leaving || (s != joining && s->getBatchNode() != this)) continue;
        members.push_back(s);
        std::vector<ccV3F_C4B_T2F_Quad> q;
        if (s == joining) {
            q = s->m_quads;
        } else {
            q.resize(s->getTotalParticles());
            for (unsigned int i = 0; i < q.size(); ++i) {
                // This is still the old index; the second pass replaces it once all copies are
                // made.
                unsigned int at = s->getAtlasIndex() + i;
                q[i] = (slots && at < capacity) ? slots[at] : s->m_quads[i];
            }
        }
        saved.push_back(std::move(q));
    }
    unsigned int total = 0;
    for (CCParticleSystemQuad* s : members) total += s->getTotalParticles();
    // Grows to exactly what is needed, and shrinks when under a quarter is used and the atlas is
    // larger than the default. With capacity 2000, a total of 400 shrinks it to 400, while 600
    // leaves it alone. A total of 0 keeps the capacity.
    if (total > capacity || (total > 0 && total < capacity / 4 && capacity > kDefaultCapacity))
        m_atlas->resizeCapacity(std::max(total, 1u));
    m_atlas->removeAllQuads();
    // Fetched again because the resize above may have replaced the storage; slots must not be used
    // from here on.
    ccV3F_C4B_T2F_Quad* out = m_atlas->getQuads();
    unsigned int index = 0;
    for (size_t k = 0; k < members.size(); ++k) {
        members[k]->setAtlasIndex(index);
        // The capacity is checked once more in case the atlas did not reach the wanted size. The
        // index still advances by the full count, and quadAt() returns null for slots past the
        // end.
        for (unsigned int i = 0; i < saved[k].size() && out && index + i < m_atlas->getCapacity(); ++i)
            out[index + i] = saved[k][i];
        index += members[k]->getTotalParticles();
    }
}

// Children are not visited, which is what keeps them from drawing themselves. The transform is
// pushed before draw(), which reads it as its world transform, and sorting comes first because
// draw() follows the child order.
void CCParticleBatchNode::visit() {
    if (!isVisible()) return;
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    sortAllChildren();
    draw();
    popTransform();
}

void CCParticleBatchNode::draw() {
    if (!m_atlas || !getTexture()) return;
    const Transform2D& world = currentTransform();
    std::vector<ccV3F_C4B_T2F_Quad> quads;
    for (CCNode* c : getChildren()) {
        CCParticleSystemQuad* s = dynamic_cast<CCParticleSystemQuad*>(c);
        if (!s || !s->isVisible() || s->getBatchNode() != this) continue;
        Transform2D t = world.concat(s->nodeToParentTransform());
        // Living particles fill the front of a run, so the particle count, not the run's length,
        // bounds the loop.
        for (unsigned int i = 0; i < s->getParticleCount(); ++i) {
            ccV3F_C4B_T2F_Quad* slot = quadAt(s->getAtlasIndex() + i);
            if (!slot) break;
            // A copy is transformed. Changing the slot itself would apply the transform again on
            // each frame in which the child does not rewrite it.
            ccV3F_C4B_T2F_Quad q = *slot;
            for (ccV3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
                CCPoint p = t.apply(CCPoint(v->vertices.x, v->vertices.y));
                v->vertices.x = p.x;
                v->vertices.y = p.y;
            }
            quads.push_back(q);
        }
    }
    // With nothing alive, no program, texture or blend state is touched.
    if (quads.empty()) return;
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor)) {
        program->use();
        program->setUniformsForBuiltins();
    }
    ccGLBindTexture2D(getTexture()->getName());
    // One call means one blend function: this node's own is used, and those of the children have
    // no effect here.
    ccGLBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    CCDrawLog::drawQuads(this, quads.data(), static_cast<unsigned int>(quads.size()));
}

}  // namespace engine
