#pragma once
// The particle batch node: quad particle systems of one texture drawn in
// one call.
//
// Its children must be CCParticleSystemQuad showing its texture (others are
// refused with a log line). Each child owns a run of slots in the batch
// node's texture atlas, one per possible particle, in the order the
// children were added (getAtlasIndex() is the first); the child's quad hook
// writes its quads there. A visit draws the live quads of the visible
// children, in drawing order, as one call (each quad taken to world space);
// the children do not draw themselves. Slots are laid out again when a
// child joins, leaves or changes its total particle count (its quads move
// with it).
//
// References: the batch node holds its atlas, which holds one reference on
// the texture; children are the node's children (retained). Main thread only.
#include <string>

#include "engine/scene/CCTextureBatchNode.h"

namespace engine {

class CCParticleSystemQuad;
struct ccV3F_C4B_T2F_Quad;

class CCParticleBatchNode : public CCTextureBatchNode {
public:
    static constexpr unsigned int kDefaultCapacity = 500;

    CCParticleBatchNode();
    ~CCParticleBatchNode() override;

    // Autoreleased; null (logged) when there is no texture.
    static CCParticleBatchNode* create(const char* imageFile, unsigned int capacity = kDefaultCapacity);
    static CCParticleBatchNode* createWithTexture(CCTexture2D* texture, unsigned int capacity = kDefaultCapacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* imageFile, unsigned int capacity);

    using CCTextureBatchNode::getTexture;
    using CCTextureBatchNode::getTextureAtlas;

    using CCNode::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit() override;
    void draw() override;

    // Slot `index` of the atlas; null past its capacity.
    ccV3F_C4B_T2F_Quad* quadAt(unsigned int index);
    // A child's total particle count changed (called by the child).
    void childStoreResized(CCParticleSystemQuad* child);

private:
    // Lays out the slots of the children, moving each one's quads along;
    // `joining` brings its own quads, `leaving` is left out.
    void layOutSlots(CCParticleSystemQuad* joining, CCParticleSystemQuad* leaving);
};

}  // namespace engine
