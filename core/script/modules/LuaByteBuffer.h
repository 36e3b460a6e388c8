#pragma once
// A growable byte buffer whose storage is a Lua userdata kept in one stack
// slot. The modules build their results in it because a Lua error (a
// longjmp on some platforms) may leave a C function at any point: memory the
// garbage collector owns cannot leak, and the object itself has nothing to
// destroy. luaL_Buffer is not used because it forbids pushing values while
// it is open, which the encoders need to do to read their arguments.
#include <cstddef>
#include <cstring>

#include <lua.hpp>

namespace engine {

class LuaByteBuffer {
public:
    // Pushes one slot (nil until the first append) that the buffer owns
    // until the C function returns; values pushed above it are fine. Growing
    // beyond `limit` bytes raises "result too large".
    LuaByteBuffer(lua_State* L, size_t limit) : m_L(L), m_limit(limit) {
        lua_pushnil(L);
        m_slot = lua_gettop(L);
    }

    void append(const void* p, size_t n) {
        if (n == 0) return;
        std::memcpy(reserve(n), p, n);
        m_size += n;
    }
    void appendByte(unsigned char b) { append(&b, 1); }
    void appendZeros(size_t n) {
        if (n == 0) return;
        std::memset(reserve(n), 0, n);
        m_size += n;
    }

    size_t size() const { return m_size; }
    void pushString() const { lua_pushlstring(m_L, m_data ? m_data : "", m_size); }

private:
    // Room for n more bytes; raises a Lua memory error when it cannot grow.
    char* reserve(size_t n) {
        if (n > m_cap - m_size) {
            if (n > m_limit - m_size) luaL_error(m_L, "result too large");
            size_t want = m_size + n;
            size_t cap = m_cap < 64 ? 64 : m_cap;
            while (cap < want) cap = cap > m_limit / 2 ? m_limit : cap * 2;
            char* grown = static_cast<char*>(lua_newuserdata(m_L, cap));
            if (m_size) std::memcpy(grown, m_data, m_size);
            lua_replace(m_L, m_slot);  // the old block becomes garbage
            m_data = grown;
            m_cap = cap;
        }
        return m_data + m_size;
    }

    lua_State* m_L;
    size_t m_limit;
    int m_slot = 0;
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
};

}  // namespace engine
