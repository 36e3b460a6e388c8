// Fuzz target: builder files through the builder-file reader with the
// default loader library and an owner that takes every role. The input is
// the main file, a zero byte, and a second file the main file may nest as
// "inner.json" (which may nest "main.json" back: a cycle). Invariants: no
// crash, hang or leak; a refused file leaves at least one line naming it; a
// built tree is bounded in depth (the node bound times the file bound); the
// root's animation manager survives a few frames of its sequences, callbacks
// included, and everything is released when the pool drains.
#include <cstring>
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/builder/CCBReader.h"
#include "engine/builder/CCBValue.h"
#include "engine/builder/CCNodeLoaderLibrary.h"
#include "engine/scene/CCNode.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

namespace {

class BuilderFuzzOwner : public CCObject,
                         public CCBMemberVariableAssigner,
                         public CCBSelectorResolver,
                         public CCBScriptOwnerProtocol {
public:
    bool onAssignCCBMemberVariable(CCObject*, const char*, CCNode* node) override { return node != nullptr; }
    bool onAssignCCBCustomProperty(CCObject*, const char*, CCBValue* value) override {
        (void)value->getStringValue();
        return true;
    }
    CallObjectFn onResolveCCBCCMenuItemSelector(CCObject*, const char*) override {
        return VORN_CALL_OBJECT(BuilderFuzzOwner::tapped);
    }
    ControlFn onResolveCCBCCControlSelector(CCObject*, const char*) override {
        return VORN_CONTROL(BuilderFuzzOwner::controlled);
    }
    CallNodeObjectFn onResolveCCBCCCallFuncSelector(CCObject*, const char*) override {
        return VORN_CALL_NODE_OBJECT(BuilderFuzzOwner::called);
    }
    CCObject* createNew() override { return new BuilderFuzzOwner(); }
    void tapped(CCObject*) {}
    void controlled(CCObject*, unsigned int) {}
    void called(CCNode*, CCObject* data) { check(data != nullptr, "a callback without its text"); }
};

int builderFuzzDepth(CCNode* node) {
    int deepest = 0;
    for (CCNode* child : node->getChildren()) {
        int d = builderFuzzDepth(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t mainSize = zero ? static_cast<size_t>(zero - data) : size;
    const std::string dir = vorn_fuzz::scratchDir();
    const std::string mainPath = dir + "/main.json";
    check(vorn_fuzz::writeFile(mainPath, data, mainSize), "writing the main file");
    if (zero)
        check(vorn_fuzz::writeFile(dir + "/inner.json", zero + 1, size - mainSize - 1), "writing the inner file");
    LogCapture::clear();
    BuilderFuzzOwner* owner = new BuilderFuzzOwner();
    {
        CCBReader* reader = CCBReader::create(CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary(), owner, owner);
        CCNode* root = reader->readNodeGraphFromFile(mainPath.c_str(), owner);
        if (root) {
            check(builderFuzzDepth(root) <= (CCBReader::kMaxNodeDepth + 1) * (CCBReader::kMaxFileDepth + 1),
                  "a tree deeper than the bounds");
            auto* manager = dynamic_cast<CCBAnimationManager*>(root->getUserObject());
            check(manager != nullptr, "a root without its animation manager");
            for (int i = 0; i < 4; ++i) manager->update(0.25f);
            manager->stopAnimations();
        } else {
            bool named = false;
            for (const LogLine& l : LogCapture::lines())
                if (l.text.compare(0, 11 + mainPath.size(), "CCBReader: " + mainPath) == 0) named = true;
            check(named, "a refused file without a line naming it");
        }
    }
    PoolManager::drainBottom();
    owner->release();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    vorn_fuzz::clearScratch();
    PoolManager::drainBottom();
    return 0;
}
