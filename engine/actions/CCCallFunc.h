#pragma once
// Calls a function when it acts (an instant action): a member operation of
// a selector target, a native function, or a script handler.
//
// The selector target is retained by the action (and by its copies). A
// script handler is owned by the action; copies share it and the last one
// alive releases it. A script handler of CCCallFunc is called without
// arguments.
#include <functional>
#include <memory>

#include "engine/actions/CCActionInstant.h"

namespace engine {

class CCCallFunc : public CCActionInstant {
public:
    ~CCCallFunc() override;
    static CCCallFunc* create(CCObject* selectorTarget, CallFn fn);
    static CCCallFunc* create(std::function<void()> fn);
    // Takes ownership of the handler (0 makes an action that calls nothing).
    static CCCallFunc* createWithScriptHandler(int handler);

    void update(float t) override;
    // The call itself.
    virtual void execute();
    CCObject* copy() const override;

    CCObject* getTargetCallback() const { return m_selectorTarget; }
    void setTargetCallback(CCObject* target) { setRetained(m_selectorTarget, target); }
    int getScriptHandler() const { return m_scriptHandler ? *m_scriptHandler : 0; }

protected:
    void adoptScriptHandler(int handler);
    // Copies the selector target and the shared script handler into a copy.
    void copyCallTo(CCCallFunc* copy) const;

    CCObject* m_selectorTarget = nullptr;      // retained
    std::shared_ptr<const int> m_scriptHandler;  // released with the last copy

private:
    CallFn m_fn = nullptr;
    std::function<void()> m_function;
};

}  // namespace engine
