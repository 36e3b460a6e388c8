/*
 * Holds one retained layer at a time and tells script handlers when it comes and goes. Attaching a
 * new layer first sends the old one out through detachNow, then stores the new one before its
 * handler runs. tell raises m_inHandler around the script call, and attach and detach turn back
 * while it is set. TopLevelLayer is separate: it makes a scene node and installs it as the
 * director's notification node.
 */
#include "core/ui/CCSSharedLayer.h"

#include "core/ui/CCSLayerBase.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCScene.h"

using namespace engine;

CCSSharedLayer* CCSSharedLayer::create() {
    CCSSharedLayer* holder = new CCSSharedLayer();
    holder->init();
    holder->autorelease();
    return holder;
}

CCSSharedLayer::~CCSSharedLayer() {
    // The detached handler still runs, but only with a Lua engine installed
    // (not at exit, after the engine went).
    m_inHandler = false;
    detachNow();
    releaseScriptHandler(m_attachedHandler);
    releaseScriptHandler(m_detachedHandler);
}

void CCSSharedLayer::tell(int handler, CCSLayerBase* layer) {
    if (handler <= 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    // Without this hold, a handler that drops the last reference to the holder would leave the
    // write to m_inHandler below on freed memory.
    CCObjectHold holdSelf(this);
    CCObjectHold holdLayer(layer);
    m_inHandler = true;
    engine->invokeHandler(handler, {ScriptArg::Object(layer, "CCSLayerBase")});
    m_inHandler = false;
}

bool CCSSharedLayer::attach(CCSLayerBase* layer) {
    if (m_inHandler) return isActive();
    if (layer && layer == m_layer) return true;
    // attach(nullptr) does no more than this, so it acts as a detach and returns false.
    detachNow();
    if (layer) {
        layer->retain();
        m_layer = layer;
        tell(m_attachedHandler, layer);
    }
    return isActive();
}

void CCSSharedLayer::detach() {
    if (m_inHandler) return;
    detachNow();
}

void CCSSharedLayer::detachNow() {
    if (!m_layer) return;
    CCSLayerBase* layer = m_layer;
    tell(m_detachedHandler, layer);  // the holder still reports the layer meanwhile
    m_layer = nullptr;
    layer->release();
}

void CCSSharedLayer::setAttachedHandler(int handler) {
    // Setting the same handler again must not release it, or the field would keep a dead id.
    if (handler == m_attachedHandler) return;
    releaseScriptHandler(m_attachedHandler);
    m_attachedHandler = handler;
}

void CCSSharedLayer::setDetachedHandler(int handler) {
    if (handler == m_detachedHandler) return;
    releaseScriptHandler(m_detachedHandler);
    m_detachedHandler = handler;
}

// ---- TopLevelLayer

void TopLevelLayer::init() {
    CCScene* node = CCScene::create();
    if (!node) return;
    node->setAnchorPoint(CCPoint(0, 0));
    node->ignoreAnchorPointForPosition(false);
    node->setTouchPriority(-128);
    CCDirector::sharedDirector()->setNotificationNode(node);
    node->onEnter();
    node->onEnterTransitionDidFinish();
    m_node = node;
}
