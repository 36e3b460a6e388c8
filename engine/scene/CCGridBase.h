#pragma once
// The grid hook of a node: while a node has an active grid, its visit calls
// the grid's beforeDraw() before drawing and afterDraw(node) after its
// children. Headless there is no off-screen target: the base grid counts
// the calls; effect grids override the two hooks.
#include "engine/base/CCObject.h"

namespace engine {

class CCNode;

class CCGridBase : public CCObject {
public:
    static CCGridBase* create();
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    virtual void beforeDraw() { ++m_beforeDraws; }
    virtual void afterDraw(CCNode* target) { (void)target; ++m_afterDraws; }
    unsigned int beforeDrawCount() const { return m_beforeDraws; }
    unsigned int afterDrawCount() const { return m_afterDraws; }

private:
    bool m_active = true;
    unsigned int m_beforeDraws = 0, m_afterDraws = 0;
};

}  // namespace engine
