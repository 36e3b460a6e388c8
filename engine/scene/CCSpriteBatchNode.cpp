/*
 * Collects the quads of its child sprites into one atlas and draws them together. addChild and the
 * remove functions keep each sprite's batch pointer in step with its membership, which is what
 * stops the sprite drawing itself. visit sets up the transform and sorts the children, then draw
 * refills the atlas from scratch, so changes to a sprite need no notification.
 */
#include "engine/scene/CCSpriteBatchNode.h"

#include "engine/base/CCLog.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

CCSpriteBatchNode::CCSpriteBatchNode() = default;

CCSpriteBatchNode::~CCSpriteBatchNode() {
    // A sprite retained elsewhere can outlive this node, and its unretained batch pointer would
    // then dangle.
    for (CCNode* c : getChildren())
        if (CCSprite* s = dynamic_cast<CCSprite*>(c)) s->setBatchNode(nullptr);
}

CCSpriteBatchNode* CCSpriteBatchNode::create(const std::string& file, unsigned int capacity) {
    CCSpriteBatchNode* b = new CCSpriteBatchNode();
    return autoreleasedIf(b, b->initWithFile(file, capacity));
}

CCSpriteBatchNode* CCSpriteBatchNode::createWithTexture(CCTexture2D* texture, unsigned int capacity) {
    CCSpriteBatchNode* b = new CCSpriteBatchNode();
    return autoreleasedIf(b, b->initWithTexture(texture, capacity));
}

bool CCSpriteBatchNode::initWithFile(const std::string& file, unsigned int capacity) {
    CCTexture2D* t = loadBatchTexture(file, "CCSpriteBatchNode");
    return t && initWithTexture(t, capacity);
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, unsigned int capacity) {
    return texture && adoptTexture(texture, capacity);
}

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder, int tag) {
    CCSprite* sprite = dynamic_cast<CCSprite*>(child);
    if (!sprite) {
        log("CCSpriteBatchNode: only sprites can be children");
        return;
    }
    if (sprite->getTexture() != getTexture()) {
        log("CCSpriteBatchNode: the sprite does not show the batch node's texture");
        return;
    }
    // The sprite must not get this batch pointer when the add is refused, or it would stop drawing
    // under its present parent.
    if (sprite->getParent()) {
        CCNode::addChild(child, zOrder, tag);  // refused (logged) by the tree
        return;
    }
    CCNode::addChild(child, zOrder, tag);
    sprite->setBatchNode(this);
    // With capacity 29, the 30th child grows the atlas to 58; a capacity of zero becomes 1, since
    // doubling it would achieve nothing.
    if (m_atlas && getChildrenCount() > m_atlas->getCapacity())
        m_atlas->resizeCapacity(m_atlas->getCapacity() ? m_atlas->getCapacity() * 2 : 1);
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup) {
    CCSprite* sprite = dynamic_cast<CCSprite*>(child);
    // Cleared before the base call, which may drop the last reference to the sprite. A sprite with
    // another parent is left alone.
    if (sprite && sprite->getParent() == this) sprite->setBatchNode(nullptr);
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    for (CCNode* c : getChildren())
        if (CCSprite* s = dynamic_cast<CCSprite*>(c)) s->setBatchNode(nullptr);
    CCNode::removeAllChildrenWithCleanup(cleanup);
}

void CCSpriteBatchNode::visit() {
    if (!isVisible()) return;
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    // Sorting must come before draw, which adds quads in child order.
    sortAllChildren();
    draw();
    popTransform();
}

void CCSpriteBatchNode::draw() {
    if (!m_atlas) return;
    m_atlas->removeAllQuads();
    if (getChildrenCount() > m_atlas->getCapacity()) m_atlas->resizeCapacity(getChildrenCount());
    const Transform2D& world = currentTransform();
    for (CCNode* c : getChildren()) {
        // The cast relies on addChild admitting only sprites.
        CCSprite* s = static_cast<CCSprite*>(c);
        if (!s->isVisible()) continue;
        Transform2D t = world.concat(s->nodeToParentTransform());
        // A copy, so the sprite's own quad stays in node space.
        ccV3F_C4B_T2F_Quad q = s->getQuad();
        for (ccV3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            CCPoint p = t.apply(CCPoint(v->vertices.x, v->vertices.y));
            v->vertices.x = p.x;
            v->vertices.y = p.y;
        }
        m_atlas->insertQuad(q, m_atlas->getTotalQuads());
    }
    m_atlas->setBlendFunc(m_blendFunc);
    m_atlas->drawQuads(this);
}

}  // namespace engine
