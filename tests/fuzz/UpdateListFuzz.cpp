// Fuzz target: the chain updater's files from outside, through the real
// application host and its scripts: the client version file
// ("version_client.xml", read by setVersion) and the server version list
// (read by beginUpdate, which plans the chain and reports the plan to a
// script handler). Input: the client version file up to the first zero
// byte (no zero byte: there is none), then the server list.
// Invariants: both calls return to the script without a script error; the
// plan's code is 0, 1000 or 2000; its total size of the chain's packs is a
// finite number of bytes in 0 .. 2^63; its forced flag is 0 or 1; an
// update is "needed" only with a chain, whose count the updater reports.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/update/VornUpdater.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ScriptHost.h"

using vorn_fuzz::check;

namespace {

const char* const kMain =
    "up = VornUpdater:getInstance()\n"
    "function plan(...) planned = {n = select('#', ...), ...} end\n";

// Run after beginUpdate: the plan as the script saw it.
const char* const kCheckPlan =
    "local p = planned\n"
    "assert(p, 'no plan reported')\n"
    "local code, a, b, needed, total, forced = p[1], p[2], p[3], p[4], p[5], p[6]\n"
    "assert(p.n == 6, 'plan with ' .. p.n .. ' values')\n"
    "assert(code == 0 or code == 1000 or code == 2000, 'plan code ' .. tostring(code))\n"
    "assert(a == 0 and b == 0, 'plan zeros')\n"
    "assert(type(needed) == 'boolean', 'needed is not a boolean')\n"
    "assert(type(total) == 'number' and total == total and total >= 0 and total <= 2^63,\n"
    "       'total size of the chain ' .. tostring(total))\n"
    "assert(forced == 0 or forced == 1, 'forced ' .. tostring(forced))\n";

vorn_test::ScriptHost* g_host = nullptr;  // kept to the end of the process
std::string g_upgrade;  // the upgrade folder, from setVersion

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vorn_fuzz::quietLog();
    g_host = new vorn_test::ScriptHost({{"scripts/main.lua", kMain}});
    g_upgrade = g_host->eval("up:setVersion('1.0.0.1')");
    check(!g_upgrade.empty(), "no upgrade folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_host) LLVMFuzzerInitialize(nullptr, nullptr);
    vorn_fuzz::quietLog();
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const std::string clientFile = g_upgrade + VornUpdater::kClientVersionFile;
    if (zero)
        check(vorn_fuzz::writeFile(clientFile, data, size_t(zero - data)), "cannot write the client file");
    else
        unlink(clientFile.c_str());
    const uint8_t* list = zero ? zero + 1 : data;
    const size_t listLen = size - size_t(list - data);
    const std::string listPath = g_host->dir().path() + "/writable/server_list.xml";
    check(vorn_fuzz::writeFile(listPath, list, listLen), "cannot write the list");

    std::string err = g_host->run("planned = nil; up:setVersion('1.0.0.1')");
    check(err.empty(), "setVersion: " + err);
    err = g_host->run("assert(up:beginUpdate('" + listPath + "', plan) == true, 'beginUpdate refused the list')");
    check(err.empty(), "beginUpdate: " + err);
    err = g_host->run(kCheckPlan);
    check(err.empty(), "plan: " + err);
    VornUpdater* up = VornUpdater::getInstance();
    check(up->getFileTotoalNum() == int(up->chain().size()), "pack count differs from the chain");
    if (g_host->eval("planned[4]") == "true") check(!up->chain().empty(), "an update needed without a chain");
    return 0;
}
