#pragma once
// A texture atlas: one texture and an array of quads drawn with it.
//
// The quads array has a capacity (slots) and a total (quads in use, the
// first `total` slots). Inserting shifts the later quads up; it is refused
// (logged, false) when the atlas is full or the index is past the total,
// so callers grow the capacity first (resizeCapacity). Shrinking the
// capacity below the total drops the quads beyond it. Drawing logs the
// chosen quads as one call with the atlas's texture.
//
// The atlas holds one reference on its texture. Main thread only.
#include <vector>

#include "engine/base/CCObject.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCNode;
class CCTexture2D;

class CCTextureAtlas : public CCObject {
public:
    CCTextureAtlas() = default;
    ~CCTextureAtlas() override;

    // Autoreleased; null for a null texture (or a file that cannot be loaded).
    static CCTextureAtlas* create(const char* file, unsigned int capacity);
    static CCTextureAtlas* createWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);

    CCTexture2D* getTexture() const { return m_texture; }
    void setTexture(CCTexture2D* texture);
    unsigned int getCapacity() const { return static_cast<unsigned int>(m_quads.size()); }
    unsigned int getTotalQuads() const { return m_total; }
    // Raw access to the slots (capacity of them; the first total in use).
    ccV3F_C4B_T2F_Quad* getQuads() { return m_quads.empty() ? nullptr : m_quads.data(); }
    const ccV3F_C4B_T2F_Quad* getQuads() const { return m_quads.empty() ? nullptr : m_quads.data(); }

    // Writes slot index (< capacity); the total grows to cover it.
    bool updateQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned int index);
    bool insertQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned int index);
    bool removeQuadAtIndex(unsigned int index);
    void removeAllQuads() { m_total = 0; }
    bool resizeCapacity(unsigned int capacity);

    // The first n quads (from start) in one call; `node` names the drawer.
    void drawNumberOfQuads(unsigned int n, unsigned int start = 0, const CCNode* node = nullptr);
    void drawQuads(const CCNode* node = nullptr) { drawNumberOfQuads(m_total, 0, node); }

    void setBlendFunc(const ccBlendFunc& blend) { m_blend = blend; }
    const ccBlendFunc& getBlendFunc() const { return m_blend; }

private:
    CCTexture2D* m_texture = nullptr;  // retained
    std::vector<ccV3F_C4B_T2F_Quad> m_quads;
    unsigned int m_total = 0;
    ccBlendFunc m_blend;
};

}  // namespace engine
