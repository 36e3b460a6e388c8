// Action objects and the timeline manager: reading, play, loop, pause and
// stop under the frame driver, and the manager's table by file name.
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/CCCallFunc.h"
#include "engine/base/CCArray.h"
#include "engine/gui/Widget.h"
#include "engine/timeline/ActionNode.h"
#include "engine/timeline/ActionObject.h"
#include "tests/support/TestSupport.h"
#include "tests/engine/timeline/TimelineFixture.h"

using namespace engine;

namespace {

// Plays animations parsed from inline JSON under the frame driver and compares positions,
// opacities and running action counts after exact numbers of steps. The object tests mostly read
// an animation with readObject, give its nodes targets with attach and then call play; attach has
// to come first, because a node without a target plays nothing. The manager tests register a
// parsed document with initWithDictionary and look it up by file name and animation name. With a
// unit time of 0.1 s, frame 10 lies at 1 s and is reached after 60 steps.
class TimelineObjectTest : public vorn_test::TimelineFixture {
protected:
    // An animation of two nodes: the first moves x 0 → 100 over frames
    // 0 … 10, the second fades 0 → 255 over frames 0 … 20 (unit 0.1 s).
    std::string twoNodeAnimation(const char* name, bool loop) {
        // The loop flag is written as a bare JSON literal, since the reader checks types and takes
        // a string as false. The later of the two last frames is 20, so the whole animation lasts
        // 20 × 0.1 = 2 s, while the first node is done after 1 s.
        return std::string(R"({"name": ")") + name + R"(", "loop": )" + (loop ? "true" : "false") +
               R"(, "unittime": 0.1, "actionnodelist": [
                 {"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 0}, {"frameid": 10, "positionx": 100}]},
                 {"ActionTag": 2, "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 20, "opacity": 255}]}]})";
    }
    // The null root leaves the nodes without targets after reading, so a test that wants to see
    // movement calls attach afterwards. A failed read is reported here, but the object is still
    // returned.
    ActionObject* readObject(const std::string& json) {
        ActionObject* object = keep(ActionObject::create());
        EXPECT_TRUE(object->initWithDictionary(parse(json), nullptr));
        return object;
    }
    // Targets are given by place in the node list, not by ActionTag. The animation must have at
    // least two nodes, because at() throws beyond the end.
    void attach(ActionObject* object) {
        first = addNode();
        second = addNode();
        object->getActionNodes().at(0)->setObject(first);
        object->getActionNodes().at(1)->setObject(second);
    }
    // Both stay null until attach has run.
    CCNodeRGBA* first = nullptr;
    CCNodeRGBA* second = nullptr;
};

}  // namespace

TEST_F(TimelineObjectTest, ReadsItsKeysWithTypeChecks) {
    ActionObject* o = readObject(twoNodeAnimation("intro", true));
    EXPECT_EQ("intro", o->getName());
    EXPECT_TRUE(o->getLoop());
    EXPECT_FLOAT_EQ(0.1f, o->getUnitTime());
    // This must be an assertion that ends the test, because the lines below index element 1.
    ASSERT_EQ(2u, o->getActionNodes().size());
    EXPECT_EQ(2, o->getActionNodes()[1]->getActionTag());
    // The JSON gives a unit time only for the whole animation, so the node's value shows that it
    // is handed down.
    EXPECT_FLOAT_EQ(0.1f, o->getActionNodes()[1]->getUnitTime());
    EXPECT_EQ(20, o->getLastFrameIndex());
    EXPECT_FLOAT_EQ(2.0f, o->getTotalTime());

    // Every key here has the wrong JSON type, yet the read succeeds and each falls back to its
    // default. With no nodes the last frame index is -1, which keeps an empty animation apart from
    // one whose last frame is 0.
    ActionObject* wrong = readObject(R"({"name": 5, "loop": "yes", "unittime": "0.5", "actionnodelist": {"a": 1}})");
    EXPECT_EQ("", wrong->getName());
    EXPECT_FALSE(wrong->getLoop());
    EXPECT_EQ(0.0f, wrong->getUnitTime());
    EXPECT_TRUE(wrong->getActionNodes().empty());
    EXPECT_EQ(-1, wrong->getLastFrameIndex());

    // A negative unit time is read as 0. The next line has a document that is no JSON object at
    // all, and that one makes the read fail.
    EXPECT_EQ(0.0f, readObject(R"({"unittime": -0.5})")->getUnitTime());
    EXPECT_FALSE(ActionObject::create()->initWithDictionary(parse("\"x\""), nullptr));
}

TEST_F(TimelineObjectTest, PlaysFromFrameZeroAndStopsPlayingAtTheEnd) {
    ActionObject* o = readObject(twoNodeAnimation("a", false));
    attach(o);
    // These values differ from those of frame 0 (x = 0, opacity 0), so the checks after play show
    // that play itself applied the first frame.
    first->setPosition(ccp(55, 0));
    second->setOpacity(200);
    o->play();
    // Frame 0 at once, before the first step.
    EXPECT_EQ(0, first->getPosition().x);
    EXPECT_EQ(0, second->getOpacity());
    EXPECT_TRUE(o->isPlaying());
    // After 1 s the first node is at its last frame while the second is only halfway through its
    // fade.
    step(60);
    EXPECT_EQ(100, first->getPosition().x);
    // That makes 119 steps, one short of the 120 that 2 s need, so the object must still be
    // playing.
    step(59);
    EXPECT_TRUE(o->isPlaying());
    step();  // the check runs after the actions, in the same frame
    EXPECT_EQ(255, second->getOpacity());
    EXPECT_FALSE(o->isPlaying());
}

TEST_F(TimelineObjectTest, TheTrailingCallFollowsTheFirstNodeWithAnAction) {
    ActionObject* o = readObject(twoNodeAnimation("a", false));
    attach(o);
    o->getActionNodes().at(0)->setObject(nullptr);  // the first node plays nothing
    int calls = 0;
    int frameOfCall = -1;
    int frames = 0;
    // The lambda captures by reference, so it stores the value the loop counter has in the very
    // step that runs the call.
    o->play(CCCallFunc::create([&] {
        ++calls;
        frameOfCall = frames;
    }));
    // Going on to 200, well past the expected 120, would expose a call that is made twice.
    for (frames = 1; frames <= 200; ++frames) step();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(120, frameOfCall);  // the second node's two seconds

    o->getActionNodes().at(1)->setObject(nullptr);  // nothing plays: the call comes at once
    frames = 0;
    o->play(CCCallFunc::create([&] {
        ++calls;
        frameOfCall = frames;
    }));
    EXPECT_EQ(2, calls);
    EXPECT_EQ(0, frameOfCall);
    EXPECT_FALSE(o->isPlaying());
    // Looping with nothing to play must not turn into a replay in each frame: the call runs once
    // in play, taking the count from 2 to 3, and ten more steps add none.
    o->setLoop(true);
    o->play(CCCallFunc::create([&] { ++calls; }));
    step(10);
    EXPECT_EQ(3, calls);
}

TEST_F(TimelineObjectTest, LoopingReplaysFromFrameZeroWhenEveryNodeIsDone) {
    ActionObject* o = readObject(twoNodeAnimation("a", true));
    attach(o);
    o->play();
    step(121);  // both done in frame 120; the check replays in that frame... or the next
    EXPECT_TRUE(o->isPlaying());
    EXPECT_EQ(0, first->getPosition().x);
    // The second pass again needs 60 steps to bring x from 0 to 100.
    step(60);
    EXPECT_EQ(100, first->getPosition().x);
    // Stopping leaves the node where it is instead of returning it to frame 0. A loop left running
    // would be early in a later pass after 200 more steps, with x well short of 100.
    o->stop();
    EXPECT_FALSE(o->isPlaying());
    step(200);
    EXPECT_EQ(100, first->getPosition().x);
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(first));
}

TEST_F(TimelineObjectTest, PauseFreezesTheNodesAndResumeGoesOn) {
    ActionObject* o = readObject(twoNodeAnimation("a", false));
    attach(o);
    o->play();
    // Half a second puts the first node in the middle of its move, so both a jump to the end and a
    // return to the start would be noticed.
    step(30);
    o->pause();
    float x = first->getPosition().x;
    step(100);
    EXPECT_EQ(x, first->getPosition().x);
    // A paused object still counts as playing.
    EXPECT_TRUE(o->isPlaying());
    o->resume();
    // 30 steps before the pause and 30 after it make the full second; the 100 steps in between do
    // not count.
    step(30);
    EXPECT_EQ(100, first->getPosition().x);
}

TEST_F(TimelineObjectTest, DestroyingAPlayingObjectStopsItsNodes) {
    ActionObject* o = ActionObject::create();
    o->initWithDictionary(parse(twoNodeAnimation("a", true)), nullptr);
    attach(o);
    // This reference carries the object past the steps below, which drain the pool, so that the
    // release further down is the one that destroys it.
    o->retain();
    o->play();
    step(10);
    o->release();  // the last reference
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(first));
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(second));
    // The animation loops, so a replay check left behind would call into the destroyed object
    // during these frames. No expectation follows; getting through the steps is the check.
    step(200);
}

TEST_F(TimelineObjectTest, ManagerKeysByFileNameAfterTheLastSlashOrBackslash) {
    ActionManager* m = ActionManager::shareManager();
    const char* animation = R"({"actionlist": [{"name": "one", "unittime": 0.1}, {"name": "two"}]})";
    CCArray* array = m->initWithDictionary("ui\\main\\bag.json", parse(animation), nullptr);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(2u, array->count());
    // All five spellings reduce to the key bag.json. The last one mixes both separators, so the
    // cut has to be made at whichever comes last.
    const char* names[] = {"bag.json", "ui/main/bag.json", "ui\\main\\bag.json", "other/bag.json", "a\\b/bag.json"};
    for (const char* name : names) {
        EXPECT_EQ(array, m->getActionObjects(name)) << name;
        ASSERT_NE(nullptr, m->getActionByName(name, "two")) << name;
        EXPECT_EQ("two", m->getActionByName(name, "two")->getName());
    }
    EXPECT_EQ(nullptr, m->getActionByName("bag.json", "three"));
    // The extension is part of the key, so a bare "bag" finds nothing. A null animation name and
    // an unknown file give null as well.
    EXPECT_EQ(nullptr, m->getActionByName("bag", "one"));
    EXPECT_EQ(nullptr, m->getActionByName("bag.json", nullptr));
    EXPECT_EQ(nullptr, m->playActionByName("none.json", "one"));
    EXPECT_EQ("bag.json", ActionManager::fileKey("x/y\\bag.json"));
    // A path that ends in a separator leaves an empty key.
    EXPECT_EQ("", ActionManager::fileKey("x/"));
    // None of the lookups above, found or not, has added an entry.
    EXPECT_EQ(1u, m->entryCount());
}

TEST_F(TimelineObjectTest, ManagerReplacesAnEntryOnReReadAndKeepsItForBadInput) {
    ActionManager* m = ActionManager::shareManager();
    m->initWithDictionary("a/bag.json", parse(R"({"actionlist": [{"name": "one"}]})"), nullptr);
    ActionObject* old = m->getActionByName("bag.json", "one");
    ASSERT_NE(nullptr, old);
    // With the test's own reference the object outlives its array and its count can be read: 2
    // while the array holds it too, 1 once the array is gone.
    old->retain();
    step();  // drains the pool
    EXPECT_EQ(2u, old->retainCount());
    // The folder differs but the file name is the same, so this reaches the same key and replaces
    // the entry.
    m->initWithDictionary("b/bag.json", parse(R"({"actionlist": [{"name": "one"}, {"name": "x"}]})"), nullptr);
    step();
    EXPECT_EQ(1u, old->retainCount());  // the earlier array let it go
    EXPECT_NE(old, m->getActionByName("bag.json", "one"));
    old->release();

    CCArray* current = m->getActionObjects("bag.json");
    // A document that is not an object is refused and the present entry stays. Below, an object
    // whose actionlist has the wrong type is accepted as an empty list, and that does replace the
    // entry.
    EXPECT_EQ(nullptr, m->initWithDictionary("bag.json", parse("[1, 2]"), nullptr));
    EXPECT_EQ(current, m->getActionObjects("bag.json"));
    CCArray* empty = m->initWithDictionary("bag.json", parse(R"({"actionlist": {"name": "one"}})"), nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->count());
    EXPECT_EQ(nullptr, m->getActionByName("bag.json", "one"));
}

TEST_F(TimelineObjectTest, PlayByNameAndPurge) {
    ActionManager* m = ActionManager::shareManager();
    m->initWithDictionary("bag.json", parse(std::string(R"({"actionlist": [)") + twoNodeAnimation("go", false) + "]}"),
                          nullptr);
    ActionObject* o = m->getActionByName("bag.json", "go");
    // The document was read without a root, so targets are set on the object the manager holds.
    // Playing by name uses this same object and therefore moves them.
    attach(o);
    EXPECT_EQ(o, m->playActionByName("ui/bag.json", "go"));
    EXPECT_TRUE(o->isPlaying());
    step(60);
    EXPECT_EQ(100, first->getPosition().x);

    // Half of the 2 s have passed, so the second node is still fading; releasing the animations
    // has to stop its action too.
    m->releaseActions();
    EXPECT_EQ(0u, m->entryCount());
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(second));
    ActionManager::purge();
    // The check uses currentManager because shareManager would create a new manager, as the next
    // line relies on.
    EXPECT_EQ(nullptr, ActionManager::currentManager());
    ActionManager::shareManager()->initWithDictionary("bag.json", parse(R"({"actionlist": []})"), nullptr);
    director->purgeDirector();  // the director's purge releases it too
    EXPECT_EQ(nullptr, ActionManager::currentManager());
}

TEST_F(TimelineObjectTest, NodesFindTheirWidgetsByActionTagUnderTheRoot) {
    Widget* root = Widget::create();
    root->setActionTag(9);
    Widget* panel = Widget::create();
    Widget* deep = Widget::create();
    deep->setActionTag(2);
    panel->addChild(deep);
    root->addChild(panel);
    scene->addChild(root);
    ActionObject* o = keep(ActionObject::create());
    // Tag 2 sits two levels below the root, tag 9 is the root itself and tag 4 belongs to no
    // widget. The search therefore covers the root and its deeper descendants, and an unmatched
    // node keeps a null target.
    ASSERT_TRUE(o->initWithDictionary(parse(R"({"name": "a", "unittime": 0.1, "actionnodelist": [
        {"ActionTag": 2, "actionframelist": [{"frameid": 0, "positionx": 5}, {"frameid": 10, "positionx": 15}]},
        {"ActionTag": 9, "actionframelist": [{"frameid": 0, "rotation": 10}]},
        {"ActionTag": 4, "actionframelist": [{"frameid": 0, "rotation": 10}]}]})"),
                                      root));
    ASSERT_EQ(3u, o->getActionNodes().size());
    EXPECT_EQ(deep, o->getActionNodes()[0]->getActionNode());
    EXPECT_EQ(root, o->getActionNodes()[1]->getActionNode());
    EXPECT_EQ(nullptr, o->getActionNodes()[2]->getActionNode());
    // The node without a target is passed over and does not keep the other two from playing.
    o->play();
    step(60);
    EXPECT_EQ(15, deep->getPosition().x);
    EXPECT_EQ(10, root->getRotation());
    // Not a widget tree: no targets.
    ActionObject* plain = keep(ActionObject::create());
    plain->initWithDictionary(parse(R"({"actionnodelist": [{"ActionTag": 9}]})"), CCNode::create());
    EXPECT_EQ(nullptr, plain->getActionNodes().at(0)->getActionNode());
}

TEST_F(TimelineObjectTest, TheKeySetExamplePlaysAsDescribed) {
    std::string doc = vorn_test::readFile(vorn_test::sourceDir() + "/engine/timeline/FORMAT.md");
    size_t begin = doc.find("```json\n");
    ASSERT_NE(std::string::npos, begin);
    // The opening fence with its line break is 8 characters long. Without skipping it, the search
    // for the closing fence would find the opening one again.
    begin += 8;
    size_t end = doc.find("```", begin);
    ASSERT_NE(std::string::npos, end);
    const rapidjson::Value& layout = parse(doc.substr(begin, end - begin));
    ASSERT_TRUE(layout.HasMember("animation"));
    Widget* root = Widget::create();
    Widget* panel = Widget::create();
    panel->setActionTag(7);
    root->addChild(panel);
    scene->addChild(root);
    ActionManager::shareManager()->initWithDictionary("ui/panel.json", layout["animation"], root);
    ActionObject* slide = ActionManager::shareManager()->playActionByName("panel.json", "slideIn");
    ASSERT_NE(nullptr, slide);
    // The numbers expected from here on belong to the example in FORMAT.md, so a change there has
    // to be matched here. The first group is the start of the slide, the second its state after 60
    // steps in all.
    step();
    EXPECT_EQ(-200, panel->getPosition().x);
    EXPECT_EQ(100, panel->getPosition().y);
    EXPECT_EQ(0, panel->getOpacity());
    EXPECT_EQ(200, panel->getColor().g);
    step(59);
    EXPECT_EQ(0, panel->getPosition().x);
    EXPECT_EQ(255, panel->getOpacity());
}
