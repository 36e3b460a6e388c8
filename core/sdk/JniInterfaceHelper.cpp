/*
 * Carries calls and text between native code and the Java VM, around an atomic VM pointer and a
 * locked table of global class references. setJavaVM comes first, since a Scope yields no
 * environment without a VM. A caller opens a Scope, hands its env() to getStaticMethodInfo or
 * getMethodInfo, which resolve the class through getClassID, and makes its Java call while the
 * Scope lives. The method lookups clear a failure's exception through checkException, so the next
 * JNI call is allowed. Both text conversions are built on decodeOne and append.
 */
#include "core/sdk/JniInterfaceHelper.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/base/CCLog.h"

const char* const JniInterfaceHelper::kSdkClass = "comSdk/ComSdkImpl";

namespace {

std::atomic<JavaVM*> g_vm{nullptr};
std::mutex g_classMutex;                // guards g_classes
std::map<std::string, jclass> g_classes;  // class name -> global reference

const uint32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at p (n bytes left). Returns the bytes used, 0
// for an invalid sequence. Surrogate code points (ED A0..BF ..) are decoded
// only when allowSurrogates is set (modified UTF-8 carries them).
size_t decodeOne(const unsigned char* p, size_t n, bool allowSurrogates, uint32_t* cp) {
    unsigned char c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms. Example: C3 A9 gives (3
    // << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        if (n < 2 || !isContinuation(p[1])) return 0;
        *cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return 0;
        uint32_t v = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (v < 0x800) return 0;  // overlong
        if (v >= 0xD800 && v <= 0xDFFF && !allowSurrogates) return 0;
        *cp = v;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return 0;
        uint32_t v = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        // The lead byte alone does not bound the value: F4 90 80 80 decodes to 0x110000, just past
        // the last code point, and F0 80 80 80 is overlong.
        if (v < 0x10000 || v > 0x10FFFF) return 0;
        *cp = v;
        return 4;
    }
    // Reached by a continuation byte without a lead, and by the leads C0, C1 and F5 to FF.
    return 0;
}

void append(std::string* out, uint32_t cp, bool modified) {
    // Written as C0 80 so that the output holds no zero byte and a C string made from it is not
    // cut short.
    if (cp == 0 && modified) {
        *out += '\xC0';
        *out += '\x80';
    } else if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (modified) {
        // Example: U+1F600 leaves v = 0xF600, which splits into D83D and DE00 and is written as ED
        // A0 BD ED B8 80. The recursion is one level deep, since both halves are below 0x10000.
        uint32_t v = cp - 0x10000;
        append(out, 0xD800 + (v >> 10), true);
        append(out, 0xDC00 + (v & 0x3FF), true);
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void dropClasses(JavaVM* vm) {
    std::map<std::string, jclass> classes;
    {
        std::lock_guard<std::mutex> lock(g_classMutex);
        // The swap empties the cache under the lock, and the JNI calls below then work on a
        // private copy without holding it.
        classes.swap(g_classes);
    }
    if (!vm || classes.empty()) return;
    JNIEnv* env = nullptr;
    bool attached = false;
    // The calling thread may be unknown to this VM. It is attached just for the deletions and
    // detached only if it was attached here.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return;
        attached = true;
    }
    for (auto& entry : classes) env->DeleteGlobalRef(entry.second);
    if (attached) vm->DetachCurrentThread();
}

}  // namespace

void JniInterfaceHelper::setJavaVM(JavaVM* vm) {
    JavaVM* old = g_vm.exchange(vm, std::memory_order_acq_rel);
    // Global references belong to the VM that made them, so they are deleted through the old one.
    // Setting the same VM again keeps the cache.
    if (old && old != vm) dropClasses(old);
    if (!vm) return;
    // The loading thread is a Java thread with the game's class loader: the
    // one place where the kit's class is sure to be found. A shell without
    // the SDK has no such class, which is no error.
    Scope scope(4);
    if (JNIEnv* env = scope.env()) {
        jclass cls = env->FindClass(kSdkClass);
        // Cleared directly and not through checkException, which would log a missing class as a
        // problem.
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (cls) {
            jclass global = static_cast<jclass>(env->NewGlobalRef(cls));
            std::lock_guard<std::mutex> lock(g_classMutex);
            // An entry already cached stays, because callers may hold that reference; the new one
            // is then surplus and is deleted.
            if (global && !g_classes.count(kSdkClass)) g_classes[kSdkClass] = global;
            else if (global) env->DeleteGlobalRef(global);
        }
    }
}

JavaVM* JniInterfaceHelper::getJavaVM() { return g_vm.load(std::memory_order_acquire); }

// m_env is set last, so a non-null env() means that the thread is attached and the local frame is
// open. Each early return leaves it null.
JniInterfaceHelper::Scope::Scope(int localCapacity) : m_vm(getJavaVM()) {
    if (!m_vm) return;
    JNIEnv* env = nullptr;
    jint r = m_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (r == JNI_EDETACHED) {
        if (m_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
            engine::log("[JniInterfaceHelper] cannot attach the thread to the Java VM");
            return;
        }
        // Remembered only when this scope did the attaching. A nested scope finds the thread
        // attached and leaves the detaching to the outer one.
        m_attached = true;
    } else if (r != JNI_OK) {
        engine::log("[JniInterfaceHelper] cannot get the Java environment (error %d)", static_cast<int>(r));
        return;
    }
    // Most JNI functions must not be called with an exception pending, so one left by earlier code
    // is logged and cleared before the frame is opened.
    checkException(env, "[JniInterfaceHelper] pending before a call");
    if (env->PushLocalFrame(localCapacity) != 0) {
        checkException(env, "[JniInterfaceHelper] cannot open a local frame");
        // The destructor would also detach, so m_attached is reset below to keep that from
        // happening twice.
        if (m_attached) m_vm->DetachCurrentThread();
        m_attached = false;
        return;
    }
    m_framed = true;
    m_env = env;
}

// The order matters: the exception is cleared while the environment is usable, the frame is popped
// next, and the detach comes last because it ends the environment's validity.
JniInterfaceHelper::Scope::~Scope() {
    if (m_env) {
        checkException(m_env, "[JniInterfaceHelper] pending at the end of a call");
        if (m_framed) m_env->PopLocalFrame(nullptr);
    }
    if (m_attached) m_vm->DetachCurrentThread();
}

jclass JniInterfaceHelper::getClassID(JNIEnv* env, const char* className) {
    if (!env || !className) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_classMutex);
        auto it = g_classes.find(className);
        // Only found classes are cached, so a name that failed is looked up again on the next
        // call.
        if (it != g_classes.end()) return it->second;
    }
    jclass cls = env->FindClass(className);
    if (checkException(env, "[JniInterfaceHelper] FindClass") || !cls) {
        engine::log("[JniInterfaceHelper] Java class %s not found", className);
        return nullptr;
    }
    jclass global = static_cast<jclass>(env->NewGlobalRef(cls));
    // Deleted at once because the global reference now keeps the class alive, whatever frame the
    // caller has open.
    env->DeleteLocalRef(cls);
    if (!global) {
        checkException(env, "[JniInterfaceHelper] NewGlobalRef");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_classMutex);
    // The lock was not held during FindClass, so two threads can arrive here with the same name.
    // Both return the reference that was stored first.
    auto inserted = g_classes.emplace(className, global);
    if (!inserted.second) env->DeleteGlobalRef(global);  // another thread was first
    return inserted.first->second;
}

bool JniInterfaceHelper::getStaticMethodInfo(JniMethodInfo& info, JNIEnv* env, const char* className,
                                             const char* methodName, const char* signature) {
    jclass cls = getClassID(env, className);
    if (!cls) return false;
    jmethodID id = env->GetStaticMethodID(cls, methodName, signature);
    // checkException stands first so that it runs even when id is null; a failed lookup leaves
    // both a null id and a pending exception. info is written only on success.
    if (checkException(env, "[JniInterfaceHelper] GetStaticMethodID") || !id) return false;
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

bool JniInterfaceHelper::getMethodInfo(JniMethodInfo& info, JNIEnv* env, const char* className,
                                       const char* methodName, const char* signature) {
    jclass cls = getClassID(env, className);
    if (!cls) return false;
    // The id stays valid as long as its class is not unloaded, which the cached global reference
    // prevents.
    jmethodID id = env->GetMethodID(cls, methodName, signature);
    if (checkException(env, "[JniInterfaceHelper] GetMethodID") || !id) return false;
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

namespace {

std::atomic<bool> g_debugLogging{false};

// Calls a no-argument String method of obj; "" when anything fails (a new
// exception on the way is cleared).
std::string callStringMethod(JNIEnv* env, jobject obj, jclass cls, const char* name) {
    jmethodID id = cls ? env->GetMethodID(cls, name, "()Ljava/lang/String;") : nullptr;
    // checkException cannot be used in this function: it calls this function itself, and a failure
    // here would recurse.
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (!id) return std::string();
    jstring s = static_cast<jstring>(env->CallObjectMethod(obj, id));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return std::string();
    }
    return s ? JniInterfaceHelper::jstring2string(env, s) : std::string();
}

}  // namespace

void JniInterfaceHelper::setDebugLogging(bool on) { g_debugLogging.store(on); }

bool JniInterfaceHelper::debugLogging() { return g_debugLogging.load(); }

bool JniInterfaceHelper::checkException(JNIEnv* env, const char* context) {
    if (!env || !env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the exception is examined, since the calls that read its class and message
    // are not allowed while it is pending. The local reference in thrown keeps the object
    // reachable.
    env->ExceptionClear();
    // The exception's class name; its message only in debug mode. Anything
    // going wrong on the way is cleared too, and the line then says only
    // that an exception was thrown.
    std::string className, message;
    const bool debug = debugLogging();
    if (thrown && env->PushLocalFrame(8) == 0) {
        jclass thrownClass = env->GetObjectClass(thrown);
        // getName belongs to java.lang.Class, so it is looked up on the class of the class object
        // and called on thrownClass.
        jclass classClass = thrownClass ? env->GetObjectClass(thrownClass) : nullptr;
        if (env->ExceptionCheck()) env->ExceptionClear();
        className = callStringMethod(env, thrownClass, classClass, "getName");
        if (debug) message = callStringMethod(env, thrown, thrownClass, "getMessage");
        env->PopLocalFrame(nullptr);
    } else if (env->ExceptionCheck()) {
        env->ExceptionClear();
    }
    // thrown was created before the inner frame was pushed, so popping that frame does not release
    // it.
    if (thrown) env->DeleteLocalRef(thrown);
    const char* where = context ? context : "[JniInterfaceHelper]";
    if (className.empty()) className = "a Java exception";
    if (debug && !message.empty())
        engine::log("%s: %s: %s", where, className.c_str(), message.c_str());
    else
        engine::log("%s: %s", where, className.c_str());
    return true;
}

std::string JniInterfaceHelper::jstring2string(JNIEnv* env, jstring value) {
    if (!env || !value) return std::string();
    const char* chars = env->GetStringUTFChars(value, nullptr);
    if (!chars) {
        checkException(env, "[JniInterfaceHelper] GetStringUTFChars");
        return std::string();
    }
    jsize length = env->GetStringUTFLength(value);
    // The length counts modified UTF-8 bytes, and the conversion copies the text, so the
    // characters can be released right after it.
    std::string out = fromModifiedUtf8(chars, length > 0 ? static_cast<size_t>(length) : 0);
    env->ReleaseStringUTFChars(value, chars);
    return out;
}

jstring JniInterfaceHelper::newStringUTF(JNIEnv* env, const std::string& text) {
    if (!env) return nullptr;
    std::string modified = toModifiedUtf8(text);
    // c_str() is enough here, because toModifiedUtf8 leaves no zero byte inside the text.
    jstring s = env->NewStringUTF(modified.c_str());
    if (!s) checkException(env, "[JniInterfaceHelper] NewStringUTF");
    return s;
}

std::string JniInterfaceHelper::toModifiedUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint32_t cp = 0;
        // Surrogates are refused in standard UTF-8 input: ED A0 80 fails at each of its bytes and
        // becomes three replacement characters.
        size_t used = decodeOne(p + i, n - i, false, &cp);
        if (used == 0) {
            cp = kReplacement;
            // Skipping a single byte guarantees progress and lets decoding resume at the next
            // valid lead byte.
            used = 1;
        }
        append(&out, cp, true);
        i += used;
    }
    return out;
}

std::string JniInterfaceHelper::fromModifiedUtf8(const char* data, size_t size) {
    std::string out;
    if (!data) return out;
    out.reserve(size);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        uint32_t cp = 0;
        size_t used = 0;
        // Tested before decodeOne, which rejects C0 as a lead byte.
        if (p[i] == 0xC0 && i + 1 < size && p[i + 1] == 0x80) {  // the two-byte NUL
            cp = 0;
            used = 2;
        } else {
            used = decodeOne(p + i, size - i, true, &cp);
        }
        if (used == 0) {
            append(&out, kReplacement, false);
            i += 1;
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            // Looks ahead for the second half without consuming it. At the end of the data next is
            // 0, and the high surrogate counts as unpaired.
            size_t next = i + used < size ? decodeOne(p + i + used, size - i - used, true, &low) : 0;
            if (next == 3 && low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the split made in append: D83D and DE00 give 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. Both sequences, six bytes, are then consumed.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                used += next;
            } else {
                // used still covers only the first sequence, so whatever follows is decoded on its
                // own in the next round.
                cp = kReplacement;  // a high surrogate alone
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;  // a low surrogate alone
        }
        append(&out, cp, false);
        i += used;
    }
    return out;
}
