// Fuzz target: the file-list updater's local lists, read when the
// AutoUpgradeHelper singleton starts in a fresh application host: the
// packaged "local_upgrade_list.xml" (through the search paths) and the saved
// list "upgrade/localUpgrade" under the writable path, merged and saved
// back. Input: the packaged list up to the first zero byte, then the saved
// list (no zero byte: no saved list).
// Invariants: the start-up returns to the script without an error; when the
// saved list has a root element, the list saved back parses, carries the
// saved list's version, and holds for every path of the saved list an entry
// with that path and the md5 the saved list gives it last.
#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/update/UpdateXml.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ScriptHost.h"

using vorn_fuzz::check;


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const std::string packaged(reinterpret_cast<const char*>(data), zero ? size_t(zero - data) : size);
    vorn_test::ScriptHost host({{"scripts/main.lua", "helper = AutoUpgradeHelper:getInstance()\n"},
                                {"local_upgrade_list.xml", packaged}},
                               false);
    const std::string savedPath = host.dir().path() + "/writable/upgrade/localUpgrade";
    std::string saved;
    if (zero) {
        saved.assign(reinterpret_cast<const char*>(zero + 1), size - size_t(zero + 1 - data));
        host.dir().write("writable/upgrade/localUpgrade", saved);
    } else {
        host.dir().write("writable/upgrade/.keep", "");
    }
    host.start();
    std::string err = host.run("assert(helper and helper:upgradePath() ~= '', 'no helper')");
    check(err.empty(), "start-up: " + err);
    if (!zero) return 0;

    // A saved list the reader takes must come back readable, with its
    // version and its entries.
    std::unique_ptr<tinyxml2::XMLDocument> given(UpdateXml::parse(saved));
    if (!given) return 0;
    const tinyxml2::XMLElement* givenRoot = given->FirstChildElement();
    std::map<std::string, std::string> lastMd5;
    for (const tinyxml2::XMLElement* e = givenRoot->FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::string path = UpdateXml::attribute(e, "path");
        if (!path.empty()) lastMd5[path] = UpdateXml::attribute(e, "md5");
    }
    std::unique_ptr<tinyxml2::XMLDocument> out(UpdateXml::load(savedPath));
    check(out != nullptr, "the list saved back does not parse");
    const tinyxml2::XMLElement* root = out->FirstChildElement();
    check(root->IntAttribute("version", 0) == givenRoot->IntAttribute("version", 0),
          "the list saved back lost the saved version");
    for (const auto& kv : lastMd5) {
        bool found = false;
        for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e && !found; e = e->NextSiblingElement())
            found = UpdateXml::attribute(e, "path") == kv.first && UpdateXml::attribute(e, "md5") == kv.second;
        check(found, "the list saved back lost the entry " + kv.first);
    }
    return 0;
}
