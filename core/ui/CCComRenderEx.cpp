/*
 * Builds a display node from a scene-file element and carries it between owners as a component.
 * The factory makes an empty component, serialize picks a node kind from the resource type and
 * class name and stores the node, and entering an owner puts that node on screen. Moving to
 * another owner goes through attachComponent, which first undoes the old ownership. The attached
 * flag is raised only on enter, so both move methods rely on it to tell a live component from one
 * that is merely owned.
 */
#include "core/ui/CCComRenderEx.h"

#include <rapidjson/document.h>

#include "core/anim/CCArmatureEx.h"
#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCSModelLayer.h"
#include "engine/base/CCLog.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/tilemap/CCTMXTiledMap.h"

using namespace engine;

namespace {

// Copies a text member and reports whether it was there. On a missing member or another type, out
// keeps its old value, so callers must test the result. The explicit length keeps text with
// embedded zero characters whole.
bool renderExText(const rapidjson::Value& v, const char* key, std::string* out) {
    if (!v.IsObject()) return false;
    auto it = v.FindMember(key);
    if (it == v.MemberEnd() || !it->value.IsString()) return false;
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// A missing loader counts as async off, and the instance is only asked for once one exists.
bool renderExAsyncOn() { return AsyncLoaderHelper::hasInstance() && AsyncLoaderHelper::getInstance()->getAsyncMode(); }

// The armature name of an armature file: its "armature_data" array's first
// element's text "name". Empty when the file does not have it.
std::string renderExArmatureName(const std::string& fullPath) {
    std::string text;
    // Oversized files are rejected before parsing, with the same empty result as unreadable ones,
    // so the caller needs a single check.
    if (!CCFileUtils::sharedFileUtils()->readFile(fullPath, &text) || text.size() > kLayoutMaxFileBytes) return "";
    rapidjson::Document doc;
    std::string reason;
    if (!parseLayoutJson(text.data(), text.size(), &doc, &reason)) return "";
    auto data = doc.FindMember("armature_data");
    if (data == doc.MemberEnd() || !data->value.IsArray() || data->value.Empty()) return "";
    std::string name;
    if (!renderExText(data->value[0], "name", &name)) return "";
    return name;
}

// The loader's callbacks need a target; the frame is attached by the loader
// itself, so there is nothing more to do. One for the process (reachable).
class RenderExFrameTarget : public CCObject {
public:
    void frameReady(CCNode*) {}
    static RenderExFrameTarget* instance() {
        static RenderExFrameTarget* target = new RenderExFrameTarget();
        return target;
    }
};

}  // namespace

CCComRenderEx* CCComRenderEx::create() {
    CCComRenderEx* c = new CCComRenderEx();
    return autoreleasedIf(c, c->init());
}

// The name and node are set before init; a null name leaves the one given by the constructor.
CCComRenderEx* CCComRenderEx::createRenderEx(CCNode* node, const char* name) {
    CCComRenderEx* c = new CCComRenderEx();
    if (name) c->setName(name);
    c->setNode(node);
    return autoreleasedIf(c, c->init());
}

void CCComRenderEx::registerWithFactory() {
    CCComponentFactory* factory = CCComponentFactory::getInstance();
    factory->registerType("CCComRenderEx", []() -> CCComponent* { return CCComRenderEx::create(); });
    // Each class name a scene file may use leads to this one type; serialize later tells them
    // apart by the element's own "classname".
    for (const char* alias :
         {"CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature", "GUIComponent", "CCComRender"})
        factory->registerAlias(alias, "CCComRenderEx");
}

void CCComRenderEx::setNode(CCNode* node) {
    if (node == getNode()) return;
    CCComRender::setNode(node);  // retains the new node first
}

void CCComRenderEx::onEnter() {
    // The base puts the node into the owner first; only then does the component count as attached.
    CCComRender::onEnter();
    m_attached = true;
}

// The base onExit is not called, which is why the node stays among the owner's children until
// detachComponent or attachComponent takes it out.
void CCComRenderEx::onExit() { m_attached = false; }

bool CCComRenderEx::detachComponent() {
    CCNode* owner = getOwner();
    if (!owner || !m_attached) return false;
    // The owner may hold the only reference: keep this (and so its node)
    // until the end.
    CCObjectHold hold(this);
    // The owner is still needed after it has dropped the component, to remove the node from its
    // children.
    CCObjectHold holdOwner(owner);
    // Lookup goes by name, and another component may carry the same one. Comparing with this keeps
    // that other component from being removed by mistake.
    if (owner->getComponent(getName().c_str()) != this || !owner->removeComponent(getName().c_str())) return false;
    m_attached = false;
    // The node is taken out only if it is still a child of this owner; one that has since been
    // moved elsewhere is left alone.
    if (CCNode* node = getNode())
        if (node->getParent() == owner) owner->removeChild(node, false);
    return true;
}

bool CCComRenderEx::attachComponent(CCNode* node) {
    if (!node) return false;
    CCNode* owner = getOwner();
    if (node == owner) return true;
    CCObjectHold hold(this);
    if (m_attached) {
        // A failed detach leaves the component with its old owner, so the new node must not add
        // it; the flag tells the caller the state it is still in.
        if (!detachComponent()) return m_attached;
    } else if (owner) {
        // Owned but never entered (or exited): one owner's list at a time.
        CCObjectHold holdOwner(owner);
        if (owner->getComponent(getName().c_str()) == this) owner->removeComponent(getName().c_str());
        // Clears the link when the removal was skipped, as when another component holds this name,
        // or did not clear it itself.
        if (getOwner() == owner) setOwner(nullptr);
        if (CCNode* render = getNode())
            if (render->getParent() == owner) owner->removeChild(render, false);
    }
    node->addComponent(this);
    // Only onEnter raises the flag, so adding to a node that does not enter the component at once
    // returns false although the node was accepted.
    return m_attached;
}

// Expects data to point to a rapidjson value. A false result leaves the previous node in place,
// because setNode runs only at the very end, but the name may already have changed.
bool CCComRenderEx::serialize(void* data) {
    const rapidjson::Value* element = static_cast<const rapidjson::Value*>(data);
    if (!element || !element->IsObject()) return false;
    std::string className, name, path, plist;
    if (!renderExText(*element, "classname", &className)) return false;
    // An unnamed element takes its class name, so a sprite without a name is found as "CCSprite".
    setName(renderExText(*element, "name", &name) ? name.c_str() : className.c_str());
    auto fileDataIt = element->FindMember("fileData");
    if (fileDataIt == element->MemberEnd() || !fileDataIt->value.IsObject()) return false;
    const rapidjson::Value& fileData = fileDataIt->value;
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    bool hasPath = renderExText(fileData, "path", &path) && !path.empty();
    bool hasPlist = renderExText(fileData, "plistFile", &plist) && !plist.empty();
    if (!hasPath && !hasPlist) return false;
    // Resolved before the kind is chosen, so the extension tests and texture cache lookups below
    // work on full paths.
    if (hasPath) path = files->fullPathForFilename(path);
    if (hasPlist) plist = files->fullPathForFilename(plist);
    // Stays -1 when missing or not an integer; that matches neither branch below, so the element
    // is refused.
    int resourceType = -1;
    auto typeIt = fileData.FindMember("resourceType");
    if (typeIt != fileData.MemberEnd() && typeIt->value.IsInt()) resourceType = typeIt->value.GetInt();
    const bool async = renderExAsyncOn();

    CCNode* node = nullptr;
    if (resourceType == 0 && hasPath) {
        if (className == "CCSprite" && path.find(".png") != std::string::npos) {
            // A texture already in the cache needs no background load, so the sprite is made
            // directly even in async mode.
            if (!async || CCTextureCache::sharedTextureCache()->textureForKey(path)) {
                node = CCSprite::create(path);
            } else {
                CCSprite* sprite = CCSprite::create();
                // If the load cannot be started, node stays null and the element fails instead of
                // leaving an empty sprite.
                if (sprite && sprite->initWithFileAsync(path, nullptr, nullptr)) node = sprite;
            }
        } else if (className == "CCTMXTiledMap" && path.find(".tmx") != std::string::npos) {
            node = CCTMXTiledMap::create(path.c_str());
        } else if (className == "CCParticleSystemQuad" && path.find(".plist") != std::string::npos) {
            node = CCParticleSystemQuad::create(path.c_str());
            if (node) node->setPosition(CCPoint(0, 0));
        } else if (className == "CCArmature") {
            std::string armature = renderExArmatureName(path);
            if (armature.empty()) {
                log("read json file[%s] error!\n", path.c_str());
                return false;
            }
            // The armature is created by the name found inside the file, not by the file's name.
            CCArmatureEx* a = CCArmatureEx::createFromJson(armature.c_str(), path.c_str(), async);
            std::string movement;
            if (a && renderExText(*element, "selectedactionname", &movement) && !movement.empty()) {
                // In async mode the movement is handed over as the default animation instead of
                // being played right here, where the images may not have arrived yet.
                if (async) a->setDefaultPlayAnimation(movement.c_str());
                else a->playAnimation(movement.c_str(), false);
            }
            node = a;
        } else if (className == "GUIComponent") {
            CCSNormalLayer* layer = async ? CCSNormalLayer::createAsync(path.c_str(), 0)
                                          : CCSNormalLayer::create(path.c_str());
            if (layer) layer->adapterWithScreen();
            node = layer;
        }
    } else if (resourceType == 1 && className == "CCSprite" && hasPlist) {
        size_t dot = plist.find(".plist");
        if (dot == std::string::npos) return false;
        // For "ui/hero.plist" this gives "ui/hero.png", which serves both as the texture's cache
        // key and as the frame's name.
        const std::string frameName = plist.substr(0, dot) + ".png";
        if (!async || CCTextureCache::sharedTextureCache()->textureForKey(frameName)) {
            // An explicit path wins as the atlas image; without one the image is looked for beside
            // the plist.
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist, hasPath ? path : frameName);
            node = CCSprite::createWithSpriteFrameName(frameName);
        } else {
            CCSprite* sprite = CCSprite::create();
            AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
            if (sprite && loader->loadPlistFile(sprite, plist.c_str(), RenderExFrameTarget::instance(),
                                                VORN_CALL_NODE(RenderExFrameTarget::frameReady)))
                loader->attachSpriteFrame(sprite, frameName.c_str(), RenderExFrameTarget::instance(),
                                          VORN_CALL_NODE(RenderExFrameTarget::frameReady));
            // Closes the plist load on every way through this branch, also when no sprite was made
            // or the load was refused.
            loader->endPlistLoad();
            node = sprite;
        }
    }
    // Reached with null for an unknown class, a wrong extension or a failed creation alike.
    if (!node) return false;
    setNode(node);
    return true;
}
