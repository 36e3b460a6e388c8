/*
 * Resolves the configured script path by text handling alone, without checking that the file
 * exists.
 */
#include "core/app/ProjectConfig.h"

std::string ProjectConfig::getScriptFileRealPath() const {
    const std::string& path = m_scriptFile;
    if (!path.empty() && path[0] == '/') return path;
    if (path.empty()) return m_projectDir;
    static const std::string kMacro = "$PROJDIR";
    if (path.compare(0, kMacro.size(), kMacro) == 0) {
        std::string rest = path.substr(kMacro.size());
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        // With no project directory the default becomes the relative "scripts/main.lua"; joining
        // with "/" would make it absolute.
        if (m_projectDir.empty()) return rest;
        char last = m_projectDir.back();
        return (last == '/' || last == '\\') ? m_projectDir + rest : m_projectDir + "/" + rest;
    }
    return path;
}
