// The demo's update piece (examples/demo/res/scripts/update_demo.lua)
// against its server (tools/demo_update/serve_update.py).
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/core/upgrade/UpgradeTestSupport.h"
#include "tests/servers/http/ChildProcess.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the served update end to end: a Python child process announces its port, the demo script is
// started with the resulting address, and the host is stepped until the script reports a result.
// The downloaded files are then compared with their sources in the tree.
TEST(UpdateDemo, ChecksDownloadsAndAppliesTheServedUpdate) {
    vorn_test::TempDir served;
    vorn_test::ChildProcess server;
    ASSERT_TRUE(server.start({"python3", vorn_test::sourceDir() + "/tools/demo_update/serve_update.py", "--root",
                              served.path() + "/root", "--timeout", "60"},
                             true));
    std::string line;
    ASSERT_TRUE(server.readLine(&line, 10000));
    ASSERT_EQ(0u, line.find("port ")) << line;
    // Skips the five characters of "port ", checked just above: "port 8123" gives "8123".
    std::string url = "http://127.0.0.1:" + line.substr(5);

    // The module goes into a global because a local of main.lua would be out of reach for the
    // chunks run later.
    vorn_test::ScriptHost host(
        {{"scripts/update_demo.lua",
          vorn_test::readFile(vorn_test::sourceDir() + "/examples/demo/res/scripts/update_demo.lua")},
         {"scripts/main.lua", "update_demo = require('update_demo')"}});
    ASSERT_EQ("", host.run("update_demo.start('" + url + "')"));
    // Any value ends the wait, so a reported failure shows up in the next check.
    ASSERT_TRUE(upgrade_test::stepUntil([&] { return host.eval("update_demo.done") != "nil"; }));
    EXPECT_EQ("ok", host.eval("update_demo.done"));
    std::string writable = host.dir().path() + "/writable/";
    EXPECT_EQ(vorn_test::readFile(vorn_test::sourceDir() + "/tools/demo_update/files/news/today.txt"),
              vorn_test::readFile(writable + "upgrade/news/today.txt"));
    EXPECT_EQ(vorn_test::readFile(vorn_test::sourceDir() + "/tools/demo_update/pack/update_demo/banner.txt"),
              vorn_test::readFile(writable + "localRes/update_demo/banner.txt"));
    server.stop(SIGTERM, 5000);
}

}  // namespace
