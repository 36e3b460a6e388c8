/*
 * Builds an autoreleased scene that takes its size from the director's window as init runs; when
 * init fails, the scene is released and null returned.
 */
#include "engine/scene/CCScene.h"

#include "engine/director/CCDirector.h"

namespace engine {

CCScene* CCScene::create() {
    CCScene* scene = new CCScene();
    if (scene->init()) {
        scene->autorelease();
        return scene;
    }
    scene->release();
    return nullptr;
}

bool CCScene::init() {
    if (!CCNode::init()) return false;
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

}  // namespace engine
