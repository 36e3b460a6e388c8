// cachedCast gives dynamic_cast's answer for every kind of node, for up-,
// down- and cross-casts with positive and negative offsets, for a class whose
// offset is too far to cache, and from several threads at once on one shared
// table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCTypeCast.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCDrawNode.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

class TypeCastTest : public vorn_test::SceneFixture {};

// A colour protocol placed far behind the node part: its offset does not fit
// a cache slot.
struct TypeCastFarPadding {
    virtual ~TypeCastFarPadding() = default;
    char pad[70000] = {};
};
class TypeCastFarNode : public CCNode, public TypeCastFarPadding, public CCRGBAProtocol {
public:
    static TypeCastFarNode* create() {
        auto* node = new TypeCastFarNode();
        return autoreleasedIf(node, node->init());
    }

protected:
    CCNode* rgbaNode() override { return this; }
};

std::vector<CCNode*> typeCastNodes() {
    return {CCNode::create(),       CCNodeRGBA::create(),      CCSprite::create(),
            CCLayer::create(),      CCLayerColor::create(),    CCScale9Sprite::create(),
            CCDrawNode::create(),   CCClippingNode::create(),  TypeCastFarNode::create()};
}

// Each pair asked twice: the first answer may come from the runtime, the
// second from the table.
int typeCastMismatches(const std::vector<CCNode*>& nodes) {
    int wrong = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (CCNode* n : nodes) {
            wrong += dynamic_cast<CCRGBAProtocol*>(n) != cachedCast<CCRGBAProtocol>(n);
            wrong += dynamic_cast<CCSprite*>(n) != cachedCast<CCSprite>(n);
            wrong += dynamic_cast<CCLayer*>(n) != cachedCast<CCLayer>(n);
            wrong += dynamic_cast<CCBlendProtocol*>(n) != cachedCast<CCBlendProtocol>(n);
            wrong += dynamic_cast<CCNodeRGBA*>(n) != cachedCast<CCNodeRGBA>(n);
            CCObject* o = n;
            wrong += dynamic_cast<CCNode*>(o) != cachedCast<CCNode>(o);
            if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(n)) {
                // Back from the protocol to the node: a negative offset.
                wrong += dynamic_cast<CCNode*>(rgba) != cachedCast<CCNode>(rgba);
                wrong += dynamic_cast<CCSprite*>(rgba) != cachedCast<CCSprite>(rgba);
            }
            if (CCBlendProtocol* blend = dynamic_cast<CCBlendProtocol*>(n))
                wrong += dynamic_cast<CCRGBAProtocol*>(blend) != cachedCast<CCRGBAProtocol>(blend);
        }
    return wrong;
}

TEST_F(TypeCastTest, AnswersAsDynamicCastDoes) {
    std::vector<CCNode*> nodes = typeCastNodes();
    EXPECT_EQ(0, typeCastMismatches(nodes));
    // The far protocol is found although it is not cached.
    TypeCastFarNode* far = TypeCastFarNode::create();
    CCNode* asNode = far;
    EXPECT_EQ(static_cast<CCRGBAProtocol*>(far), cachedCast<CCRGBAProtocol>(asNode));
    EXPECT_EQ(static_cast<CCRGBAProtocol*>(far), CCRGBAProtocol::of(asNode));
    EXPECT_EQ(nullptr, cachedCast<CCSprite>(static_cast<CCNode*>(nullptr)));
    EXPECT_EQ(nullptr, CCRGBAProtocol::of(nullptr));
}

TEST_F(TypeCastTest, ThreadsShareTheTable) {
    std::vector<CCNode*> nodes = typeCastNodes();
    for (CCNode* n : nodes) n->retain();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&nodes, &wrong] {
            for (int round = 0; round < 200; ++round) wrong += typeCastMismatches(nodes);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, wrong.load());
    for (CCNode* n : nodes) n->release();
}

}  // namespace
