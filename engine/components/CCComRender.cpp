/*
 * Carries a node for the component's owner: serialize builds it from a scene-file element or a
 * caller passes it in, setNode retains it, and onEnter makes it a child of the owner. The
 * component keeps its own reference until another node is set or it is destroyed, so the node
 * survives being removed from its parent.
 */
#include "engine/components/CCComRender.h"

#include "engine/base/CCLog.h"
#include "engine/components/ComponentJson.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCSprite.h"
#include "engine/tilemap/CCTMXTiledMap.h"

namespace engine {

CCComRender::~CCComRender() { safeRelease(m_render); }

CCComRender* CCComRender::create() {
    CCComRender* c = new CCComRender();
    return autoreleasedIf(c, c->init());
}

CCComRender* CCComRender::create(CCNode* node, const char* name) {
    CCComRender* c = new CCComRender();
    if (name) c->setName(name);
    c->setNode(node);
    return autoreleasedIf(c, c->init());
}

void CCComRender::setNode(CCNode* node) { setRetained(m_render, node); }

void CCComRender::onEnter() {
    CCNode* owner = getOwner();
    // A node already under this owner needs nothing, so entering again after onExit, which leaves
    // the child in place, does not add it twice.
    if (!owner || !m_render || m_render->getParent() == owner) return;
    if (m_render->getParent()) {
        log("CCComRender \"%s\": its node has another parent; not added", getName().c_str());
        return;
    }
    owner->addChild(m_render);
}

void CCComRender::onExit() {}

bool CCComRender::serialize(void* data) {
    const rapidjson::Value* element = static_cast<const rapidjson::Value*>(data);
    std::string className, name, path;
    if (!element || !element->IsObject() || !component_json::text(element, "classname", &className)) return false;
    setName(component_json::text(element, "name", &name) ? name.c_str() : className.c_str());
    const rapidjson::Value* fileData = component_json::member(element, "fileData");
    if (!fileData || !component_json::text(fileData, "path", &path) || path.empty()) return false;
    double resourceType = 0;
    component_json::number(fileData, "resourceType", &resourceType);
    // resourceType stays 0 when the key is absent or not a number, so such elements pass; other
    // numbers are refused.
    if (resourceType != 0) return false;
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
    CCNode* node = nullptr;
    if (className == "CCSprite") {
        node = CCSprite::create(full);
    } else if (className == "CCTMXTiledMap") {
        node = CCTMXTiledMap::create(full.c_str());
    } else if (className == "CCParticleSystemQuad") {
        node = CCParticleSystemQuad::create(full.c_str());
        if (node) node->setPosition(CCPoint(0, 0));
    }
    // Null means the class name was none of the three above or the create call gave nothing. The
    // node held before stays, but the name has already been set.
    if (!node) return false;
    setNode(node);
    return true;
}

}  // namespace engine
