#pragma once
// A cell of a table view: a node that knows its row, with colour and
// opacity (rows fade in and out).
#include <climits>

#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTableViewCell : public CCNodeRGBA {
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
