#pragma once
// A scene that scripts compose from named components: UI layers
// (CCSNormalLayer) and what a scene file describes (sprites, tiled maps,
// particle systems, armatures, audio, GUI layouts). Every component is kept
// in a table by kind (SCENE_COMPONENT_*, 0 to 7) and name so that scripts
// can fetch, detach, re-attach and remove it. Any other kind gives null or
// false from every kind-taking operation.
//
// The root node (an empty node, or the tree of a scene file) is a child of
// the scene at z-order -1 with tag 1000.
//
// Asynchronous builds (create(file, handler)): the async-load handlers hear
// (finished, percent) as the scene file's images arrive; a scene whose
// images are still pending holds one reference to itself until the last
// one arrives (the release is deferred to the end of the frame); the
// finished event is sent at most once per build.
//
// Stretching: adapterLayerHeight* give the layer's root the rectangle's
// size (heights clamped to 0 or more) and move the layer to the
// rectangle's origin plus its size times the root's anchor point.
//
// Destruction: the async-load handlers go, the scene leaves the loader, the
// root and the table are released, unused textures are released at once.
//
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCSSceneReaderEx.h"
#include "engine/scene/CCScene.h"

namespace engine {
class CCComAttribute;
class CCComAudio;
class CCComponent;
class CCParticleSystemQuad;
class CCSprite;
class CCTMXTiledMap;
}  // namespace engine
class CCArmatureEx;
class CCSLayerBase;
class CCSNormalLayer;

class CCSUIScene : public engine::CCScene, public CCSSceneReaderDelegate, public AsyncLoadDelegate {
public:
    enum { kRootTag = 1000, kRootZOrder = -1 };

    CCSUIScene() = default;
    ~CCSUIScene() override;

    static CCSUIScene* create();
    static CCSUIScene* create(const char* file);
    static CCSUIScene* create(const char* file, int handler);

    engine::CCNode* getRootNode() const { return m_root; }

    void addAsyncLoadHandler(int handler);

    bool addUILayerComponent(const char* name, CCSNormalLayer* layer, bool adapt);
    CCSNormalLayer* addUILayerComponent(const char* name, const char* file, bool async, bool adapt);

    using engine::CCNode::getComponent;
    using engine::CCNode::removeComponent;
    engine::CCComponent* getComponent(int kind, const char* name) const;
    engine::CCNode* getComponentNode(int kind, const char* name) const;
    engine::CCSprite* getSpriteComponent(const char* name) const;
    engine::CCTMXTiledMap* getTiledmapComponent(const char* name) const;
    engine::CCParticleSystemQuad* getParticleComponent(const char* name) const;
    CCArmatureEx* getArmatureComponent(const char* name) const;
    CCSNormalLayer* getUILayerComponent(const char* name) const;
    engine::CCComAudio* getAudioComponent(const char* name) const;
    engine::CCComAttribute* getAttributeComponent(const char* name) const;
    engine::CCComAudio* getBackAudioComponent(const char* name) const;

    bool removeComponent(int kind, const char* name);
    bool detachComponent(int kind, const char* name);
    bool attachComponent(int kind, const char* name, engine::CCNode* node);

    void adapterLayerHeight(CCSLayerBase* layer, int top, int bottom);
    void adapterLayerHeight(CCSLayerBase* layer, CCSLayerBase* topLayer, CCSLayerBase* bottomLayer, int topMargin,
                            int bottomMargin);
    void adapterLayerHeightWithOffset(CCSLayerBase* layer, int topOffset, int bottomOffset);
    void adapterLayerHeight(const char* name, int top, int bottom);
    void adapterLayerHeight(const char* name, const char* topName, const char* bottomName, int topMargin,
                            int bottomMargin);
    void adapterLayerHeightWithOffset(const char* name, int topOffset, int bottomOffset);

    // CCSSceneReaderDelegate
    void onAddComponent(SCENE_COMPONENT_TYPE kind, const char* name, engine::CCComponent* component) override;
    // AsyncLoadDelegate
    void onAddImageLoad(const char* path) override;
    void onLoadImageComplete(const char* path) override;

    bool isHoldingSelf() const { return m_holdingSelf; }
    size_t pendingImageCount() const { return m_pendingImages.size(); }
    const std::vector<std::string>& pendingImages() const { return m_pendingImages; }

protected:
    void setRootNode(engine::CCNode* root);
    void sendAsyncLoadEvent(bool finished, int percent);

private:
    typedef std::map<std::string, engine::CCComponent*> ComponentsByName;  // retained
    static bool validKind(int kind) { return kind >= 0 && kind < SCENE_COMPONENT_MAX; }

    engine::CCNode* m_root = nullptr;  // retained
    bool m_tableMade = false;
    ComponentsByName m_components[SCENE_COMPONENT_MAX];
    unsigned int m_expectedImages = 0;
    std::vector<int> m_asyncHandlers;
    std::vector<std::string> m_pendingImages;
    bool m_holdingSelf = false;
    bool m_finishedSent = false;
};
