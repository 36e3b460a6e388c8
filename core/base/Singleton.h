#pragma once
// Managed singletons: a service exists once per process, is created by its
// first getInstance() (always on the main thread), told of the engine's exit
// and destroyed by the registry in creation order.
#include <cassert>
#include <thread>

#include "core/base/SingletonManager.h"

namespace Base {

class SingletonDelegate {
public:
    virtual ~SingletonDelegate() {}
    virtual void init() {}          // right after construction
    virtual void unInit() {}        // right before destruction
    virtual void onEngineExit() {}  // the engine is about to exit
};

// The main thread is the thread that created the first managed service.
bool isMainThreadForSingletons();

template <class T>
class Singleton : public SingletonDelegate {
public:
    static T* getInstance() {
        if (!s_instance) {
            // Creation takes no lock: the first call must come from the main thread.
            assert(isMainThreadForSingletons() && "first getInstance() off the main thread");
            T* created = new T();
            s_instance = created;
            created->init();
            SingletonManager::sharedInstance()->addSingleton(created);
        }
        return s_instance;
    }
    static bool hasInstance() { return s_instance != nullptr; }

protected:
    Singleton() {}
    // Reset the pointer when the registry deletes the service, so a later
    // service's teardown asking for it gets a fresh one, never a freed one.
    ~Singleton() override {
        if (s_instance && static_cast<Singleton<T>*>(s_instance) == this) s_instance = nullptr;
    }

private:
    static T* s_instance;
};

template <class T>
T* Singleton<T>::s_instance = nullptr;

}  // namespace Base

// Scripts know the delegate base by its plain name.
typedef Base::SingletonDelegate SingletonDelegate;
