/*
 * Answers the package getters from one process-wide record. Each getter goes through cached, which
 * takes g_mutex, runs fetch if nothing is stored yet and hands back a copy. fetch asks the Java
 * class when a VM is present and otherwise reads the bridge's settings, filling gaps with
 * defaults. resetCache empties the record under the same lock.
 */
#include "core/util/TeskPlatformHelper.h"

#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "engine/base/CCLog.h"
#include "engine/platform/JniBridge.h"

const char* const TeskPlatformHelper::kJavaClass = "org/vorn/engine/EngineHelper";
const char* const TeskPlatformHelper::kDefaultVersionName = "1.0";
const int TeskPlatformHelper::kDefaultVersionNo = 1;
const char* const TeskPlatformHelper::kDefaultPackageName = "org.vorn.demo";

namespace {

struct PackageInfo {
    std::string versionName;
    int versionNo = 0;
    std::string packageName;
};

std::mutex g_mutex;  // guards g_fetched and g_info
bool g_fetched = false;
PackageInfo g_info;

// Fails only when no number starts the text, leaving the target unchanged; "12abc" gives 12.
// strtoll saturates at 64 bits and the clamp then narrows that, so "3000000000" becomes
// 2147483647.
bool parseInt(const std::string& text, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = static_cast<int>(v);
    return true;
}

// The static "()I" method; the bridge offers only string methods.
int callStaticIntMethod(const char* className, const char* method, int fallback) {
    JNIEnv* env = engine::JniBridge::getEnv();
    if (!env) return fallback;
    // JNI forbids most calls while an exception is pending, so one left by earlier code would
    // spoil the class lookup.
    if (env->ExceptionCheck()) env->ExceptionClear();
    jclass cls = env->FindClass(className);
    if (!cls) {
        // A failed lookup returns null and leaves a Java exception pending, which would otherwise
        // surface in later JNI calls.
        env->ExceptionClear();
        engine::log("[c++][TeskPlatformHelper] Java class %s not found", className);
        return fallback;
    }
    int result = fallback;
    jmethodID m = env->GetStaticMethodID(cls, method, "()I");
    if (!m) {
        env->ExceptionClear();
        engine::log("[c++][TeskPlatformHelper] static method %s.%s()I not found", className, method);
    } else {
        jint v = env->CallStaticIntMethod(cls, m);
        // After a throw the returned number means nothing, so the exception check decides whether
        // it is used.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            engine::log("[c++][TeskPlatformHelper] %s.%s threw a Java exception", className, method);
        } else {
            result = static_cast<int>(v);
        }
    }
    // The class is the only local reference taken here; a method ID is not a reference and needs
    // no release.
    env->DeleteLocalRef(cls);
    return result;
}

PackageInfo fetch() {
    PackageInfo info;
    if (engine::JniBridge::getJavaVM()) {
        // The bridge frees its local references and clears exceptions.
        info.versionName = engine::JniBridge::callStaticStringMethod(TeskPlatformHelper::kJavaClass, "getVersionName");
        // The kDefault values are not applied on the Java path: a failed version call gives 0, not
        // kDefaultVersionNo.
        info.versionNo = callStaticIntMethod(TeskPlatformHelper::kJavaClass, "getVersionCode", 0);
        info.packageName = engine::JniBridge::callStaticStringMethod(TeskPlatformHelper::kJavaClass, "getPackageName");
        return info;
    }
    info.versionName = engine::JniBridge::getSetting("versionName");
    if (info.versionName.empty()) info.versionName = TeskPlatformHelper::kDefaultVersionName;
    if (!parseInt(engine::JniBridge::getSetting("versionCode"), &info.versionNo))
        info.versionNo = TeskPlatformHelper::kDefaultVersionNo;
    info.packageName = engine::JniBridge::getSetting("packageName");
    if (info.packageName.empty()) info.packageName = TeskPlatformHelper::kDefaultPackageName;
    return info;
}

// The cached values, fetched on first use. The fetch runs under the lock so
// that it happens once; nothing it calls comes back here.
PackageInfo cached() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_fetched) {
        g_info = fetch();
        // Set whatever fetch returned, so fallback values are cached as well and stay until
        // resetCache.
        g_fetched = true;
    }
    // The copy is made before the lock is released, so a later reset cannot change what a caller
    // holds.
    return g_info;
}

}  // namespace

std::string TeskPlatformHelper::getPackageVerionName() { return cached().versionName; }

int TeskPlatformHelper::getPackageVersionNo() { return cached().versionNo; }

std::string TeskPlatformHelper::getPackageName() { return cached().packageName; }

void TeskPlatformHelper::prefetch() { cached(); }

void TeskPlatformHelper::resetCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fetched = false;
    g_info = PackageInfo();
}
