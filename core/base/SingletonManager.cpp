#include "core/base/SingletonManager.h"

#include <algorithm>
#include <thread>

#include "core/base/Singleton.h"
#include "engine/director/CCNotificationCenter.h"

namespace Base {

namespace {
std::thread::id g_mainThread;
bool g_mainThreadKnown = false;
SingletonManager::RegistrationHook g_registrationHook = nullptr;  // main thread only
}  // namespace

void SingletonManager::setRegistrationHook(RegistrationHook hook) { g_registrationHook = hook; }

bool isMainThreadForSingletons() {
    if (!g_mainThreadKnown) {
        g_mainThread = std::this_thread::get_id();
        g_mainThreadKnown = true;
    }
    return g_mainThread == std::this_thread::get_id();
}

SingletonManager* SingletonManager::sharedInstance() {
    // A function-local static: constructed on first use, after the engine
    // exists, not at library load.
    static SingletonManager manager;
    return &manager;
}

SingletonManager::~SingletonManager() {
    if (m_exitObserver) {
        ExitObserver* observer = m_exitObserver;
        m_exitObserver = nullptr;
        observer->detach();
        observer->release();
    }
    destroySingleton();
}

bool SingletonManager::contains(const SingletonDelegate* delegate) const {
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

void SingletonManager::addSingleton(SingletonDelegate* delegate) {
    if (!delegate || contains(delegate)) return;  // a second entry would be deleted twice
    if (!m_exitObserver) m_exitObserver = new ExitObserver(this);
    m_delegates.push_back(delegate);
    if (g_registrationHook) g_registrationHook(delegate);
}

void SingletonManager::destroySingleton() {
    // Work on a local list: a teardown that creates another service appends to
    // the (new) member list instead of invalidating this loop.
    std::vector<SingletonDelegate*> delegates;
    delegates.swap(m_delegates);
    for (SingletonDelegate* d : delegates) {
        d->unInit();
        delete d;
    }
}

void SingletonManager::onEngineExit() { doEngineExit(); }

void SingletonManager::doEngineExit() {
    // By index: a callee may create (append) a service during the loop.
    for (size_t i = 0; i < m_delegates.size(); ++i) m_delegates[i]->onEngineExit();
}

SingletonManager::ExitObserver::ExitObserver(SingletonManager* manager) : m_manager(manager) {
    engine::CCNotificationCenter::sharedNotificationCenter()->addObserver(
        this, VORN_CALL_OBJECT(SingletonManager::ExitObserver::willExit), engine::kDirectorWillExitNotification,
        nullptr);
}

SingletonManager::ExitObserver::~ExitObserver() {
    engine::CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
}

void SingletonManager::ExitObserver::willExit(engine::CCObject*) {
    if (m_manager) m_manager->onEngineExit();
}

}  // namespace Base
