#pragma once
// A running scene with coloured nodes to animate, JSON parsing for the
// timeline's elements, and frame stepping at 1/60 s.
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "engine/actions/CCActionManager.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/timeline/ActionManager.h"
#include "tests/engine/scene/SceneFixture.h"

namespace vorn_test {

class TimelineFixture : public SceneFixture {
protected:
    void TearDown() override {
        for (engine::CCObject* o : kept) o->release();
        kept.clear();
        engine::ActionManager::purge();
        SceneFixture::TearDown();
    }
    engine::CCNodeRGBA* addNode() {
        engine::CCNodeRGBA* n = engine::CCNodeRGBA::create();
        scene->addChild(n);
        return n;
    }
    // Keeps the object alive until the end of the test.
    template <class T>
    T* keep(T* object) {
        object->retain();
        kept.push_back(object);
        return object;
    }
    // Parses into the fixture's document (asserting it is well formed).
    const rapidjson::Value& parse(const std::string& text) {
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    rapidjson::Document doc;
    std::vector<engine::CCObject*> kept;
};

}  // namespace vorn_test
