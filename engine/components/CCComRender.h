#pragma once
// The render component: a component that holds a node (retained) and adds
// it to its owner as a child when it enters. Exiting leaves the node where
// it is (whoever detaches the component removes the node if it wants to).
// A node that already has another parent is not moved (logged).
//
// serialize(element) (engine/components/FORMAT.md) builds the node from a
// scene-file element: a sprite, a tiled map or a particle system from the
// element's file. Subclasses override onEnter, onExit, serialize and
// setNode.
//
// Main thread only.
#include "engine/scene/CCComponent.h"

namespace engine {

class CCComRender : public CCComponent {
public:
    CCComRender() { setName("CCComRender"); }
    ~CCComRender() override;

    // Autoreleased: no node, named "CCComRender".
    static CCComRender* create();
    // Autoreleased: holds `node` (may be null), named `name` (or
    // "CCComRender" for null).
    static CCComRender* create(CCNode* node, const char* name);

    CCNode* getNode() const { return m_render; }
    // Retains the new node before releasing the old one.
    virtual void setNode(CCNode* node);

    void onEnter() override;
    void onExit() override;
    bool serialize(void* data) override;

private:
    CCNode* m_render = nullptr;  // retained
};

}  // namespace engine
