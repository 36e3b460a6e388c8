#pragma once
// The quad particle system: each live particle is a textured quad
// (position, size, spin, colour) drawn in one call through the draw log.
//
// Quads: one per possible particle. A system on its own keeps them itself;
// a system in a CCParticleBatchNode writes them into the batch node's
// texture atlas (its slots start at getAtlasIndex()), and the batch node
// draws them. quadForParticle(i) is the quad of particle i either way.
//
// The quad hook updateQuadWithParticle(particle, position) is called by
// update for every live particle. Subclasses override it to write their own
// texture coordinates (or set the particle's remaining life to 0 so that it
// dies in the next update) and then call this class's version, which writes
// the position, size, spin and colour of the quad; the texture coordinates
// are set for every quad by setTexture/setTextureWithRect.
//
// Main thread only.
#include <vector>

#include "engine/particles/CCParticleSystem.h"

namespace engine {

class CCParticleSystemQuad : public CCParticleSystem {
public:
    CCParticleSystemQuad() = default;
    ~CCParticleSystemQuad() override;

    // Autoreleased; null (one log line) when the file cannot be read.
    static CCParticleSystemQuad* create(const char* plistFile);
    // An empty system (150 particles, nothing set); for copies.
    static CCParticleSystemQuad* create();
    static CCParticleSystemQuad* createWithTotalParticles(unsigned int numberOfParticles);

    bool initWithTotalParticles(unsigned int numberOfParticles) override;

    void setTexture(CCTexture2D* texture) override;
    // A rectangle of the texture in pixels (row 0 at the top).
    void setTextureWithRect(CCTexture2D* texture, const CCRect& rect);
    const CCRect& getTextureRect() const { return m_textureRect; }
    // Every quad gets the texture coordinates of the rectangle.
    void initTexCoordsWithRect(const CCRect& rect);

    // The quad of particle `index` (< total), own or in the batch atlas;
    // null past the total.
    ccV3F_C4B_T2F_Quad* quadForParticle(unsigned int index);
    void setBatchNode(CCParticleBatchNode* batchNode) override;

    void draw() override;

    // Visible through the quad hook for subclasses and their tests.
    void updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition) override;

protected:
    void particleStoreResized() override;

private:
    friend class CCParticleBatchNode;
    std::vector<ccV3F_C4B_T2F_Quad> m_quads;  // own quads (unbatched)
    CCRect m_textureRect;
};

}  // namespace engine
