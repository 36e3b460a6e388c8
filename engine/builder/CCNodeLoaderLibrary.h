#pragma once
// A library of node loaders by class name. Registering a name again
// replaces its loader. Loaders are retained.
//
// newDefaultCCNodeLoaderLibrary() holds a loader for every kind the engine
// knows ("CCNode", "CCLayer", "CCLayerColor", "CCLayerGradient", "CCSprite",
// "CCScale9Sprite", "CCLabelTTF", "CCLabelBMFont", "CCMenu", "CCMenuItemImage",
// "CCControlButton", "CCScrollView", "CCParticleSystemQuad", "CCBFile");
// sharedCCNodeLoaderLibrary() is one of those kept for the process (the
// engine's shared library of builder node loaders).
#include <map>
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCNodeLoader;

class CCNodeLoaderLibrary : public CCObject {
public:
    ~CCNodeLoaderLibrary() override;
    static CCNodeLoaderLibrary* library();  // empty
    static CCNodeLoaderLibrary* newDefaultCCNodeLoaderLibrary();  // autoreleased
    static CCNodeLoaderLibrary* sharedCCNodeLoaderLibrary();
    static void purgeSharedCCNodeLoaderLibrary();

    void registerDefaultCCNodeLoaders();
    void registerCCNodeLoader(const char* className, CCNodeLoader* loader);
    void unregisterCCNodeLoader(const char* className);
    CCNodeLoader* getCCNodeLoader(const char* className) const;
    void purge();

private:
    std::map<std::string, CCNodeLoader*> m_loaders;  // retained
};

}  // namespace engine
