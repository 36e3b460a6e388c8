#pragma once
// Starts the real application host on a temporary res/ folder, the way the
// Java shell's native-init would, and tears everything down afterwards, so
// script-level tests run through the real objects.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

struct lua_State;
class ApplicationHost;
class ProjectConfig;

namespace vorn_test {

class ScriptHost {
public:
    // files: (path under res/, content); "scripts/main.lua" is the start-up
    // script. With start false, the caller adjusts the configuration through
    // config() and calls start().
    typedef std::pair<std::string, std::string> File;
    explicit ScriptHost(std::initializer_list<File> files, bool start = true)
        : ScriptHost(std::vector<File>(files), start) {}
    explicit ScriptHost(const std::vector<File>& files, bool start = true);
    ~ScriptHost();

    void start();
    ApplicationHost* host() const { return m_host; }
    ProjectConfig& config();
    lua_State* L() const;
    const TempDir& dir() const { return m_dir; }
    std::string resDir() const { return m_dir.path() + "/res"; }

    // Steps frames of the director with the animation interval.
    void step(int frames = 1);
    // Runs a chunk; returns "" on success or the error text.
    std::string run(const std::string& code);
    // Evaluates an expression to text (tostring).
    std::string eval(const std::string& expression);
    // Ends the director and steps the frame that purges it (will-exit).
    void purge();

private:
    TempDir m_dir;
    ApplicationHost* m_host = nullptr;
    ProjectConfig* m_pendingConfig = nullptr;
    bool m_purged = false;
};

// Resets every process-wide service tests touch (director, script engine,
// managed singletons, file utilities, notification centre, GL view); runs
// the director's purge hooks as a purge would, so the caches start empty.
void resetEngineState();

}  // namespace vorn_test
