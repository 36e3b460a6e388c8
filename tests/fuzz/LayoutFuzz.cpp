// Fuzz target: JSON layout files through the engine's layout reader, plain
// or encrypted. The first byte picks the form (bit 0: the rest is encrypted
// under the key "fuzz-layout-key" and goes through the layout decryption
// first); the rest is the file. Invariants: no crash, hang or leak; a built
// tree is bounded in depth (the reader's widget bound, with room for the
// inner containers and renderers between a widget and its children);
// everything is released when the pool drains.
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/timeline/ActionManager.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

namespace {

int layoutFuzzDepth(CCNode* node) {
    int deepest = 0;
    for (CCNode* child : node->getChildren()) {
        int d = layoutFuzzDepth(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    if (size < 1) return 0;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::string text, reason;
        bool ok = decryptLayoutData(file, "fuzz-layout-key", &text, &reason);
        check(ok || !reason.empty(), "a refused decryption without a reason");
        if (!ok) return 0;
        check(text.size() + 8 >= file.size() - 3 && text.size() <= file.size(), "decrypted length out of range");
        file.swap(text);
    }
    const std::string name = vorn_fuzz::scratchDir() + "/layout.json";
    check(vorn_fuzz::writeFile(name, reinterpret_cast<const uint8_t*>(file.data()), file.size()), "writing");
    Widget* root = GUIReader::shareReader()->widgetFromJsonFile(name.c_str());
    if (root) check(layoutFuzzDepth(root) <= 4 * kLayoutMaxWidgetDepth, "a tree deeper than the widget bound");
    PoolManager::drainBottom();
    ActionManager::purge();
    GUIReader::purgeGUIReader();
    DictionaryHelper::purgeDictionaryHelper();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    vorn_fuzz::clearScratch();
    PoolManager::drainBottom();
    return 0;
}
