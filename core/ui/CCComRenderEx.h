#pragma once
// The game's render component: the engine render component (it holds a
// node and adds it to its owner on enter) that can be detached from one
// node and attached to another, and that builds its node from a scene-file
// element (engine/scene_reader/FORMAT.md): a sprite (from an image, or a
// frame of an atlas), a tiled map, a particle system, a CCArmatureEx or a
// CCSNormalLayer. While the asynchronous loader's async switch is on,
// sprites, armatures and layers load their images asynchronously.
//
// The attached flag is true after the component entered its owner and false
// after it exited; exiting leaves the node where it is.
//
// detachComponent: false without an owner or while not attached; otherwise
// the owner drops the component (this very one, found by its name) and the
// component's node leaves the owner's children (without clean-up, so its
// actions survive a move). attachComponent(node): false for null, true at
// once for the current owner; an attached component is detached first, one
// that has an owner but is not attached leaves that owner (and its node
// leaves that owner's children); then the node adds the component. Returns
// the attached flag. Both keep the component alive while they run.
//
// registerWithFactory makes the engine's component factory create this
// kind for "CCComRenderEx" and for the class names "CCSprite",
// "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature", "GUIComponent"
// and "CCComRender".
//
// Main thread only.
#include "engine/components/CCComRender.h"

class CCComRenderEx : public engine::CCComRender {
public:
    CCComRenderEx() { setName("CCComRenderEx"); }

    // Autoreleased, no node.
    static CCComRenderEx* create();
    // Autoreleased, holds `node`, named `name` (the default name for null).
    static CCComRenderEx* createRenderEx(engine::CCNode* node, const char* name);
    static void registerWithFactory();

    bool attachComponent(engine::CCNode* node);
    bool detachComponent();
    bool isAttached() const { return m_attached; }

    void onEnter() override;
    void onExit() override;
    bool serialize(void* data) override;
    // Retains the new node before releasing the old one; the same node
    // changes nothing.
    void setNode(engine::CCNode* node) override;

private:
    bool m_attached = false;
};
