/*
 * Gives timeline tests a scene they can step frame by frame and a text log of the callbacks that
 * arrive. A test reads JSON built by twoNodes and animationOf into the manager, plays it with a
 * recorder as the target, advances with step and compares joined with an expected string.
 * Recorders and the fixture share the log and the frame counter through pointers. Objects passed
 * to keep are held until TearDown, which also purges the manager so that no animation reaches the
 * next test.
 */
#pragma once
// A running scene with a widget tree to animate (root action tag 100,
// children with action tags 1 and 2), the core's timeline manager, a
// recording callback target, and a frame counter advanced by step().
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui/ActionManagerEx.h"
#include "core/ui/ActionObjectEx.h"
#include "engine/actions/CCActionManager.h"
#include "engine/base/CCArray.h"
#include "engine/gui/Widget.h"
#include "tests/engine/scene/SceneFixture.h"

namespace vorn_test {

// Records status and frame calls as "<who><status>@<frame>" and
// "<who>f<index>@<frame>"; an optional hook runs after recording.
class TimelineRecorder : public engine::CCObject {
public:
    // The recorder borrows the log and the counter, so both must outlive it. The counter is a
    // pointer because its value is read when a call arrives.
    TimelineRecorder(std::vector<std::string>* log, const int* frame, std::string who)
        : m_log(log), m_frame(frame), m_who(std::move(who)) {}
    static TimelineRecorder* make(std::vector<std::string>* log, const int* frame, const std::string& who) {
        TimelineRecorder* r = new TimelineRecorder(log, frame, who);
        r->autorelease();
        return r;
    }
    // The entry is written before the hook runs, so calls that the hook sets off appear after it
    // in the log. The hook may destroy the sender, which is not touched afterwards.
    void onStatus(engine::CCObject* sender, const std::string& name, int status) {
        m_log->push_back(m_who + std::to_string(status) + "@" + std::to_string(*m_frame));
        lastName = name;
        if (statusHook) statusHook(static_cast<ActionObjectEx*>(sender), status);
    }
    void onFrame(engine::CCObject* sender, const std::string& name, unsigned int frameIndex) {
        m_log->push_back(m_who + "f" + std::to_string(frameIndex) + "@" + std::to_string(*m_frame));
        lastName = name;
        if (frameHook) frameHook(static_cast<ActionObjectEx*>(sender), frameIndex);
    }
    std::function<void(ActionObjectEx*, int)> statusHook;
    std::function<void(ActionObjectEx*, unsigned int)> frameHook;
    std::string lastName;

private:
    std::vector<std::string>* m_log;
    const int* m_frame;
    std::string m_who;
};

// Use the result only with a TimelineRecorder as the target, since the function behind the cast
// reads that class's fields.
inline ActionObjectEx::StatusFn timelineStatusFn() {
    return static_cast<ActionObjectEx::StatusFn>(&TimelineRecorder::onStatus);
}
inline ActionObjectEx::FrameFn timelineFrameFn() {
    return static_cast<ActionObjectEx::FrameFn>(&TimelineRecorder::onFrame);
}

class UiTimelineFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        root = makeTree();
        scene->addChild(root);
    }
    void TearDown() override {
        // Kept objects are released and the manager is purged while the scene fixture is still set
        // up; the base teardown comes last.
        for (engine::CCObject* o : kept) o->release();
        kept.clear();
        ActionManagerEx::purgeActionManagerEx();
        SceneFixture::TearDown();
    }
    // A root (action tag 100) with children tagged 1 and 2.
    engine::Widget* makeTree() {
        engine::Widget* tree = engine::Widget::create();
        tree->setActionTag(100);
        for (int tag = 1; tag <= 2; ++tag) {
            engine::Widget* child = engine::Widget::create();
            child->setActionTag(tag);
            tree->addChild(child);
        }
        return tree;
    }
    engine::Widget* child(engine::Widget* tree, int tag) const {
        // Looks at direct children only and skips nodes that are not widgets. The result is null
        // when no child has the tag.
        for (engine::CCNode* n : tree->getChildren()) {
            engine::Widget* w = dynamic_cast<engine::Widget*>(n);
            if (w && w->getActionTag() == tag) return w;
        }
        return nullptr;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // Counted before the step, so a call made during the 60th step is logged as @60, while
            // a play before the first step is logged as @0.
            ++frame;
            director->stepFrame(kDt);
        }
    }
    template <class T>
    T* keep(T* object) {
        object->retain();
        kept.push_back(object);
        return object;
    }
    TimelineRecorder* recorder(const std::string& who) { return keep(TimelineRecorder::make(&log, &frame, who)); }
    // Reads an animation element for the file into the core's manager.
    engine::CCArray* read(const char* file, const std::string& animation, engine::Widget* tree) {
        rapidjson::Document d;
        // A parse error fails the test and prints the JSON, but the read goes on.
        d.Parse(animation.c_str());
        EXPECT_FALSE(d.HasParseError()) << animation;
        return ActionManagerEx::getInstance()->initWithDictionary(file, d, tree);
    }
    std::string joined() const {
        std::string s;
        for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
        return s;
    }

    // Node of tag 1 moves x 0 → 100 over frames 0 … 10; node of tag 2
    // fades 0 → 255 over frames 0 … 20; unit 0.1 s.
    static std::string twoNodes(const char* name, bool loop, const char* unit = "0.1") {
        // The unit is pasted in as text, so a test can pass "0" or "-0.1". With the default, the
        // move lasts 60 steps and the fade 120.
        return std::string(R"({"name": ")") + name + R"(", "loop": )" + (loop ? "true" : "false") +
               R"(, "unittime": )" + unit + R"(, "actionnodelist": [
                 {"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 0}, {"frameid": 10, "positionx": 100}]},
                 {"ActionTag": 2, "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 20, "opacity": 255}]}]})";
    }
    static std::string animationOf(const std::string& objects) {
        return std::string(R"({"actionlist": [)") + objects + "]}";
    }

    engine::Widget* root = nullptr;
    int frame = 0;
    std::vector<std::string> log;
    std::vector<engine::CCObject*> kept;
};

}  // namespace vorn_test
