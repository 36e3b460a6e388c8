/*
 * Shows a builder file inside a layer and passes its animation events to the layer's script
 * handler. CCBLayerPart holds the shared work and reaches its layer through m_self; the two layer
 * classes add touch priorities and, for the modal one, closing on touch. loadFile() attaches the
 * root and the proxy, enterPart() registers the layer as the animation manager's delegate, and
 * exitPart() withdraws it. The manager is looked up through the root child on each use, so code
 * here must accept null for it.
 */
#include "core/ui/CCBLayers.h"

#include "core/ui/CCBTouchPriority.h"
#include "engine/base/ScriptEngine.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouch.h"

using namespace engine;

// ---- shared part

CCBLayerPart::~CCBLayerPart() {
    // Still able to search m_self's children: both layer classes list the engine layer as their
    // first base, so it is destroyed after this part. Reversing the base order would break this
    // lookup.
    if (CCBAnimationManager* manager = getAnimationManager())
        if (manager->getDelegate() == this) manager->setDelegate(nullptr);
    if (m_proxy) {
        if (m_proxy->getAnimationCallListener() == this) m_proxy->setAnimationCallListener(nullptr);
        m_proxy->release();
    }
}

CCNode* CCBLayerPart::getRootNode() const { return m_self->getChildByTag(kRootTag); }

CCBAnimationManager* CCBLayerPart::getAnimationManager() const {
    CCNode* root = getRootNode();
    return root ? dynamic_cast<CCBAnimationManager*>(root->getUserObject()) : nullptr;
}

// Returns true on each path: without a name, a proxy or a readable root the layer stays empty,
// with no proxy and no file name, and creation still succeeds.
bool CCBLayerPart::loadFile(const char* file) {
    if (!file || !*file) return true;  // an empty layer without proxy
    CCBProxyEx* proxy = CCBProxyEx::create();
    if (!proxy) return true;
    CCNode* root = proxy->readCCBFromFile(file);
    if (!root) return true;
    m_file = file;
    m_self->addChild(root, 0, kRootTag);
    setRetained(m_proxy, proxy);
    m_proxy->setAnimationCallListener(this);
    return true;
}

void CCBLayerPart::enterPart() {
    assignChildPriority(m_self);
    if (CCBAnimationManager* manager = getAnimationManager()) manager->setDelegate(this);
}

void CCBLayerPart::exitPart() {
    if (CCBAnimationManager* manager = getAnimationManager())
        if (manager->getDelegate() == this) manager->setDelegate(nullptr);
}

void CCBLayerPart::playAnimation(const char* name) {
    if (!name || !*name) return;
    if (CCBAnimationManager* manager = getAnimationManager()) manager->runAnimationsForSequenceNamed(name);
}

const char* CCBLayerPart::getNodeTypeName(CCNode* node) const {
    return m_proxy ? CCBProxyEx::getNodeTypeName(node) : nullptr;
}
void CCBLayerPart::setCallback(CCNode* node, int handler) {
    if (m_proxy) m_proxy->setCallback(node, handler);
    else releaseScriptHandler(handler);
}
std::string CCBLayerPart::getMemberName(CCNode* node) const {
    return m_proxy ? m_proxy->getMemberName(node) : std::string();
}
CCNode* CCBLayerPart::getNode(const char* name) const { return m_proxy ? m_proxy->getNode(name) : nullptr; }
void CCBLayerPart::dumpMemberVirables() const {
    if (m_proxy) m_proxy->dumpMemberVirables();
}

void CCBLayerPart::sendLayerEvent(const char* event, const char* argument) {
    int handler = m_self->getScriptHandler();
    ScriptEngine* engine = handler ? currentScriptEngine() : nullptr;
    if (!engine) return;
    // The handler may close the screen: the layer and its manager stay for the call.
    CCObjectHold keepManager(getAnimationManager());
    m_self->retain();
    engine->invokeHandler(handler, {ScriptArg::String(event), ScriptArg::String(argument ? argument : "")});
    // Autorelease and not release: if the handler dropped the last other reference, the layer
    // outlives the callers still on the stack.
    m_self->autorelease();
}

void CCBLayerPart::completedAnimationSequenceNamed(const char* name) {
    if (name) sendLayerEvent("animation_finish", name);
}

void CCBLayerPart::onCCBAnimationCall(const char* text) { sendLayerEvent("animation_callback", text); }

// ---- UINormalLayer

UINormalLayer* UINormalLayer::create(const char* file) {
    UINormalLayer* layer = new UINormalLayer();
    return autoreleasedIf(layer, layer->initLayer(file));
}

bool UINormalLayer::initLayer(const char* file) {
    if (!CCLayer::init()) return false;
    return loadFile(file);
}

void UINormalLayer::assginChildTouchPriority(CCNode* node, CCNode* child) {
    if (!node || !child) return;
    int p = calcNodePriority(node);
    // A child layer takes p itself and its contents start from p - 1: for p = -10 that is -10 and
    // -11. The modal version below gives -11 to both.
    if (auto* layer = dynamic_cast<CCLayer*>(child)) layer->setTouchPriority(p);
    assignChildPriority(child, p - 1);
}

void UINormalLayer::onEnter() {
    // Comes before the base call, so priorities and the delegate are in place when the engine's
    // own enter work begins.
    enterPart();
    CCLayer::onEnter();
}

void UINormalLayer::onExit() {
    exitPart();
    CCLayer::onExit();
}

// ---- UIModelLayer

UIModelLayer* UIModelLayer::create(const char* file, const ccColor4B& color) {
    UIModelLayer* layer = new UIModelLayer();
    return autoreleasedIf(layer, layer->initLayer(file, color));
}

bool UIModelLayer::initLayer(const char* file, const ccColor4B& color) {
    if (!CCLayerColor::initWithColor(color)) return false;
    loadFile(file);
    setTouchPriority(modalTouchPriority(ModelViewLevel_Default));
    setTouchMode(kCCTouchesOneByOne);
    setTouchEnabled(true);
    return true;
}

void UIModelLayer::setViewLevel(int level) {
    m_viewLevel = level;
    // Before entering, storing the level is enough, because enterPart() makes the same call once
    // the layer enters.
    if (isRunning()) assignChildPriority(this);
}

void UIModelLayer::onClose() { removeFromParentAndCleanup(true); }

void UIModelLayer::assginChildTouchPriority(CCNode* node, CCNode* child) {
    if (!node || !child) return;
    int p = calcNodePriority(node);
    if (auto* layer = dynamic_cast<CCLayer*>(child)) layer->setTouchPriority(p - 1);
    assignChildPriority(child, p - 1);
}

void UIModelLayer::onEnter() {
    enterPart();
    CCLayerColor::onEnter();
}

void UIModelLayer::onExit() {
    exitPart();
    CCLayerColor::onExit();
}

bool UIModelLayer::ccTouchBegan(CCTouch*, CCEvent*) {
    // A hidden layer, or one under a hidden ancestor, declines the touch, so an invisible window
    // neither blocks what lies below nor closes itself.
    for (CCNode* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    if (m_clickClose) {
        // The parent may hold the last reference: this layer lives to the end of the frame.
        retain();
        autorelease();
        onClose();
    }
    return true;
}

// ---- UIScene

UIScene* UIScene::create() {
    UIScene* scene = new UIScene();
    return autoreleasedIf(scene, scene->init());
}

void UIScene::addToScene(CCNode* node, int zOrder, int tag) {
    if (!node) return;
    // Done before addChild(), which in a running scene enters the node at once.
    if (!dynamic_cast<UIModelLayer*>(node) && !dynamic_cast<UINormalLayer*>(node)) assignChildPriority(node);
    addChild(node, zOrder, tag);
}
