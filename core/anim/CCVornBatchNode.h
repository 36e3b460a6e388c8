#pragma once
// A container that draws its atlas display children (CCArmatureAtlasNode)
// through one shared texture atlas, in as few draw calls as their textures
// allow.
//
// The shared atlas is the atlas of the first atlas child drawn; the node
// holds a reference on it for its whole life, so a first child removed (and
// its atlas freed) leaves it drawable.
//
// draw(): the node's GL server state and program (ShaderPositionTextureColor)
// are applied; then the children, in order: a child that is not an atlas
// node, or not visible, is visited in place; a visible atlas node's current
// quad is gathered (one with no current quad adds nothing). An atlas child
// whose atlas texture is not the shared atlas's first draws the quads
// gathered so far, then itself through its own atlas; gathering goes on
// after it. Gathered quads are drawn in one call: the shared atlas's quads
// are saved, replaced by the gathered ones (capacity grown to fit) and drawn,
// then the saved quads, total and capacity are put back, so the atlas
// children keep their own quads and indices. An atlas of capacity 0 has
// nothing to save or restore. The atlas children's own draws are not run:
// their quads are drawn by the node.
//
// visit(): when visible: the transform, the grid's before-draw when a grid is
// active, the sort, draw(), the grid's after-draw. Children are not visited
// apart from draw().
//
// setColor colours the node and every atlas child. Main thread only.
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {
class CCArmatureAtlasNode;
class CCTextureAtlas;
}

class CCVornBatchNode : public engine::CCNodeRGBA {
public:
    CCVornBatchNode() = default;
    ~CCVornBatchNode() override;

    // Autoreleased; null when the node initialisation fails.
    static CCVornBatchNode* create();
    bool init() override;

    void setColor(const engine::ccColor3B& color) override;
    void visit() override;
    void draw() override;

    engine::CCTextureAtlas* getSharedAtlas() const { return m_sharedAtlas; }

private:
    void drawGathered();

    engine::CCTextureAtlas* m_sharedAtlas = nullptr;  // retained
    std::vector<engine::ccV3F_C4B_T2F_Quad> m_savedQuads;
    unsigned int m_savedQuadCount = 0;
    std::vector<engine::ccV3F_C4B_T2F_Quad> m_gathered;
};
