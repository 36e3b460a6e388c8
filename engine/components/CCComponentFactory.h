#pragma once
// The component factory: makes components by class name, as scene files
// name them.
//
// A type name is registered with a creator (registering a name again
// replaces its creator). An alias maps a class name to a registered type
// name; aliases are looked up first, so one creator can serve several
// class names and an alias can also redirect a type name (for instance
// "CCComRender" to a subclass's type). Registered from the start:
//   types   "CCComRender", "CCComAudio", "CCBackgroundAudio" (an audio
//           component playing background music), "CCComAttribute";
//   aliases "CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad",
//           "CCArmature", "GUIComponent" → "CCComRender".
//
// Main thread only.
#include <functional>
#include <map>
#include <string>

namespace engine {

class CCComponent;

class CCComponentFactory {
public:
    // A new autoreleased component, or null.
    typedef std::function<CCComponent*()> Creator;

    static CCComponentFactory* getInstance();
    // Forgets every registration; the next getInstance() starts afresh.
    static void destroyInstance();

    void registerType(const std::string& typeName, Creator creator);
    void unregisterType(const std::string& typeName);
    // `className` makes what `typeName` makes (an empty type name removes
    // the alias).
    void registerAlias(const std::string& className, const std::string& typeName);
    // The type name a class name resolves to (itself when not an alias).
    std::string resolve(const std::string& className) const;
    bool canCreate(const std::string& className) const;
    // Autoreleased, or null (logged) for an unknown class name or a
    // creator that gives nothing.
    CCComponent* createObject(const std::string& className) const;

private:
    CCComponentFactory();
    std::map<std::string, Creator> m_creators;
    std::map<std::string, std::string> m_aliases;
};

}  // namespace engine
