/*
 * Collects the current quads of the atlas children and draws them in batches through a borrowed
 * atlas. visit() sets up the transform, grid and child order, draw() walks the children and fills
 * m_gathered, and drawGathered() lends the shared atlas to that list and then restores it. The
 * shared atlas, once picked, stays the same from frame to frame.
 */
#include "core/anim/CCVornBatchNode.h"

#include <cstring>

#include "engine/armature/CCArmatureAtlasNode.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCGridBase.h"
#include "engine/textures/CCTextureAtlas.h"

CCVornBatchNode::~CCVornBatchNode() {
    if (m_sharedAtlas) m_sharedAtlas->release();
    m_sharedAtlas = nullptr;
}

CCVornBatchNode* CCVornBatchNode::create() {
    CCVornBatchNode* node = new CCVornBatchNode();
    return engine::autoreleasedIf(node, node->init());
}

bool CCVornBatchNode::init() {
    if (!engine::CCNodeRGBA::init()) return false;
    setShaderProgram(engine::CCShaderCache::sharedShaderCache()->programForKey(engine::kCCShader_PositionTextureColor));
    return true;
}

void CCVornBatchNode::setColor(const engine::ccColor3B& color) {
    engine::CCNodeRGBA::setColor(color);
    for (engine::CCNode* child : getChildren()) {
        if (!child) break;
        if (auto* atlasNode = dynamic_cast<engine::CCArmatureAtlasNode*>(child)) atlasNode->setColor(color);
    }
}

void CCVornBatchNode::visit() {
    if (!isVisible()) return;
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    engine::CCGridBase* grid = getGrid() && getGrid()->isActive() ? getGrid() : nullptr;
    // beforeDraw and afterDraw must reach the same grid, so it is picked once and held while
    // draw() runs the children.
    engine::CCObjectHold holdGrid(grid);
    if (grid) grid->beforeDraw();
    sortAllChildren();
    draw();
    if (grid) grid->afterDraw(this);
    popTransform();
}

void CCVornBatchNode::draw() {
    engine::ccGLEnable(getGLServerState());
    if (engine::CCGLProgram* program = getShaderProgram()) {
        program->use();
        program->setUniformsForBuiltins();
    }
    m_gathered.clear();
    // By index: a visited child may change the list.
    const std::vector<engine::CCNode*>& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        engine::CCNode* child = children[i];
        if (!child) break;
        auto* atlasNode = dynamic_cast<engine::CCArmatureAtlasNode*>(child);
        if (!atlasNode || !atlasNode->isVisible()) {
            child->visit();
            continue;
        }
        engine::CCTextureAtlas* atlas = atlasNode->getTextureAtlas();
        const engine::ccV3F_C4B_T2F_Quad* quad = atlasNode->getCurrentQuad();
        // Tested before the shared atlas is picked, so a child without a quad cannot supply it.
        if (!atlas || !quad) continue;
        if (!m_sharedAtlas) {
            m_sharedAtlas = atlas;
            m_sharedAtlas->retain();
        }
        // Textures are compared, not atlases, so children with different atlases over one texture
        // share a batch. With textures A, A, B, A the draws are two quads, the B child alone, then
        // one quad.
        if (atlas->getTexture() != m_sharedAtlas->getTexture()) {
            // Another texture: what is gathered first, then this child alone.
            drawGathered();
            atlasNode->visit();
            continue;
        }
        m_gathered.push_back(*quad);
    }
    drawGathered();
}

void CCVornBatchNode::drawGathered() {
    if (m_gathered.empty() || !m_sharedAtlas) return;
    engine::CCTextureAtlas* atlas = m_sharedAtlas;
    const unsigned int capacity = atlas->getCapacity(), total = atlas->getTotalQuads();
    m_savedQuadCount = capacity;
    // The whole capacity is saved, not just the quads in use, because the restore below copies
    // back that many.
    if (capacity > 0) m_savedQuads.assign(atlas->getQuads(), atlas->getQuads() + capacity);
    atlas->removeAllQuads();
    if (atlas->getCapacity() < m_gathered.size()) atlas->resizeCapacity(static_cast<unsigned int>(m_gathered.size()));
    for (unsigned int q = 0; q < m_gathered.size(); ++q) atlas->insertQuad(m_gathered[q], q);
    atlas->drawNumberOfQuads(static_cast<unsigned int>(m_gathered.size()), 0, this);
    atlas->removeAllQuads();
    // The size must be back before the copy, so that the buffer fits the saved quads. With
    // capacity 4 and 6 gathered quads, it grows to 6 and returns to 4 here.
    if (atlas->getCapacity() != m_savedQuadCount) atlas->resizeCapacity(m_savedQuadCount);
    if (m_savedQuadCount > 0) {
        std::memcpy(atlas->getQuads(), m_savedQuads.data(), m_savedQuadCount * sizeof(engine::ccV3F_C4B_T2F_Quad));
        // The raw copy leaves the atlas's total at 0. Updating the last used quad raises it again:
        // for a total of 3, index 2 is written.
        if (total > 0) atlas->updateQuad(m_savedQuads[total - 1], total - 1);
    }
    m_gathered.clear();
}
