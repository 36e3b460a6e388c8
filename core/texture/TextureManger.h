#pragma once
// TextureManger decides which textures stay in the engine's texture cache.
//
// Scripts pin images that must never be dropped (cacheTextureWithImage and
// cacheTextureWithPlist, loading them in the background when they are not
// cached yet); layers, scenes and armatures ask, when they go away, for a
// release pass that removes every texture nothing uses any more together
// with the sprite frames of its atlas.
//
// "Unused": a texture whose reference count during the pass is at most its
// piece count + 2 — the texture cache's reference, the pass's snapshot and
// one per sprite frame of its atlas description (its ".plist" beside it).
// Piece counts are computed once per key (reading a description is not
// cheap): a key without a description counts 0; a description without
// frames gives no count yet (looked at again next time), and a texture
// without a count is kept.
//
// Background pins: each request carries its own path to its completion; a
// failed load drops that path from the pending list; a path already pending
// is not requested again. At the engine's exit the pinned dictionary goes
// and the pending completions are detached from the texture cache: nothing
// is pinned or released after that.
//
// Life cycle: a managed singleton, created first at start-up, told of the
// engine's exit, deleted by the registry at unload. Main thread only.
#include <list>
#include <map>
#include <string>

#include "core/base/Singleton.h"
#include "engine/base/CCObject.h"

namespace engine {
class CCDictionary;
class CCTexture2D;
}  // namespace engine

class TextureWatcher;

class TextureManger : public engine::CCObject, public Base::Singleton<TextureManger> {
public:
    // With true, one release pass in the next frame (several requests in a
    // frame share it); with false, a pass now.
    void releaseUnusedTexture(bool deferred);
    void showTextureLog(bool on) { m_showLog = on; }
    bool isTextureLogOn() const { return m_showLog; }
    // The texture cache's summary in the log.
    void dumpCurrentTexture();
    // Whether the text, exactly as given, is a pinned key (keys are full paths).
    bool isImageCached(const char* path) const;
    bool isImageInCache(const char* path) const { return isImageCached(path); }
    unsigned int getCachedImageCount() const;
    void cacheTextureWithImage(const char* path);
    void cacheTextureWithPlist(const char* path);
    void clearCacheWithImage(const char* path);
    void clearCacheWithPlist(const char* path);
    // The developer overlay of cached textures (TextureWatcher.h): with true
    // it is made (held), sized to the window, filled and put over the running
    // scene (a shown one is replaced); with false it is taken away and let go.
    void showTextureWatcher(bool on);
    TextureWatcher* getTextureWatcher() const { return m_watcher; }
    // The key's piece count (computed on first use); 0 for an unknown key.
    unsigned int getFrameCacheRetainCount(const char* key);

    // Paths waiting for their background load, oldest first.
    const std::list<std::string>& pendingPins() const { return m_pending; }

    // Base::SingletonDelegate
    void init() override;
    void unInit() override;
    void onEngineExit() override;

    // The deferred pass (a one-shot update of the director's scheduler).
    void update(float dt) override;

protected:
    friend class Base::Singleton<TextureManger>;
    TextureManger() = default;
    ~TextureManger() override;

private:
    // The atlas image of a description: its ".png", else its ".jpg"; empty
    // when neither exists.
    static std::string atlasImageOf(const char* plist);
    // Makes sure the key has a piece count; false when it has none.
    bool pieceCount(const std::string& key, unsigned int* pieces);
    void pin(const std::string& full, engine::CCTexture2D* texture);
    void onPinLoaded(engine::CCTexture2D* texture, const std::string& full);
    void detach();

    engine::CCDictionary* m_pinned = nullptr;  // full path → texture (retained)
    std::list<std::string> m_pending;
    std::map<std::string, unsigned int> m_pieces;
    TextureWatcher* m_watcher = nullptr;  // retained while shown
    bool m_showLog = false;
    bool m_deferredScheduled = false;
};
