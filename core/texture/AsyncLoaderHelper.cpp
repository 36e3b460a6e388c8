/*
 * Groups requests for images and atlas frames into one loader per image path, has the texture
 * cache load each image in the background, then updates the waiting nodes. Atlas requests gather
 * in m_collected until endPlistLoad(); plain images go through m_loadList at once.
 * startLoadImage() hides the nodes and moves loaders into m_loading, and imageArrived() takes a
 * loader out again and runs successStep() on it. A loader's reference travels with its pointer
 * from list to table, so a move needs no retain. Delegates are raw pointers throughout and must be
 * withdrawn with clearLoaderDelegate() before they die.
 */
#include "core/texture/AsyncLoaderHelper.h"

#include <algorithm>
#include <memory>

#include "core/texture/TextureFiles.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

using namespace engine;
using texture_files::fileExists;
using texture_files::fullPathOf;

namespace {

AsyncLoaderHelper* s_instance = nullptr;

// Gives the image expected beside a description: "ui/main.plist" becomes "ui/main.png", and a name
// with no dot just gets ".png" appended.
std::string withPng(const std::string& path) {
    size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".png";
}

// The "frames" dictionary of a description (the caller owns one
// reference); null when it cannot be read or has no frames.
CCDictionary* readFrames(const std::string& plist) {
    CCDictionary* description = CCPlistReader::readDictionaryFile(plist);
    if (!description) return nullptr;
    auto* frames = dynamic_cast<CCDictionary*>(description->objectForKey("frames"));
    // The description owns this dictionary, so it needs its own reference before the description
    // is released below; an empty one counts as no frames.
    if (frames && frames->count() > 0)
        frames->retain();
    else
        frames = nullptr;
    description->release();
    return frames;
}

void releaseAll(std::vector<callback_struct*>& callbacks) {
    for (callback_struct* c : callbacks) c->release();
    callbacks.clear();
}

// Handlers of started loads that have not fired yet (to detach them at the
// purge).
std::vector<LoadCompleteHandler*>& liveHandlers() {
    // Holds plain pointers without a reference; HandlerHold takes each one out before releasing
    // it.
    static std::vector<LoadCompleteHandler*> handlers;
    return handlers;
}

// Releases its handler when the texture cache lets go of the completion,
// whether it ran or was dropped.
struct HandlerHold {
    // Takes over the reference that new gave the handler, so creating a hold does not retain.
    explicit HandlerHold(LoadCompleteHandler* h) : handler(h) {}
    HandlerHold(const HandlerHold&) = delete;
    HandlerHold& operator=(const HandlerHold&) = delete;
    LoadCompleteHandler* handler;
    ~HandlerHold() {
        // Leaves the live list before the release, so the list never keeps a pointer to a handler
        // that may be gone.
        auto& live = liveHandlers();
        live.erase(std::remove(live.begin(), live.end(), handler), live.end());
        handler->release();
    }
};

}  // namespace

// ---- completion callbacks

callback_struct* callback_struct::create(CCNode* node, CCObject* target, CallNodeFn operation) {
    // The result is autoreleased: whoever stores it must retain it, as addWholeImage() and
    // addFrameCallback() do.
    callback_struct* c = new callback_struct();
    c->m_node = node;
    if (node) node->retain();
    c->m_target = target;
    c->m_operation = operation;
    c->autorelease();
    return c;
}

callback_struct::~callback_struct() {
    if (m_node) m_node->release();
}

void callback_struct::execute() {
    // Needs both target and operation; the node may be null and is passed on as it is.
    if (m_target && m_operation) (m_target->*m_operation)(m_node);
}

// ---- loaders

LoaderStruct::~LoaderStruct() {
    if (frames) frames->release();
    releaseAll(wholeImage);
    for (auto& entry : frameCallbacks) releaseAll(entry.second);
}

void LoaderStruct::addWholeImage(callback_struct* callback) {
    callback->retain();
    wholeImage.push_back(callback);
}

void LoaderStruct::addFrameCallback(const std::string& frame, callback_struct* callback) {
    callback->retain();
    // A linear search keeps the names in order of first request, which a map would sort. Requests
    // for "b", "a", "b" give two entries: "b" with two callbacks, then "a" with one.
    for (auto& entry : frameCallbacks)
        if (entry.first == frame) {
            entry.second.push_back(callback);
            return;
        }
    frameCallbacks.push_back({frame, {callback}});
}

bool LoaderStruct::hasFrame(const std::string& name) const { return frames && frames->objectForKey(name); }

void LoaderStruct::startNode(CCNode* node) {
    if (!node) return;
    // On a second start isVisible() would already answer false, and saving that would leave the
    // node hidden for good. The map does not retain the node; the callback waiting on it does.
    savedVisibility.emplace(node, node->isVisible());  // a second start keeps the first value
    node->setVisible(false);
}

void LoaderStruct::startAllNodes() {
    for (callback_struct* c : wholeImage) startNode(c->getNode());
    for (auto& entry : frameCallbacks)
        for (callback_struct* c : entry.second) startNode(c->getNode());
}

void LoaderStruct::restoreNode(CCNode* node) {
    auto it = savedVisibility.find(node);
    if (it == savedVisibility.end()) return;
    node->setVisible(it->second);
    // Erased so that a node with several callbacks is restored once: if its first callback hides
    // it, the second one's restore finds no entry and leaves it hidden.
    savedVisibility.erase(it);
}

void LoaderStruct::addDelegate(AsyncLoadDelegate* delegate) {
    // Removing first keeps the list free of duplicates: adding A to [A, B] gives [B, A].
    removeDelegate(delegate);
    delegates.push_back(delegate);
}

void LoaderStruct::removeDelegate(AsyncLoadDelegate* delegate) {
    delegates.erase(std::remove(delegates.begin(), delegates.end(), delegate), delegates.end());
}

bool LoaderStruct::hasDelegate(AsyncLoadDelegate* delegate) const {
    return std::find(delegates.begin(), delegates.end(), delegate) != delegates.end();
}

// Adds its own references to the other loader's callbacks, so the caller still has to release the
// other loader.
void LoaderStruct::merge(LoaderStruct* other) {
    for (callback_struct* c : other->wholeImage) addWholeImage(c);
    for (auto& entry : other->frameCallbacks)
        for (callback_struct* c : entry.second) addFrameCallback(entry.first, c);
    // The value already here wins. For a node this loader hid while visible, the other loader saw
    // it hidden and saved false; emplace keeps the true.
    for (auto& saved : other->savedVisibility) savedVisibility.emplace(saved.first, saved.second);
    for (AsyncLoadDelegate* d : other->delegates)
        if (!hasDelegate(d)) delegates.push_back(d);
    // The description path comes along with the frames, because successStep() registers the
    // atlas's frames by that path.
    if (!frames && other->frames) {
        frames = other->frames;
        frames->retain();
        plistPath = other->plistPath;
    }
}

// ---- completion handler

void LoadCompleteHandler::onLoaded(CCTexture2D* texture) {
    // The instance of the moment: none after a purge.
    if (AsyncLoaderHelper::hasInstance()) AsyncLoaderHelper::getInstance()->imageArrived(m_imagePath, texture);
}

// ---- the helper

AsyncLoaderHelper* AsyncLoaderHelper::getInstance() {
    if (!s_instance) {
        s_instance = new AsyncLoaderHelper();
        s_instance->init();
    }
    return s_instance;
}

bool AsyncLoaderHelper::hasInstance() { return s_instance != nullptr; }

void AsyncLoaderHelper::init() { setAsyncImageHook(this); }

void AsyncLoaderHelper::purgeInstance() {
    if (!s_instance) return;
    AsyncLoaderHelper* instance = s_instance;
    // Cleared before the delete, so a completion that fires during destruction finds no instance
    // instead of a half-destroyed one.
    s_instance = nullptr;
    delete instance;
}

AsyncLoaderHelper::~AsyncLoaderHelper() {
    // Another object may have been installed as the hook since init(); that one is left in place.
    if (asyncImageHook() == this) setAsyncImageHook(nullptr);
    // Started loads still queued in the texture cache are detached.
    if (CCTextureCache::hasSharedTextureCache()) {
        // Walked over a copy: a cancelled completion destroys its HandlerHold, which erases from
        // the live list during the loop.
        std::vector<LoadCompleteHandler*> live = liveHandlers();
        for (LoadCompleteHandler* h : live) CCTextureCache::sharedTextureCache()->cancelAsyncForTarget(h);
    }
    for (LoaderStruct* l : m_loadList) l->release();
    for (LoaderStruct* l : m_collected) l->release();
    for (auto& entry : m_loading) entry.second->release();
}

LoaderStruct* AsyncLoaderHelper::findIn(const std::vector<LoaderStruct*>& list, const std::string& image) const {
    for (LoaderStruct* l : list)
        if (l->imagePath == image) return l;
    return nullptr;
}

bool AsyncLoaderHelper::isRegistered(AsyncLoadDelegate* delegate) const {
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

void AsyncLoaderHelper::announce(LoaderStruct* loader) {
    // A delegate may unregister itself or others while being told, so the walk uses a copy and
    // each pointer is looked up before it is called. isRegistered() compares addresses only and
    // never touches the object.
    std::vector<AsyncLoadDelegate*> delegates = m_delegates;
    for (AsyncLoadDelegate* d : delegates)
        if (isRegistered(d)) d->onAddImageLoad(loader->imagePath.c_str());
    // Reads the current list, not the copy, so a delegate that left during the calls above is not
    // attached to the loader.
    for (AsyncLoadDelegate* d : m_delegates) loader->addDelegate(d);
}

bool AsyncLoaderHelper::loadPlistFile(CCNode* node, const char* plistPath, CCObject* target, CallNodeFn operation) {
    std::string full = fullPathOf(plistPath);
    if (!fileExists(full)) return false;
    std::string image = withPng(full);
    if (CCTextureCache::sharedTextureCache()->textureForKey(image)) return false;  // the builder uses it directly
    // Atlas requests wait only with a target and an operation.
    bool wants = node && target && operation;
    // The image path is the key, so an atlas and a plain request for the same picture share one
    // loader. The load list, the started loads and the collected atlases are searched before a new
    // loader is made.
    LoaderStruct* loader = findIn(m_loadList, image);
    if (loader) {
        // No hiding here: a queued loader hides its nodes when startLoadImage() reaches it.
        if (wants) loader->addWholeImage(callback_struct::create(node, target, operation));
    } else {
        auto started = m_loading.find(image);
        loader = started != m_loading.end() ? started->second : findIn(m_collected, image);
        if (loader) {
            if (wants) {
                loader->addWholeImage(callback_struct::create(node, target, operation));
                // A started loader has already hidden its nodes, so a late one is hidden here. For
                // a collected loader this only comes early: startAllNodes() later keeps the
                // visibility saved now.
                loader->startNode(node);
            }
        } else {
            CCDictionary* frames = readFrames(full);
            if (!frames || !fileExists(image)) {
                if (frames) frames->release();
                return false;  // nothing to load: the node stays as it is
            }
            loader = new LoaderStruct();
            loader->plistPath = full;
            loader->imagePath = image;
            // The loader takes over the reference returned by readFrames() and releases it in its
            // destructor.
            loader->frames = frames;
            if (wants) loader->addWholeImage(callback_struct::create(node, target, operation));
            m_collected.push_back(loader);  // the list's reference
        }
    }
    // A loader made for the plain image learns the atlas's frames, so that
    // they are added when it arrives and frame requests can wait with it.
    if (!loader->frames) {
        loader->frames = readFrames(full);
        // Without readable frames the path stays empty, and successStep() then treats the load as
        // a plain image.
        if (loader->frames) loader->plistPath = full;
    }
    announce(loader);
    // A request without node, target or operation still loads the atlas and is announced to the
    // delegates, but answers false because no callback was stored.
    return wants;
}

// A null node still loads the image and tells the delegates; it just adds no callback, so the
// operation does not run. A missing file returns before anything is announced.
void AsyncLoaderHelper::loadCCSpriteFile(CCNode* node, const char* imagePath, CCObject* target,
                                         CallNodeFn operation) {
    std::string full = fullPathOf(imagePath);
    if (!fileExists(full)) return;
    if (LoaderStruct* queued = findIn(m_loadList, full)) {
        if (node) queued->addWholeImage(callback_struct::create(node, target, operation));
        announce(queued);
        return;
    }
    auto started = m_loading.find(full);
    if (started != m_loading.end()) {
        if (node) {
            started->second->addWholeImage(callback_struct::create(node, target, operation));
            // This load has started and will not walk its nodes again, so the node is hidden now.
            started->second->startNode(node);
        }
        announce(started->second);
        return;
    }
    // An atlas of this build shows the same image: wait with it (the node
    // is hidden when that loader starts).
    if (LoaderStruct* collected = findIn(m_collected, full)) {
        if (node) collected->addWholeImage(callback_struct::create(node, target, operation));
        announce(collected);
        return;
    }
    LoaderStruct* loader = new LoaderStruct();
    loader->imagePath = full;
    if (node) loader->addWholeImage(callback_struct::create(node, target, operation));
    m_loadList.push_back(loader);
    // Announced before the start, so the loader already carries its delegates when its completion
    // comes.
    announce(loader);
    startLoadImage();
}

bool AsyncLoaderHelper::attachSpriteFrame(CCNode* node, const char* frameName, CCObject* target,
                                          CallNodeFn operation) {
    if (!frameName) return false;
    // The first atlas that lists the frame takes the request, collected ones before started ones.
    // False means no such atlas lists it, and nothing was stored.
    for (LoaderStruct* l : m_collected)
        if (l->hasFrame(frameName)) {
            l->addFrameCallback(frameName, callback_struct::create(node, target, operation));
            return true;
        }
    for (auto& entry : m_loading)
        if (entry.second->hasFrame(frameName)) {
            entry.second->addFrameCallback(frameName, callback_struct::create(node, target, operation));
            return true;
        }
    return false;
}

void AsyncLoaderHelper::endPlistLoad() {
    // The pointers carry their references into the load list, so clearing the collected list
    // releases nothing.
    m_loadList.insert(m_loadList.end(), m_collected.begin(), m_collected.end());
    m_collected.clear();
    startLoadImage();
}

void AsyncLoaderHelper::startLoadImage() {
    while (!m_loadList.empty()) {
        LoaderStruct* loader = m_loadList.front();
        m_loadList.erase(m_loadList.begin());
        // Hiding comes before the merge check, so merge() can hand these nodes' saved visibility
        // to the loader already running.
        loader->startAllNodes();
        auto existing = m_loading.find(loader->imagePath);
        if (existing != m_loading.end()) {
            // Already loading: one loader serves both.
            existing->second->merge(loader);
            // The merge took its own references, so the one held by the load list ends here.
            loader->release();
            continue;
        }
        // Entered before the load is requested, because imageArrived() ignores a path that is not
        // in this table.
        m_loading[loader->imagePath] = loader;
        LoadCompleteHandler* handler = new LoadCompleteHandler(loader->imagePath);
        liveHandlers().push_back(handler);
        // HandlerHold cannot be copied, but a shared_ptr to it can, which keeps the lambda
        // copyable. The handler is released once, with the last copy.
        auto hold = std::make_shared<HandlerHold>(handler);
        // The handler is also passed as the load's target, the key by which the destructor cancels
        // loads still queued.
        CCTextureCache::sharedTextureCache()->addImageAsync(
            loader->imagePath, [hold](CCTexture2D* texture, const std::string&) { hold->handler->onLoaded(texture); },
            handler);
    }
}

void AsyncLoaderHelper::imageArrived(const std::string& imagePath, CCTexture2D* texture) {
    auto it = m_loading.find(imagePath);
    if (it == m_loading.end()) return;
    LoaderStruct* loader = it->second;
    // Out of the table first: the delegates told below see their load done.
    m_loading.erase(it);
    // Listed here so that clearLoaderDelegate(), when called from a callback, still reaches this
    // loader although it has left the table.
    m_completing.push_back(loader);
    successStep(loader, texture);
    m_completing.erase(std::find(m_completing.begin(), m_completing.end(), loader));
    loader->release();
}

void AsyncLoaderHelper::successStep(LoaderStruct* loader, CCTexture2D* texture) {
    loader->retain();
    // With no texture delivered, one already cached under the same path still counts as a success.
    if (!texture) texture = CCTextureCache::sharedTextureCache()->textureForKey(loader->imagePath);
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // Must come before the frame callbacks below, which look their frames up in this cache.
    if (texture && !loader->plistPath.empty()) frameCache->addSpriteFramesWithFile(loader->plistPath);

    std::vector<callback_struct*> whole = loader->wholeImage;
    // Callbacks may cause more to be added to the loader. The copy keeps the walk steady, and the
    // extra references keep callbacks and their nodes alive until it ends.
    for (callback_struct* c : whole) c->retain();
    for (callback_struct* c : whole) {
        CCNode* node = c->getNode();
        if (node) {
            // Restored before the callback runs, so an operation that sets visibility has the last
            // word.
            loader->restoreNode(node);
            if (texture) {
                if (auto* nine = dynamic_cast<CCScale9Sprite*>(node)) {
                    CCSpriteBatchNode* batch = CCSpriteBatchNode::create(loader->imagePath, 9);
                    if (batch) nine->initWithBatchNode(batch, CCRect(), CCRect());
                } else if (auto* sprite = dynamic_cast<CCSprite*>(node)) {
                    sprite->reinitWithTexture(texture);
                }
            }
        }
        c->execute();
    }
    for (callback_struct* c : whole) c->release();

    auto frameCallbacks = loader->frameCallbacks;
    for (auto& entry : frameCallbacks)
        for (callback_struct* c : entry.second) c->retain();
    for (auto& entry : frameCallbacks) {
        // Looked up once per name for all its callbacks. After a failed load it stays null even if
        // the cache holds a frame of that name, so the nodes keep their content.
        CCSpriteFrame* frame = texture ? frameCache->findSpriteFrame(entry.first) : nullptr;
        for (callback_struct* c : entry.second) {
            CCNode* node = c->getNode();
            if (node) {
                loader->restoreNode(node);
                if (frame) {
                    if (auto* nine = dynamic_cast<CCScale9Sprite*>(node)) {
                        // Saved across the re-initialisation and set again, so a node laid out at
                        // 200 by 80 keeps that size whatever the frame's own size is.
                        CCSize preferred = nine->getPreferredSize();
                        nine->initWithSpriteFrame(frame);
                        nine->setPreferredSize(preferred);
                    } else if (auto* sprite = dynamic_cast<CCSprite*>(node)) {
                        sprite->reinitWithSpriteFrame(frame);
                    }
                }
            }
            // Runs even without a node or a frame, so a requester counting its callbacks is not
            // left waiting.
            c->execute();
        }
    }
    for (auto& entry : frameCallbacks)
        for (callback_struct* c : entry.second) c->release();

    std::vector<AsyncLoadDelegate*> delegates = loader->delegates;
    // Told last, once all nodes are updated. The check uses the loader's own list, so a delegate
    // dropped with removeDelegate() on the helper is still told; only clearLoaderDelegate() stops
    // that.
    for (AsyncLoadDelegate* d : delegates)
        if (loader->hasDelegate(d)) d->onLoadImageComplete(loader->imagePath.c_str());
    loader->release();
}

bool AsyncLoaderHelper::addDelegate(AsyncLoadDelegate* delegate) {
    if (!delegate) return false;
    // Worked out before the removal below, which would make every delegate look new.
    bool added = !isRegistered(delegate);
    removeDelegate(delegate);
    m_delegates.push_back(delegate);
    return added;
}

void AsyncLoaderHelper::removeDelegate(AsyncLoadDelegate* delegate) {
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
}

// Loaders keep their own delegate lists, copied by announce(), so leaving the helper's list is not
// enough for a delegate about to be destroyed.
void AsyncLoaderHelper::clearLoaderDelegate(AsyncLoadDelegate* delegate) {
    removeDelegate(delegate);
    for (LoaderStruct* l : m_loadList) l->removeDelegate(delegate);
    for (LoaderStruct* l : m_collected) l->removeDelegate(delegate);
    for (auto& entry : m_loading) entry.second->removeDelegate(delegate);
    for (LoaderStruct* l : m_completing) l->removeDelegate(delegate);
}

bool AsyncLoaderHelper::isLoaderDelegateComplete(AsyncLoadDelegate* delegate) const {
    if (!delegate) return true;
    // Counts started loads only, not collected or queued ones. With images a and b started, a
    // delegate asking from its completion call for a gets false; asking from the later one for b
    // gets true, since that loader has left the table.
    for (const auto& entry : m_loading)
        if (entry.second->hasDelegate(delegate)) return false;
    return true;
}
