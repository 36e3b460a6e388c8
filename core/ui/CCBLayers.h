#pragma once
// Builder layers: a layer showing a builder file's root (its child with tag
// 100 at z-order 0), read with its own proxy (retained), playing the file's
// sequences and sending the layer's node script handler "animation_finish"
// (sequence name) and "animation_callback" (callback text).
//
// UINormalLayer is a plain layer; UIModelLayer a window-sized colour layer
// that swallows every touch at −128 − 10 × view level (one by one), and
// closes itself on a touch when click-close is set (the touch is still
// claimed; later phases of it are not delivered to the closed layer).
//
// Lifetimes: the animation manager is taken from the current root at each
// use (none once a script removed or replaced the root). On exit, and on
// destruction, the manager loses this layer as its delegate, and the proxy
// loses it as its listener. Each script event keeps the layer and the
// manager alive for the call, so a handler may close the screen.
#include <string>

#include "core/script/ScriptConstants.h"
#include "core/ui/CCBProxyEx.h"
#include "engine/base/ccTypes.h"
#include "engine/builder/CCBRoles.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCScene.h"

namespace engine {
class CCBAnimationManager;
}

// What both builder layers share (not a script class).
class CCBLayerPart : public engine::CCBAnimationManagerDelegate, public CCBAnimationDelegate {
public:
    enum { kRootTag = 100 };
    ~CCBLayerPart() override;
    CCBProxyEx* proxy() const { return m_proxy; }
    const std::string& ccbFileName() const { return m_file; }
    engine::CCNode* getRootNode() const;
    engine::CCBAnimationManager* getAnimationManager() const;
    void playAnimation(const char* name);
    const char* getNodeTypeName(engine::CCNode* node) const;
    void setCallback(engine::CCNode* node, int handler);
    std::string getMemberName(engine::CCNode* node) const;
    engine::CCNode* getNode(const char* name) const;
    void dumpMemberVirables() const;

    void completedAnimationSequenceNamed(const char* name) override;
    void onCCBAnimationCall(const char* text) override;

protected:
    explicit CCBLayerPart(engine::CCLayer* self) : m_self(self) {}
    bool loadFile(const char* file);
    void enterPart();
    void exitPart();
    void sendLayerEvent(const char* event, const char* argument);

    engine::CCLayer* m_self;
    CCBProxyEx* m_proxy = nullptr;  // retained
    std::string m_file;
};

class UINormalLayer : public engine::CCLayer, public CCBLayerPart {
public:
    UINormalLayer() : CCBLayerPart(this) {}
    static UINormalLayer* create(const char* file);
    bool initLayer(const char* file);
    void assginChildTouchPriority(engine::CCNode* node, engine::CCNode* child);
    void onEnter() override;
    void onExit() override;
};

class UIModelLayer : public engine::CCLayerColor, public CCBLayerPart {
public:
    UIModelLayer() : CCBLayerPart(this) {}
    static UIModelLayer* create(const char* file, const engine::ccColor4B& color);
    bool initLayer(const char* file, const engine::ccColor4B& color);
    void setClickClose(bool close) { m_clickClose = close; }
    bool isClickClose() const { return m_clickClose; }
    void setViewLevel(int level);
    int getViewLevel() const { return m_viewLevel; }
    void onClose();
    void assginChildTouchPriority(engine::CCNode* node, engine::CCNode* child);
    void onEnter() override;
    void onExit() override;
    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;

private:
    int m_viewLevel = ModelViewLevel_Default;
    bool m_clickClose = false;
};

// A scene that gives a plain node the priorities of the modal layers around
// it when it is added (builder layers assign their own on entering).
class UIScene : public engine::CCScene {
public:
    static UIScene* create();
    // A null node is ignored.
    void addToScene(engine::CCNode* node, int zOrder, int tag);
};
