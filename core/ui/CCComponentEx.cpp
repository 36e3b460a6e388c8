/*
 * Passes component events to a script handler held by its id. The four life cycle methods all go
 * through callScriptHandler, which does nothing without a handler or a Lua engine and keeps the
 * component alive during the call.
 */
#include "core/ui/CCComponentEx.h"

#include "engine/base/ScriptEngine.h"

using namespace engine;

CCComponentEx::~CCComponentEx() { releaseScriptHandler(m_handler); }

CCComponentEx* CCComponentEx::create(const char* name) {
    CCComponentEx* c = new CCComponentEx();
    if (name) c->setName(name);
    return autoreleasedIf(c, c->init());
}

void CCComponentEx::registerScriptHandler(int handler) {
    // Registering the current handler again must change nothing: going on would release the very
    // id about to be stored.
    if (handler == m_handler) return;
    unregisterScriptHandler();
    m_handler = handler;
}

void CCComponentEx::unregisterScriptHandler() { releaseScriptHandler(m_handler); }

void CCComponentEx::callScriptHandler(const char* event) {
    // Ids of 0 or below mean that no handler is set.
    if (m_handler <= 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    // A handler may remove this component from its owner: it goes at the
    // end of the frame, not under the caller's feet.
    retain();
    engine->invokeHandler(m_handler, {ScriptArg::String(event)});
    autorelease();
}

void CCComponentEx::onEnter() {
    CCComponent::onEnter();
    callScriptHandler("enter");
}

void CCComponentEx::onExit() {
    // The base exit still runs after the handler, which may have dropped the last other reference.
    CCObjectHold hold(this);
    callScriptHandler("exit");
    CCComponent::onExit();
}

void CCComponentEx::update(float delta) {
    CCComponent::update(delta);
    callScriptHandler("update");
}

bool CCComponentEx::serialize(void* data) {
    bool ok = CCComponent::serialize(data);
    callScriptHandler("serialize");
    return ok;
}
