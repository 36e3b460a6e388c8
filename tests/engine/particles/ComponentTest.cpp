// Components on nodes: enter, exit, update and removal with the owner; the
// render component adding its node on enter; the audio and attribute
// components' elements; the factory's types and aliases.
#include <rapidjson/document.h>

#include "engine/components/CCComAttribute.h"
#include "engine/components/CCComAudio.h"
#include "engine/components/CCComRender.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/platform/CCAudioEngine.h"
#include "engine/scene/CCSprite.h"
#include "engine/tilemap/CCTMXTiledMap.h"
#include "tests/engine/particles/ParticleFixture.h"

using namespace engine;

namespace {

// Adds JSON parsing to the particle fixture, for components that read their settings from an
// element.
class ComponentTest : public particle_test::ParticleFixture {
protected:
    void TearDown() override {
        // The factory is a shared instance, so types and aliases registered by one test would
        // otherwise still be there in the next.
        CCComponentFactory::destroyInstance();
        ParticleFixture::TearDown();
    }
    // Parses JSON into the document kept by the fixture and returns it.
    void* element(const char* json) {
        // Each call replaces the document's previous content, and the address returned is always
        // the same. An element is therefore good only until the next call.
        doc.Parse(json);
        EXPECT_FALSE(doc.HasParseError()) << json;
        return &doc;
    }
    rapidjson::Document doc;
};

// Counts the calls it receives from its owner. The name is set at construction because the owner
// finds components, and refuses duplicates, by name.
class CountingComponent : public CCComponent {
public:
    explicit CountingComponent(const char* name) { setName(name); }
    int enters = 0, exits = 0, updates = 0;
    void onEnter() override { ++enters; }
    void onExit() override { ++exits; }
    void update(float) override { ++updates; }
};

// Differs from its base only in type, so a dynamic_cast shows which creator the factory used.
class OtherRender : public CCComRender {
public:
    // autorelease hands back a base pointer, hence the cast. Being static, the function can be
    // registered as a creator directly.
    static CCComponent* make() { return static_cast<CCComponent*>((new OtherRender())->autorelease()); }
};

}  // namespace

TEST_F(ComponentTest, ComponentsEnterExitAndUpdateWithTheirOwner) {
    CountingComponent* c = new CountingComponent("counter");
    c->autorelease();
    CCNode* owner = CCNode::create();
    owner->retain();  // removed from the scene and added again below
    ASSERT_TRUE(owner->addComponent(c));
    EXPECT_EQ(c->getOwner(), owner);
    EXPECT_EQ(owner->getComponent("counter"), c);
    EXPECT_EQ(c->enters, 0);  // the owner does not run yet
    CountingComponent* twin = new CountingComponent("counter");
    twin->autorelease();
    // A refused add leaves the first component in place, and the checks below go on using it.
    EXPECT_FALSE(owner->addComponent(twin));  // the name is taken

    scene->addChild(owner);
    EXPECT_EQ(c->enters, 1);
    owner->scheduleUpdate();
    // The owner is in the running scene with its update scheduled, so three frames bring exactly
    // three updates.
    step(3);
    EXPECT_EQ(c->updates, 3);
    // A disabled component stays attached but gets no update, so the count remains 3 after another
    // frame.
    c->setEnabled(false);
    step();
    EXPECT_EQ(c->updates, 3);

    // The component stays attached while its owner leaves and returns; it just sees one exit and a
    // second enter.
    owner->removeFromParent();
    EXPECT_EQ(c->exits, 1);
    scene->addChild(owner);
    EXPECT_EQ(c->enters, 2);

    // The owner may be the last to hold the component by now, and its counters are read after the
    // removal.
    c->retain();
    EXPECT_TRUE(owner->removeComponent("counter"));
    // The owner is running, so removing the component sends it an exit of its own, the second
    // after the one above.
    EXPECT_EQ(c->exits, 2);
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_EQ(owner->getComponent("counter"), nullptr);
    EXPECT_FALSE(owner->removeComponent("counter"));
    c->release();
    owner->release();
}

// The component has one owner pointer, and a second node may not take it over while that is set.
TEST_F(ComponentTest, AComponentBelongsToOneOwnerAtATime) {
    CountingComponent* c = new CountingComponent("one");
    c->autorelease();
    CCNode* first = CCNode::create();
    CCNode* second = CCNode::create();
    scene->addChild(first);
    scene->addChild(second);
    ASSERT_TRUE(first->addComponent(c));
    LogCapture::start();
    LogCapture::setEcho(false);
    // The refused add must change nothing: the owner stays, the second node has no entry, and the
    // enter count stays at 1.
    EXPECT_FALSE(second->addComponent(c));
    EXPECT_TRUE(LogCapture::contains("belongs to another node"));
    EXPECT_EQ(c->getOwner(), first);
    EXPECT_EQ(second->getComponent("one"), nullptr);
    EXPECT_EQ(c->enters, 1);
    // Moved properly: removed from the first, then added to the second.
    EXPECT_TRUE(first->removeComponent("one"));
    // No frame runs in this test, so the pool still holds the component between its removal and
    // this call. Both nodes are running, hence one exit and a second enter.
    EXPECT_TRUE(second->addComponent(c));
    EXPECT_EQ(c->getOwner(), second);
    EXPECT_EQ(c->enters, 2);
    EXPECT_EQ(c->exits, 1);
}

// The component holds its node from the start but gives it a parent only once the owner runs.
TEST_F(ComponentTest, TheRenderComponentAddsItsNodeOnEnterAndLeavesItOnExit) {
    CCNode* node = CCNode::create();
    CCComRender* render = CCComRender::create(node, "look");
    EXPECT_EQ(render->getName(), "look");
    EXPECT_EQ(node->retainCount(), 2u);  // autorelease pool + the component

    CCNode* owner = CCNode::create();
    owner->retain();
    owner->addComponent(render);
    EXPECT_EQ(node->getParent(), nullptr);  // not before the owner enters
    scene->addChild(owner);
    EXPECT_EQ(node->getParent(), owner);
    EXPECT_TRUE(node->isRunning());

    owner->removeFromParent();
    EXPECT_EQ(node->getParent(), owner);  // exit leaves it
    scene->addChild(owner);
    // The node is still a child from the first time, so the second enter has to notice that rather
    // than add it twice.
    EXPECT_EQ(owner->getChildrenCount(), 1u);  // entering again adds nothing

    // Added to a running owner: the node comes at once.
    CCNode* second = CCNode::create();
    CCNode* running = CCNode::create();
    scene->addChild(running);
    running->addComponent(CCComRender::create(second, "second"));
    EXPECT_EQ(second->getParent(), running);

    // setNode keeps the node it is given again.
    render->setNode(render->getNode());
    // Old and new node are the same here, so setNode must not let go of it before taking it again.
    EXPECT_EQ(render->getNode(), node);
    EXPECT_EQ(CCComRender::create()->getName(), "CCComRender");
    owner->release();
}

// One component reads several elements in turn, and each successful read replaces its name and
// node.
TEST_F(ComponentTest, TheRenderComponentBuildsItsNodeFromAnElement) {
    std::string plist = writeParticles("fx/smoke.plist", {{"sourcePositionx", particle_test::real(50)}});
    dir.write("fx/spark.png", particle_test::solidPng(8, 8, 255, 0, 0));
    std::string tmx = dir.write("town.tmx", "<map width=\"4\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"/>");
    std::string png = dir.path() + "/spark.png";

    CCComRender* r = CCComRender::create();
    std::string json = "{\"classname\": \"CCParticleSystemQuad\", \"name\": \"smoke\", \"fileData\": {\"path\": \"" +
                       plist + "\", \"resourceType\": 0}}";
    ASSERT_TRUE(r->serialize(element(json.c_str())));
    EXPECT_EQ(r->getName(), "smoke");
    CCParticleSystemQuad* ps = dynamic_cast<CCParticleSystemQuad*>(r->getNode());
    ASSERT_NE(ps, nullptr);
    // The particle file asks for x 50, but the node must sit at its owner's origin, so that value
    // may not show up as its position.
    EXPECT_EQ(ps->getPosition(), CCPoint(0, 0));

    json = "{\"classname\": \"CCTMXTiledMap\", \"fileData\": {\"path\": \"" + tmx + "\"}}";
    ASSERT_TRUE(r->serialize(element(json.c_str())));
    // Without a name key the class name is used, and "smoke" from the previous element does not
    // linger.
    EXPECT_EQ(r->getName(), "CCTMXTiledMap");
    ASSERT_NE(dynamic_cast<CCTMXTiledMap*>(r->getNode()), nullptr);
    // 4 by 2 tiles of 8 by 8 make 32 by 16.
    EXPECT_EQ(r->getNode()->getContentSize(), CCSize(32, 16));

    json = "{\"classname\": \"CCSprite\", \"fileData\": {\"path\": \"" + png + "\"}}";
    ASSERT_TRUE(r->serialize(element(json.c_str())));
    EXPECT_NE(dynamic_cast<CCSprite*>(r->getNode()), nullptr);

    LogCapture::start();
    LogCapture::setEcho(false);
    // In order: no class name, no file data, a path that is not a string, a class with no node to
    // build here, and a root that is not an object. The factory does make a render component for
    // CCArmature, yet reading such an element fails.
    for (const char* bad : {"{\"fileData\": {\"path\": \"a.png\"}}", "{\"classname\": \"CCSprite\"}",
                            "{\"classname\": \"CCSprite\", \"fileData\": {\"path\": 3}}",
                            "{\"classname\": \"CCArmature\", \"fileData\": {\"path\": \"x.json\"}}", "[1, 2]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(r->serialize(element(bad)));
    }
    EXPECT_FALSE(r->serialize(nullptr));
}

TEST_F(ComponentTest, AudioAndAttributeComponentsReadTheirKeys) {
    CCComAttribute* attr = CCComAttribute::create();
    ASSERT_TRUE(attr->serialize(element("{\"classname\": \"CCComAttribute\"}")));
    EXPECT_EQ(attr->getName(), "CCComAttribute");
    // A missing attributes object is not an error; the component is just empty.
    EXPECT_EQ(attr->count(), 0u);
    ASSERT_TRUE(attr->serialize(element(
        "{\"classname\": \"CCComAttribute\", \"name\": \"stats\", "
        "\"attributes\": {\"hp\": 120, \"speed\": 2.5, \"boss\": true, \"title\": \"Gate keeper\", \"odd\": [1]}}")));
    EXPECT_EQ(attr->getName(), "stats");
    EXPECT_EQ(attr->getInt("hp"), 120);
    EXPECT_FLOAT_EQ(attr->getFloat("speed"), 2.5f);
    EXPECT_TRUE(attr->getBool("boss"));
    EXPECT_EQ(attr->getString("title"), "Gate keeper");
    // An array is not a supported value, so its key is left out while the rest of the element is
    // still accepted.
    EXPECT_FALSE(attr->hasKey("odd"));
    // An absent key gives the caller's default.
    EXPECT_EQ(attr->getInt("missing", -7), -7);
    // A float cannot hold 2147480000 exactly, so reading it back unchanged shows that integers do
    // not pass through one.
    attr->setInt("big", 2147480000);
    EXPECT_EQ(attr->getInt("big"), 2147480000);
    // A name cannot stand in for the class name, which is required.
    EXPECT_FALSE(attr->serialize(element("{\"name\": \"nameless\"}")));

    CCComAudio* audio = CCComAudio::create();
    ASSERT_TRUE(audio->serialize(element("{\"classname\": \"CCComAudio\"}")));
    EXPECT_EQ(audio->getName(), "CCComAudio");
    ASSERT_TRUE(audio->serialize(element(
        "{\"classname\": \"CCBackgroundAudio\", \"name\": \"theme\", \"fileData\": {\"path\": \"music/theme.ogg\"},"
        " \"loop\": true, \"volume\": 3, \"playOnEnter\": true}")));
    EXPECT_EQ(audio->getName(), "theme");
    EXPECT_EQ(audio->getFile(), "music/theme.ogg");
    EXPECT_TRUE(audio->isLoop());
    // The element says 3, which is cut to the top of the range.
    EXPECT_FLOAT_EQ(audio->getVolume(), 1.0f);
    // The class name in the element decides this, although the object was created as a plain
    // CCComAudio.
    EXPECT_TRUE(audio->isBackgroundMusic());
    CCNode* owner = CCNode::create();
    owner->addComponent(audio);
    // The scene is running, so adding the owner enters the component at once, and playOnEnter
    // starts the music without a frame.
    scene->addChild(owner);
    EXPECT_TRUE(CCAudioEngine::sharedEngine()->isBackgroundMusicPlaying());
    owner->retain();
    // Leaving the scene exits the component, which stops the music it started.
    owner->removeFromParent();
    EXPECT_FALSE(CCAudioEngine::sharedEngine()->isBackgroundMusicPlaying());
    owner->release();
}

TEST_F(ComponentTest, TheFactoryMakesTypesAndAliasesAndTakesReplacements) {
    CCComponentFactory* f = CCComponentFactory::getInstance();
    // All six names lead to the render component, the first being its own type name and the rest
    // aliases.
    for (const char* name : {"CCComRender", "CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature",
                             "GUIComponent"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(dynamic_cast<CCComRender*>(f->createObject(name)), nullptr);
    }
    EXPECT_NE(dynamic_cast<CCComAttribute*>(f->createObject("CCComAttribute")), nullptr);
    // Both audio names make the same class; the name asked for decides the background flag.
    CCComAudio* back = dynamic_cast<CCComAudio*>(f->createObject("CCBackgroundAudio"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isBackgroundMusic());
    EXPECT_FALSE(dynamic_cast<CCComAudio*>(f->createObject("CCComAudio"))->isBackgroundMusic());

    LogCapture::start();
    LogCapture::setEcho(false);
    // An unknown name gives null and a log line that contains it.
    EXPECT_EQ(f->createObject("CCNoSuchThing"), nullptr);
    EXPECT_TRUE(LogCapture::contains("CCNoSuchThing"));
    EXPECT_FALSE(f->canCreate("CCNoSuchThing"));

    // One creator under several class names, the type name itself included.
    f->registerType("OtherRender", &OtherRender::make);
    // An alias is looked up before a type of the same name, which is how CCComRender can be
    // redirected although it is a registered type.
    for (const char* name : {"CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature", "GUIComponent",
                             "CCComRender"})
        f->registerAlias(name, "OtherRender");
    for (const char* name : {"CCSprite", "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature", "GUIComponent",
                             "CCComRender", "OtherRender"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(dynamic_cast<OtherRender*>(f->createObject(name)), nullptr);
    }
    EXPECT_EQ(f->resolve("CCComRender"), "OtherRender");
    // An empty target takes the alias away, so the name reaches its own type again. The other
    // aliases stay as they are.
    f->registerAlias("CCComRender", "");
    EXPECT_EQ(dynamic_cast<OtherRender*>(f->createObject("CCComRender")), nullptr);

    // Registering a name again replaces its creator.
    f->registerType("OtherRender", []() -> CCComponent* { return CCComAttribute::create(); });
    // CCSprite is still an alias for the name OtherRender, not for a particular creator, so it
    // follows the replacement without being registered again.
    EXPECT_NE(dynamic_cast<CCComAttribute*>(f->createObject("CCSprite")), nullptr);
}
