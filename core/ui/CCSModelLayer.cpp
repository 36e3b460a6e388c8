/*
 * Provides two kinds of screen layer that differ in how they take touches. The modal layer claims
 * every touch that reaches it, takes its priority from a view level, can lay a colour over the
 * window behind its content, and may close itself when a touch ends. The normal layer uses a fixed
 * priority of 0. Both are made by the same helper, which runs the chosen init, and both set up
 * touch handling only after the base class has initialised.
 */
#include "core/ui/CCSModelLayer.h"

#include <climits>

#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDelegate.h"
#include "engine/scene/CCLayerColor.h"

using namespace engine;

namespace {

// Creates, initialises with `initialise`, autoreleases; null (released) on failure.
template <class T, class Init>
T* makeScreenLayer(Init initialise) {
    // The new layer starts with one reference. Failure drops it and destroys the layer; success
    // hands it to the autorelease pool, so the caller must add the layer to a parent or retain it
    // to keep it.
    T* layer = new T();
    if (!initialise(layer)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

}  // namespace

// ---- CCSModelLayer

CCSModelLayer::~CCSModelLayer() {
    if (m_backColor) {
        // Our own child goes with us; only a colour layer moved elsewhere is
        // taken out (a node must not remove children from itself while it
        // is being destroyed).
        if (m_backColor->getParent() && m_backColor->getParent() != this) m_backColor->removeFromParentAndCleanup(true);
        // Balances the retain in setBackColor, which kept this pointer valid even if the colour
        // layer had been taken out of the tree meanwhile.
        m_backColor->release();
        m_backColor = nullptr;
    }
}

CCSModelLayer* CCSModelLayer::create() {
    return makeScreenLayer<CCSModelLayer>([](CCSModelLayer* l) { return l->init(); });
}
CCSModelLayer* CCSModelLayer::create(const char* file) {
    return makeScreenLayer<CCSModelLayer>([file](CCSModelLayer* l) { return l->initWithJson(file, false); });
}
CCSModelLayer* CCSModelLayer::create(const char* file, const ccColor4B& colour) {
    return makeScreenLayer<CCSModelLayer>([file, colour](CCSModelLayer* l) { return l->initWithJsonColor(file, colour); });
}
CCSModelLayer* CCSModelLayer::createAsync(const char* file, int handler) {
    return makeScreenLayer<CCSModelLayer>([file, handler](CCSModelLayer* l) { return l->initWithJsonAsync(file, handler); });
}

// Priority and mode are set before touches are enabled, so that enabling finds both in place. It
// returns true so that the init methods can chain it after the base init with a logical and, which
// skips it when the base fails.
bool CCSModelLayer::finishInit() {
    setTouchPriority(calcTouchPriority());
    setTouchMode(kCCTouchesOneByOne);
    setTouchEnabled(true);
    return true;
}

bool CCSModelLayer::init() { return CCSLayerBase::init() && finishInit(); }

bool CCSModelLayer::initWithJson(const char* file, bool async) {
    return CCSLayerBase::initWithJson(file, async, 0) && finishInit();
}

bool CCSModelLayer::initWithJsonColor(const char* file, const ccColor4B& colour) {
    // The layout is loaded synchronously here, and the colour layer is added only once that has
    // worked.
    if (!initWithJson(file, false)) return false;
    setBackColor(colour);
    return true;
}

bool CCSModelLayer::initWithJsonAsync(const char* file, int handler) {
    // The handler is passed to the base for the load, and touch setup follows as soon as the base
    // call returns true.
    return CCSLayerBase::initWithJson(file, true, handler) && finishInit();
}

void CCSModelLayer::onEnter() { CCSLayerBase::onEnter(); }
void CCSModelLayer::onExit() { CCSLayerBase::onExit(); }

int CCSModelLayer::calcTouchPriority() const {
    return modalTouchPriority(m_viewLevel);
}

void CCSModelLayer::setModelViewLevel(int level) {
    // Stored first, because calcTouchPriority reads the member. Changing the level later therefore
    // moves the layer's touch priority at once.
    m_viewLevel = level;
    setTouchPriority(calcTouchPriority());
}

// Replaces any earlier colour layer. The size is the window size at the time of the call, so a
// later change of the window is not followed. If creation fails the layer is left without a
// backing colour.
void CCSModelLayer::setBackColor(const ccColor4B& colour) {
    if (m_backColor) {
        m_backColor->removeFromParentAndCleanup(true);
        m_backColor->release();
        m_backColor = nullptr;
    }
    CCSize win = CCDirector::sharedDirector()->getWinSize();
    m_backColor = CCLayerColor::create(colour, win.width, win.height);
    if (!m_backColor) return;
    // This reference is separate from the parent's, so the pointer outlives a removal by other
    // code.
    m_backColor->retain();
    // The qualified call goes straight to the node's addChild, past any override in the layer
    // classes. Z-order -10 puts the colour behind children with a higher order.
    CCNode::addChild(m_backColor, -10);
}

bool CCSModelLayer::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    // The base's answer is ignored. Claiming the touch also means its end or cancellation comes
    // back to this layer, which closing on touch depends on.
    CCSLayerBase::ccTouchBegan(touch, event);
    return true;  // nothing passes through a modal layer
}

// Where the touch ended does not matter, and a cancelled touch closes the layer just as a finished
// one does. The parent test avoids a second removal.
void CCSModelLayer::closeOnTouchEnd() {
    // After the widgets have seen the touch; a handler may already have
    // closed the layer.
    if (m_clickClose && getParent()) removeFromParentAndCleanup(true);
}

void CCSModelLayer::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    // A widget handler run by the base may remove the layer and drop its last reference, yet
    // closeOnTouchEnd still reads members afterwards. The cancelled path holds the layer for the
    // same reason.
    CCObjectHold hold(this);
    CCSLayerBase::ccTouchEnded(touch, event);
    closeOnTouchEnd();
}

void CCSModelLayer::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    CCSLayerBase::ccTouchCancelled(touch, event);
    closeOnTouchEnd();
}

// ---- CCSNormalLayer

CCSNormalLayer* CCSNormalLayer::create() {
    return makeScreenLayer<CCSNormalLayer>([](CCSNormalLayer* l) { return l->init(); });
}
CCSNormalLayer* CCSNormalLayer::create(const char* file) {
    return makeScreenLayer<CCSNormalLayer>([file](CCSNormalLayer* l) { return l->initWithJson(file, false); });
}
CCSNormalLayer* CCSNormalLayer::createAsync(const char* file, int handler) {
    return makeScreenLayer<CCSNormalLayer>([file, handler](CCSNormalLayer* l) { return l->initWithJsonAsync(file, handler); });
}

// Same order as in the modal layer, but with the fixed priority 0 instead of one worked out from a
// view level.
bool CCSNormalLayer::finishInit() {
    setTouchPriority(0);
    setTouchMode(kCCTouchesOneByOne);
    setTouchEnabled(true);
    return true;
}

bool CCSNormalLayer::init() { return CCSLayerBase::init() && finishInit(); }
bool CCSNormalLayer::initWithJson(const char* file, bool async) {
    return CCSLayerBase::initWithJson(file, async, 0) && finishInit();
}
bool CCSNormalLayer::initWithJsonAsync(const char* file, int handler) {
    return CCSLayerBase::initWithJson(file, true, handler) && finishInit();
}
void CCSNormalLayer::onEnter() { CCSLayerBase::onEnter(); }
void CCSNormalLayer::onExit() { CCSLayerBase::onExit(); }
