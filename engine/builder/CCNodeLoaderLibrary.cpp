/*
 * Keeps node loaders in a map keyed by class name, and also implements CCBFile, a node that swaps
 * one tracked child for another. Each map entry owns one reference to its loader:
 * registerCCNodeLoader takes it, and unregisterCCNodeLoader and purge give it back. Lookups hand
 * out the bare pointer without a retain.
 */
#include "engine/builder/CCNodeLoaderLibrary.h"

#include "engine/builder/CCBFile.h"
#include "engine/builder/CCNodeLoader.h"

namespace engine {

namespace {
CCNodeLoaderLibrary* g_sharedLoaderLibrary = nullptr;
}  // namespace

CCNodeLoaderLibrary::~CCNodeLoaderLibrary() { purge(); }

CCNodeLoaderLibrary* CCNodeLoaderLibrary::library() { return autoreleasedIf(new CCNodeLoaderLibrary(), true); }

CCNodeLoaderLibrary* CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary() {
    CCNodeLoaderLibrary* lib = library();
    lib->registerDefaultCCNodeLoaders();
    return lib;
}

CCNodeLoaderLibrary* CCNodeLoaderLibrary::sharedCCNodeLoaderLibrary() {
    if (!g_sharedLoaderLibrary) {
        // Not autoreleased: the global keeps the reference that new gives, and
        // purgeSharedCCNodeLoaderLibrary releases it.
        g_sharedLoaderLibrary = new CCNodeLoaderLibrary();
        g_sharedLoaderLibrary->registerDefaultCCNodeLoaders();
    }
    return g_sharedLoaderLibrary;
}

void CCNodeLoaderLibrary::purgeSharedCCNodeLoaderLibrary() {
    CCNodeLoaderLibrary* lib = g_sharedLoaderLibrary;
    g_sharedLoaderLibrary = nullptr;
    if (lib) lib->release();
}

// A custom loader already held under one of these names is replaced, so call this first and
// register custom loaders afterwards.
void CCNodeLoaderLibrary::registerDefaultCCNodeLoaders() {
    registerCCNodeLoader("CCNode", CCNodeLoader::loader());
    registerCCNodeLoader("CCLayer", CCLayerLoader::loader());
    registerCCNodeLoader("CCLayerColor", CCLayerColorLoader::loader());
    registerCCNodeLoader("CCLayerGradient", CCLayerGradientLoader::loader());
    registerCCNodeLoader("CCSprite", CCSpriteLoader::loader());
    registerCCNodeLoader("CCScale9Sprite", CCScale9SpriteLoader::loader());
    registerCCNodeLoader("CCLabelTTF", CCLabelTTFLoader::loader());
    registerCCNodeLoader("CCLabelBMFont", CCLabelBMFontLoader::loader());
    registerCCNodeLoader("CCMenu", CCMenuLoader::loader());
    registerCCNodeLoader("CCMenuItemImage", CCMenuItemImageLoader::loader());
    registerCCNodeLoader("CCControlButton", CCControlButtonLoader::loader());
    registerCCNodeLoader("CCScrollView", CCScrollViewLoader::loader());
    registerCCNodeLoader("CCParticleSystemQuad", CCParticleSystemQuadLoader::loader());
    registerCCNodeLoader("CCBFile", CCBFileLoader::loader());
}

void CCNodeLoaderLibrary::registerCCNodeLoader(const char* className, CCNodeLoader* loader) {
    if (!className || !*className || !loader) return;
    // For a new name operator[] inserts a null pointer, so there is no old loader to release.
    CCNodeLoader*& slot = m_loaders[className];
    setRetained(slot, loader);
}

void CCNodeLoaderLibrary::unregisterCCNodeLoader(const char* className) {
    if (!className) return;
    auto it = m_loaders.find(className);
    if (it == m_loaders.end()) return;
    CCNodeLoader* loader = it->second;
    m_loaders.erase(it);
    loader->release();
}

CCNodeLoader* CCNodeLoaderLibrary::getCCNodeLoader(const char* className) const {
    if (!className) return nullptr;
    auto it = m_loaders.find(className);
    return it == m_loaders.end() ? nullptr : it->second;
}

void CCNodeLoaderLibrary::purge() {
    // The map is emptied before the first release, so code run by a loader's destruction finds no
    // entry whose loader is already gone.
    std::map<std::string, CCNodeLoader*> loaders;
    loaders.swap(m_loaders);
    for (auto& l : loaders) l.second->release();
}

CCBFile* CCBFile::create() {
    CCBFile* f = new CCBFile();
    return autoreleasedIf(f, f->init());
}

void CCBFile::setCCBFileNode(CCNode* node) {
    if (node == m_fileNode) return;
    if (node) addChild(node);
    // The old node is taken out only while it is still a child here; one that was moved elsewhere
    // is left alone. A null node just removes the old one.
    if (m_fileNode && m_fileNode->getParent() == this) removeChild(m_fileNode, true);
    m_fileNode = node;
}

}  // namespace engine
