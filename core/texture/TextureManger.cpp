/*
 * Holds references to pinned textures and runs the pass that throws unused ones out of the
 * engine's texture cache. A pin request resolves its path, then takes the texture straight from
 * the cache or waits in m_pending until onPinLoaded() stores it in m_pinned. The release pass
 * compares a texture's reference count with the number from pieceCount() and drops it when nothing
 * extra holds it and it is not pinned. m_pinned exists from init() until detach(); once it is
 * null, pinning and releasing do nothing.
 */
#include "core/texture/TextureManger.h"

#include <algorithm>
#include <vector>

#include "core/texture/TextureFiles.h"
#include "core/texture/TextureWatcher.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/scene/CCScene.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

using namespace engine;
using texture_files::fileExists;
using texture_files::fullPathOf;

namespace {

// Everything from the last "." replaced by `ext`; empty for a key without ".".
std::string withExtension(const std::string& key, const char* ext) {
    // For example, "ui/main.png" with ".plist" becomes "ui/main.plist".
    size_t dot = key.rfind('.');
    if (dot == std::string::npos) return std::string();
    return key.substr(0, dot) + ext;
}

}  // namespace

void TextureManger::init() {
    m_pinned = CCDictionary::create();
    m_pinned->retain();
}

// The three ways out share detach(), which may run more than once: the pointers are nulled and the
// flag is reset, so a second call has nothing left to release.
TextureManger::~TextureManger() { detach(); }

void TextureManger::unInit() { detach(); }

void TextureManger::onEngineExit() { detach(); }

void TextureManger::detach() {
    // Completions still queued in the texture cache would pin into a
    // released dictionary, or call a deleted manager.
    if (CCTextureCache::hasSharedTextureCache()) CCTextureCache::sharedTextureCache()->cancelAsyncForTarget(this);
    m_pending.clear();
    if (m_deferredScheduled) {
        if (CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler())
            scheduler->unscheduleAllForTarget(this);
        m_deferredScheduled = false;
    }
    if (m_watcher) {
        m_watcher->release();  // the scene it is in goes with the engine
        m_watcher = nullptr;
    }
    if (m_pinned) {
        m_pinned->release();
        m_pinned = nullptr;
    }
}

// ---- pins

bool TextureManger::isImageCached(const char* path) const {
    return m_pinned && path && m_pinned->objectForKey(path) != nullptr;
}

unsigned int TextureManger::getCachedImageCount() const { return m_pinned ? m_pinned->count() : 0; }

void TextureManger::pin(const std::string& full, CCTexture2D* texture) {
    // The dictionary takes its own reference, so a pin adds one to the texture's count.
    if (m_pinned && texture) m_pinned->setObject(texture, full);
}

void TextureManger::cacheTextureWithImage(const char* path) {
    if (!m_pinned) return;
    std::string full = fullPathOf(path);
    if (full.empty() || m_pinned->objectForKey(full)) return;
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    if (CCTexture2D* texture = cache->textureForKey(full)) {
        pin(full, texture);
        return;
    }
    if (std::find(m_pending.begin(), m_pending.end(), full) != m_pending.end()) return;  // asked already
    // Listed before the load is requested, because onPinLoaded() ignores a path it does not find
    // here. The last argument below, this, is the target by which detach() cancels the load.
    m_pending.push_back(full);
    cache->addImageAsync(
        full, [this](CCTexture2D* texture, const std::string& loaded) { onPinLoaded(texture, loaded); }, this);
}

void TextureManger::onPinLoaded(CCTexture2D* texture, const std::string& full) {
    // Each completion names its own path: a failed load takes only its own
    // request off the list.
    auto it = std::find(m_pending.begin(), m_pending.end(), full);
    if (it == m_pending.end()) return;
    m_pending.erase(it);
    if (texture) pin(full, texture);
}

std::string TextureManger::atlasImageOf(const char* plist) {
    std::string full = fullPathOf(plist);
    size_t at = full.rfind("plist");
    if (at == std::string::npos) return std::string();
    // For "ui/main.plist" the stem is "ui/main.", dot included, so "ui/main.png" is tried first
    // and "ui/main.jpg" only when that is absent.
    std::string stem = full.substr(0, at);
    for (const char* ext : {"png", "jpg"})
        if (fileExists(stem + ext)) return stem + ext;
    return std::string();
}

void TextureManger::cacheTextureWithPlist(const char* path) {
    std::string image = atlasImageOf(path);
    if (!image.empty()) cacheTextureWithImage(image.c_str());
}

// Takes away the pin only; the texture stays in the cache until a release pass finds it unused.
void TextureManger::clearCacheWithImage(const char* path) {
    if (!m_pinned) return;
    std::string full = fullPathOf(path);
    if (!full.empty()) m_pinned->removeObjectForKey(full);
}

void TextureManger::clearCacheWithPlist(const char* path) {
    std::string image = atlasImageOf(path);
    if (!image.empty() && m_pinned) m_pinned->removeObjectForKey(image);
}

// ---- release

bool TextureManger::pieceCount(const std::string& key, unsigned int* pieces) {
    auto known = m_pieces.find(key);
    if (known != m_pieces.end()) {
        *pieces = known->second;
        return true;
    }
    std::string plist = withExtension(key, ".plist");
    if (plist.empty()) return false;
    if (!fileExists(plist)) {
        // The zero is remembered, so the disk is not asked again for this key.
        m_pieces[key] = 0;
        *pieces = 0;
        return true;
    }
    CCDictionary* description = CCPlistReader::readDictionaryFile(plist);
    if (!description) return false;
    unsigned int frames = 0;
    if (CCDictionary* dict = dynamic_cast<CCDictionary*>(description->objectForKey("frames"))) frames = dict->count();
    // dict belongs to description, so its count has to be read before this release.
    description->release();
    if (frames == 0) return false;  // looked at again next time
    // The release pass allows one reference per frame, so the frames must be in the frame cache
    // before it reads the texture's count.
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist);
    m_pieces[key] = frames;
    *pieces = frames;
    return true;
}

// Zero stands both for an image without a description and for a key that has no count yet. The
// first call for a key may load its sprite frames through pieceCount().
unsigned int TextureManger::getFrameCacheRetainCount(const char* key) {
    unsigned int pieces = 0;
    return key && pieceCount(key, &pieces) ? pieces : 0;
}

void TextureManger::releaseUnusedTexture(bool deferred) {
    if (deferred) {
        if (m_deferredScheduled) return;
        if (CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler()) {
            scheduler->scheduleUpdateForTarget(this, 0, false);
            // Set only when the update is really scheduled; without a scheduler the request is
            // dropped and a later one can try again.
            m_deferredScheduled = true;
        }
        return;
    }
    if (!m_pinned) return;  // after the engine's exit nothing is released
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCDictionary* snapshot = cache->snapshotTextures();
    std::vector<std::string> victims;
    for (const std::string& key : snapshot->allKeys()) {
        auto* texture = static_cast<CCTexture2D*>(snapshot->objectForKey(key));
        unsigned int pieces = 0;
        if (!texture || !pieceCount(key, &pieces)) continue;
        // Read after pieceCount(), which may just have loaded frames that refer to this texture.
        // With 10 frames and one sprite using it, the count is 1 + 1 + 10 + 1 = 13, above 12, so
        // it stays. Read before the frames were loaded, it would be 3 and a texture in use would
        // go.
        unsigned int count = texture->retainCount();
        if (count <= pieces + 2) {
            // The count alone does not protect a pin: with 10 pieces but no frames loaded, a
            // pinned texture has a count of 3, well under 12.
            if (m_pinned->objectForKey(key)) continue;
            victims.push_back(key);
            if (m_showLog)
                log("[remove plist file] name=[%s] texture=[%d], pieces=[%d]", key.c_str(), int(count), int(pieces));
        } else if (m_showLog) {
            log("name=[%s], count=[%d], piece=[%d]", key.c_str(), int(count), int(pieces));
        }
    }
    // The snapshot lets go first, so it no longer keeps the victims alive when the cache and the
    // frames drop them.
    snapshot->release();
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const std::string& key : victims) {
        cache->removeTextureForKey(key);
        std::string plist = withExtension(key, ".plist");
        if (fileExists(plist)) frames->removeSpriteFramesFromFile(plist);
    }
}

void TextureManger::update(float) {
    // Unscheduling makes the update one-shot; clearing the flag lets a request made from here on
    // schedule another pass.
    if (CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler())
        scheduler->unscheduleUpdateForTarget(this);
    m_deferredScheduled = false;
    releaseUnusedTexture(false);
}

void TextureManger::dumpCurrentTexture() { CCTextureCache::sharedTextureCache()->dumpCachedTextureInfo(); }

void TextureManger::showTextureWatcher(bool on) {
    if (m_watcher) {
        // The member is cleared first, so getTextureWatcher() does not hand out an overlay that is
        // being taken down. The reference behind old keeps it alive through its removal.
        TextureWatcher* old = m_watcher;
        m_watcher = nullptr;
        old->unInitTextureWatcherLayer();
        old->release();
    }
    if (!on || !m_pinned) return;
    m_watcher = TextureWatcher::create();
    if (!m_watcher) return;
    // create() returns an autoreleased object; this reference keeps it, even when no scene is
    // running to hold it.
    m_watcher->retain();
    if (engine::CCScene* scene = CCDirector::sharedDirector()->getRunningScene())
        scene->addChild(m_watcher, 100000);
}
