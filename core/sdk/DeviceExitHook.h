#pragma once
// Runs a callback when the engine exits (the director's will-exit
// notification), for device services that live as long as the process but
// hold script handlers of one script engine: those handlers die with it.
//
// The subscription is made by subscribe(), which the owner calls whenever it
// stores a handler: the call is cheap when subscribed already, and it also
// follows a notification centre that was purged and made again. Never
// destroyed by its owners (they live until the process ends). Main thread.
#include <functional>

#include "engine/base/CCObject.h"

class DeviceExitHook : public engine::CCObject {
public:
    explicit DeviceExitHook(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}
    ~DeviceExitHook() override;

    void subscribe();

private:
    void willExit(engine::CCObject* sender);
    std::function<void()> m_onExit;
};
