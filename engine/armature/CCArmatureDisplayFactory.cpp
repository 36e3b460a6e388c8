/*
 * Turns a skin description, a kind plus a name, into a sprite node, or re-skins a node made
 * earlier. Creation and re-skinning pass the same check before a node is touched, then meet in
 * setDisplayData, which loads the picture. The static shorthands go through the replaceable shared
 * factory.
 */
#include "engine/armature/CCArmatureDisplayFactory.h"

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/textures/CCSpriteFrameCache.h"

namespace engine {

namespace {
CCArmatureDisplayFactory g_default;
// Not owned; null means g_default is in use.
CCArmatureDisplayFactory* g_factory = nullptr;

bool canMake(const CCDisplayData& data) {
    if (data.name.empty()) {
        log("CCArmatureDisplayFactory: a display needs a name");
        return false;
    }
    // Only image files are checked for existence. A sprite frame missing from the cache passes, so
    // createDisplay can still return a node for it.
    if (data.kind == CCDisplayData::Image && !CCFileUtils::sharedFileUtils()->isFileExist(data.name)) {
        log("CCArmatureDisplayFactory: image file '%s' not found", data.name.c_str());
        return false;
    }
    return true;
}
}  // namespace

CCArmatureDisplayNode* CCArmatureDisplayNode::create(const CCDisplayData& data) {
    CCArmatureDisplayNode* node = new CCArmatureDisplayNode();
    if (!node->init()) return autoreleasedIf(node, false);
    node->setDisplayData(data);
    return autoreleasedIf(node, true);
}

void CCArmatureDisplayNode::setDisplayData(const CCDisplayData& data) {
    // Stored before the lookup, so kind and name are kept even when no frame is found.
    m_data = data;
    if (data.kind == CCDisplayData::SpriteFrame) {
        if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(data.name))
            reinitWithSpriteFrame(frame);
    } else if (data.kind == CCDisplayData::Image) {
        reinitWithFile(data.name);
    }
}

CCNode* CCArmatureDisplayFactory::createDisplay(const CCDisplayData& data) {
    if (!canMake(data)) return nullptr;
    return CCArmatureDisplayNode::create(data);
}

bool CCArmatureDisplayFactory::reskinDisplay(CCNode* node, const CCDisplayData& data) {
    // The cast gives null for a null node or one of another class, and both tests run before any
    // change, so a refused node keeps its skin.
    CCArmatureDisplayNode* display = dynamic_cast<CCArmatureDisplayNode*>(node);
    if (!display || !canMake(data)) return false;
    display->setDisplayData(data);
    return true;
}

CCArmatureDisplayFactory* CCArmatureDisplayFactory::sharedFactory() { return g_factory ? g_factory : &g_default; }

void CCArmatureDisplayFactory::setSharedFactory(CCArmatureDisplayFactory* factory) { g_factory = factory; }

CCNode* CCArmatureDisplayFactory::displayForSpriteFrame(const std::string& frameName) {
    CCDisplayData d;
    d.kind = CCDisplayData::SpriteFrame;
    d.name = frameName;
    // createDisplay is virtual, so a replacement factory serves this call too.
    return sharedFactory()->createDisplay(d);
}

CCNode* CCArmatureDisplayFactory::displayForImage(const std::string& imageFile) {
    CCDisplayData d;
    d.kind = CCDisplayData::Image;
    d.name = imageFile;
    return sharedFactory()->createDisplay(d);
}

}  // namespace engine
