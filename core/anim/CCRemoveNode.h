#pragma once
// An instant action that removes another node: when it runs, that node
// removes itself from its parent with clean-up; the target is untouched.
// The node is retained by the action (and by every copy, which refers to the
// same node) and released when the action is destroyed, so it may have been
// removed or given up elsewhere in the meantime: a node without a parent is
// left alone. Without a node the action does nothing. The reverse is a copy.
#include "engine/actions/CCActionInstant.h"

namespace engine {
class CCNode;
}

class CCRemoveNode : public engine::CCActionInstant {
public:
    ~CCRemoveNode() override;
    // Autoreleased; node may be null.
    static CCRemoveNode* createWithNode(engine::CCNode* node);
    bool initWithNode(engine::CCNode* node);
    void update(float t) override;
    engine::CCObject* copy() const override;

    engine::CCNode* getRemoveNode() const { return m_removeNode; }

private:
    engine::CCNode* m_removeNode = nullptr;  // retained
};
