#pragma once
// A call action that passes the target node: to a member operation, to a
// native function, or (as its only argument) to a script handler.
#include <functional>

#include "engine/actions/CCCallFunc.h"

namespace engine {

class CCCallFuncN : public CCCallFunc {
public:
    static CCCallFuncN* create(CCObject* selectorTarget, CallNodeFn fn);
    static CCCallFuncN* create(std::function<void(CCNode*)> fn);
    static CCCallFuncN* createWithScriptHandler(int handler);

    void execute() override;
    CCObject* copy() const override;

private:
    CallNodeFn m_fn = nullptr;
    std::function<void(CCNode*)> m_function;
};

}  // namespace engine
