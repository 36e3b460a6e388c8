#pragma once
// Localised text by numeric id, answered by a script function that a
// language file defines.
#include <string>

#include "core/base/Singleton.h"

class CppLuaInteraction : public Base::Singleton<CppLuaInteraction> {
public:
    // A null argument keeps the stored value; the file is stored as a full path.
    void setLanguageFileAndFunction(const char* file, const char* function);
    // The text for an id, or "" (id < 1, no Lua engine, missing file, any
    // script error, or a result that is not text). The language file is run
    // again on every lookup, so a switched file takes effect at once.
    std::string getLanaugeById(int id);

    const std::string& languageFile() const { return m_file; }
    const std::string& languageFunction() const { return m_function; }

private:
    friend class Base::Singleton<CppLuaInteraction>;
    CppLuaInteraction() = default;
    std::string m_file;
    std::string m_function;
};
