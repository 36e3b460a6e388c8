#pragma once
// A component attached to a node by name. The node retains its components,
// passes its enter and exit on to them and updates the enabled ones from
// CCNode::update (when the node is scheduled for updates).
//
// serialize(data) reads the component's settings from its element of a
// scene file: `data` is a `const rapidjson::Value*` (a JSON object) or null.
// The base accepts any element and reads nothing; kinds of components
// document their keys (engine/components/FORMAT.md).
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCNode;

class CCComponent : public CCObject {
public:
    static CCComponent* create(const char* name);
    virtual bool init() { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    void update(float dt) override { (void)dt; }
    // True for a non-null element.
    virtual bool serialize(void* data) { return data != nullptr; }

    const std::string& getName() const { return m_name; }
    void setName(const char* name) { m_name = name ? name : ""; }
    CCNode* getOwner() const { return m_owner; }
    void setOwner(CCNode* owner) { m_owner = owner; }  // not retained: the owner holds the component
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    std::string m_name;
    CCNode* m_owner = nullptr;
    bool m_enabled = true;
};

}  // namespace engine
