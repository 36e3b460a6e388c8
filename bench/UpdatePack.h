#pragma once
// The update pack the unpacking benchmarks share: `entries` Lua-sized files
// of 200 to 3,199 bytes in 40 folders, as a zip written to `path`.
#include <string>
#include <vector>

#include "tests/core/download/ZipBuilder.h"

namespace vorn_bench {

inline bool writeUpdatePack(const std::string& path, int entries) {
    std::vector<vorn_test::ZipItem> items;
    for (int i = 0; i < entries; ++i)
        items.push_back({"d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".lua",
                         std::string(static_cast<size_t>(200 + i % 3000), static_cast<char>('a' + i % 26))});
    return vorn_test::buildZip(path, items);
}

}  // namespace vorn_bench
