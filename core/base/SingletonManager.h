#pragma once
// The registry of managed services. It keeps them in creation order, forwards
// the director's will-exit notification to each (onEngineExit) and deletes
// them in the same order (destroySingleton), at library unload at the latest.
#include <cstddef>
#include <vector>

#include "engine/base/CCObject.h"

namespace Base {

class SingletonDelegate;

class SingletonManager {
public:
    // The one registry (constructed on first use, destroyed at unload).
    static SingletonManager* sharedInstance();

    // Appends a delegate; null and already registered delegates are ignored.
    // The first registration subscribes the exit observer.
    void addSingleton(SingletonDelegate* delegate);
    // unInit() and delete every registered delegate in registration order,
    // then empty the list.
    void destroySingleton();
    // onEngineExit() of every delegate in registration order.
    void onEngineExit();

    size_t count() const { return m_delegates.size(); }

    // Observes registrations (tests, diagnostics): called right after a
    // delegate joined the list, on the registering (main) thread. Null: none.
    typedef void (*RegistrationHook)(SingletonDelegate* delegate);
    static void setRegistrationHook(RegistrationHook hook);
    bool contains(const SingletonDelegate* delegate) const;

    // Subscribes to the director's will-exit notification.
    class ExitObserver : public engine::CCObject {
    public:
        explicit ExitObserver(SingletonManager* manager);
        ~ExitObserver() override;
        void willExit(engine::CCObject* sender);
        void detach() { m_manager = nullptr; }

    private:
        SingletonManager* m_manager;
    };

    ~SingletonManager();

private:
    SingletonManager() = default;
    void doEngineExit();

    std::vector<SingletonDelegate*> m_delegates;
    ExitObserver* m_exitObserver = nullptr;
};

}  // namespace Base
