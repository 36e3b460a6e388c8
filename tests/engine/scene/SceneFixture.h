#pragma once
// Shared by the scene, action and touch suites: a running scene on the
// shared GL view (960x640), stepped at 1/60 s, torn down with a purge.
#include <gtest/gtest.h>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCScene.h"

namespace vorn_test {

class SceneFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        view = engine::CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        director->setOpenGLView(view);
        scene = engine::CCScene::create();
        director->runWithScene(scene);
    }
    void TearDown() override {
        director->purgeDirector();
        engine::CCGLView::purgeSharedView();
        engine::PoolManager::drainBottom();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) director->stepFrame(kDt);
    }

    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    engine::CCGLView* view = nullptr;
    engine::CCScene* scene = nullptr;
};

// The start-up script of the script-level tests: a running scene in the
// global `scene`.
inline const char* runningSceneMain() {
    return "scene = CCScene:create()\nCCDirector:sharedDirector():runWithScene(scene)\n";
}

}  // namespace vorn_test
