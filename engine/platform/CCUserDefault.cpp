/*
 * Keeps settings as text in a sorted map, with typed getters and setters that convert at the edge
 * and go through lookup() and set(). Creating the shared instance loads the file; changes then
 * stay in memory, marked by m_dirty, until flush() writes the whole map again. Locks are taken in
 * the order instance mutex, flush mutex, entry mutex, and the entry mutex is not held during file
 * access.
 */
#include "engine/platform/CCUserDefault.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {
// Starts with "#", so load() skips it like a comment.
const char* const kHeader = "# vorn UserDefault 1";
CCUserDefault* g_userDefault = nullptr;
std::mutex g_userDefaultMutex;  // guards creation and purge of the instance

// Appends to out without clearing it, which lets flush() build the file in one string. The
// unsigned char matters: bytes from 0x80 up would otherwise be negative where char is signed, and
// pass the test for control characters. "a=b" becomes "a\x3Db".
void escapeTo(const std::string& in, std::string* out) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : in) {
        if (c == '\\') {
            *out += "\\\\";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c < 0x20 || c == 0x7F || c == '=' || c == '#') {
            *out += "\\x";
            *out += hex[c >> 4];
            *out += hex[c & 15];
        } else {
            *out += static_cast<char>(c);
        }
    }
}

// Returns -1 for a non-digit. Lower case is accepted too, although escapeTo writes upper case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses escapeTo. On false, out holds the part decoded so far and must not be used.
bool unescape(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i >= in.size()) return false;
        if (in[i] == '\\') {
            *out += '\\';
        } else if (in[i] == 'n') {
            *out += '\n';
        } else if (in[i] == 'x' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            *out += static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            // Moves to the second digit; the loop's own ++i then steps past it.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Whole text must be the number (surrounding blanks allowed).
bool parseLong(const std::string& s, long long* v) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    *v = strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

// The range error is not consulted, so text beyond the range of double reads as infinity. The
// "inf" and "nan" that snprintf writes for such values are accepted as well.
bool parseDouble(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}
}  // namespace

// Loading happens under the mutex, so no caller receives an instance that is still being filled.
// The pointer stays valid until purgeSharedUserDefault().
CCUserDefault* CCUserDefault::sharedUserDefault() {
    std::lock_guard<std::mutex> lock(g_userDefaultMutex);
    if (!g_userDefault) {
        g_userDefault = new CCUserDefault();
        g_userDefault->load();
    }
    return g_userDefault;
}

void CCUserDefault::purgeSharedUserDefault() {
    std::lock_guard<std::mutex> lock(g_userDefaultMutex);
    if (!g_userDefault) return;
    bool dirty;
    {
        // This lock must end before flush(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> inner(g_userDefault->m_mutex);
        dirty = g_userDefault->m_dirty;
    }
    if (dirty) g_userDefault->flush();
    delete g_userDefault;
    g_userDefault = nullptr;
}

std::string CCUserDefault::filePath() { return CCFileUtils::sharedFileUtils()->getWritablePath() + "UserDefault.txt"; }

// The path is fixed here; a writable path changed later takes effect with the next instance.
CCUserDefault::CCUserDefault() : m_path(filePath()) {}

// Runs before the instance is handed out, so it takes no lock. It fills m_values directly, leaving
// m_dirty false.
void CCUserDefault::load() {
    std::string text;
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    if (!fu->isFileExist(m_path) || !fu->readFile(m_path, &text)) return;
    size_t pos = 0;
    unsigned lineNo = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The last line may lack a line feed; pos then passes the end and the loop stops.
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // Accepts files saved with CR LF. A carriage return belonging to a value is stored as
        // "\x0D" and is not lost here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string key, value;
        // Splitting comes before unescaping, so an escaped "=" stays in the key: "a\x3Db=1" gives
        // key "a=b" and value "1".
        if (eq == std::string::npos || !unescape(line.substr(0, eq), &key) || !unescape(line.substr(eq + 1), &value)) {
            log("CCUserDefault: skipping malformed line %u of %s", lineNo, m_path.c_str());
            continue;
        }
        // When a key appears twice, the later line wins.
        m_values[key] = value;
    }
}

// Copies the value while locked, so callers hold no reference into the map. When the key is
// absent, out is untouched.
bool CCUserDefault::lookup(const char* key, std::string* out) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    *out = it->second;
    return true;
}

void CCUserDefault::set(const char* key, const std::string& value) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(key);
    // Storing an equal value does not mark a change, which spares purgeSharedUserDefault() a
    // write.
    if (it != m_values.end() && it->second == value) return;
    m_values[key] = value;
    m_dirty = true;
}

// "1" and "0" also count, so a key set as integer 1 reads as true. The match is exact: "TRUE" or
// "2" gives the default.
bool CCUserDefault::getBoolForKey(const char* key, bool defaultValue) {
    std::string s;
    if (!lookup(key, &s)) return defaultValue;
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    return defaultValue;
}

int CCUserDefault::getIntegerForKey(const char* key, int defaultValue) {
    std::string s;
    long long v;
    // The wider type lets 3000000000 be recognised as out of range and give the default, instead
    // of being cut to 32 bits. v is examined after a successful parse.
    if (!lookup(key, &s) || !parseLong(s, &v) || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return static_cast<int>(v);
}

float CCUserDefault::getFloatForKey(const char* key, float defaultValue) {
    std::string s;
    double v;
    if (!lookup(key, &s) || !parseDouble(s, &v)) return defaultValue;
    return static_cast<float>(v);
}

double CCUserDefault::getDoubleForKey(const char* key, double defaultValue) {
    std::string s;
    double v;
    if (!lookup(key, &s) || !parseDouble(s, &v)) return defaultValue;
    return v;
}

std::string CCUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    std::string s;
    return lookup(key, &s) ? s : defaultValue;
}

void CCUserDefault::setBoolForKey(const char* key, bool value) { set(key, value ? "true" : "false"); }

void CCUserDefault::setIntegerForKey(const char* key, int value) { set(key, std::to_string(value)); }

void CCUserDefault::setFloatForKey(const char* key, float value) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));  // 9 digits read back any float exactly
    set(key, buf);
}

void CCUserDefault::setDoubleForKey(const char* key, double value) {
    // The longest finite result has 24 characters, such as "-2.2250738585072014e-308".
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", value);  // 17 digits read back any double exactly
    set(key, buf);
}

void CCUserDefault::setStringForKey(const char* key, const std::string& value) { set(key, value); }

// True for a stored empty string too, and for text that a typed getter would refuse.
bool CCUserDefault::hasKey(const char* key) {
    std::string s;
    return lookup(key, &s);
}

void CCUserDefault::removeKey(const char* key) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_values.erase(key)) m_dirty = true;
}

// Takes a snapshot of the entries under m_mutex and writes it after releasing the lock, so getters
// and setters do not wait for the disk. It writes even when nothing has changed.
bool CCUserDefault::flush() {
    // One flush at a time, so an older snapshot never lands after a newer one.
    std::lock_guard<std::mutex> flushLock(m_flushMutex);
    std::string text = kHeader;
    text += '\n';
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& kv : m_values) {
            escapeTo(kv.first, &text);
            text += '=';
            escapeTo(kv.second, &text);
            text += '\n';
        }
        // Cleared together with the snapshot: a set() during the write marks the store changed
        // again and is not forgotten.
        m_dirty = false;
    }
    if (CCFileUtils::sharedFileUtils()->writeFile(m_path, text)) return true;
    // The snapshot did not reach the file, so the entries count as unsaved again and a later purge
    // retries the write.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = true;
    return false;
}

}  // namespace engine
