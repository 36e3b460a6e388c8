#pragma once
// A component that forwards its life cycle to one script handler, with one
// text argument: "enter" and "update" (after the base behaviour), "exit"
// (before it) and "serialize" (after it; the base result is returned). Calls
// happen only while a handler is set and a Lua engine is installed.
//
// The component owns its handler (released when replaced, unregistered or
// when the component goes) and stays alive across each handler call, so a
// handler may remove it from its owner.
//
// Main thread only.
#include "engine/scene/CCComponent.h"

class CCComponentEx : public engine::CCComponent {
public:
    CCComponentEx() { setName("CCComponentEx"); }
    ~CCComponentEx() override;

    // Autoreleased, named `name` ("CCComponentEx" for null).
    static CCComponentEx* create(const char* name);

    // Unregisters the previous handler first.
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();
    int getScriptHandler() const { return m_handler; }

    void onEnter() override;
    void onExit() override;
    void update(float delta) override;
    bool serialize(void* data) override;

private:
    void callScriptHandler(const char* event);
    int m_handler = 0;
};
