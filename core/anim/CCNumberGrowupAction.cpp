/*
 * Turns the progress of a running interval action into rounded integers and hands each one to a
 * native member function, then to a Lua handler. One init overload fills in the handler, the other
 * the callback and its receiver. Starting a run clears the previous progress and decides whether
 * the receiver must be retained; stopping or destroying the action gives that reference back.
 */
#include "core/anim/CCNumberGrowupAction.h"

#include <cmath>
#include <limits>

#include "core/script/ScriptBridge.h"
#include "engine/scene/CCNode.h"
#include "engine/script/LuaStack.h"

CCNumberGrowupAction::~CCNumberGrowupAction() {
    releaseHeldTarget();
    removeScriptHandler(m_scriptHandler);
}

CCNumberGrowupAction* CCNumberGrowupAction::create(int start, int end, float duration, int handler) {
    CCNumberGrowupAction* action = new CCNumberGrowupAction();
    return engine::autoreleasedIf(action, action->initWithStartEnd(start, end, duration, handler));
}

CCNumberGrowupAction* CCNumberGrowupAction::createWithStartEnd(int start, int end, float duration,
                                                               NumberGrowupFn callback, engine::CCObject* target) {
    CCNumberGrowupAction* action = new CCNumberGrowupAction();
    return engine::autoreleasedIf(action, action->initWithStartEnd(start, end, duration, callback, target));
}

bool CCNumberGrowupAction::initWithStartEnd(int start, int end, float duration, int handler) {
    if (!initWithDuration(duration)) return false;
    m_startValue = start;
    m_endValue = end;
    replaceScriptHandler(m_scriptHandler, handler);
    return true;
}

bool CCNumberGrowupAction::initWithStartEnd(int start, int end, float duration, NumberGrowupFn callback,
                                            engine::CCObject* target) {
    if (!initWithDuration(duration)) return false;
    m_startValue = start;
    m_endValue = end;
    m_valueCallback = callback;
    m_callbackTarget = target;
    return true;
}

void CCNumberGrowupAction::startWithTarget(engine::CCNode* target) {
    CCActionInterval::startWithTarget(target);
    // A leftover 1 from an earlier run would make the first additive value for d = 100 at t = 0
    // come out as -100.
    m_lastProgress = 0;
    // Running on another node than the callback's: keep the receiver alive.
    releaseHeldTarget();
    if (m_valueCallback && m_callbackTarget && m_callbackTarget != static_cast<engine::CCObject*>(target)) {
        m_heldTarget = m_callbackTarget;
        m_heldTarget->retain();
    }
}

void CCNumberGrowupAction::stop() {
    CCActionInterval::stop();
    releaseHeldTarget();
}

// Start, stop and the destructor all come through here, so m_heldTarget must be null after a
// release, or one retain would be given back twice.
void CCNumberGrowupAction::releaseHeldTarget() { engine::safeRelease(m_heldTarget); }

engine::CCObject* CCNumberGrowupAction::copy() const {
    CCNumberGrowupAction* action = new CCNumberGrowupAction();
    // Uses the callback overload, which leaves the copy's handler at 0; two actions owning one
    // handler would both remove it.
    action->initWithStartEnd(m_startValue, m_endValue, m_duration, m_valueCallback, m_callbackTarget);
    action->m_updateWithAddition = m_updateWithAddition;
    return action;
}

int32_t CCNumberGrowupAction::valueAt(int32_t start, int32_t end, float t, float lastProgress, bool additive) {
    // Widened before subtracting: the full int32 span is 4294967295, which would overflow in 32
    // bits.
    const double d = static_cast<double>(end) - static_cast<double>(start);
    double v;
    // Going from 0 to 10 in steps of 0.25 gives 2.5 on each of four frames; each is reported as 3,
    // 12 in total.
    if (additive) v = d * t - d * lastProgress;
    else v = t >= 1.0f ? static_cast<double>(end) : d * t + start;
    if (v > 0) v += 0.5;
    else if (v < 0) v -= 0.5;
    // A NaN would fail both range checks below and reach the cast, where its conversion is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);  // truncates toward zero
}

void CCNumberGrowupAction::updateNubmer(float t) {
    if (!m_target) return;
    const int32_t value = valueAt(m_startValue, m_endValue, t, m_lastProgress, m_updateWithAddition);
    // Saved before the receivers run, so one that restarts the action does not have its reset
    // progress overwritten.
    m_lastProgress = t;

    if (m_valueCallback && m_callbackTarget) (m_callbackTarget->*m_valueCallback)(value);
    if (m_scriptHandler > 0) {
        LuaStackGuard guard;  // null unless the installed engine is the Lua engine
        if (!guard) return;
        // The script may stop this action or drop its last holder.
        retain();
        guard.stack()->pushInt(value);
        guard.stack()->executeFunctionByHandler(m_scriptHandler, 1);
        // A plain release could destroy the action while this method is still running on it.
        autorelease();
    }
}
