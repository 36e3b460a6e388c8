#pragma once
// Project configuration: where the start-up script is and how the window
// looks. On the phone nothing sets it and the defaults are used.
#include <string>

#include "engine/base/CCGeometry.h"

class ProjectConfig {
public:
    ProjectConfig() = default;

    const std::string& getProjectDir() const { return m_projectDir; }
    void setProjectDir(const std::string& dir) { m_projectDir = dir; }
    const std::string& getScriptFile() const { return m_scriptFile; }
    void setScriptFile(const std::string& file) { m_scriptFile = file; }
    const std::string& getWritablePath() const { return m_writablePath; }
    void setWritablePath(const std::string& path) { m_writablePath = path; }
    const std::string& getPackagePath() const { return m_packagePath; }
    void setPackagePath(const std::string& path) { m_packagePath = path; }
    const engine::CCSize& getFrameSize() const { return m_frameSize; }
    void setFrameSize(const engine::CCSize& size) { m_frameSize = size; }
    float getFrameScale() const { return m_frameScale; }
    void setFrameScale(float scale) { m_frameScale = scale; }
    bool isShowConsole() const { return m_showConsole; }
    void setShowConsole(bool on) { m_showConsole = on; }
    bool isLoadPrecompiledFramework() const { return m_loadPrecompiledFramework; }
    void setLoadPrecompiledFramework(bool on) { m_loadPrecompiledFramework = on; }
    bool isWriteDebugLogToFile() const { return m_writeDebugLogToFile; }
    void setWriteDebugLogToFile(bool on) { m_writeDebugLogToFile = on; }
    const engine::CCPoint& getWindowOffset() const { return m_windowOffset; }
    void setWindowOffset(const engine::CCPoint& offset) { m_windowOffset = offset; }

    // The script file with the project-directory macro expanded:
    //  - an absolute path is used unchanged;
    //  - an empty path gives the project directory;
    //  - "$PROJDIR" + rest gives the project directory + rest (one leading
    //    "/" of the rest removed, and a "/" put between the two when the
    //    directory is non-empty and does not end in one);
    //  - anything else is used unchanged.
    std::string getScriptFileRealPath() const;

private:
    std::string m_projectDir;
    std::string m_scriptFile = "$PROJDIR/scripts/main.lua";
    std::string m_writablePath;
    std::string m_packagePath;
    engine::CCSize m_frameSize = engine::CCSize(960, 640);
    float m_frameScale = 1.0f;
    bool m_showConsole = true;
    bool m_loadPrecompiledFramework = true;
    bool m_writeDebugLogToFile = true;
    engine::CCPoint m_windowOffset;
};
