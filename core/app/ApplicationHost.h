#pragma once
// The one application object: configures the director, installs the Lua
// engine, opens the binding modules and runs the start-up script; forwards
// pause and resume; tears the process-wide services down when destroyed.
#include <string>
#include <vector>

#include "core/app/ProjectConfig.h"

struct lua_State;
#include "engine/director/CCApplication.h"

class ApplicationHost : public engine::CCApplication {
public:
    ApplicationHost();
    ~ApplicationHost() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Replaces the configuration; effective only before launching.
    void setProjectConfig(const ProjectConfig& config) { m_config = config; }
    const ProjectConfig& getProjectConfig() const { return m_config; }

    // The renderer's native-init: the first call (no GL view yet) creates the
    // host and launches it; later calls (a re-created GL context) reload GL
    // state and post "event_come_to_foreground". Returns the host.
    static ApplicationHost* nativeInit(int width, int height);
    // The live host, or null.
    static ApplicationHost* sharedHost();

    // What start-up did, for the headless shell and diagnostics: the start
    // file's full path, the script's result (0 = ran) and its error text.
    const std::string& startupFile() const { return m_startupFile; }
    int startupResult() const { return m_startupResult; }

private:
    void openBindingModules(lua_State* L);
    void addLuaSearchPaths(const std::string& fullPath);

    ProjectConfig m_config;
    std::string m_startupFile;
    int m_startupResult = -1;
};

// The notifications the host posts.
extern const char* const kAppEnterBackgroundNotification;  // "APP_ENTER_BACKGROUND"
extern const char* const kAppEnterForegroundNotification;  // "APP_ENTER_FOREGROUND"
extern const char* const kComeToForegroundNotification;    // "event_come_to_foreground"
