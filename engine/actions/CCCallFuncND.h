#pragma once
// A call action that passes the target node and a data pointer (not owned)
// to a member operation of its selector target.
#include "engine/actions/CCCallFunc.h"

namespace engine {

class CCCallFuncND : public CCCallFunc {
public:
    static CCCallFuncND* create(CCObject* selectorTarget, CallNodeDataFn fn, void* data);

    void execute() override;
    CCObject* copy() const override;
    void* getData() const { return m_data; }

private:
    CallNodeDataFn m_fn = nullptr;
    void* m_data = nullptr;
};

}  // namespace engine
