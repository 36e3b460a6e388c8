#pragma once
// Small persistent key-value store ("UserDefault.txt" in the writable path).
//
// Values live in memory; flush() writes the file (purgeSharedUserDefault()
// flushes too). The file is read when the shared instance is created.
//
// File format (UTF-8 or any bytes, one entry a line, keys sorted):
//     # vorn UserDefault 1
//     key=value
// In keys and values, "\" is written "\\", a line feed "\n", and every
// other byte below 0x20, 0x7F, "=" and "#" as "\xHH" (two upper-case hex
// digits), so any text round-trips, the first "=" of a line always ends the
// key, and no entry line starts like a comment. Blank lines and lines
// starting with "#" are ignored; a malformed line is skipped with a log line.
//
// Every value is stored as text: bools as "true"/"false", numbers in a form
// that reads back exactly. A getter returns its default when the key is
// absent or its text does not read as the requested type.
//
// One mutex guards the entries, so any thread may read and write.
#include <map>
#include <mutex>
#include <string>

namespace engine {

class CCUserDefault {
public:
    static CCUserDefault* sharedUserDefault();
    // Flushes (when changed) and deletes the instance.
    static void purgeSharedUserDefault();
    // The file's path under the current writable path.
    static std::string filePath();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.0f);
    double getDoubleForKey(const char* key, double defaultValue = 0.0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);

    bool hasKey(const char* key);
    void removeKey(const char* key);

    // Writes the file (creating the writable folder); false on failure.
    bool flush();

    CCUserDefault(const CCUserDefault&) = delete;
    CCUserDefault& operator=(const CCUserDefault&) = delete;

private:
    CCUserDefault();
    ~CCUserDefault() = default;
    void load();
    bool lookup(const char* key, std::string* out);
    void set(const char* key, const std::string& value);

    std::mutex m_mutex;       // guards m_values and m_dirty
    std::mutex m_flushMutex;  // serializes flush(); taken before m_mutex
    std::map<std::string, std::string> m_values;
    std::string m_path;
    bool m_dirty = false;
};

}  // namespace engine
