#pragma once
// The asynchronous loader: during an asynchronous build (a layout, a scene
// file, an armature) every node that waits for an image, or for a sprite
// frame of an atlas, is collected and hidden; each texture is loaded once
// in the background by the texture cache; when it arrives the waiting nodes
// are re-initialised with it, shown again exactly as they were, their
// requesters' callbacks run and the load delegates are told.
//
// A loader (one per texture) moves: collected list (atlases during a
// build) → load list → loading table (started) → success step → released.
// A single image skips the collected list and starts at once.
//
// Rules that keep it sound:
//   - each whole-image callback runs exactly once per load;
//   - a node's visibility is restored only when its load hid it, and a node
//     hidden twice keeps the visibility it had the first time;
//   - a request for an image whose loader is collected but not started
//     attaches to that loader; a loader never replaces another one under the
//     same image: the two merge;
//   - when the texture or frame did not arrive (a failed load), the nodes
//     are not re-initialised, but their visibility, callbacks and delegates
//     are still served, so loading progress completes;
//   - callbacks and delegates are walked over copies, each delegate checked
//     to be still registered before its call, and the loader is kept alive
//     through its success step;
//   - a completion that arrives after purgeInstance finds no instance and
//     is ignored.
// The loader does not retain targets: a builder that passes a target keeps
// it alive until its callbacks have run. Nodes are retained by their
// callbacks.
//
// A process-wide instance (getInstance / purgeInstance), not a managed
// singleton; it installs itself as the engine's asynchronous-image hook.
// Main thread only; the only background work is the texture cache's.
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"
#include "engine/textures/CCAsyncImageHook.h"

namespace engine {
class CCDictionary;
class CCNode;
class CCTexture2D;
}  // namespace engine

// What layers and scenes implement to follow their loads.
class AsyncLoadDelegate {
public:
    virtual ~AsyncLoadDelegate() = default;
    // A texture was added to the loads this delegate waits for.
    virtual void onAddImageLoad(const char* path) {}
    // A texture it waited for has arrived (or failed).
    virtual void onLoadImageComplete(const char* path) {}
};

// A completion: the node (retained), and the target's operation that takes
// the node (either may be absent).
class callback_struct : public engine::CCObject {
public:
    static callback_struct* create(engine::CCNode* node, engine::CCObject* target, engine::CallNodeFn operation);
    ~callback_struct() override;
    void execute();
    engine::CCNode* getNode() const { return m_node; }

private:
    engine::CCNode* m_node = nullptr;
    engine::CCObject* m_target = nullptr;
    engine::CallNodeFn m_operation = nullptr;
};

// One texture being loaded and everything that waits for it.
class LoaderStruct : public engine::CCObject {
public:
    ~LoaderStruct() override;

    std::string imagePath;  // full path; the loader's key
    std::string plistPath;  // empty for a single image
    engine::CCDictionary* frames = nullptr;  // the description's "frames" (retained)
    std::vector<callback_struct*> wholeImage;  // retained
    // frame name → callbacks (retained), in the order the names came.
    std::vector<std::pair<std::string, std::vector<callback_struct*>>> frameCallbacks;
    std::map<engine::CCNode*, bool> savedVisibility;
    std::vector<AsyncLoadDelegate*> delegates;

    void addWholeImage(callback_struct* callback);
    void addFrameCallback(const std::string& frame, callback_struct* callback);
    bool hasFrame(const std::string& name) const;
    // Hides the node, remembering its visibility the first time.
    void startNode(engine::CCNode* node);
    void startAllNodes();
    // Restores the visibility the node had when its load hid it; nothing
    // for a node this loader never hid.
    void restoreNode(engine::CCNode* node);
    // Moves the delegate to the end of the list (added when missing).
    void addDelegate(AsyncLoadDelegate* delegate);
    void removeDelegate(AsyncLoadDelegate* delegate);
    bool hasDelegate(AsyncLoadDelegate* delegate) const;
    // Takes over everything another loader of the same image waits for.
    void merge(LoaderStruct* other);
};

// The background completion of one started load: looks up the current
// instance when it fires.
class LoadCompleteHandler : public engine::CCObject {
public:
    explicit LoadCompleteHandler(const std::string& imagePath) : m_imagePath(imagePath) {}
    void onLoaded(engine::CCTexture2D* texture);

private:
    std::string m_imagePath;
};

class AsyncLoaderHelper : public engine::CCAsyncImageHook {
public:
    static AsyncLoaderHelper* getInstance();
    static bool hasInstance();
    // Releases every loader, empties the lists and destroys the instance.
    static void purgeInstance();

    void init();

    void setAsyncMode(bool on) { m_asyncMode = on; }
    bool getAsyncMode() const { return m_asyncMode; }

    // True when the callback was registered (it then runs when the atlas
    // is in, or its load failed); false when the request was refused (no
    // such plist, no frames in it, no image beside it, the image already
    // cached, or no node, target or operation): no callback will come.
    bool loadPlistFile(engine::CCNode* node, const char* plistPath, engine::CCObject* target,
                       engine::CallNodeFn operation);
    void loadCCSpriteFile(engine::CCNode* node, const char* imagePath, engine::CCObject* target,
                          engine::CallNodeFn operation);
    bool attachSpriteFrame(engine::CCNode* node, const char* frameName, engine::CCObject* target,
                           engine::CallNodeFn operation);
    // Moves the collected atlas loaders to the load list and starts them.
    void endPlistLoad();

    // True when the delegate was not registered before (it moves to the end
    // either way).
    bool addDelegate(AsyncLoadDelegate* delegate);
    void removeDelegate(AsyncLoadDelegate* delegate);
    // Removes it from the list and from every loader.
    void clearLoaderDelegate(AsyncLoadDelegate* delegate);
    // True when the delegate is null or no started load carries it.
    bool isLoaderDelegateComplete(AsyncLoadDelegate* delegate) const;

    // The texture of a started load has arrived (main thread).
    void imageArrived(const std::string& imagePath, engine::CCTexture2D* texture);

    // Inspection (tests, tools).
    size_t loadListSize() const { return m_loadList.size(); }
    size_t collectedSize() const { return m_collected.size(); }
    size_t loadingSize() const { return m_loading.size(); }
    const std::vector<AsyncLoadDelegate*>& delegates() const { return m_delegates; }

    // engine::CCAsyncImageHook
    bool isAsyncMode() const override { return m_asyncMode; }
    void loadSpriteFile(engine::CCNode* node, const std::string& imagePath, engine::CCObject* target,
                        engine::CallNodeFn operation) override {
        loadCCSpriteFile(node, imagePath.c_str(), target, operation);
    }
    bool attachSpriteFrame(engine::CCNode* node, const std::string& frameName, engine::CCObject* target,
                           engine::CallNodeFn operation) override {
        return attachSpriteFrame(node, frameName.c_str(), target, operation);
    }

private:
    AsyncLoaderHelper() = default;
    ~AsyncLoaderHelper() override;

    void startLoadImage();
    void successStep(LoaderStruct* loader, engine::CCTexture2D* texture);
    // Tells the delegates of the helper and copies them into the loader.
    void announce(LoaderStruct* loader);
    LoaderStruct* findIn(const std::vector<LoaderStruct*>& list, const std::string& image) const;
    bool isRegistered(AsyncLoadDelegate* delegate) const;

    std::vector<LoaderStruct*> m_loadList;   // retained
    std::vector<LoaderStruct*> m_collected;  // retained
    std::map<std::string, LoaderStruct*> m_loading;  // image path → loader (retained)
    std::vector<LoaderStruct*> m_completing;         // in their success step (held by it)
    std::vector<AsyncLoadDelegate*> m_delegates;
    bool m_asyncMode = false;
};
