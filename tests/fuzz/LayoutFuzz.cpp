// Fuzz target: JSON layout files through the game's layout reader (and so
// the engine reader under it), plain or encrypted. The first byte picks the
// form (bit 0: the rest is the file encrypted under the key
// "fuzz-layout-key", read with the suffix "enc"; bit 1: asynchronous atlas
// loading); the rest is the file. Invariants: no crash, hang or leak; a
// refused file leaves exactly one log line; a built tree is bounded in depth
// (the reader's widget bound, with room for the inner containers and
// renderers between a widget and its children); everything is released when
// the pool drains.
#include <string>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSGUIReaderEx.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/textures/CCSpriteFrameCache.h"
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

// Lines that begin as the reader's refusal of this file (other lines may
// quote the file's own text, which can contain anything).
int layoutFuzzRefusals(const std::string& name) {
    const std::string prefix = "GUIReader: layout [" + name + "] not read: ";
    int n = 0;
    for (const LogLine& l : LogCapture::lines())
        if (l.text.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    if (size < 1) return 0;
    const bool encrypted = data[0] & 1, async = data[0] & 2;
    const std::string name = vorn_fuzz::scratchDir() + "/layout.json";
    const std::string nameRead = encrypted ? name + ".enc" : name;
    check(vorn_fuzz::writeFile(nameRead, data + 1, size - 1), "writing the layout");
    LogCapture::clear();
    Widget* root = CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(
        name.c_str(), encrypted ? "fuzz-layout-key" : "", encrypted ? "enc" : "", async);
    if (root) {
        check(layoutFuzzDepth(root) <= 4 * kLayoutMaxWidgetDepth, "a tree deeper than the widget bound");
        check(layoutFuzzRefusals(nameRead) == 0, "a built layout logged as refused");
    } else {
        check(layoutFuzzRefusals(nameRead) == 1, "a refused layout without exactly one line");
    }
    check(!AsyncLoaderHelper::getInstance()->getAsyncMode(), "the async switch was not restored");
    PoolManager::drainBottom();
    ActionManagerEx::purgeActionManagerEx();
    CCSGUIReaderEx::purgeCCSGUIReaderEx();
    DictionaryHelper::purgeDictionaryHelper();
    AsyncLoaderHelper::purgeInstance();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    vorn_fuzz::clearScratch();
    PoolManager::drainBottom();
    return 0;
}
