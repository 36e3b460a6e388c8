/*
 * Keeps one unowned pointer to the installed hook; asynchronous mode counts as off while none is
 * set.
 */
#include "engine/textures/CCAsyncImageHook.h"

namespace engine {

namespace {
CCAsyncImageHook* g_hook = nullptr;  // main thread only
}

CCAsyncImageHook* asyncImageHook() { return g_hook; }
void setAsyncImageHook(CCAsyncImageHook* hook) { g_hook = hook; }
bool isAsyncImageMode() { return g_hook && g_hook->isAsyncMode(); }

}  // namespace engine
