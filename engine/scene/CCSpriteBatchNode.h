#pragma once
// A sprite batch node: sprites of one texture drawn in one call.
//
// Its children must be sprites showing its texture (others are refused with
// a log line). Each visit rebuilds its texture atlas from the visible child
// sprites in drawing order (each quad in world space) and draws them as one
// call; the children do not draw themselves. The atlas grows (doubling) when
// more children arrive than it has room for.
//
// References: the batch node holds its atlas, which holds one reference on
// the texture. Main thread only.
#include <string>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNode.h"

namespace engine {

class CCTexture2D;
class CCTextureAtlas;

class CCSpriteBatchNode : public CCNode, public CCBlendProtocol {
public:
    static const unsigned int kDefaultCapacity = 29;

    CCSpriteBatchNode();
    ~CCSpriteBatchNode() override;

    // Autoreleased; null when the file cannot be loaded or no texture.
    static CCSpriteBatchNode* create(const std::string& file, unsigned int capacity = kDefaultCapacity);
    static CCSpriteBatchNode* createWithTexture(CCTexture2D* texture, unsigned int capacity = kDefaultCapacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const std::string& file, unsigned int capacity);

    CCTextureAtlas* getTextureAtlas() const { return m_atlas; }
    CCTexture2D* getTexture() const;

    using CCNode::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit() override;
    void draw() override;

private:
    CCTextureAtlas* m_atlas = nullptr;  // retained
};

}  // namespace engine
