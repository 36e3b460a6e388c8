// The game's layout reader seen from Lua through the real host.
#include <gtest/gtest.h>

#include "core/util/FuncHelperUtil.h"
#include "core/util/UserDefaultType.h"
#include "engine/platform/CCXXTEA.h"
#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

// Runs one script that reads the same layout plain and then sealed, and checks what it left in
// global variables. The script sets the key and postfix between the reads, so their order matters:
// the plain file can no longer be read once they are set.
TEST(GUIReaderExScriptTest, ScriptsReadPlainAndEncryptedLayouts) {
    const std::string layout =
        "{\"version\":\"0.2.5.0\",\"designWidth\":480,\"designHeight\":320,\"widgetTree\":{\"classname\":\"Panel\","
        "\"options\":{\"name\":\"root\"},\"children\":[{\"classname\":\"TextField\",\"options\":{\"name\":\"chat\","
        "\"text\":\"hi\"}}]}}";
    std::string sealed;
    ASSERT_TRUE(engine::xxteaEncrypt(reinterpret_cast<const unsigned char*>(layout.data()), layout.size(), "k3y",
                                     &sealed));
    // The sealed copy exists only with its ".enc" ending, so a root from "ui/sealed.json" proves
    // that the postfix was applied.
    ScriptHost host({{"scripts/main.lua", "got = {}\n"}, {"ui/plain.json", layout}, {"ui/sealed.json.enc", sealed}});
    // An empty result means the script ran through. A failed sealed read would stop it, as getName
    // would be called on nil.
    ASSERT_EQ("", host.run(R"(
        local reader = CCSGUIReaderEx:shareReaderEx()
        local root = reader:widgetFromJsonFile("ui/plain.json", false)
        kinds = tolua.type(reader) .. ' ' .. tolua.type(root) .. ' ' .. tolua.type(root:getChildByName("chat"))
        text = tolua.cast(root:getChildByName("chat"), "CCSTextFieldEx"):getStringValue()
        FuncHelperUtil:setEncryptConfig(Default_Json_Encrypt_Key, "k3y")
        FuncHelperUtil:setEncryptConfig(Default_Json_Encrypt_Postfix, "enc")
        sealed = reader:widgetFromJsonFile("ui/sealed.json"):getName()
        missing = tostring(reader:widgetFromJsonFile("ui/plain.json", true))
        CCSGUIReaderEx:purgeCCSGUIReaderEx()
        fresh = tolua.type(CCSGUIReaderEx:shareReaderEx())
    )"));
    EXPECT_EQ("CCSGUIReaderEx Widget Widget", host.eval("kinds"));  // the declared result type
    EXPECT_EQ("hi", host.eval("text"));
    EXPECT_EQ("root", host.eval("sealed"));
    // With the settings on, the plain name is read as "ui/plain.json.enc".
    EXPECT_EQ("nil", host.eval("missing"));
    EXPECT_EQ("CCSGUIReaderEx", host.eval("fresh"));
    // The settings are static and outlive the host, and no fixture clears them here.
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Key, "");
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Postfix, "");
}
