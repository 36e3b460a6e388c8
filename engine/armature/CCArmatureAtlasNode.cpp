/*
 * Draws one quad of a texture atlas as a node, tinted by the node's displayed colour and opacity.
 * The tint lives in the quad's vertices, so each override updates the base state first and then
 * calls writeQuadColor(), and draw() sends the quad as it stands. Positions and texture
 * coordinates are not written here. An index outside the atlas is allowed: nothing is written or
 * drawn while it lasts.
 */
#include "engine/armature/CCArmatureAtlasNode.h"

#include "engine/base/CCLog.h"
#include "engine/textures/CCTextureAtlas.h"

namespace engine {

CCArmatureAtlasNode* CCArmatureAtlasNode::create(CCTextureAtlas* atlas, int quadIndex) {
    if (!atlas) {
        log("CCArmatureAtlasNode::create: no texture atlas");
        return nullptr;
    }
    CCArmatureAtlasNode* node = new CCArmatureAtlasNode();
    bool ok = node->init();
    if (ok) {
        node->m_atlas = atlas;
        atlas->retain();
        node->m_quadIndex = quadIndex;
        // Comes last because it needs both the atlas and the index.
        node->writeQuadColor();
    }
    return autoreleasedIf(node, ok);
}

CCArmatureAtlasNode::~CCArmatureAtlasNode() { safeRelease(m_atlas); }

void CCArmatureAtlasNode::setTextureAtlas(CCTextureAtlas* atlas) {
    // The node keeps its previous atlas and quad colour.
    if (!atlas) {
        log("CCArmatureAtlasNode::setTextureAtlas: a null atlas is refused");
        return;
    }
    setRetained(m_atlas, atlas);
    writeQuadColor();
}

void CCArmatureAtlasNode::setQuadIndex(int index) {
    m_quadIndex = index;
    writeQuadColor();
}

// Looked up on each use, since the atlas, its quad count and the index can change between calls.
// The pointer refers to the atlas's own array and is not the caller's to free.
ccV3F_C4B_T2F_Quad* CCArmatureAtlasNode::getCurrentQuad() const {
    if (!m_atlas || m_quadIndex < 0 || static_cast<unsigned int>(m_quadIndex) >= m_atlas->getTotalQuads())
        return nullptr;
    return m_atlas->getQuads() + m_quadIndex;
}

void CCArmatureAtlasNode::writeQuadColor() {
    ccV3F_C4B_T2F_Quad* quad = getCurrentQuad();
    if (!quad) return;
    const ccColor3B& c = getDisplayedColor();
    uint8_t a = getDisplayedOpacity();
    // When opacity modifies RGB, the colour is premultiplied: red 200 at opacity 128 is stored as
    // 200 * 128 / 255 = 100. Otherwise the channels stay whole and only alpha carries the opacity.
    ccColor4B color = isOpacityModifyRGB()
                          ? ccc4(static_cast<uint8_t>(c.r * a / 255), static_cast<uint8_t>(c.g * a / 255),
                                 static_cast<uint8_t>(c.b * a / 255), a)
                          : ccc4(c.r, c.g, c.b, a);
    quad->tl.colors = quad->bl.colors = quad->tr.colors = quad->br.colors = color;
}

void CCArmatureAtlasNode::setColor(const ccColor3B& color) {
    CCNodeRGBA::setColor(color);
    writeQuadColor();
}

void CCArmatureAtlasNode::setOpacity(uint8_t opacity) {
    CCNodeRGBA::setOpacity(opacity);
    writeQuadColor();
}

void CCArmatureAtlasNode::setOpacityModifyRGB(bool modify) {
    CCNodeRGBA::setOpacityModifyRGB(modify);
    writeQuadColor();
}

// Covers changes that come from the parent, which do not pass through setColor().
void CCArmatureAtlasNode::updateDisplayedColor(const ccColor3B& parentColor) {
    CCNodeRGBA::updateDisplayedColor(parentColor);
    writeQuadColor();
}

void CCArmatureAtlasNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    writeQuadColor();
}

void CCArmatureAtlasNode::draw() {
    // The check also keeps a negative index from reaching the unsigned cast.
    if (getCurrentQuad()) m_atlas->drawNumberOfQuads(1, static_cast<unsigned int>(m_quadIndex), this);
}

}  // namespace engine
