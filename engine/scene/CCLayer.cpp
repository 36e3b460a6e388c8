/*
 * Sets up a window-sized node and ties its key-pad registration to its running state. The enabled
 * flag may change at any time, but the layer is added to the dispatcher only while entering or
 * running, and is removed on exit. Key events are passed to one script handler as a string
 * argument.
 */
#include "engine/scene/CCLayer.h"

#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCKeypadDispatcher.h"

namespace engine {

namespace {
CCKeypadDispatcher* keypad() { return CCDirector::sharedDirector()->getKeypadDispatcher(); }
}  // namespace

CCLayer::CCLayer() { setTouchMode(kCCTouchesAllAtOnce); }

CCLayer::~CCLayer() { unregisterScriptKeypadHandler(); }

CCLayer* CCLayer::create() {
    CCLayer* layer = new CCLayer();
    return autoreleasedIf(layer, layer->init());
}

bool CCLayer::init() {
    if (!CCNode::init()) return false;
    // The position then places the lower-left corner, while the central anchor set next still
    // serves as the pivot for scaling and rotation.
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

void CCLayer::onEnter() {
    if (m_keypadEnabled) keypad()->addDelegate(this);
    CCNode::onEnter();
}

void CCLayer::onExit() {
    if (m_keypadEnabled) keypad()->removeDelegate(this);
    CCNode::onExit();
}

void CCLayer::setKeypadEnabled(bool enabled) {
    if (enabled == m_keypadEnabled) return;
    m_keypadEnabled = enabled;
    // Before the layer runs only the flag changes; onEnter() reads it and registers then.
    if (!isRunning()) return;
    if (enabled)
        keypad()->addDelegate(this);
    else
        keypad()->removeDelegate(this);
}

void CCLayer::registerScriptKeypadHandler(int handler) {
    // Without this return, registering the same handler again would release it and then store it.
    if (handler == m_scriptKeypadHandler) return;
    unregisterScriptKeypadHandler();
    m_scriptKeypadHandler = handler;
}

void CCLayer::unregisterScriptKeypadHandler() { releaseScriptHandler(m_scriptKeypadHandler); }

void CCLayer::keyBackClicked() { invokeScript(m_scriptKeypadHandler, {ScriptArg::String("backClicked")}); }
void CCLayer::keyMenuClicked() { invokeScript(m_scriptKeypadHandler, {ScriptArg::String("menuClicked")}); }

}  // namespace engine
