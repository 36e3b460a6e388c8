#include "engine/scene/CCLayer.h"

#include "engine/director/CCDirector.h"

namespace engine {

CCLayer* CCLayer::create() {
    CCLayer* layer = new CCLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool CCLayer::init() {
    if (!CCNode::init()) return false;
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

void CCLayer::onEnter() {
    if (m_touchEnabled) registerWithTouchDispatcher();
    CCNode::onEnter();
}

void CCLayer::onExit() {
    if (m_touchEnabled) unregisterWithTouchDispatcher();
    CCNode::onExit();
}

void CCLayer::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    if (!isRunning()) return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        unregisterWithTouchDispatcher();
}

void CCLayer::reregister() {
    if (m_touchEnabled && isRunning()) {
        unregisterWithTouchDispatcher();
        registerWithTouchDispatcher();
    }
}

void CCLayer::setTouchPriority(int priority) {
    if (priority == m_touchPriority) return;
    m_touchPriority = priority;
    reregister();
}

void CCLayer::setTouchMode(int mode) {
    if (mode == m_touchMode) return;
    m_touchMode = mode;
    reregister();
}

}  // namespace engine
