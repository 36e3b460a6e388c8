#pragma once
// A cell of a table view: a node that knows its row. (The table and scroll
// views themselves arrive with the list widgets.)
#include <climits>

#include "engine/scene/CCNode.h"

namespace engine {

class CCTableViewCell : public CCNode {
public:
    static CCTableViewCell* create();
    unsigned int getIdx() const { return m_idx; }
    void setIdx(unsigned int idx) { m_idx = idx; }
    // Back to the "not in a table" state.
    void reset() { m_idx = UINT_MAX; }

private:
    unsigned int m_idx = UINT_MAX;
};

}  // namespace engine
