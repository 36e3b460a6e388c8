/*
 * Turns a class name into a component in two steps: resolve maps it through the aliases, then the
 * creator registered for the resulting type name is called. The constructor fills both maps, so
 * the built-in kinds are known from the first getInstance call on.
 */
#include "engine/components/CCComponentFactory.h"

#include "engine/base/CCLog.h"
#include "engine/components/CCComAttribute.h"
#include "engine/components/CCComAudio.h"
#include "engine/components/CCComRender.h"

namespace engine {

namespace {
CCComponentFactory* g_componentFactory = nullptr;
}

CCComponentFactory* CCComponentFactory::getInstance() {
    if (!g_componentFactory) g_componentFactory = new CCComponentFactory();
    return g_componentFactory;
}

void CCComponentFactory::destroyInstance() {
    // Pointers obtained from getInstance earlier are invalid after this.
    delete g_componentFactory;
    g_componentFactory = nullptr;
}

CCComponentFactory::CCComponentFactory() {
    registerType("CCComRender", []() -> CCComponent* { return CCComRender::create(); });
    registerType("CCComAudio", []() -> CCComponent* { return CCComAudio::create(); });
    registerType("CCBackgroundAudio", []() -> CCComponent* {
        CCComAudio* audio = CCComAudio::create();
        if (audio) {
            // Set here so that the component plays as music even if serialize is not called on it.
            audio->setBackgroundMusic(true);
            audio->setName("CCBackgroundAudio");
        }
        return audio;
    });
    registerType("CCComAttribute", []() -> CCComponent* { return CCComAttribute::create(); });
    for (const char* alias : {"CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature", "GUIComponent"})
        registerAlias(alias, "CCComRender");
}

void CCComponentFactory::registerType(const std::string& typeName, Creator creator) {
    // An empty std::function is refused because calling it in createObject would throw.
    if (typeName.empty() || !creator) return;
    m_creators[typeName] = std::move(creator);
}

void CCComponentFactory::unregisterType(const std::string& typeName) { m_creators.erase(typeName); }

void CCComponentFactory::registerAlias(const std::string& className, const std::string& typeName) {
    if (className.empty()) return;
    // A name aliased to itself needs no entry, since resolve returns unlisted names unchanged.
    if (typeName.empty() || typeName == className)
        m_aliases.erase(className);
    else
        m_aliases[className] = typeName;
}

std::string CCComponentFactory::resolve(const std::string& className) const {
    // One step only, not a chain: "CCSprite" gives "CCComRender", but a name aliased to "CCSprite"
    // gives "CCSprite", which has no creator unless one is registered under that name.
    auto it = m_aliases.find(className);
    return it == m_aliases.end() ? className : it->second;
}

bool CCComponentFactory::canCreate(const std::string& className) const {
    return m_creators.count(resolve(className)) != 0;
}

CCComponent* CCComponentFactory::createObject(const std::string& className) const {
    auto it = m_creators.find(resolve(className));
    if (it == m_creators.end()) {
        log("CCComponentFactory: no component type for class name \"%s\"", className.c_str());
        return nullptr;
    }
    Creator creator = it->second;  // a creator may register types
    return creator();
}

}  // namespace engine
