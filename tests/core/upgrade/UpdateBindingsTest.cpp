// The script-visible classes of the update subsystem and their functions,
// as the binding modules register them (qvtr and UIInterface).
#include <gtest/gtest.h>

#include "tests/support/ScriptHost.h"

namespace {

// One script host serves the whole test: each listed name is looked up in Lua by evaluating a
// small expression, and the result comes back as text to compare. The last checks read a few
// VornUpdater getters with no update begun, then pass a bad argument on purpose.
TEST(UpdateBindings, EveryClassHasItsFunctions) {
    struct Class {
        const char* name;
        // Names are matched letter for letter, so spellings such as getFileTotoalNum must stay as
        // scripts use them.
        std::vector<const char*> functions;
    } classes[] = {
        {"AutoUpgradeHelper", {"getInstance", "upgradePath", "checkUpgrade", "startUpgrade", "finishUpgrade"}},
        {"VornUpdater",
         {"getInstance", "upgradePath", "setVersion", "beginUpdate", "beginDownload", "againUpgradeFun",
          "finishUpgrade", "getCurFilePercent", "getCurFileName", "getNewVersion", "getOldVersion", "getCurFileSize",
          "getCurFileTotalSize", "getFileTotoalNum"}},
        {"VornResUpdater", {"getInstance", "setDownCompleteFun", "startDownZip", "start", "stop", "initPath"}},
        {"NewResUpdater",
         {"getInstance", "setDownCompleteFun", "setZipProgressFun", "startDownZip", "zipUncompress", "start", "stop",
          "initPath", "initPathUpgrade"}},
        {"VornUpdaterNew",
         {"getInstance", "setDownCompleteFun", "startDownZip", "start", "stop", "initPath", "cancelDown"}},
        {"VornUpdaterNew2",
         {"getInstance", "setDownCompleteFun", "startDownZip", "start", "stop", "initPath", "cancelDown"}},
    };
    // The main script is empty, so it defines none of the classes itself.
    vorn_test::ScriptHost host({{"scripts/main.lua", ""}});
    for (const Class& c : classes) {
        // Looks the function up without calling it: "type(VornUpdater.setVersion)" must give
        // "function", while an absent field would give "nil".
        for (const char* f : c.functions)
            EXPECT_EQ("function", host.eval(std::string("type(") + c.name + "." + f + ")")) << c.name << "." << f;
        // One native object is one script object.
        EXPECT_EQ("true", host.eval(std::string(c.name) + ":getInstance() == " + c.name + ":getInstance()"));
    }
    EXPECT_EQ("0", host.eval("VornUpdater:getInstance():getCurFilePercent()"));
    EXPECT_EQ("", host.eval("VornUpdater:getInstance():getCurFileName()"));
    EXPECT_EQ("1.1.0.1", host.eval("VornUpdater:getInstance():getOldVersion()"));
    // A handler argument must be a function.
    std::string error = host.run("AutoUpgradeHelper:getInstance():checkUpgrade('http://x/v.xml', 5)");
    // A call that raised no such error leaves nothing to find, so it fails here too.
    EXPECT_NE(std::string::npos, error.find("error in function 'checkUpgrade'")) << error;
}

}  // namespace
