#pragma once
// The node a nested builder file becomes: a plain node whose one child is
// the nested file's root (also kept as getCCBFileNode()).
#include "engine/scene/CCNode.h"

namespace engine {

class CCBFile : public CCNode {
public:
    static CCBFile* create();
    CCNode* getCCBFileNode() const { return m_fileNode; }
    // Adds the nested root as the child (replacing the previous one).
    void setCCBFileNode(CCNode* node);

private:
    CCNode* m_fileNode = nullptr;  // a child
};

}  // namespace engine
