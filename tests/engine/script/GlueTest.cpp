// The binding customization, through a package of our own (GlueProbe.pkg)
// generated the same way as every other package.
#include <climits>
#include <cstdint>

#include "engine/script/LuaGlue.h"
#include "engine/script/ScriptHandlerRef.h"
#include "engine/script/ScriptObjectTable.h"
#include "tests/engine/script/GlueProbe.h"
#include "tests/engine/script/ScriptTestSupport.h"

int tolua_glue_probe_open(lua_State* L);

using namespace engine;

namespace {

// Runs the fast self check and value read beside tolua++'s own on argument 1
// (it is registered with GlueProbe's metatable as upvalue, as generated
// methods are). Returns the fast verdict and whether every result (verdict,
// error record, pointer, stack height) matched tolua++'s.
int compareWithTolua(lua_State* L) {
    const int top = lua_gettop(L);
    int marker = 0;
    tolua_Error fastErr{}, fullErr{};
    // (tolua++'s check can leave values behind on some failures: the same
    // number either way.)
    int fast = vorn_tolua_isself(L, "GlueProbe", &fastErr);
    int fastHeight = lua_gettop(L);
    lua_settop(L, top);
    int full = tolua_isusertype(L, 1, "GlueProbe", 0, &fullErr);
    bool same = fast == full && fastHeight == lua_gettop(L);
    lua_settop(L, top);
    if (!fast) same = same && fastErr.index == fullErr.index && std::string(fastErr.type) == fullErr.type;
    void* fastPtr = vorn_tolua_tousertype(L, 1, &marker);
    int fastTop = lua_gettop(L);
    lua_settop(L, top);
    void* fullPtr = tolua_tousertype(L, 1, &marker);
    same = same && fastPtr == fullPtr && fastTop == lua_gettop(L);
    lua_settop(L, top);
    lua_pushboolean(L, fast);
    lua_pushboolean(L, same);
    return 2;
}

class GlueTest : public LuaStackTestBase {
protected:
    void SetUp() override {
        LuaStackTestBase::SetUp();
        tolua_glue_probe_open(L);
        lua_settop(L, 0);
        probe = new GlueProbe();
        stack->pushObject(probe, "GlueProbe");
        lua_setglobal(L, "p");
    }
    void TearDown() override {
        if (probe) probe->release();
        LuaStackTestBase::TearDown();
    }
    GlueProbe* probe = nullptr;
};

struct IntegerCase {
    const char* expr;
    int i;
    unsigned int u;
    short s;
    unsigned short us;
    unsigned char uc;
    int64_t i64;
    uint32_t u32;
};

TEST_F(GlueTest, IntegerParametersConvertWithoutUndefinedBehaviour) {
    const IntegerCase cases[] = {
        {"-1", -1, 0xFFFFFFFFu, -1, 0xFFFF, 0xFF, -1, 0xFFFFFFFFu},
        {"2^32 + 5", 5, 5, 5, 5, 5, 4294967301LL, 5},
        {"1e20", -1, 0xFFFFFFFFu, -1, 0xFFFF, 0xFF, INT64_MAX, 0xFFFFFFFFu},
        {"-1e20", 0, 0, 0, 0, 0, INT64_MIN, 0},
        {"1/0", -1, 0xFFFFFFFFu, -1, 0xFFFF, 0xFF, INT64_MAX, 0xFFFFFFFFu},
        {"-1/0", 0, 0, 0, 0, 0, INT64_MIN, 0},
        {"0/0", 0, 0, 0, 0, 0, 0, 0},
        {"3.9", 3, 3, 3, 3, 3, 3, 3},
        {"-3.9", -3, 0xFFFFFFFDu, -3, 0xFFFD, 0xFD, -3, 0xFFFFFFFDu},
        {"2^31", INT_MIN, 0x80000000u, 0, 0, 0, 2147483648LL, 0x80000000u},
        {"70000", 70000, 70000, 4464, 4464, 0x70, 70000, 70000},
    };
    for (const IntegerCase& c : cases) {
        std::string x = c.expr;
        run("local v = " + x + " p:takeInt(v) p:takeUnsigned(v) p:takeShort(v) p:takeUShort(v) "
            "p:takeUChar(v) p:takeInt64(v) p:takeUInt32(v) p.field = v");
        EXPECT_EQ(c.i, probe->i) << x;
        EXPECT_EQ(c.u, probe->u) << x;
        EXPECT_EQ(c.s, probe->s) << x;
        EXPECT_EQ(c.us, probe->us) << x;
        EXPECT_EQ(c.uc, probe->uc) << x;
        EXPECT_EQ(c.i64, probe->i64) << x;
        EXPECT_EQ(c.u32, probe->u32) << x;
        EXPECT_EQ(c.uc, probe->field) << x;  // the generated variable setter
    }
    // Read back as numbers.
    probe->field = 200;
    EXPECT_EQ("200", eval("p.field"));
    // An absent optional argument takes its default.
    run("p:takeDefault(4)");
    EXPECT_EQ(4, probe->i);
    EXPECT_EQ(-7, probe->defaulted);
    run("p:takeDefault(4, 2^32 - 2)");
    EXPECT_EQ(-2, probe->defaulted);
    // Enumerations convert the same way; their constants are registered.
    run("p:takeMode(kProbeAuto)");
    EXPECT_EQ(kProbeAuto, probe->mode);
}

TEST_F(GlueTest, ErrorTextsOfGeneratedFunctions) {
    std::string e = errorOf("p:takeInt('not a number')");
    EXPECT_EQ(0u, e.find("error in function 'takeInt'.")) << e;
    EXPECT_NE(std::string::npos, e.find("argument #2 is 'string'; 'number' expected.")) << e;
    e = errorOf("p:takeInt(1, 2)");  // an extra argument
    EXPECT_EQ(0u, e.find("error in function 'takeInt'.")) << e;
    e = errorOf("p.takeInt({}, 1)");  // no self
    EXPECT_EQ(0u, e.find("error in function 'takeInt'.")) << e;
    EXPECT_NE(std::string::npos, e.find("'GlueProbe' expected")) << e;
}

TEST_F(GlueTest, StringParametersRefuseNilWithTheArgumentError) {
    std::string e = errorOf("p:takeText(nil)");
    EXPECT_EQ("error in function 'takeText'.\n     argument #2 is 'nil'; 'string' expected.\n", e);
    e = errorOf("p:takeText()");
    EXPECT_EQ(0u, e.find("error in function 'takeText'.")) << e;
    EXPECT_EQ("", probe->text);
    // Strings and numbers pass as before.
    EXPECT_EQ("3", eval("p:takeText('abc')"));
    EXPECT_EQ("2", eval("p:takeText(12)"));
    EXPECT_EQ("12", probe->text);
    // An optional parameter: nil, like an absent argument, takes the default.
    run("p:takeOptionalText(nil)");
    EXPECT_EQ("dflt", probe->text);
    run("p:takeOptionalText()");
    EXPECT_EQ("dflt", probe->text);
    run("p:takeOptionalText('given')");
    EXPECT_EQ("given", probe->text);
    e = errorOf("p:takeOptionalText({})");
    EXPECT_EQ(0u, e.find("error in function 'takeOptionalText'.")) << e;
}

TEST_F(GlueTest, NativeExceptionsBecomeLuaErrorsWithTheirText) {
    // Through pcall: the script sees the text.
    EXPECT_EQ("error in function 'fail': probe failed", errorOf("p:fail(1)"));
    EXPECT_EQ("error in function 'fail': unknown C++ exception", errorOf("p:fail(2)"));
    EXPECT_EQ("error in function 'failStatic': static failed", errorOf("GlueProbe:failStatic()"));
    EXPECT_EQ("0", eval("p:fail(0)"));
    // Unprotected: the one error path reports it (counted, with its text,
    // handed to __G__TRACKBACK__).
    run("seen = nil function __G__TRACKBACK__(msg) seen = msg end");
    int before = stack->errorCount();
    EXPECT_NE(0, stack->executeString("p:fail(1)"));
    EXPECT_EQ(before + 1, stack->errorCount());
    EXPECT_NE(std::string::npos, stack->lastError().find("error in function 'fail': probe failed"))
        << stack->lastError();
    EXPECT_NE(std::string::npos, global("seen").find("probe failed"));
    // Lua errors raised by the glue itself pass through untouched.
    EXPECT_EQ(0u, errorOf("p:fail('x')").find("error in function 'fail'.\n     argument #2"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(GlueTest, OverloadsAreTriedFromTheLastToTheFirst) {
    EXPECT_EQ("1", eval("p:pick(5)"));
    EXPECT_EQ("2", eval("p:pick(5, 6)"));
    EXPECT_EQ("3", eval("p:pick(p)"));
    // None matches: the error comes from the first registration.
    std::string e = errorOf("p:pick('x', 'y', 'z')");
    EXPECT_EQ(0u, e.find("error in function 'pick'.")) << e;
}

TEST_F(GlueTest, FunctionArgumentsBecomeHandlers) {
    int next = ScriptHandlerRef::nextHandler(L);
    int live = ScriptHandlerRef::count(L);

    // A number where a function is required: argument error, no reference.
    std::string e = errorOf("p:setHandler(5)");
    EXPECT_EQ(0u, e.find("error in function 'setHandler'.")) << e;
    EXPECT_NE(std::string::npos, e.find("argument #2 is 'number'; 'function' expected.")) << e;
    EXPECT_EQ(next, ScriptHandlerRef::nextHandler(L));
    EXPECT_EQ(live, ScriptHandlerRef::count(L));

    // setHandler(f, extra) is tried first and fails after checking f: only the
    // chosen setHandler(f) converts, once.
    run("p:setHandler(function(x) return x * 2 end)");
    EXPECT_EQ(next, probe->handler);
    EXPECT_EQ(next + 1, ScriptHandlerRef::nextHandler(L));
    EXPECT_EQ(live + 1, ScriptHandlerRef::count(L));
    stack->pushInt(21);
    EXPECT_EQ(42, stack->executeFunctionByHandler(probe->handler, 1));

    run("p:setHandler(function() end, 3)");
    EXPECT_EQ(next + 1, probe->handler);
    EXPECT_EQ(3, probe->second);
    EXPECT_EQ(live + 2, ScriptHandlerRef::count(L));
}

TEST_F(GlueTest, MethodOnDeadSelfCreatesNoReference) {
    GlueProbe* doomed = new GlueProbe();
    stack->pushObject(doomed, "GlueProbe");
    lua_setglobal(L, "dead");
    doomed->release();

    int next = ScriptHandlerRef::nextHandler(L);
    int live = ScriptHandlerRef::count(L);
    EXPECT_EQ("invalid 'self' in function 'setHandler'", errorOf("dead:setHandler(function() end)"));
    EXPECT_EQ(next, ScriptHandlerRef::nextHandler(L));
    EXPECT_EQ(live, ScriptHandlerRef::count(L));
    EXPECT_EQ("invalid 'self' in function 'takeInt'", errorOf("dead:takeInt(1)"));
}

TEST_F(GlueTest, ObjectResultsGoThroughTheIdentityTable) {
    EXPECT_EQ("true", eval("rawequal(p:self(), p)"));
    EXPECT_EQ("GlueProbe", eval("tolua.type(p:self())"));
    GlueProbe* created = nullptr;
    run("made = GlueProbe:create()");
    lua_getglobal(L, "made");
    created = static_cast<GlueProbe*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, created);
    EXPECT_TRUE(created->isScriptVisible());
    EXPECT_EQ(1u, created->retainCount());  // the pool's, nothing more
    EXPECT_EQ("true", eval("rawequal(made:self(), made)"));
}

TEST_F(GlueTest, ValueTypesMadeForScriptsAreCollected) {
    ASSERT_EQ(0, ProbeValue::live);
    run("keep = {} for i = 1, 50 do "
        "  keep[#keep + 1] = p:makeValue(i) "
        "  keep[#keep + 1] = ProbeValue() "
        "  keep[#keep + 1] = ProbeValue:new() "
        "  keep[#keep + 1] = ProbeValue:new_local() "
        "end");
    EXPECT_EQ(200, ProbeValue::live);
    EXPECT_EQ("7", eval("p:readValue(p:makeValue(7))"));
    EXPECT_EQ("50", eval("keep[197].n"));
    run("keep = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(0, ProbeValue::live);
    // Engine value types returned by value.
    run("local q = p:makePoint(1, 2) assert(q.x == 1 and q.y == 2) q = nil collectgarbage()");
}

TEST_F(GlueTest, FastSelfCheckAgreesWithTolua) {
    luaL_getmetatable(L, "GlueProbe");
    lua_pushcclosure(L, compareWithTolua, 1);
    lua_setglobal(L, "compare");
    // A probe under its const type name, a light userdata, a dead probe.
    GlueProbe* other = GlueProbe::create();
    tolua_pushusertype(L, other, "const GlueProbe");
    lua_setglobal(L, "constProbe");
    lua_pushlightuserdata(L, other);
    lua_setglobal(L, "light");
    GlueProbe* doomed = new GlueProbe();
    stack->pushObject(doomed, "GlueProbe");
    lua_setglobal(L, "dead");
    doomed->release();
    run("child = GlueProbeChild:create() inst = {} tolua.inherit(inst, p)");

    struct Case {
        const char* arg;
        bool accepted;
    };
    const Case cases[] = {
        {"p", true},           {"child", true},        {"nil", true},  // tolua++ lets nil through
        {"dead", true},        {"constProbe", false},  {"CCNode:create()", false},
        {"io.stdout", false},  {"light", false},       {"5", false},
        {"'text'", false},     {"{}", false},          {"inst", true},  // a table instance
        {"setmetatable({}, getmetatable(p))", false},  // the right metatable on a table
        {"", false},                                   // no argument at all
    };
    for (const Case& c : cases) {
        std::string code = std::string("local a, s = compare(") + c.arg + ") return tostring(a) .. ' ' .. tostring(s)";
        EXPECT_EQ(std::string(c.accepted ? "true" : "false") + " true", eval("(function() " + code + " end)()"))
            << c.arg;
    }
}

TEST_F(GlueTest, GeneratedSelfChecksKeepToluaSemantics) {
    run("child = GlueProbeChild:create()");
    GlueProbe* other = GlueProbe::create();
    tolua_pushusertype(L, other, "const GlueProbe");
    lua_setglobal(L, "constProbe");
    // Derived objects use base methods; the base object is refused by the
    // derived class's method with tolua++'s text.
    run("child:takeInt(4)");
    EXPECT_EQ("7", eval("child:childOnly()"));
    std::string e = errorOf("GlueProbeChild.childOnly(p)");
    EXPECT_EQ(0u, e.find("error in function 'childOnly'.")) << e;
    EXPECT_NE(std::string::npos, e.find("argument #1 is 'GlueProbe'; 'GlueProbeChild' expected.")) << e;
    EXPECT_EQ("invalid 'self' in function 'takeInt'", errorOf("p.takeInt(nil, 1)"));
    e = errorOf("p.takeInt(CCNode:create(), 1)");
    EXPECT_EQ(0u, e.find("error in function 'takeInt'.")) << e;
    EXPECT_NE(std::string::npos, e.find("'GlueProbe' expected")) << e;

    // peek(int) needs a non-const self; it runs inside the closure of the
    // const peek() registered after it, and must not take that closure's type.
    EXPECT_EQ("10", eval("constProbe:peek()"));
    EXPECT_EQ("10", eval("p:peek()"));  // a GlueProbe is also a const GlueProbe
    EXPECT_EQ("3", eval("p:peek(3)"));
    EXPECT_EQ("3", eval("child:peek(3)"));
    e = errorOf("constProbe:peek(3)");
    EXPECT_EQ(0u, e.find("error in function 'peek'.")) << e;
    EXPECT_NE(std::string::npos, e.find("'GlueProbe' expected")) << e;
}

}  // namespace
