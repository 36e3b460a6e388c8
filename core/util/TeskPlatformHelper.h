#pragma once
// What native code needs to know about the installed application package:
// its version name (the updaters name their per-version upgrade folder after
// it), version number and package name. Not visible to scripts.
//
// The three values are fetched once and cached; any thread may then read
// them. The start-up calls prefetch() on the main thread, so the Java calls
// run there: on the device a worker thread attached to the VM would see only
// the system's classes. A read that comes before prefetch() fetches on the
// calling thread (the Java bridge attaches and later detaches it). One mutex
// guards the cache.
//
// With a Java VM, the values come from static methods of the engine's Java
// utility class, kJavaClass ("org/vorn/engine/EngineHelper"):
//     static String getVersionName();
//     static int    getVersionCode();
//     static String getPackageName();
// Every local reference is freed; an exception is cleared and logged.
//
// Without a VM (the headless host, tests) they come from the Java bridge's
// settings, which the host or a test sets (engine::JniBridge::setSetting):
//     "versionName"  the version name;   default "1.0"
//     "versionCode"  the version number; default 1 (read as a base-10
//                    integer, clamped to 32 bits; text that is no number
//                    gives the default)
//     "packageName"  the package name;   default "org.vorn.demo"
// The defaults are what an unconfigured debug build of the demo reports.
// resetCache() forgets the values, so the next read fetches again (tests,
// and a host that changes the settings after start-up).
#include <string>

class TeskPlatformHelper {
public:
    static const char* const kJavaClass;
    static const char* const kDefaultVersionName;
    static const int kDefaultVersionNo;
    static const char* const kDefaultPackageName;

    static std::string getPackageVerionName();
    static int getPackageVersionNo();
    static std::string getPackageName();

    // Fetches the values now unless they are cached (main thread, start-up).
    static void prefetch();
    static void resetCache();

private:
    TeskPlatformHelper() = delete;
};
