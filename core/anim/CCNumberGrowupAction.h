#pragma once
// Counts an integer from a start value to an end value over the duration and
// reports it every frame to a native callback and to a script handler.
//
// Each frame with progress t (0 on the first frame, 1 on the last):
// d = end - start; in absolute mode v = d * t + start (exactly the end value
// at t = 1), in additive mode v = d * t - d * (previous t), the increment
// since the previous frame. v is rounded half away from zero and clamped to
// the int32 range. The value is reported on every frame, changed or not. The
// arithmetic is done in double precision, exact for every int32 range. In
// additive mode the increments are rounded one by one, so their sum may
// differ from d; callers that need an exact end correct it themselves.
//
// The previous progress starts at 0 on every run, so a run again reports
// its own increments from the first frame.
//
// The native callback's target is retained while the action runs on another
// node; when the action runs on the callback's own node (the usual case) it
// is not, so that the node's clean-up can stop it without a cycle. The
// script handler is owned by the action and released when it is destroyed;
// it is called only while the installed script engine is the Lua engine.
// Copies keep the duration, the values, the native callback and the
// additive mode, but have no script handler.
#include <cstdint>

#include "engine/actions/CCActionInterval.h"

// A member operation of an engine object receiving each value.
typedef void (engine::CCObject::*NumberGrowupFn)(int value);
#define VORN_NUMBER_GROWUP(fn) static_cast<NumberGrowupFn>(&fn)

class CCNumberGrowupAction : public engine::CCActionInterval {
public:
    ~CCNumberGrowupAction() override;

    // Autoreleased; the action owns handler (0: none).
    static CCNumberGrowupAction* create(int start, int end, float duration, int handler);
    static CCNumberGrowupAction* createWithStartEnd(int start, int end, float duration, NumberGrowupFn callback,
                                                    engine::CCObject* target);
    virtual bool initWithStartEnd(int start, int end, float duration, int handler);
    bool initWithStartEnd(int start, int end, float duration, NumberGrowupFn callback, engine::CCObject* target);

    void setUpdateWithAddition(bool additive) { m_updateWithAddition = additive; }
    bool isUpdateWithAddition() const { return m_updateWithAddition; }

    void startWithTarget(engine::CCNode* target) override;
    void stop() override;
    void update(float t) override { updateNubmer(t); }
    engine::CCObject* copy() const override;

    // One frame's value for progress t (nothing without a target).
    void updateNubmer(float t);
    // The value reported for progress t after `lastProgress` (no side effects).
    static int32_t valueAt(int32_t start, int32_t end, float t, float lastProgress, bool additive);

    int32_t getStartValue() const { return m_startValue; }
    int32_t getEndValue() const { return m_endValue; }
    int getScriptHandler() const { return m_scriptHandler; }

private:
    void releaseHeldTarget();

    int32_t m_startValue = 0;
    int32_t m_endValue = 0;
    float m_lastProgress = 0;
    bool m_updateWithAddition = false;
    NumberGrowupFn m_valueCallback = nullptr;
    engine::CCObject* m_callbackTarget = nullptr;  // not retained (see above)
    engine::CCObject* m_heldTarget = nullptr;      // the retain taken for a run on another node
    int m_scriptHandler = 0;
};
