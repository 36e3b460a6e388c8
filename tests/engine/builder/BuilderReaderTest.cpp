// The builder-file reader: each node kind, member variables to the owner and
// to the root, selectors, typed custom properties, nested files with fresh
// owners, sequences with their tracks and callback key frames, and
// malformed files (each one log line naming the file, no crash).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/builder/CCBFile.h"
#include "engine/builder/CCBReader.h"
#include "engine/builder/CCBValue.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/builder/CCNodeLoaderLibrary.h"
#include "engine/control/CCControlButton.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/menu/CCMenu.h"
#include "engine/menu/CCMenuItemSprite.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/extension/CCScrollView.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// An owner that takes every role and records what reaches it.
class BuilderOwner : public CCObject,
                     public CCBMemberVariableAssigner,
                     public CCBSelectorResolver,
                     public CCBScriptOwnerProtocol,
                     public CCBAnimationManagerDelegate {
public:
    // Notes the name and whether the target was this owner; "@other" stands for any other target.
    // The nodes are kept as plain pointers without a retain, so they serve for comparing identity
    // while the graph is alive. The entry is made even when acceptMembers is false and the answer
    // is a refusal.
    bool onAssignCCBMemberVariable(CCObject* target, const char* name, CCNode* node) override {
        members.push_back(std::string(name) + (target == this ? "@owner" : "@other"));
        nodes.push_back(node);
        return acceptMembers;
    }
    // Writes one entry as name=value:type with the type as its number. The int 12 named word_id
    // becomes "word_id=12:0"; float gives 1, bool 2 and string 3.
    bool onAssignCCBCustomProperty(CCObject*, const char* name, CCBValue* value) override {
        custom.push_back(std::string(name) + "=" + value->getStringValue() + ":" + std::to_string(value->getType()));
        return true;
    }
    // Any name resolves to the same method. The resolved list thus shows which names were asked
    // for, and events shows that the returned method was really called.
    CallObjectFn onResolveCCBCCMenuItemSelector(CCObject*, const char* name) override {
        resolved.push_back(name);
        return VORN_CALL_OBJECT(BuilderOwner::menuTapped);
    }
    ControlFn onResolveCCBCCControlSelector(CCObject*, const char* name) override {
        resolved.push_back(name);
        return VORN_CONTROL(BuilderOwner::controlled);
    }
    CallNodeObjectFn onResolveCCBCCCallFuncSelector(CCObject*, const char* name) override {
        resolved.push_back(name);
        return VORN_CALL_NODE_OBJECT(BuilderOwner::called);
    }
    // The object returns with a count of 2: the reference from new is the reader's to give back,
    // the other belongs to the created list and is released in the destructor.
    CCObject* createNew() override {
        BuilderOwner* fresh = new BuilderOwner();
        fresh->retain();  // our probe reference, to see the reader give its own back
        created.push_back(fresh);
        return fresh;
    }
    void completedAnimationSequenceNamed(const char* name) override { events.push_back(std::string("end ") + name); }

    void menuTapped(CCObject*) { events.push_back("menu"); }
    void controlled(CCObject*, unsigned int event) { events.push_back("control " + std::to_string(event)); }
    // The entry is written before the root is removed, because the removal may destroy the root.
    // An entry gets "?" when the data is not a string object and " noroot" when no root is passed,
    // so a plain "call first" proves that both arrived.
    void called(CCNode* root, CCObject* data) {
        auto* text = dynamic_cast<CCString*>(data);
        events.push_back(std::string("call ") + (text ? text->getCString() : "?") + (root ? "" : " noroot"));
        if (removeRootOnCall && root) root->removeFromParentAndCleanup(true);
    }

    // Gives back the probe references taken in createNew; a nested owner does the same for those
    // it created itself.
    ~BuilderOwner() override {
        for (BuilderOwner* o : created) o->release();
    }

    std::vector<std::string> members, custom, resolved, events;
    std::vector<CCNode*> nodes;
    std::vector<BuilderOwner*> created;
    // Set to false to make the owner refuse member variables, which the reader must then report.
    bool acceptMembers = true;
    bool removeRootOnCall = false;
};

class BuilderReaderTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        owner = new BuilderOwner();
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    // The capture stops first, so log lines from the teardown itself are not collected.
    void TearDown() override {
        LogCapture::stop();
        owner->release();
        SceneFixture::TearDown();
    }
    // Writes the text to the test's directory and reads it back through a reader with the default
    // loaders. The caller does not own the returned root: it goes when the pool drains in step(),
    // so a test that steps must first add it to the scene.
    CCNode* read(const std::string& relative, const std::string& text, CCObject* who = nullptr) {
        std::string path = dir.write(relative, text);
        CCBReader* reader = CCBReader::create(CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary(), owner, owner);
        return reader->readNodeGraphFromFile(path.c_str(), who ? who : owner);
    }
    // Must spell a path just as dir.write returns it, because logged() compares it as text with
    // the path in the log line.
    std::string path(const std::string& relative) const { return dir.path() + "/" + relative; }
    bool logged(const std::string& file, const std::string& what) const {
        // The prefix and the file must stand at the very start of the line, while the reason may
        // stand anywhere after that. A message about the right fault but naming another file, such
        // as the outer one of two nested files, does not count.
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find("CCBReader: " + file) == 0 && l.text.find(what) != std::string::npos) return true;
        return false;
    }

    vorn_test::TempDir dir;
    BuilderOwner* owner = nullptr;
};

TEST_F(BuilderReaderTest, EachKindIsMadeWithItsProperties) {
    struct Case {
        const char* json;
        // A plain function pointer, so the lambdas in the table cannot capture anything and judge
        // only the node they are given.
        bool (*check)(CCNode*);
    };
    const Case cases[] = {
        {R"({"class":"CCNode","position":[10,20],"size":[30,40],"tag":5,"rotation":45,"scale":[2,3],"visible":false})",
         [](CCNode* n) {
             return n->getPosition().x == 10 && n->getContentSize().height == 40 && n->getTag() == 5 &&
                    n->getRotation() == 45 && n->getScaleY() == 3 && !n->isVisible();
         }},
        {R"({"class":"CCLayer","properties":{"touchEnabled":true}})",
         [](CCNode* n) { return dynamic_cast<CCLayer*>(n) && n->isTouchEnabled(); }},
        {R"({"class":"CCLayerColor","properties":{"color":[10,20,300],"opacity":128}})",
         [](CCNode* n) {
             auto* l = dynamic_cast<CCLayerColor*>(n);
             // The blue part is 300 in the file and comes out as 255, so a channel beyond the
             // range is clamped; the 20 beside it passes unchanged.
             return l && l->getColor().b == 255 && l->getColor().g == 20 && l->getOpacity() == 128;
         }},
        {R"({"class":"CCLayerGradient","properties":{"startColor":[1,2,3]}})",
         [](CCNode* n) { return dynamic_cast<CCLayerGradient*>(n) != nullptr; }},
        {R"({"class":"CCSprite","properties":{"opacity":7}})",
         [](CCNode* n) { auto* s = dynamic_cast<CCSprite*>(n); return s && s->getOpacity() == 7; }},
        {R"({"class":"CCScale9Sprite","properties":{"preferredSize":[50,60]}})",
         [](CCNode* n) { return dynamic_cast<CCScale9Sprite*>(n) != nullptr; }},
        {R"({"class":"CCLabelTTF","properties":{"text":"hello","fontSize":18}})",
         [](CCNode* n) {
             auto* l = dynamic_cast<CCLabelTTF*>(n);
             return l && std::string(l->getString()) == "hello" && l->getFontSize() == 18;
         }},
        {R"({"class":"CCMenu","properties":{"enabled":false}})",
         [](CCNode* n) { auto* m = dynamic_cast<CCMenu*>(n); return m && !m->isEnabled(); }},
        {R"({"class":"CCMenuItemImage","properties":{"enabled":false}})",
         [](CCNode* n) { auto* i = dynamic_cast<CCMenuItemImage*>(n); return i && !i->isEnabled(); }},
        {R"({"class":"CCControlButton","properties":{"title":"Go","preferredSize":[120,50]}})",
         [](CCNode* n) {
             auto* b = dynamic_cast<CCControlButton*>(n);
             return b && b->getCurrentTitle() == "Go" && b->getContentSize().width == 120;
         }},
        {R"({"class":"CCScrollView","properties":{"viewSize":[100,80],"direction":1}})",
         [](CCNode* n) {
             auto* v = dynamic_cast<CCScrollView*>(n);
             return v && v->getViewSize().width == 100;
         }},
    };
    // Gives each case a file name of its own: kind0.json, kind1.json and so on.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        CCNode* root = read("kind" + std::to_string(i++) + ".json", std::string(R"({"root":)") + c.json + "}");
        // The checks use the node without testing it for null, so a missing root must end the test
        // here.
        ASSERT_NE(nullptr, root);
        EXPECT_TRUE(c.check(root));
        // The root carries an animation manager as its user object even though none of these files
        // has a sequence.
        EXPECT_NE(nullptr, dynamic_cast<CCBAnimationManager*>(root->getUserObject()));
    }
    // Nothing may be logged for any of the kinds, which includes the clamped colour channel.
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(BuilderReaderTest, MemberVariablesReachTheOwnerOrTheRootAndMissingTargetsAreLogged) {
    CCNode* root = read("members.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCSprite","member":{"name":"icon"}},
        {"class":"CCLabelTTF","member":{"name":"title","target":"root"}},
        {"class":"CCNode","member":{"name":"odd","target":"elsewhere"}}]}})");
    ASSERT_NE(nullptr, root);
    // The node with the unknown target is still added; only its binding is dropped, which is why
    // three children stand against two recorded members.
    EXPECT_EQ(3u, root->getChildrenCount());
    // The root is a plain node (no assigner): its binding goes to the reader's assigner.
    EXPECT_EQ((std::vector<std::string>{"icon@owner", "title@other"}), owner->members);
    EXPECT_EQ(root->getChildren()[0], owner->nodes[0]);
    EXPECT_EQ(root->getChildren()[1], owner->nodes[1]);
    EXPECT_TRUE(logged(path("members.json"), "target 'elsewhere' is neither owner nor root"));

    // Clears the lines of the first file, so each part looks only at its own messages.
    LogCapture::clear();
    owner->acceptMembers = false;
    ASSERT_NE(nullptr, read("refused.json", R"({"root":{"class":"CCNode","member":{"name":"x"}}})"));
    EXPECT_TRUE(logged(path("refused.json"), "member variable 'x' was taken by nobody"));
    LogCapture::clear();
    // This reader gets just the loader library and the read gets a null owner, so the binding has
    // no target. The node itself must still be made.
    CCBReader* reader = CCBReader::create(CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary());
    std::string p = dir.write("noowner.json", R"({"root":{"class":"CCNode","member":{"name":"x"}}})");
    ASSERT_NE(nullptr, reader->readNodeGraphFromFile(p.c_str(), nullptr));
    EXPECT_TRUE(logged(p, "targets the owner, and there is none"));
}

TEST_F(BuilderReaderTest, SelectorsAndCustomPropertiesAreResolvedAndTyped) {
    CCNode* root = read("selectors.json", R"({"root":{"class":"CCLayer","children":[
        {"class":"CCMenu","children":[
          {"class":"CCMenuItemImage","position":[200,200],"size":[100,40],"selector":{"name":"onOk"},
           "custom":[{"name":"word_id","type":"int","value":12},{"name":"m_fFontSize","type":"float","value":1.5},
                     {"name":"font","type":"string","value":"Arial"},{"name":"flag","type":"bool","value":true},
                     {"name":"bad","type":"int","value":"twelve"}]}]},
        {"class":"CCControlButton","position":[500,300],"properties":{"preferredSize":[100,40]},
         "selector":{"name":"onGo","events":33}}]}})");
    ASSERT_NE(nullptr, root);
    // The names arrive in the order of the nodes in the file, the menu item's before the button's.
    EXPECT_EQ((std::vector<std::string>{"onOk", "onGo"}), owner->resolved);
    // Four entries for five properties: "twelve" is no int, so 'bad' is logged and never reaches
    // the owner. The bool true reads as the text "1".
    EXPECT_EQ((std::vector<std::string>{"word_id=12:0", "m_fFontSize=1.5:1", "font=Arial:3", "flag=1:2"}),
              owner->custom);
    EXPECT_TRUE(logged(path("selectors.json"), "custom property 'bad' is not a valid int"));
    // The nodes must be in the scene before the touches are injected, and the scene also keeps
    // them alive when the step drains the pool.
    scene->addChild(root);
    step();
    auto* d = director->getTouchDispatcher();
    // The item's size is its content size; it was set before the (empty) images.
    d->injectTouch(CCTOUCHBEGAN, 1, 200, 200);
    d->injectTouch(CCTOUCHENDED, 1, 200, 200);
    d->injectTouch(CCTOUCHBEGAN, 1, 500, 300);
    d->injectTouch(CCTOUCHENDED, 1, 500, 300);
    // The events value 33 is 32 + 1, two bits of a mask. The press and release on the button
    // report each bit in a call of its own, never the sum, while the menu item calls once for the
    // whole tap.
    EXPECT_EQ((std::vector<std::string>{"menu", "control 1", "control 32"}), owner->events);
}

TEST_F(BuilderReaderTest, NestedFilesGetAFreshOwnerWhoseReferenceTheReaderGivesBack) {
    // Both files lie in parts/ and the outer one says just "inner.json", so a nested name is
    // looked up beside the file that names it, not in the top directory.
    dir.write("parts/inner.json", R"({"root":{"class":"CCSprite","member":{"name":"innerIcon"}}})");
    CCNode* root = read("parts/outer.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCBFile","properties":{"file":"inner.json"}},
        {"class":"CCBFile","properties":{"file":"inner.json"}}]}})");
    ASSERT_NE(nullptr, root);
    // One owner for each use of the file, not one for each file: the same inner.json is named
    // twice.
    ASSERT_EQ(2u, owner->created.size());
    for (BuilderOwner* fresh : owner->created) {
        EXPECT_EQ(1u, fresh->retainCount());  // only our probe reference is left
        EXPECT_EQ(std::vector<std::string>{"innerIcon@owner"}, fresh->members);
    }
    auto* file = dynamic_cast<CCBFile*>(root->getChildren()[0]);
    ASSERT_NE(nullptr, file);
    EXPECT_NE(nullptr, dynamic_cast<CCSprite*>(file->getCCBFileNode()));
    // The node of the nested file hangs below the node that stands for the file, which itself
    // stays in the outer tree.
    EXPECT_EQ(file, file->getCCBFileNode()->getParent());
    // The inner binding went to the fresh owners alone; the outer owner must not see it.
    EXPECT_TRUE(owner->members.empty());
}

TEST_F(BuilderReaderTest, FilesThatIncludeThemselvesOrNestTooDeepAreRefused) {
    // Two files that name each other. Both must exist before the read starts, as a missing file
    // would give a different message.
    dir.write("a.json", R"({"root":{"class":"CCBFile","properties":{"file":"b.json"}}})");
    dir.write("b.json", R"({"root":{"class":"CCBFile","properties":{"file":"a.json"}}})");
    CCNode* root = read("self.json", R"({"root":{"class":"CCBFile","properties":{"file":"self.json"}}})");
    ASSERT_NE(nullptr, root);
    // A refused inclusion leaves the file node in place with nothing inside it, so the graph
    // around it is kept.
    EXPECT_EQ(nullptr, static_cast<CCBFile*>(root)->getCCBFileNode());
    EXPECT_TRUE(logged(path("self.json"), "includes itself"));
    LogCapture::clear();
    CCBReader* reader = CCBReader::create(CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary());
    ASSERT_NE(nullptr, reader->readNodeGraphFromFile(path("a.json").c_str(), owner));
    // Reading goes a, b, a: the message carries the file that asked, b.json, and names the one
    // already being read.
    EXPECT_TRUE(logged(path("b.json"), "nested file '" + path("a.json") + "' includes itself"));
    LogCapture::clear();
    // A chain without a cycle, so that only the depth limit can stop it: d0 names d1 and so on up
    // to d12, a plain node. With d0 as the first file, d7 is the eighth, and its wish to open a
    // ninth is what gets logged.
    for (int i = 0; i < 12; ++i)
        dir.write("d" + std::to_string(i) + ".json",
                  R"({"root":{"class":"CCBFile","properties":{"file":"d)" + std::to_string(i + 1) + R"(.json"}}})");
    dir.write("d12.json", R"({"root":{"class":"CCNode"}})");
    ASSERT_NE(nullptr, CCBReader::create(CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary())
                           ->readNodeGraphFromFile(path("d0.json").c_str(), owner));
    EXPECT_TRUE(logged(path("d7.json"), "deeper than 8 files"));
}

TEST_F(BuilderReaderTest, MalformedFilesGiveOneLogLineNamingTheFile) {
    struct Case {
        const char* name;
        const char* text;
        // False where the fault leaves no root to build, as with broken JSON or a root without a
        // class. True where the fault touches only one property, child list, nested file or track
        // and the rest of the graph is kept.
        bool rootMade;
        const char* what;
    };
    // The number 1e999 does not fit a double, so the whole text counts as malformed JSON, whereas
    // a well-formed value of the wrong type costs only that property.
    const Case cases[] = {
        {"truncated", R"({"root":{"class":"CCNode","children":[)", false, "malformed JSON"},
        {"empty", "", false, "malformed JSON"},
        {"list", "[1,2]", false, "no root node object"},
        {"noclass", R"({"root":{"position":[1,2]}})", false, "without a class name"},
        {"unknown", R"({"root":{"class":"CCNode","children":[{"class":"CCWidgetX","children":[{"class":"CCNode"}]}]}})",
         true, "unknown class 'CCWidgetX'"},
        {"wrongtype", R"({"root":{"class":"CCNode","position":"left"}})", true, "property 'position' expects [x, y]"},
        {"huge", R"({"root":{"class":"CCNode","scale":[1e999,1]}})", false, "malformed JSON"},
        {"pointtype", R"({"root":{"class":"CCNode","anchor":[1,"x"]}})", true, "property 'anchor' expects [x, y]"},
        {"children", R"({"root":{"class":"CCNode","children":{}}})", true, "children are not a list"},
        {"missingnested", R"({"root":{"class":"CCBFile","properties":{"file":"gone.json"}}})", true,
         "cannot be read"},
        {"badseq", R"({"root":{"class":"CCNode"},"sequences":[{"name":"s","tracks":[{"node":"nobody","property":"position"}]}],"autoPlay":"t"})",
         true, "unknown node 'nobody'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case: several share the same reason, and an earlier line must not be
        // left to search through.
        LogCapture::clear();
        std::string file = std::string(c.name) + ".json";
        CCNode* root = read(file, c.text);
        EXPECT_EQ(c.rootMade, root != nullptr);
        EXPECT_TRUE(logged(path(file), c.what));
    }
    LogCapture::clear();
    CCNode* root = read("unknown2.json",
                        R"({"root":{"class":"CCNode","children":[{"class":"Nope"},{"class":"CCSprite"}]}})");
    ASSERT_NE(nullptr, root);
    // An unknown class drops its own node and not its siblings: the sprite after it is the one
    // child left.
    EXPECT_EQ(1u, root->getChildrenCount());
    // 200 nodes, each the only child of the one before. Every level opens an object and then a
    // list, so the closing text is "]}", list first. The root must survive, while the levels
    // beyond the limit are cut and logged.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += R"({"class":"CCNode","children":[)";
    for (int i = 0; i < 200; ++i) deep += "]}";
    EXPECT_NE(nullptr, read("deep.json", R"({"root":)" + deep + "}"));
    EXPECT_TRUE(logged(path("deep.json"), "deeper than 64"));
}

TEST_F(BuilderReaderTest, SequencesMoveTracksAndCallBackAtTheirTimes) {
    // The callbacks stand in the file with 0.4 before 0.1; the checks below expect them by time
    // and not by position in the file.
    CCNode* root = read("seq.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCSprite","id":"logo","position":[0,0]}]},
      "sequences":[
        {"name":"open","duration":0.5,"next":"idle",
         "tracks":[{"node":"logo","property":"position","keys":[{"time":0,"value":[0,0]},{"time":0.5,"value":[100,50]}]},
                   {"node":"logo","property":"visible","keys":[{"time":0,"value":false},{"time":0.25,"value":true}]}],
         "callbacks":[{"time":0.4,"selector":"late","text":"second"},{"time":0.1,"selector":"early","text":"first"}]},
        {"name":"idle","duration":0.1}],
      "autoPlay":"open"})");
    ASSERT_NE(nullptr, root);
    scene->addChild(root);
    auto* manager = static_cast<CCBAnimationManager*>(root->getUserObject());
    // The sequence already runs, started by autoPlay during the read. The delegate is needed only
    // for the "end" entries, so setting it before the first step is early enough.
    manager->setDelegate(owner);
    EXPECT_STREQ("open", manager->getRunningSequenceName());
    CCNode* logo = root->getChildren()[0];
    // No step has been taken yet, so the key at time 0 must have been applied when the sequence
    // was started.
    EXPECT_FALSE(logo->isVisible());
    // Six steps make 0.1 s, so one step is 1/60 s; the counts below follow from that.
    step(6);  // 0.1 s
    EXPECT_EQ(std::vector<std::string>{"call first"}, owner->events);
    step(9);  // 0.25 s
    // Halfway through the track from 0 to 100 in 0.5 s, so x is about 50. The tolerance leaves
    // room for a small error in time.
    EXPECT_NEAR(50, logo->getPosition().x, 1.0);
    EXPECT_TRUE(logo->isVisible());
    step(15);  // 0.5 s
    EXPECT_EQ((std::vector<std::string>{"call first", "call second", "end open"}), owner->events);
    EXPECT_NEAR(100, logo->getPosition().x, 1e-3);
    // The "next" entry starts idle as soon as open has ended, with no call from the test.
    EXPECT_STREQ("idle", manager->getRunningSequenceName());
    // Idle lasts 0.1 s, or six steps; the seventh leaves a margin for rounding.
    step(7);
    EXPECT_EQ("end idle", owner->events.back());
    // With nothing running the name is an empty string, not null.
    EXPECT_STREQ("", manager->getRunningSequenceName());
    // A replay passes the same text objects again (the manager keeps them).
    owner->events.clear();
    EXPECT_TRUE(manager->runAnimationsForSequenceNamed("open"));
    // 31 steps carry open just past its 0.5 s. Idle would need about six more to end, so no "end
    // idle" appears in the list.
    step(31);
    EXPECT_EQ((std::vector<std::string>{"call first", "call second", "end open"}), owner->events);
    EXPECT_FALSE(manager->runAnimationsForSequenceNamed("missing"));
    EXPECT_TRUE(LogCapture::contains("no sequence named 'missing'"));
    // Idle was started by the replay and is still running here.
    manager->stopAnimations();
}

// The root's last reference is the scene's, so the callback can destroy the root and the manager
// it carries while that manager is still in the middle of its call.
TEST_F(BuilderReaderTest, ACallbackThatRemovesTheRootIsSafe) {
    CCNode* root = read("close.json", R"({"root":{"class":"CCNode"},
      "sequences":[{"name":"open","duration":0.2,"callbacks":[{"time":0.1,"selector":"close","text":"bye"}]}],
      "autoPlay":"open"})");
    ASSERT_NE(nullptr, root);
    scene->addChild(root);
    step();  // the pool of the read drains: the scene holds the root
    owner->removeRootOnCall = true;
    // Ten steps are about 0.17 s: past the callback at 0.1 s but before the end of the sequence at
    // 0.2 s.
    step(10);
    EXPECT_EQ(std::vector<std::string>{"call bye"}, owner->events);
    EXPECT_EQ(0u, scene->getChildrenCount());
    step(20);  // nothing runs any more
    EXPECT_EQ(1u, owner->events.size());
}

TEST_F(BuilderReaderTest, ARegisteredLoaderReplacesTheKindsLoader) {
    class GreenLayerLoader : public CCLayerColorLoader {
    public:
        // Changes only which node is made; reading the properties stays with the base loader. The
        // result is a colour layer with a tag, so the test can tell this loader from the default
        // one for "CCLayer".
        CCNode* createCCNode(CCNode*, CCBReader*) override {
            CCLayerColor* l = CCLayerColor::create();
            l->setTag(77);
            return l;
        }
    };
    CCNodeLoaderLibrary* lib = CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary();
    GreenLayerLoader* custom = new GreenLayerLoader();
    lib->registerCCNodeLoader("CCLayer", custom);
    // Gives back the reference from new. The loader is still used by the read below, so the
    // library must hold its own.
    custom->release();
    std::string p = dir.write("custom.json", R"({"root":{"class":"CCLayer","properties":{"opacity":9}}})");
    CCNode* root = CCBReader::create(lib)->readNodeGraphFromFile(p.c_str(), owner);
    auto* layer = dynamic_cast<CCLayerColor*>(root);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(77, layer->getTag());
    EXPECT_EQ(9, layer->getOpacity());  // the base kind's properties are read as usual
    lib->unregisterCCNodeLoader("CCLayer");
    // Unregistering does not bring the replaced default loader back: the class has no loader at
    // all afterwards.
    EXPECT_EQ(nullptr, lib->getCCNodeLoader("CCLayer"));
}

}  // namespace
