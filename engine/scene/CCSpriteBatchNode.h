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

#include "engine/scene/CCTextureBatchNode.h"

namespace engine {

class CCSpriteBatchNode : public CCTextureBatchNode {
public:
    static const unsigned int kDefaultCapacity = 29;

    CCSpriteBatchNode();
    ~CCSpriteBatchNode() override;

    // Autoreleased; null when the file cannot be loaded or no texture.
    static CCSpriteBatchNode* create(const std::string& file, unsigned int capacity = kDefaultCapacity);
    static CCSpriteBatchNode* createWithTexture(CCTexture2D* texture, unsigned int capacity = kDefaultCapacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const std::string& file, unsigned int capacity);

    using CCTextureBatchNode::getTexture;
    using CCTextureBatchNode::getTextureAtlas;

    using CCNode::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit() override;
    void draw() override;
};

}  // namespace engine
