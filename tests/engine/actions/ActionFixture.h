#pragma once
// A running scene with one coloured node in it, for action tests.
#include "engine/actions/CCActionManager.h"
#include "engine/scene/CCNodeRGBA.h"
#include "tests/engine/scene/SceneFixture.h"

namespace vorn_test {

class ActionFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        node = engine::CCNodeRGBA::create();
        scene->addChild(node);
    }
    engine::CCActionManager* manager() const { return director->getActionManager(); }

    engine::CCNodeRGBA* node = nullptr;
};

}  // namespace vorn_test
