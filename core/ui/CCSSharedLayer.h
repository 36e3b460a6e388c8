#pragma once
// A holder through which several screens share one layer: attach tells the
// attached handler (layer), detach the detached handler (layer). The holder
// never puts the layer in the scene graph (the handlers do). Calls of
// attach or detach on the same holder from inside its own handlers do
// nothing and report the current state, so a handler cannot recurse; while
// a handler runs the holder still reports the layer. Main thread only.
#include "engine/scene/CCNode.h"

class CCSLayerBase;

class CCSSharedLayer : public engine::CCNode {
public:
    static CCSSharedLayer* create();
    ~CCSSharedLayer() override;

    bool attach(CCSLayerBase* layer);
    void detach();
    bool isActive() const { return m_layer != nullptr; }
    CCSLayerBase* attachedLayer() const { return m_layer; }
    // The holder owns the handlers.
    void setAttachedHandler(int handler);
    void setDetachedHandler(int handler);

private:
    void tell(int handler, CCSLayerBase* layer);
    void detachNow();

    CCSLayerBase* m_layer = nullptr;  // retained
    int m_attachedHandler = 0;
    int m_detachedHandler = 0;
    bool m_inHandler = false;
};

// The node drawn above every scene (the director's notification node), for
// what must survive scene changes. A managed singleton; at engine exit it
// forgets the node without releasing it (the director owns it then).
#include "core/base/Singleton.h"

namespace engine {
class CCScene;
}

class TopLevelLayer : public Base::Singleton<TopLevelLayer> {
public:
    void init() override;
    void unInit() override {}
    void onEngineExit() override { m_node = nullptr; }
    engine::CCScene* getTopLevelNode() const { return m_node; }

private:
    friend class Base::Singleton<TopLevelLayer>;
    TopLevelLayer() = default;
    engine::CCScene* m_node = nullptr;  // not retained
};
