#pragma once
// The atlas display node of the atlas-based skeletal runtime: a display that
// shows one quad of a texture atlas (CCTextureAtlas.h) that several
// displays share, the way an atlas-batched skeleton draws its skins.
//
// The node holds a reference on its atlas and a quad index into it; the
// current quad is the atlas's quad at that index, or none while the index is
// outside the quads in use. Its colour and opacity (the displayed pair of
// the RGBA protocol, premultiplied when isOpacityModifyRGB) are written into
// the four vertices of its current quad whenever they change and whenever
// the index or the atlas changes, so effects that tint a display tint what
// the atlas draws. draw() draws its one quad through the atlas.
//
// Main thread only.
#include "engine/base/ccTypes.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTextureAtlas;

class CCArmatureAtlasNode : public CCNodeRGBA {
public:
    // Autoreleased; null (logged) for a null atlas. Any index is accepted.
    static CCArmatureAtlasNode* create(CCTextureAtlas* atlas, int quadIndex);
    ~CCArmatureAtlasNode() override;

    CCTextureAtlas* getTextureAtlas() const { return m_atlas; }
    // Retains the new atlas (null is refused, logged).
    void setTextureAtlas(CCTextureAtlas* atlas);
    int getQuadIndex() const { return m_quadIndex; }
    void setQuadIndex(int index);
    // The quad at the index, or null when the index is outside [0, total).
    ccV3F_C4B_T2F_Quad* getCurrentQuad() const;

    void setColor(const ccColor3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;

    void draw() override;

private:
    CCArmatureAtlasNode() = default;
    // Writes the displayed colour into the current quad.
    void writeQuadColor();

    CCTextureAtlas* m_atlas = nullptr;  // retained
    int m_quadIndex = 0;
};

}  // namespace engine
