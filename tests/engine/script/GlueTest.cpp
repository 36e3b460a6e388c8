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

}  // namespace
