#pragma once
// The native-to-script event channel: native code raises a named event with
// a table of values, and the one script handler registered here receives
// them as (name, table). The SDK managers report their results through it.
//
// Created by the first getInstance() and kept for the life of the process.
// Its handler belongs to the script engine it was made in, so it is released
// when the engine exits (the director's will-exit notification). Main thread
// only.
#include <map>
#include <string>

class DeviceExitHook;

class VornNative {
public:
    // One value of an event's table: an integer, a number, a boolean or a
    // text (any bytes). The constructors pick the kind from the C++ type.
    struct Value {
        enum class Kind { Integer, Number, Boolean, Text };
        Value(int v) : kind(Kind::Integer), integer(v) {}
        Value(long v) : kind(Kind::Integer), integer(v) {}
        Value(long long v) : kind(Kind::Integer), integer(v) {}
        Value(unsigned v) : kind(Kind::Integer), integer(v) {}
        Value(unsigned long v) : kind(Kind::Integer), integer(static_cast<long long>(v)) {}
        Value(unsigned long long v) : kind(Kind::Integer), integer(static_cast<long long>(v)) {}
        Value(double v) : kind(Kind::Number), number(v) {}
        Value(bool v) : kind(Kind::Boolean), boolean(v) {}
        Value(const char* v) : kind(Kind::Text), text(v ? v : "") {}
        Value(std::string v) : kind(Kind::Text), text(std::move(v)) {}

        Kind kind;
        long long integer = 0;
        double number = 0;
        bool boolean = false;
        std::string text;
    };
    typedef std::map<std::string, Value> Table;

    static VornNative* getInstance();

    // Releases the previous handler and stores this one (0 clears it).
    void registerScriptHandler(int handler);
    int getScriptHandler() const { return m_handler; }

    // Calls the handler (when one is set and the Lua engine is installed)
    // with the name (a null name is the empty text) and a fresh Lua table of
    // the entries: integers and numbers as Lua numbers, booleans, texts as
    // strings. Returns normally in every case; the caller's Lua stack (when
    // called from a binding) is left as it was.
    void executeFunctionByName(const char* name, const Table& table = Table());

    // Raises "testFunc" with title = "hello", coins = 1000, success = true.
    void testFunc();

    VornNative(const VornNative&) = delete;
    VornNative& operator=(const VornNative&) = delete;

private:
    VornNative();
    ~VornNative() = default;  // never destroyed
    void releaseHandler();

    int m_handler = 0;
    DeviceExitHook* m_exitHook;
};
