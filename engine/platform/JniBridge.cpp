/*
 * Answers string calls either from Java or from a table of fakes, depending on whether a VM
 * pointer is set at the time of the call. The Java path gets an environment for the calling
 * thread, looks up class and method by name on each call, and copies the returned string into
 * UTF-8. Exceptions are cleared on the way, so failures reach the caller as empty text. Settings
 * are a separate table that string calls do not consult.
 */
#include "engine/platform/JniBridge.h"

#include <jni.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "engine/base/CCLog.h"

namespace engine {

namespace {
// String calls search the fakes with this signature, so a fake registered under another one is not
// found by them.
const char* const kStringSignature = "()Ljava/lang/String;";

std::atomic<JavaVM*> g_vm{nullptr};
std::mutex g_mutex;  // guards g_fakes and g_settings
std::map<std::string, std::function<std::string()>> g_fakes;
std::map<std::string, std::string> g_settings;

// Detaches a thread the bridge attached, when that thread exits (a thread
// left attached keeps the VM from shutting down, and aborts on Android).
struct Attachment {
    // Set only on threads that getEnv() attached itself. A thread that Java had already attached
    // keeps null here and is not detached by the bridge.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment t_attachment;

std::string slashed(std::string name) {
    for (char& c : name)
        if (c == '.') c = '/';
    return name;
}

// The line breaks keep the parts apart; without them class "ab" with method "c" would share a key
// with class "a" and method "bc".
std::string fakeKey(const std::string& cls, const std::string& method, const std::string& sig) {
    return slashed(cls) + '\n' + method + '\n' + sig;
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
void appendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// From the string's UTF-16 rather than GetStringUTFChars: the JVM's
// "modified UTF-8" writes NUL as two bytes and characters beyond the basic
// plane as surrogate pairs, which is not UTF-8. Unpaired surrogates become
// U+FFFD.
std::string toUtf8(JNIEnv* env, jstring s) {
    jsize n = env->GetStringLength(s);
    std::vector<jchar> units(static_cast<size_t>(n));
    if (n > 0) env->GetStringRegion(s, 0, n, units.data());
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i skips the second half.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        appendUtf8(u, &out);
    }
    return out;
}

bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}
}  // namespace

void JniBridge::setJavaVM(JavaVM* vm) { g_vm.store(vm, std::memory_order_release); }

JavaVM* JniBridge::getJavaVM() { return g_vm.load(std::memory_order_acquire); }

// A JNIEnv is valid only on the thread it was obtained for, so callers should ask again on each
// thread rather than store it.
JNIEnv* JniBridge::getEnv() {
    JavaVM* vm = getJavaVM();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint r = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (r == JNI_OK) return env;
    if (r == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
            log("JniBridge: cannot attach the thread to the Java VM");
            return nullptr;
        }
        // Recorded only after a successful attach, so the destructor never detaches a thread that
        // was not attached here.
        t_attachment.vm = vm;
        return env;
    }
    log("JniBridge: cannot get the Java environment (error %d)", static_cast<int>(r));
    return nullptr;
}

std::string JniBridge::callStaticStringMethod(const char* className, const char* method) {
    if (!className || !method) {
        log("JniBridge: static call without a class or method name");
        return std::string();
    }
    if (!getJavaVM()) {
        // The function is copied under the lock and run after it is released; the copy also stays
        // valid if another thread clears the registry meanwhile.
        std::function<std::string()> fake;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_fakes.find(fakeKey(className, method, kStringSignature));
            if (it != g_fakes.end()) fake = it->second;
        }
        return fake ? fake() : std::string();
    }
    JNIEnv* env = getEnv();
    if (!env) return std::string();
    // JNI forbids most calls while an exception is pending, so one left by earlier code has to go
    // before the lookups.
    if (clearException(env)) log("JniBridge: cleared a pending Java exception before calling %s.%s", className, method);

    std::string cls = slashed(className);
    jclass c = env->FindClass(cls.c_str());
    if (!c) {
        clearException(env);
        log("JniBridge: Java class %s not found", cls.c_str());
        return std::string();
    }
    jmethodID m = env->GetStaticMethodID(c, method, kStringSignature);
    if (!m) {
        // A failed lookup leaves a Java error pending, which would otherwise surface in whatever
        // Java or JNI code the thread runs next.
        clearException(env);
        env->DeleteLocalRef(c);
        log("JniBridge: static method %s.%s%s not found", cls.c_str(), method, kStringSignature);
        return std::string();
    }
    jobject r = env->CallStaticObjectMethod(c, m);
    std::string out;
    // Checked before the result is used, since the returned reference means nothing after an
    // exception.
    if (clearException(env)) {
        log("JniBridge: %s.%s threw a Java exception", cls.c_str(), method);
    } else if (r) {
        out = toUtf8(env, static_cast<jstring>(r));
    }
    // Local references are normally freed when a native method returns to Java. A thread attached
    // from native code may not do so for a long time, and they would pile up.
    if (r) env->DeleteLocalRef(r);
    env->DeleteLocalRef(c);
    return out;
}

void JniBridge::registerFake(const std::string& className, const std::string& method, const std::string& signature,
                             std::function<std::string()> fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty function removes the entry, and registering the same key again replaces it.
    std::string key = fakeKey(className, method, signature);
    if (fn)
        g_fakes[key] = std::move(fn);
    else
        g_fakes.erase(key);
}

void JniBridge::clearFakes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fakes.clear();
}

void JniBridge::setSetting(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings[key] = value;
}

std::string JniBridge::getSetting(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_settings.find(key);
    // A key that was never set and one set to empty text look the same to the caller.
    return it == g_settings.end() ? std::string() : it->second;
}

void JniBridge::clearSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.clear();
}

}  // namespace engine
