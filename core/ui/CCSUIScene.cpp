/*
 * Keeps a scene's root node and a table of its components by kind and name, from which the typed
 * getters serve sprites, layers, audio and the like. When a scene file is loaded, the scene is the
 * reader's delegate, so onAddComponent fills the table while the tree is being built. The
 * asynchronous create also listens to the image loader: onAddImageLoad collects the awaited paths,
 * and onLoadImageComplete turns arrivals into percentages for the script handlers. The scene
 * retains itself while images are outstanding. The adapterLayerHeight functions fit a UI layer
 * between two heights or two other layers.
 */
#include "core/ui/CCSUIScene.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/anim/CCArmatureEx.h"
#include "core/texture/TextureManger.h"
#include "core/ui/CCComRenderEx.h"
#include "core/ui/CCSModelLayer.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/components/CCComAttribute.h"
#include "engine/components/CCComAudio.h"
#include "engine/director/CCDirector.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCSprite.h"
#include "engine/tilemap/CCTMXTiledMap.h"

using namespace engine;

namespace {

// Truncated toward zero and saturated to the int range.
int uiSceneTruncate(double v) {
    // Only NaN differs from itself. It and values outside the int range are handled before the
    // cast, whose result would be undefined for them; 3.9 gives 3 and -3.9 gives -3.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// ---- life cycle

CCSUIScene::~CCSUIScene() {
    std::vector<int> handlers;
    // The member list is emptied first, so nothing that runs during the releases can find a
    // handler already given back.
    handlers.swap(m_asyncHandlers);
    for (int& h : handlers) releaseScriptHandler(h);
    if (AsyncLoaderHelper::hasInstance()) AsyncLoaderHelper::getInstance()->clearLoaderDelegate(this);
    safeRelease(m_root);
    for (ComponentsByName& kind : m_components) {
        ComponentsByName all;
        all.swap(kind);
        for (auto& kv : all) kv.second->release();
    }
    if (TextureManger::hasInstance()) TextureManger::getInstance()->releaseUnusedTexture(false);
}

void CCSUIScene::setRootNode(CCNode* root) {
    // Null is ignored, so a root can be replaced but not cleared.
    if (!root || root == m_root) return;
    root->retain();
    if (m_root) {
        // The old root may have been moved to another parent meanwhile, and then it is left there.
        if (m_root->getParent() == this) removeChild(m_root, true);
        m_root->release();
    }
    m_root = root;
    addChild(root, kRootZOrder, kRootTag);
}

CCSUIScene* CCSUIScene::create() {
    CCSUIScene* scene = new CCSUIScene();
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->setRootNode(CCNode::create());
    scene->autorelease();
    return scene;
}

CCSUIScene* CCSUIScene::create(const char* file) {
    CCSUIScene* scene = new CCSUIScene();
    CCNode* root = scene->init() ? CCSSceneReaderEx::sharedSceneReaderEx()->createNodeWithSceneFile(file, scene, false)
                                 : nullptr;
    if (!root) {
        // This also gives back the components that were already reported into the table before the
        // load failed.
        scene->release();
        return nullptr;
    }
    scene->setRootNode(root);
    scene->autorelease();
    return scene;
}

CCSUIScene* CCSUIScene::create(const char* file, int handler) {
    CCSUIScene* scene = new CCSUIScene();
    if (!scene->init()) {
        // The scene does not own the handler yet, so it has to be released here. After
        // addAsyncLoadHandler the destructor does it.
        releaseScriptHandler(handler);
        scene->release();
        return nullptr;
    }
    scene->addAsyncLoadHandler(handler);
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // The scene is registered just for the duration of the read, so that it hears of the images
    // this file asks for. It is taken off again before the result is tested, which covers the
    // failure path too.
    loader->addDelegate(scene);
    CCNode* root = CCSSceneReaderEx::sharedSceneReaderEx()->createNodeWithSceneFile(file, scene, true);
    loader->removeDelegate(scene);
    if (!root) {
        scene->release();
        return nullptr;
    }
    scene->setRootNode(root);
    // Images may have completed during the read and set this flag. It is cleared so that the end
    // can be reported now that the root is in place.
    scene->m_finishedSent = false;
    if (loader->isLoaderDelegateComplete(scene)) {
        scene->m_pendingImages.clear();
        scene->m_finishedSent = true;
        // Here the handler runs before create has returned, so the script does not have the scene
        // from this call yet.
        scene->sendAsyncLoadEvent(true, 100);
    } else if (!scene->m_holdingSelf) {
        // Keeps the scene alive until the last image arrives, even if the caller drops it;
        // onLoadImageComplete gives the reference back. The flag prevents a second retain.
        scene->m_holdingSelf = true;
        scene->retain();
    }
    scene->autorelease();
    return scene;
}

// ---- asynchronous loading

void CCSUIScene::addAsyncLoadHandler(int handler) {
    if (handler < 1) return;
    // A handler added again moves to the end instead of being listed twice, so it is called once
    // per event and released once.
    auto it = std::find(m_asyncHandlers.begin(), m_asyncHandlers.end(), handler);
    if (it != m_asyncHandlers.end()) m_asyncHandlers.erase(it);
    m_asyncHandlers.push_back(handler);
}

void CCSUIScene::sendAsyncLoadEvent(bool finished, int percent) {
    if (m_asyncHandlers.empty()) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    retain();  // a handler may drop the scene: it goes at the end of the frame
    const std::vector<int> handlers = m_asyncHandlers;  // a handler may add handlers
    // The copy is walked but checked against the live list: a handler removed by an earlier one is
    // skipped, and one added meanwhile waits for the next event.
    for (int h : handlers)
        if (std::find(m_asyncHandlers.begin(), m_asyncHandlers.end(), h) != m_asyncHandlers.end())
            engine->invokeHandler(h, {ScriptArg::Bool(finished), ScriptArg::Int(percent)});
    autorelease();
}

void CCSUIScene::onAddImageLoad(const char* path) {
    if (!path) return;
    auto it = std::find(m_pendingImages.begin(), m_pendingImages.end(), path);
    if (it != m_pendingImages.end()) m_pendingImages.erase(it);
    m_pendingImages.push_back(path);
    // The total is what is pending now, without images already finished. With A and B added, A
    // done gives 50; adding C leaves B and C, so the total is 2 again and the next arrival also
    // reports 50.
    m_expectedImages = static_cast<unsigned int>(m_pendingImages.size());
}

void CCSUIScene::onLoadImageComplete(const char* path) {
    if (!path || !*path) return;
    size_t before = m_pendingImages.size();
    auto it = std::find(m_pendingImages.begin(), m_pendingImages.end(), path);
    if (it != m_pendingImages.end()) m_pendingImages.erase(it);
    size_t after = m_pendingImages.size();
    // An unchanged size means the path was not awaited, so no event is sent. The zero test
    // protects the division below.
    if (before == after || m_expectedImages == 0) return;
    // The min keeps the unsigned subtraction from wrapping below zero. With 3 expected and 1 left,
    // done is 2 and the percentage is 200 / 3, cut to 66.
    unsigned int done = m_expectedImages - static_cast<unsigned int>(std::min<size_t>(after, m_expectedImages));
    int percent = static_cast<int>(done * 100u / m_expectedImages);
    bool finished = m_pendingImages.empty();
    if (finished) {
        if (m_finishedSent) return;
        m_finishedSent = true;
    }
    sendAsyncLoadEvent(finished, percent);
    // Balances the retain made in create(file, handler).
    if (finished && m_holdingSelf) {
        // Deferred: this runs inside the loader's delegate loop.
        m_holdingSelf = false;
        autorelease();
    }
}

// ---- the component table

void CCSUIScene::onAddComponent(SCENE_COMPONENT_TYPE kind, const char* name, CCComponent* component) {
    m_tableMade = true;
    if (!name || !component) {
        log("[onAddComponent] Error: name or component is null!");
        return;
    }
    // The kind is used as an array index next, so an invalid one is dropped, without a log line.
    if (!validKind(kind)) return;
    ComponentsByName& table = m_components[kind];
    // Retained before the old entry is released, because the same component may be reported again
    // under its name and could otherwise be destroyed in between.
    component->retain();
    auto it = table.find(name);
    if (it != table.end()) {
        CCComponent* old = it->second;
        it->second = component;
        old->release();
    } else {
        table[name] = component;
    }
}

// The result is borrowed from the table; a caller that keeps it beyond removal or replacement
// needs its own reference.
CCComponent* CCSUIScene::getComponent(int kind, const char* name) const {
    if (!m_tableMade || !validKind(kind) || !name) return nullptr;
    auto it = m_components[kind].find(name);
    return it == m_components[kind].end() ? nullptr : it->second;
}

CCNode* CCSUIScene::getComponentNode(int kind, const char* name) const {
    // A missing component passes through the cast as null, and a component that is no CCComRender,
    // hence has no node to offer here, also ends as null.
    CCComRender* render = dynamic_cast<CCComRender*>(getComponent(kind, name));
    return render ? render->getNode() : nullptr;
}

CCSprite* CCSUIScene::getSpriteComponent(const char* name) const {
    // A node of another class gives null, just like an unknown name. The other node getters below
    // work the same way.
    return dynamic_cast<CCSprite*>(getComponentNode(SCENE_COMPONENT_CCSPRITE, name));
}
CCTMXTiledMap* CCSUIScene::getTiledmapComponent(const char* name) const {
    return dynamic_cast<CCTMXTiledMap*>(getComponentNode(SCENE_COMPONENT_TILEDMAP, name));
}
CCParticleSystemQuad* CCSUIScene::getParticleComponent(const char* name) const {
    return dynamic_cast<CCParticleSystemQuad*>(getComponentNode(SCENE_COMPONENT_PARTICLE, name));
}
CCArmatureEx* CCSUIScene::getArmatureComponent(const char* name) const {
    return dynamic_cast<CCArmatureEx*>(getComponentNode(SCENE_COMPONENT_CCARMATURE, name));
}
CCSNormalLayer* CCSUIScene::getUILayerComponent(const char* name) const {
    return dynamic_cast<CCSNormalLayer*>(getComponentNode(SCENE_COMPONENT_GUI, name));
}
CCComAudio* CCSUIScene::getAudioComponent(const char* name) const {
    // Audio is looked up as the component itself, not through a node.
    return dynamic_cast<CCComAudio*>(getComponent(SCENE_COMPONENT_AUDIO, name));
}
CCComAttribute* CCSUIScene::getAttributeComponent(const char* name) const {
    return dynamic_cast<CCComAttribute*>(getComponent(SCENE_COMPONENT_ATTRIBUTE, name));
}
CCComAudio* CCSUIScene::getBackAudioComponent(const char* name) const {
    return dynamic_cast<CCComAudio*>(getComponent(SCENE_COMPONENT_BACKAUDIO, name));
}

bool CCSUIScene::removeComponent(int kind, const char* name) {
    CCComponent* component = getComponent(kind, name);
    if (!component) return false;
    // Detaching and erasing below can drop the other references, while the component is still
    // compared and released afterwards.
    CCObjectHold hold(component);
    if (CCComRenderEx* render = dynamic_cast<CCComRenderEx*>(component)) {
        if (!render->detachComponent()) return false;
    } else {
        CCNode* owner = component->getOwner();
        // Removal goes by name, so the owner must first be shown to hold this very component under
        // that name; otherwise a namesake would be removed. On failure the table stays as it was.
        if (!owner || owner->getComponent(component->getName().c_str()) != component ||
            !owner->removeComponent(component->getName().c_str()))
            return false;
    }
    ComponentsByName& table = m_components[kind];
    auto it = table.find(name);
    // The entry is looked up afresh, since detaching may have changed the table; a replacement
    // under the same name is kept.
    if (it != table.end() && it->second == component) {
        table.erase(it);
        component->release();
    }
    return true;
}

bool CCSUIScene::detachComponent(int kind, const char* name) {
    CCComRenderEx* render = dynamic_cast<CCComRenderEx*>(getComponent(kind, name));
    // The table entry remains, so attachComponent can find the component by the same name and put
    // it on a node again.
    return render ? render->detachComponent() : false;
}

bool CCSUIScene::attachComponent(int kind, const char* name, CCNode* node) {
    CCComRenderEx* render = dynamic_cast<CCComRenderEx*>(getComponent(kind, name));
    return render ? render->attachComponent(node) : false;
}

// ---- UI layers

bool CCSUIScene::addUILayerComponent(const char* name, CCSNormalLayer* layer, bool adapt) {
    if (!m_root || !name || !layer) return false;
    if (adapt) layer->adapterWithScreen();
    CCComRenderEx* component = CCComRenderEx::createRenderEx(layer, name);
    if (!component || !addComponent(component)) return false;
    // Entered by hand, since no scene reader is involved, and only once the scene has accepted the
    // component.
    onAddComponent(SCENE_COMPONENT_GUI, name, component);
    return true;
}

CCSNormalLayer* CCSUIScene::addUILayerComponent(const char* name, const char* file, bool async, bool adapt) {
    if (!name || !file || !*file) return nullptr;
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // The switch is shared by all users of the loader, so it is restored right after the layer is
    // made, before any failure can return.
    const bool wasAsync = loader->getAsyncMode();
    loader->setAsyncMode(async);
    CCSNormalLayer* layer = async ? CCSNormalLayer::createAsync(file, 0) : CCSNormalLayer::create(file);
    loader->setAsyncMode(wasAsync);
    if (!layer || !addUILayerComponent(name, layer, adapt)) return nullptr;
    return layer;
}

// ---- stretching

void CCSUIScene::adapterLayerHeight(CCSLayerBase* layer, int top, int bottom) {
    if (!layer) return;
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    // Signed and clamped: a short screen gives top below bottom.
    long long span = static_cast<long long>(top) - static_cast<long long>(bottom);
    // A top of 100 with a bottom of 160 gives a span of -60 and so a height of 0. The 64-bit
    // subtraction cannot overflow for any two ints.
    float height = static_cast<float>(std::max<long long>(0, span));
    layer->adapterToRect(CCRect(0, static_cast<float>(bottom), win.width, height));
}

void CCSUIScene::adapterLayerHeight(CCSLayerBase* layer, CCSLayerBase* topLayer, CCSLayerBase* bottomLayer,
                                    int topMargin, int bottomMargin) {
    if (!layer) return;
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    // Without a top layer the window's upper edge is the limit, and without a bottom layer it is y
    // 0.
    CCRect topRect = topLayer ? topLayer->getEffectiveRegion() : CCRect(0, win.height, 0, 0);
    CCRect bottomRect = bottomLayer ? bottomLayer->getEffectiveRegion() : CCRect();
    // The space runs from the lower edge of the top layer to the upper edge of the bottom one,
    // less the margins. With a top region at y 860, a bottom region from 0 to 120 and margins of
    // 10, the layer gets 130 to 850.
    int top = uiSceneTruncate(static_cast<double>(topRect.origin.y) - topMargin);
    int bottom = uiSceneTruncate(static_cast<double>(bottomRect.origin.y) + bottomRect.size.height + bottomMargin);
    adapterLayerHeight(layer, top, bottom);
}

void CCSUIScene::adapterLayerHeightWithOffset(CCSLayerBase* layer, int topOffset, int bottomOffset) {
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    // topOffset is measured down from the window's top, while bottomOffset is used directly as the
    // lower y. In a window 960 high, offsets 100 and 80 give 80 to 860.
    adapterLayerHeight(layer, uiSceneTruncate(static_cast<double>(win.height) - topOffset), bottomOffset);
}

void CCSUIScene::adapterLayerHeight(const char* name, int top, int bottom) {
    adapterLayerHeight(getUILayerComponent(name), top, bottom);
}

void CCSUIScene::adapterLayerHeight(const char* name, const char* topName, const char* bottomName, int topMargin,
                                    int bottomMargin) {
    // An unknown or null neighbour name becomes a null layer and so stands for the window's edge;
    // if the layer to fit is not found, nothing happens.
    adapterLayerHeight(getUILayerComponent(name), getUILayerComponent(topName), getUILayerComponent(bottomName),
                       topMargin, bottomMargin);
}

void CCSUIScene::adapterLayerHeightWithOffset(const char* name, int topOffset, int bottomOffset) {
    adapterLayerHeightWithOffset(getUILayerComponent(name), topOffset, bottomOffset);
}
