#include "core/app/ApplicationHost.h"

#include <lua.hpp>

#include "core/anim/CCArmatureEx.h"
#include "core/base/SingletonManager.h"
#include "core/texture/AsyncLoaderHelper.h"
#include "core/texture/TextureManger.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSSceneReaderEx.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "core/script/BindingModules.h"
#include "core/update/AutoUpgradeHelper.h"
#include "core/util/TeskPlatformHelper.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/director/GLStandIn.h"
#include "engine/platform/CCAudioEngine.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

const char* const kAppEnterBackgroundNotification = "APP_ENTER_BACKGROUND";
const char* const kAppEnterForegroundNotification = "APP_ENTER_FOREGROUND";
const char* const kComeToForegroundNotification = "event_come_to_foreground";

namespace {
ApplicationHost* g_host = nullptr;
}

ApplicationHost::ApplicationHost() { g_host = this; }

ApplicationHost::~ApplicationHost() {
    engine::CCAudioEngine::end();
    // The layout-reader, scene-reader and timeline extensions (as they join
    // the core), the armature data manager and the asynchronous loader, in
    // that order.
    CCSGUIReaderEx::purgeCCSGUIReaderEx();
    CCSSceneReaderEx::purgeSceneReaderEx();
    engine::DictionaryHelper::purgeDictionaryHelper();
    ActionManagerEx::purgeActionManagerEx();
    engine::CCArmatureDataManager::purgeArmatureDataManager();
    // The armatures' class-wide pool is joined (its pending tasks dropped)
    // once nothing can feed it any more.
    CCArmatureEx::stopAsyncThread();
    AsyncLoaderHelper::purgeInstance();
    if (g_host == this) g_host = nullptr;
}

ApplicationHost* ApplicationHost::sharedHost() { return g_host; }

ApplicationHost* ApplicationHost::nativeInit(int width, int height) {
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    if (!director->getOpenGLView()) {
        engine::CCGLView::sharedOpenGLView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        ApplicationHost* host = g_host ? g_host : new ApplicationHost();
        host->run();
        return host;
    }
    // The GL context was lost and re-created: reload GL state only.
    engine::GLStandIn::initDrawingPrimitives();
    engine::GLStandIn::invalidateStateCache();
    engine::GLStandIn::reloadDefaultShaders();
    engine::GLStandIn::reloadAllTextures();
    engine::CCNotificationCenter::sharedNotificationCenter()->postNotification(kComeToForegroundNotification, nullptr);
    director->setGLDefaultValues();
    return g_host;
}

bool ApplicationHost::applicationDidFinishLaunching() {
    // 1. Director.
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    director->setOpenGLView(engine::CCGLView::sharedOpenGLView());
    director->setProjection(0);
    director->setAnimationInterval(1.0 / 60);

    // 2. Lua engine.
    engine::LuaEngine* luaEngine = engine::LuaEngine::defaultEngine();
    engine::ScriptEngineManager::sharedManager()->setScriptEngine(luaEngine);
    engine::LuaStack* stack = luaEngine->getLuaStack();
    lua_State* L = stack->getLuaState();

    // 3. Services that must exist before any script: the texture manager,
    // created first (it registers itself with the registry).
    TextureManger::getInstance();
    // The package's version values come from Java: read them here, on the
    // main thread, so worker threads are only ever served the cached copy.
    TeskPlatformHelper::prefetch();

    // 4. Resource folder.
    engine::CCFileUtils::sharedFileUtils()->addSearchPath("res/");

    // 5. The upgrade helper exists and is registered before any script.
    AutoUpgradeHelper::getInstance();

    // 6. Binding modules, in their fixed order.
    openBindingModules(L);

    // 7. Start-up script path.
    std::string path = engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(m_config.getScriptFileRealPath());
    // 8. Forward slashes only.
    for (char& c : path)
        if (c == '\\') c = '/';
    m_startupFile = path;

    // 9. The script's folder and its parent join the Lua search path.
    addLuaSearchPaths(path);

    // 10. Publish the start file. Set directly, not by building a chunk from
    // the path: a quote or newline in a path must not become script code.
    lua_pushlstring(L, path.data(), path.size());
    lua_setglobal(L, "__LUA_STARTUP_FILE__");

    // 11. Run it. Its errors go to the script engine's error reporting; the
    // result is kept for the headless shell only.
    if (!engine::CCFileUtils::sharedFileUtils()->isFileExist(path))
        engine::log("[c++][ApplicationHost] start-up script not found: %s", path.c_str());
    m_startupResult = luaEngine->executeScriptFile(path.c_str());
    return true;
}

void ApplicationHost::openBindingModules(lua_State* L) { vorn_open_binding_modules(L); }

void ApplicationHost::addLuaSearchPaths(const std::string& fullPath) {
    engine::LuaStack* stack = engine::LuaEngine::defaultEngine()->getLuaStack();
    size_t pos = fullPath.find_last_of("/\\");
    if (pos == std::string::npos) return;
    std::string dir = fullPath.substr(0, pos);
    // An empty directory (a path at the root) would search the file-system
    // root or the working directory: add only real directories.
    if (dir.empty()) return;
    stack->addSearchPath(dir.c_str());
    size_t parentPos = dir.find_last_of("/\\");
    if (parentPos == std::string::npos) return;
    std::string parent = dir.substr(0, parentPos);
    if (!parent.empty()) stack->addSearchPath(parent.c_str());
}

void ApplicationHost::applicationDidEnterBackground() {
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    director->stopAnimation();
    director->pause();
    engine::CCAudioEngine::sharedEngine()->pauseBackgroundMusic();
    engine::CCAudioEngine::sharedEngine()->pauseAllEffects();
    engine::CCNotificationCenter::sharedNotificationCenter()->postNotification(kAppEnterBackgroundNotification, nullptr);
}

void ApplicationHost::applicationWillEnterForeground() {
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    director->startAnimation();
    director->resume();
    engine::CCAudioEngine::sharedEngine()->resumeBackgroundMusic();
    engine::CCAudioEngine::sharedEngine()->resumeAllEffects();
    engine::CCNotificationCenter::sharedNotificationCenter()->postNotification(kAppEnterForegroundNotification, nullptr);
}
