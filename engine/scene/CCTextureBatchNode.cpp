/*
 * Builds and swaps the texture atlas a batch node draws from; m_atlas holds the node's own
 * reference, which the destructor or the next swap gives back.
 */
#include "engine/scene/CCTextureBatchNode.h"

#include "engine/base/CCLog.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

CCTextureBatchNode::CCTextureBatchNode() : CCBlendProtocol(kCCBlendFuncPremultiplied()) {}

CCTextureBatchNode::~CCTextureBatchNode() { safeRelease(m_atlas); }

CCTexture2D* CCTextureBatchNode::getTexture() const { return m_atlas ? m_atlas->getTexture() : nullptr; }

bool CCTextureBatchNode::adoptTexture(CCTexture2D* texture, unsigned int capacity) {
    CCTextureAtlas* atlas = new CCTextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return false;
    }
    // Released only once the new atlas is ready, so a failed init leaves the node as it was. The
    // reference from new passes to m_atlas without another retain.
    safeRelease(m_atlas);
    m_atlas = atlas;
    m_blendFunc = texture->hasPremultipliedAlpha() ? kCCBlendFuncPremultiplied() : kCCBlendFuncAlpha();
    return true;
}

CCTexture2D* CCTextureBatchNode::loadBatchTexture(const std::string& file, const char* kind) {
    CCTexture2D* t = file.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(file);
    if (!t) log("%s: cannot load \"%s\"", kind, file.c_str());
    return t;
}

}  // namespace engine
