#pragma once
// The texture cache: one texture per key, shared by everything that shows it.
//
// Keys: images added by path are keyed by their full path (the file
// utilities' lookup); images added as image objects by the key given.
// Lookups try the key as given, then its full path.
//
// Reference counts: the cache holds exactly one reference on each cached
// texture and leaves no autorelease pending on it, so a cached texture that
// nothing else holds has retainCount() 1. Everything else that keeps a
// texture (sprite frames, sprites, snapshots) adds its own one.
//
// Background loading: addImageAsync queues a request. ONE decode thread
// (started on the first request, stopped by the purge) reads and decodes
// the files first in first out; it touches nothing but its two queues (the
// request queue and the result queue, both guarded by m_queueMutex) and
// the thread-safe file utilities and image decoder. The main thread
// delivers completions in a system update of the director's scheduler, in
// request order: a request completes once its own decode and every earlier
// request have completed. Each completion carries its own full path and
// target; a failed decode completes with a null texture (and a log line
// naming the file) and shifts nothing. A path asked for again while its
// decode is pending is decoded once; an image already cached completes at
// the next delivery without a decode. Targets are not retained: a target
// that may go away first cancels its completions (cancelAsyncForTarget).
//
// The purge (the director's purge hook, kCCPurgeOrderTextures) stops the
// decode thread, drops the pending completions without calling them,
// releases every texture and deletes the cache; the next
// sharedTextureCache() starts an empty one.
//
// Main thread only, except for the decode thread described above.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/base/CCObject.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {

class CCDictionary;
class CCImage;

class CCTextureCache : public CCObject {
public:
    static CCTextureCache* sharedTextureCache();
    static void purgeSharedTextureCache();
    // Whether an instance exists (without creating one).
    static bool hasSharedTextureCache();

    // Decodes and caches the image now (or returns the cached one). Null,
    // with a log line naming the file, when it cannot be loaded.
    CCTexture2D* addImage(const std::string& path);

    // (texture or null, full path of the request).
    typedef std::function<void(CCTexture2D* texture, const std::string& fullPath)> AsyncCallback;
    // The target's operation gets the texture (null when the load failed).
    void addImageAsync(const std::string& path, CCObject* target, CallObjectFn operation);
    // The callback gets the texture and the path; target (optional, not
    // retained) names the request for cancelAsyncForTarget.
    void addImageAsync(const std::string& path, AsyncCallback callback, CCObject* target = nullptr);
    // For scripts: the handler is called with (texture or nil, full path) in
    // the completion's turn; the cache owns it until then (a dropped
    // completion releases it too).
    void addImageAsyncForScript(const std::string& path, int scriptHandler);
    // Pending completions of the target are dropped (their decodes still
    // fill the cache). Null cancels nothing.
    void cancelAsyncForTarget(CCObject* target);
    // Requests not yet delivered.
    size_t pendingAsyncCount() const { return m_requests.size(); }
    // Test hook: waits (bounded) until the decode thread has finished every
    // decode asked of it so far; the next frame delivers them. True when it
    // is idle.
    bool waitForPendingDecodes(double timeoutSeconds = 30);
    // Decodes run so far (synchronous and background).
    unsigned long decodeCount() const;

    // Caches a texture made from an image object under key (or returns the
    // one cached under key). Null for an empty image or key.
    CCTexture2D* addUIImage(CCImage* image, const std::string& key);

    CCTexture2D* textureForKey(const std::string& key) const;
    // The key of a cached texture; empty when it is not cached.
    std::string keyForTexture(const CCTexture2D* texture) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(CCTexture2D* texture);
    // Removes every texture only the cache holds (count 1).
    void removeUnusedTextures();
    void removeAllTextures();

    // A new dictionary (the caller owns its one reference) of key →
    // texture, in the order cached; it holds one reference on each texture.
    CCDictionary* snapshotTextures() const;
    // Re-decodes every texture that came from a file (names and identities
    // stay); the GL stand-in's reload runs it.
    void reloadAllTextures();
    // Logs one line per texture and the summary line
    // "CCTextureCache: N textures, B bytes (M MB)".
    void dumpCachedTextureInfo() const;
    unsigned int count() const;
    uint64_t totalBytes() const;

    // Delivers the due completions (the scheduler's system update).
    void update(float dt) override;

private:
    CCTextureCache();
    ~CCTextureCache() override;

    struct Job {
        std::string path;
        unsigned int users = 0;  // requests waiting for it
        bool done = false;
        std::unique_ptr<CCTexturePixels> pixels;  // null when the decode failed
    };
    struct Request {
        std::string path;
        uint64_t job = 0;  // 0: nothing to decode (cached already)
        CCObject* target = nullptr;
        CallObjectFn operation = nullptr;
        AsyncCallback callback;
        bool cancelled = false;
    };
    struct DecodeOrder {
        uint64_t job;
        std::string path;
    };
    struct DecodeResult {
        uint64_t job;
        std::unique_ptr<CCTexturePixels> pixels;
    };

    void queueRequest(Request request);
    void startThread();
    void stopThread();
    void decodeLoop();
    // Decoded pixels of a file (null, logged, on failure). Any thread.
    static std::unique_ptr<CCTexturePixels> decodeFile(const std::string& fullPath);
    CCTexture2D* insert(const std::string& key, CCTexturePixels pixels, const std::string& source);
    void collectResults();

    CCDictionary* m_textures;  // key → texture, one reference each

    // Main thread.
    std::deque<Request> m_requests;
    std::unordered_map<uint64_t, Job> m_jobs;
    std::unordered_map<std::string, uint64_t> m_jobByPath;
    uint64_t m_nextJob = 1;
    unsigned long m_decodes = 0;
    bool m_delivering = false;

    // Shared with the decode thread, guarded by m_queueMutex.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCv;  // new orders, stop
    std::condition_variable m_idleCv;   // orders finished
    std::deque<DecodeOrder> m_orders;
    std::deque<DecodeResult> m_results;
    bool m_busy = false;
    bool m_stop = false;
    unsigned long m_threadDecodes = 0;
    std::thread m_thread;
};

}  // namespace engine
