/*
 * Keeps a process-wide pointer to the application constructed last and lets run() launch each
 * instance once.
 */
#include "engine/director/CCApplication.h"

#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"

namespace engine {

namespace {
CCApplication* g_application = nullptr;
}

CCApplication::CCApplication() {
    if (g_application) log("CCApplication: a second application replaces the live one");
    g_application = this;
}

CCApplication::~CCApplication() {
    // A replaced application destroyed later must not clear the pointer to its successor.
    if (g_application == this) g_application = nullptr;
}

CCApplication* CCApplication::sharedApplication() { return g_application; }

int CCApplication::run() {
    if (m_launched) return 0;
    // Set before the callback, so a nested run() does not launch again.
    m_launched = true;
    return applicationDidFinishLaunching() ? 0 : 1;
}

void CCApplication::setAnimationInterval(double interval) {
    CCDirector::sharedDirector()->setAnimationInterval(interval);
}

}  // namespace engine
