// The call actions share their ownership rules; one file keeps them together.
#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCCallFuncN.h"
#include "engine/actions/CCCallFuncND.h"
#include "engine/base/ScriptEngine.h"
#include "engine/scene/CCNode.h"

namespace engine {

namespace {
// Gives the creation reference to the autorelease pool, so callers of create() must retain the
// action to keep it.
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}
}  // namespace

CCCallFunc::~CCCallFunc() { safeRelease(m_selectorTarget); }

void CCCallFunc::adoptScriptHandler(int handler) {
    // Handler 0 leaves the shared pointer empty; getScriptHandler() then returns 0 and nothing is
    // called or released.
    if (!handler) return;
    // The deleter runs when the last sharing action lets go, so an adopted handler is released
    // once. The number is read out before its storage is deleted.
    m_scriptHandler = std::shared_ptr<const int>(new int(handler), [](const int* h) {
        int slot = *h;
        delete h;
        releaseScriptHandler(slot);
    });
}

void CCCallFunc::copyCallTo(CCCallFunc* copy) const {
    copy->setTargetCallback(m_selectorTarget);
    // Shares the pointer; adopting the number again in the copy would release the handler twice.
    copy->m_scriptHandler = m_scriptHandler;
}

CCCallFunc* CCCallFunc::create(CCObject* selectorTarget, CallFn fn) {
    CCCallFunc* call = new CCCallFunc();
    call->setTargetCallback(selectorTarget);
    call->m_fn = fn;
    return autoreleased(call);
}

CCCallFunc* CCCallFunc::create(std::function<void()> fn) {
    CCCallFunc* call = new CCCallFunc();
    call->m_function = std::move(fn);
    return autoreleased(call);
}

CCCallFunc* CCCallFunc::createWithScriptHandler(int handler) {
    CCCallFunc* call = new CCCallFunc();
    call->adoptScriptHandler(handler);
    return autoreleased(call);
}

// The progress is ignored: each update() makes the call again, so whoever drives the action
// decides how often it acts.
void CCCallFunc::update(float) { execute(); }

// Each create function sets up a different one of these three ways to call, so the others fall
// through.
void CCCallFunc::execute() {
    if (m_selectorTarget && m_fn) (m_selectorTarget->*m_fn)();
    if (m_function) m_function();
    // Without a current script engine the handler is skipped silently.
    if (int handler = getScriptHandler())
        if (ScriptEngine* engine = currentScriptEngine()) engine->invokeHandler(handler, {});
}

// Returned without autorelease, unlike from create(), so the caller owns the reference.
CCObject* CCCallFunc::copy() const {
    CCCallFunc* call = new CCCallFunc();
    copyCallTo(call);
    call->m_fn = m_fn;
    call->m_function = m_function;
    return call;
}

CCCallFuncN* CCCallFuncN::create(CCObject* selectorTarget, CallNodeFn fn) {
    CCCallFuncN* call = new CCCallFuncN();
    call->setTargetCallback(selectorTarget);
    call->m_fn = fn;
    return autoreleased(call);
}

CCCallFuncN* CCCallFuncN::create(std::function<void(CCNode*)> fn) {
    CCCallFuncN* call = new CCCallFuncN();
    call->m_function = std::move(fn);
    return autoreleased(call);
}

CCCallFuncN* CCCallFuncN::createWithScriptHandler(int handler) {
    CCCallFuncN* call = new CCCallFuncN();
    call->adoptScriptHandler(handler);
    return autoreleased(call);
}

// Replaces the base call entirely. m_fn and m_function are this class's own members; the base's
// private ones of the same name stay unset.
void CCCallFuncN::execute() {
    CCNode* node = m_target;
    CCObject* object = m_selectorTarget;
    CallNodeFn fn = m_fn;
    if (object && fn) (object->*fn)(node);
    if (m_function) m_function(node);
    if (int handler = getScriptHandler())
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(handler, {ScriptArg::Object(node, "CCNode")});
}

CCObject* CCCallFuncN::copy() const {
    CCCallFuncN* call = new CCCallFuncN();
    copyCallTo(call);
    call->m_fn = m_fn;
    call->m_function = m_function;
    return call;
}

CCCallFuncND* CCCallFuncND::create(CCObject* selectorTarget, CallNodeDataFn fn, void* data) {
    CCCallFuncND* call = new CCCallFuncND();
    call->setTargetCallback(selectorTarget);
    call->m_fn = fn;
    // Stored as a bare pointer, so the data must outlive every run of this action and of its
    // copies.
    call->m_data = data;
    return autoreleased(call);
}

// Only the member operation is called here; with a null selector target or function nothing
// happens.
void CCCallFuncND::execute() {
    CCNode* node = m_target;
    CCObject* object = m_selectorTarget;
    CallNodeDataFn fn = m_fn;
    if (object && fn) (object->*fn)(node, m_data);
}

CCObject* CCCallFuncND::copy() const {
    CCCallFuncND* call = new CCCallFuncND();
    copyCallTo(call);
    call->m_fn = m_fn;
    // Copies the pointer, not what it points to, so both actions pass the same data.
    call->m_data = m_data;
    return call;
}

}  // namespace engine
