// Scripts read layouts through the engine reader's bindings.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/guireader/GUIReader.h"
#include "engine/script/LuaEngine.h"
#include "tests/engine/script/ScriptTestSupport.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Runs a Lua chunk that reads a layout through the GUIReader binding, then checks the globals the
// chunk leaves behind. SetUp resets the engine, gives the director a view, installs the Lua engine
// and passes the temporary folder in as the global dir. The stack and L have to be set there
// before a test calls run or global.
class GUIReaderScriptTest : public ::testing::Test, protected ScriptRunner {
protected:
    void SetUp() override {
        vorn_test::resetEngineState();
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
        LuaEngine* engine = LuaEngine::defaultEngine();
        ScriptEngineManager::sharedManager()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
        // lua_setglobal pops the pushed string again, so the Lua stack ends as it began.
        lua_pushstring(L, dir.path().c_str());
        lua_setglobal(L, "dir");
    }
    void TearDown() override {
        GUIReader::purgeGUIReader();
        vorn_test::resetEngineState();
    }
    vorn_test::TempDir dir;
};

}  // namespace

TEST_F(GUIReaderScriptTest, ScriptsReadALayout) {
    dir.write("ui/panel.json",
              "{\"version\":\"1.0.0.0\",\"designWidth\":480,\"designHeight\":320,\"widgetTree\":{\"classname\":"
              "\"Panel\",\"options\":{\"name\":\"root\",\"width\":200,\"height\":100},\"children\":[{\"classname\":"
              "\"Button\",\"options\":{\"name\":\"ok\",\"tag\":5}}]}}");
    // Results are assigned without local so that they outlive the chunk. The folder is taken
    // before the failing read, which therefore cannot affect it.
    run(R"(
        local reader = GUIReader:shareReader()
        root = reader:widgetFromJsonFile(dir .. '/ui/panel.json')
        name = root:getName()
        tag = root:getChildByName('ok'):getTag()
        version = reader:getVersionInteger('0.2.5.0')
        design = reader:getFileDesignSize(dir .. '/ui/panel.json').width
        folder = reader:getFilePath()
        missing = tostring(reader:widgetFromJsonFile(dir .. '/none.json'))
    )");
    EXPECT_EQ("root", global("name"));
    EXPECT_EQ("5", global("tag"));
    EXPECT_EQ("250", global("version"));
    EXPECT_EQ("480", global("design"));
    EXPECT_EQ(dir.path() + "/ui/", global("folder"));
    // A failed read reaches Lua as nil, and tostring makes it a text that can be compared.
    EXPECT_EQ("nil", global("missing"));
}
