#pragma once
// The SDK kit's own bridge to the Java VM (the engine's JniBridge serves the
// engine; the kit keeps its own VM reference, set by the library's load hook).
//
// Every Java call of the kit goes through a Scope: it gets the calling
// thread's environment, attaching the thread only for the scope when it was
// not attached (and detaching it again at the end), and opens a local
// reference frame that it pops at the end, so no local reference of a call
// outlives it, on any path.
//
// Classes are resolved once and kept as global references: FindClass on a
// thread that native code attached sees only the system class loader, which
// cannot find the game's classes. setJavaVM (called on the Java thread that
// loads the library) resolves the kit's class "comSdk/ComSdkImpl" right away
// when it can; otherwise the first call from a Java-created thread does.
//
// Text: JNI's UTF conversions use modified UTF-8 (NUL as C0 80, characters
// beyond the basic plane as two 3-byte surrogates). Texts are converted
// both ways so that standard UTF-8 round-trips; invalid bytes become U+FFFD.
//
// Exceptions: checkException() after every lookup and call logs the pending
// exception with the caller's context and clears it: its class name only,
// and its message too in debug mode (setDebugLogging, which the SDK kit's
// debug mode switches). A message can carry anything the Java side was given
// (the SDK's app key among it), so it never reaches a release log.
//
// Threads: the VM pointer is atomic; one mutex guards the class cache.
#include <jni.h>

#include <string>

// A found method: the environment it was found with, its class (a global
// reference owned by the helper's cache, never deleted by the caller) and
// its id.
struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

class JniInterfaceHelper {
public:
    static const char* const kSdkClass;  // "comSdk/ComSdkImpl"

    // Null drops the VM (and the cached classes): every call then fails
    // softly and the kit answers its defaults.
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // A Java call's frame on the calling thread. env() is null when there is
    // no VM, the thread cannot be attached or the frame cannot be opened.
    class Scope {
    public:
        explicit Scope(int localCapacity = 16);
        ~Scope();
        JNIEnv* env() const { return m_env; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        JavaVM* m_vm = nullptr;
        JNIEnv* m_env = nullptr;
        bool m_attached = false;
        bool m_framed = false;
    };

    // The class as a cached global reference (null when it cannot be found;
    // the NoClassDefFoundError is logged and cleared).
    static jclass getClassID(JNIEnv* env, const char* className);
    // Fills info for a static / instance method; false (exception cleared)
    // when the class or the method cannot be found.
    static bool getStaticMethodInfo(JniMethodInfo& info, JNIEnv* env, const char* className, const char* methodName,
                                    const char* signature);
    static bool getMethodInfo(JniMethodInfo& info, JNIEnv* env, const char* className, const char* methodName,
                              const char* signature);

    // True when an exception was pending: logged as "<context>: <class>"
    // ("<context>: <class>: <message>" in debug mode) and cleared.
    static bool checkException(JNIEnv* env, const char* context);
    // Whether exception messages are logged; off by default. Any thread.
    static void setDebugLogging(bool on);
    static bool debugLogging();

    // Java string to standard UTF-8 (empty for a null string); the chars are
    // released before returning.
    static std::string jstring2string(JNIEnv* env, jstring value);
    // Standard UTF-8 to a new local Java string (null only when the VM is
    // out of memory; the exception is then cleared).
    static jstring newStringUTF(JNIEnv* env, const std::string& text);

    // The conversions on their own (exposed for tests).
    static std::string toModifiedUtf8(const std::string& text);
    static std::string fromModifiedUtf8(const char* data, size_t size);
};
