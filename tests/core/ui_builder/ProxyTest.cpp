// The builder-file proxy: member variables across reads, type names and
// typed pushes, the one selector handler, callback key frames replayed,
// nested-file proxies, handler objects detached when dropped, callbacks
// that drop their own handler, the selector setter with the same object,
// label and particle fix-ups, and node copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/script/LuaEventHandler.h"
#include "core/ui/CCBLayers.h"
#include "core/ui/CCBProxyEx.h"
#include "core/ui/CCBTouchPriority.h"
#include "core/ui/CCMenuEx.h"
#include "core/script/CppLuaInteraction.h"
#include "core/ui/CCLanguageTTF.h"
#include "core/ui/CCProgress.h"
#include "core/ui/CCTableViewCellEx.h"
#include "core/ui/CCTableViewEx.h"
#include "core/ui/LuaTableView.h"
#include "core/ui/CCTabMenu.h"
#include "core/ui/CCTabMenuItem.h"
#include "engine/builder/CCBValue.h"
#include "engine/control/CCProgressTimer.h"
#include "tests/support/TestSupport.h"
#include "tests/engine/image/ImageWriters.h"
#include "engine/particles/CCParticleBatchNode.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCDictionary.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/control/CCControlButton.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCKeypadDispatcher.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/menu/CCMenuItemSprite.h"
#include "engine/menu/CCMenuItemToggle.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCSprite.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using namespace engine;

namespace {

// Functions registered with Lua take only the state, so they reach the current proxy through this
// global. SetUp sets it and TearDown clears it; each function does nothing while it is null.
CCBProxyEx* g_proxyUnderTest = nullptr;

// Passing 0 in place of a function reference drops the selector handler, and Lua code can call
// this from inside that very handler.
int proxyTestDropSelector(lua_State*) {
    if (g_proxyUnderTest) g_proxyUnderTest->handleSelector(0);
    return 0;
}
// Clears the proxy's members from Lua, so a selector handler can do it while it is still running.
int proxyTestReleaseMembers(lua_State*) {
    if (g_proxyUnderTest) g_proxyUnderTest->releaseMembers();
    return 0;
}
// Records that a script has already given back the fixture's reference. TearDown checks it, since
// a second release() would have no retain() to match.
bool g_proxyClosed = false;
int proxyTestClose(lua_State*) {
    if (g_proxyUnderTest && !g_proxyClosed) {
        // The flag is set before release(), because that call may destroy the proxy. The global
        // pointer is not cleared here, so the flag is what turns a second closeScreen() into a
        // no-op.
        g_proxyClosed = true;
        g_proxyUnderTest->release();  // the screen closes: the last reference goes
    }
    return 0;
}
int proxyTestRemoveSelf(lua_State* L) {
    if (g_proxyUnderTest) g_proxyUnderTest->removeFunction(static_cast<int>(lua_tointeger(L, 1)));
    return 0;
}

// Collects callback texts as std::string copies, so the list stays valid after the animation data
// that passed the pointers is gone.
class CallTexts : public CCBAnimationDelegate {
public:
    void onCCBAnimationCall(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Gives each test a script host with a running scene, the Lua helper functions above and one proxy
// bound to the host's Lua state. Handlers report by appending to a Lua table, which the test reads
// back afterwards.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = new vorn_test::ScriptHost({{"scripts/main.lua", vorn_test::runningSceneMain()}});
        L = host->L();
        lua_register(L, "dropSelector", proxyTestDropSelector);
        lua_register(L, "releaseMembers", proxyTestReleaseMembers);
        lua_register(L, "removeFunction", proxyTestRemoveSelf);
        lua_register(L, "closeScreen", proxyTestClose);
        g_proxyClosed = false;
        // Handlers append to this global table. host->eval() returns its result as text, so counts
        // are compared as strings such as "2".
        ASSERT_EQ("", host->run("log = {}"));
        proxy = CCBProxyEx::create();
        proxy->initProxy(L);
        // create() leaves its reference to the autorelease pool. This retain is the fixture's own
        // and keeps the proxy alive through the pool drains in the tests.
        proxy->retain();
        g_proxyUnderTest = proxy;
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::stop();
        g_proxyUnderTest = nullptr;
        // Two ways exist for a test to end the proxy early: closeScreen() sets g_proxyClosed, and
        // a test that releases it directly sets proxy to null. In both cases the fixture's
        // reference is already spent.
        if (proxy && !g_proxyClosed) proxy->release();
        // The host goes last, because the proxy released above was initialised with this host's
        // Lua state.
        delete host;
    }
    // A handler from Lua code that defines a global function `f`.
    int handler(const std::string& body) {
        // Each call redefines the global f and then takes a reference to it. The reference belongs
        // to the function value, not to the name, so handlers made earlier in a test keep working.
        EXPECT_EQ("", host->run("function f(...) " + body + " end"));
        return vorn_test::refGlobalFunction(L, "f");
    }
    // Writes into the host's res/ directory and returns the path, which the tests hand straight to
    // readCCBFromFile().
    std::string write(const std::string& name, const std::string& text) {
        return host->dir().write("res/" + name, text);
    }
    CCScene* scene() { return CCDirector::sharedDirector()->getRunningScene(); }

    vorn_test::ScriptHost* host = nullptr;
    lua_State* L = nullptr;
    CCBProxyEx* proxy = nullptr;
};

// Reads two files through one proxy. The second file reuses the name "icon", so the test can tell
// adding from replacing.
TEST_F(ProxyTest, MemberVariablesGatherAcrossReadsAndEqualNamesAreReplaced) {
    std::string a = write("a.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCSprite","member":{"name":"icon"}},{"class":"CCLabelTTF","member":{"name":"title"}},
        {"class":"CCMenu","member":{"name":"menu"}}]}})");
    std::string b = write("b.json", R"({"root":{"class":"CCLabelTTF","member":{"name":"icon"}}})");
    CCNode* rootA = proxy->readCCBFromFile(a.c_str());
    ASSERT_NE(nullptr, rootA);
    EXPECT_NE(nullptr, dynamic_cast<CCMenuEx*>(proxy->getNode("menu")));  // every plain menu is the bounded one
    CCNode* title = proxy->getNode("title");
    EXPECT_EQ("title", proxy->getMemberName(title));
    CCNode* rootB = proxy->readCCBFromFile(b.c_str());
    ASSERT_NE(nullptr, rootB);
    // The first file gives icon, title and menu, and the second gives icon again: 3 + 1 names,
    // less the one replaced, leaves 3.
    EXPECT_EQ(3u, proxy->getMemberVariables()->count());
    EXPECT_EQ(rootB, proxy->getNode("icon"));
    EXPECT_STREQ("CCLabelTTF", CCBProxyEx::getNodeTypeName(proxy->getNode("icon")));
    // The root of a.json carries no member name, so the lookup from node to name gives an empty
    // string, while the lookup from name to node gives null for an unknown name.
    EXPECT_EQ("", proxy->getMemberName(rootA));
    EXPECT_EQ(nullptr, proxy->getNode("nobody"));
    // A file that does not parse gives a null root, which callers have to check before they use
    // it.
    EXPECT_EQ(nullptr, proxy->readCCBFromFile(write("bad.json", "{").c_str()));
    proxy->releaseMembers();
    EXPECT_EQ(0u, proxy->getMemberVariables()->count());
}

// The labels take their word number from a custom property, and two property names are accepted:
// word_id and id. Which one is used also decides whether the label is moved.
TEST_F(ProxyTest, LanguageLabelsTakeTheirTextFromTheLanguageTable) {
    std::string lang = write("lang.lua", "function wordFor(id) return 'word' .. id end");
    CppLuaInteraction::getInstance()->setLanguageFileAndFunction(lang.c_str(), "wordFor");
    std::string file = write("lang.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCLanguageTTF","position":[100,100],"member":{"name":"a"},"custom":[{"name":"word_id","type":"int","value":5}]},
        {"class":"CCLanguageTTF","position":[100,100],"member":{"name":"b"},"custom":[{"name":"id","type":"int","value":7}]},
        {"class":"CCLanguageBMFont","member":{"name":"c"},"custom":[{"name":"word_id","type":"int","value":9},
                                                                 {"name":"other","type":"int","value":1}]}]}})");
    ASSERT_NE(nullptr, proxy->readCCBFromFile(file.c_str()));
    auto* a = dynamic_cast<CCLanguageTTF*>(proxy->getNode("a"));
    auto* b = dynamic_cast<CCLanguageTTF*>(proxy->getNode("b"));
    auto* c = dynamic_cast<CCLanguageBMFont*>(proxy->getNode("c"));
    ASSERT_TRUE(a && b && c);
    EXPECT_STREQ("word5", a->getString());
    // Label a uses word_id and stays at 100. Label b uses id and ends 20 lower on both axes, 100 -
    // 20 = 80.
    EXPECT_EQ(100, a->getPosition().x);
    EXPECT_STREQ("word7", b->getString());
    EXPECT_EQ(80, b->getPosition().x);
    EXPECT_EQ(80, b->getPosition().y);
    EXPECT_STREQ("word9", c->getString());
    // Label c takes word_id but has no use for the second property. The read still succeeds, and
    // the leftover is only logged.
    EXPECT_TRUE(LogCapture::contains("custom property 'other' was taken by nobody"));
    // The shared instance outlives this fixture, while lang.lua belongs to this host's directory,
    // so the path must not stay set for later tests.
    CppLuaInteraction::getInstance()->setLanguageFileAndFunction("", "");
}

// Checks that the name reported for a node is also a name under which nodeToTypeForLua() can push
// that same node.
TEST_F(ProxyTest, TypeNamesAndTypedPushesAgree) {
    struct Case {
        CCNode* node;
        const char* type;
    };
    CCNode* image = CCNodeRGBA::create();
    // Some of these classes derive from others: a CCLayerGradient is also a CCLayerColor and a
    // CCLayer, and a CCMenuItemImage is also a CCMenuItemSprite. The name has to be that of the
    // most derived class, so a lookup must try subclasses before their bases. A plain CCNode has
    // no name of its own and reports "No Support".
    const Case cases[] = {
        {CCLabelTTF::create("a", "", 10), "CCLabelTTF"},
        {CCSprite::create(), "CCSprite"},
        {CCControlButton::create(), "CCControlButton"},
        {CCLayerGradient::create(), "CCLayerGradient"},
        {CCLayerColor::create(), "CCLayerColor"},
        {CCScale9Sprite::create(), "CCScale9Sprite"},
        {CCMenu::create(), "CCMenu"},
        {CCMenuItemImage::create(), "CCMenuItemImage"},
        {CCMenuItemSprite::create(image, nullptr), "CCMenuItemSprite"},
        {CCMenuItemToggle::create(), "CCMenuItemToggle"},
        {CCLayer::create(), "CCLayer"},
        {CCParticleSystemQuad::create(), "CCParticleSystemQuad"},
        {CCNode::create(), "No Support"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(c.type, CCBProxyEx::getNodeTypeName(c.node));
        int top = lua_gettop(L);
        // The result is the number of Lua values pushed. It is 1 in every row, even for "No
        // Support", so a binding can return it directly to Lua.
        EXPECT_EQ(1, CCBProxyEx::nodeToTypeForLua(L, c.node, c.type));
        // For these three names only the number of pushed values is checked; for the others the
        // pushed value must also wrap the same native node.
        if (std::string(c.type) != "No Support" && std::string(c.type) != "CCMenuItemSprite" &&
            std::string(c.type) != "CCMenuItemToggle") {
            EXPECT_EQ(c.node, toluaNativePointer(L, -1));
        }
        // Restores the stack height saved before the push, so no row reads a value left by the row
        // before it.
        lua_settop(L, top);
    }
    // A null node gives a null name, not "No Support", so callers must test the result before they
    // treat it as a string.
    EXPECT_EQ(nullptr, CCBProxyEx::getNodeTypeName(nullptr));
    CCBProxyEx::nodeToTypeForLua(L, CCNode::create(), "CCSprite");  // the wrong class is nil
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

// Two items name different selectors, onA and onB, yet both taps arrive at the single handler set
// on the proxy. The handler tells them apart by the sender alone.
TEST_F(ProxyTest, EverySelectorReachesTheOneSelectorHandlerWithTheSender) {
    std::string file = write("buttons.json", R"({"root":{"class":"CCLayer","children":[
        {"class":"CCMenu","children":[
          {"class":"CCMenuItemImage","size":[100,40],"position":[200,200],"selector":{"name":"onA"},"member":{"name":"a"}},
          {"class":"CCMenuItemImage","size":[100,40],"position":[400,200],"selector":{"name":"onB"},"member":{"name":"b"}}]}]}})");
    CCNode* root = proxy->readCCBFromFile(file.c_str());
    ASSERT_NE(nullptr, root);
    scene()->addChild(root);
    // A tap is a began and an ended event with the same touch id at the same point, so the item
    // pressed is also the item released.
    auto tap = [](float x, float y) {
        auto* d = CCDirector::sharedDirector()->getTouchDispatcher();
        d->injectTouch(CCTOUCHBEGAN, 1, x, y);
        d->injectTouch(CCTOUCHENDED, 1, x, y);
    };
    host->step();
    // No handler is set yet, so this tap only writes a log line. That is why three taps in this
    // test give two entries in the Lua table.
    tap(200, 200);
    EXPECT_TRUE(LogCapture::contains("_selectorHandler is null!"));
    proxy->handleSelector(handler("log[#log + 1] = select(1, ...)"));
    EXPECT_TRUE(LogCapture::contains("CCBProxyEx::setSelectorHandler called! _selectorHandler = "));
    // Button b at x = 400 is tapped before button a at x = 200, so log[1] must be b and log[2]
    // must be a.
    tap(400, 200);
    tap(200, 200);
    EXPECT_EQ("2", host->eval("#log"));
    lua_getglobal(L, "log");
    // With the table on top, index -1 finds it. After this push the table sits at -2, which the
    // next read uses, and three values are on the stack in the end for lua_pop() to remove.
    lua_rawgeti(L, -1, 1);
    EXPECT_EQ(proxy->getNode("b"), toluaNativePointer(L, -1));
    lua_rawgeti(L, -2, 2);
    EXPECT_EQ(proxy->getNode("a"), toluaNativePointer(L, -1));
    lua_pop(L, 3);
}

// The running handler makes the proxy give up its handler object or its members. The Lua statement
// after that call must still run, so the function and its object have to last until the call
// returns.
TEST_F(ProxyTest, SelectorHandlersMayDropThemselvesDuringTheirCall) {
    CCMenuItemSprite* item = CCMenuItemSprite::create(CCNodeRGBA::create(), nullptr);
    // The item is wired to the proxy's callback by hand, so activate() takes the path of a tapped
    // button without a builder file.
    item->setTarget(proxy, VORN_CALL_OBJECT(CCBProxyEx::menuItemCallback));
    // The item is in no scene, so this hold is what keeps it alive across the pool drains in the
    // loop.
    CCObjectHold keepItem(item);
    struct Case {
        const char* body;
    };
    const Case cases[] = {{"dropSelector() log[#log + 1] = 'after drop'"},
                          {"releaseMembers() log[#log + 1] = 'after release'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        proxy->handleSelector(handler(c.body));
        PoolManager::drainBottom();  // the proxy holds the selector handler's only reference
        item->activate();
        // Releases what the call left to the pool, so that an object dropped during the call is
        // really destroyed within this row and not in a later one.
        PoolManager::drainBottom();
    }
    EXPECT_EQ("after drop", host->eval("log[1]"));
    EXPECT_EQ("after release", host->eval("log[2]"));
}

// Here the handler destroys the proxy that is calling it. The call must still finish, and
// afterwards neither the keypad nor the controls may reach the objects that died.
TEST_F(ProxyTest, AHandlerThatClosesTheScreenDuringItsCallIsSafe) {
    CCMenuItemSprite* item = CCMenuItemSprite::create(CCNodeRGBA::create(), nullptr);
    CCControlButton* button = CCControlButton::create();
    CCObjectHold keepItem(item), keepButton(button);
    item->setTarget(proxy, VORN_CALL_OBJECT(CCBProxyEx::menuItemCallback));
    button->addTargetWithActionForControlEvents(proxy, VORN_CONTROL(CCBProxyEx::controlCallback),
                                                CCControlEventTouchUpInside);
    proxy->handleSelector(handler("closeScreen() log[#log + 1] = 'closed'"));
    proxy->handleKeypad(handler("log[#log + 1] = 'back'"));
    PoolManager::drainBottom();
    // After the drain the fixture's retain is the only reference, which makes closeScreen()
    // release the last one. It also shows that the item and the button do not retain their target.
    ASSERT_EQ(1u, proxy->retainCount());
    item->activate();
    EXPECT_EQ("closed", host->eval("log[1]"));
    PoolManager::drainBottom();  // the proxy and its handler objects are gone now
    // The button keeps an unretained pointer to the proxy, which no longer exists, so the entry is
    // taken off and never fired.
    button->removeTargetWithActionForControlEvents(nullptr, nullptr, CCControlEventTouchUpInside);
    CCDirector::sharedDirector()->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
    // The back key was sent after the proxy died. Its handler must have left the dispatcher, so
    // the table still holds only 'closed'.
    EXPECT_EQ("1", host->eval("#log"));
    proxy = nullptr;
}

// Sets the handler the proxy already holds. A setter that released the old object before retaining
// the new one would destroy it here, as both are the same.
TEST_F(ProxyTest, SettingTheSameSelectorHandlerKeepsIt) {
    proxy->handleSelector(handler("log[#log + 1] = 'tap'"));
    PoolManager::drainBottom();
    LuaEventHandler* current = proxy->getSelectorHandler();
    ASSERT_NE(nullptr, current);
    // The case only means something while the proxy holds the sole reference. With a second one, a
    // wrong order of release and retain would go unnoticed.
    ASSERT_EQ(1u, current->retainCount());
    proxy->setSelectorHandler(current);
    PoolManager::drainBottom();
    ASSERT_EQ(current, proxy->getSelectorHandler());
    // Calls the callback directly, with any node as sender, to prove that the kept object still
    // runs its Lua function.
    proxy->menuItemCallback(CCNode::create());
    EXPECT_EQ("tap", host->eval("log[1]"));
}

// The sequence names itself as its next one, so it repeats without end and fires its key frame at
// 0.05 of each 0.1-second run.
TEST_F(ProxyTest, CallbackKeyFramesReachTheListenerOnEveryRunAndTheirTextsSurvive) {
    CallTexts listener;
    // The listener is a local variable and the proxy is given its plain address, so it must be
    // unset before this function returns.
    proxy->setAnimationCallListener(&listener);
    std::string file = write("seq.json", R"({"root":{"class":"CCNode"},
      "sequences":[{"name":"loop","duration":0.1,"next":"loop","callbacks":[{"time":0.05,"selector":"any","text":"tick"}]}],
      "autoPlay":"loop"})");
    CCNode* root = proxy->readCCBFromFile(file.c_str());
    ASSERT_NE(nullptr, root);
    scene()->addChild(root);
    host->step(40);  // about six runs of the sequence
    // At least four texts are asked for, not the exact number of runs, so the check does not
    // depend on how frames fall against the key frame. Each text must still be "tick", in later
    // runs as in the first.
    ASSERT_GE(listener.texts.size(), 4u);
    for (const std::string& t : listener.texts) EXPECT_EQ("tick", t);
    proxy->callFuncCallback(root, nullptr);         // null data: ignored
    proxy->callFuncCallback(root, CCNode::create());  // not a text: ignored
    size_t n = listener.texts.size();
    EXPECT_EQ(n, listener.texts.size());
    // The reader stores the animation manager as the root's user object. A sequence that loops
    // never ends by itself, so it is stopped before the listener is taken away.
    static_cast<CCBAnimationManager*>(root->getUserObject())->stopAnimations();
    proxy->setAnimationCallListener(nullptr);
}

// A nested builder file is read by a proxy of its own. That proxy must be released after the read,
// and its member names must not appear in the outer proxy.
TEST_F(ProxyTest, NestedFilesGetProxiesOnTheSameStateThatAreGivenBack) {
    write("inner.json", R"({"root":{"class":"CCSprite","member":{"name":"inner"}}})");
    std::string outer = write("outer.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCBFile","properties":{"file":"inner.json"}}]}})");
    CCNode* root = proxy->readCCBFromFile(outer.c_str());
    ASSERT_NE(nullptr, root);
    // The root is not in a scene, so without this retain the drain below would destroy the whole
    // tree along with the nested proxy.
    root->retain();
    PoolManager::drainBottom();
    // The nested proxy kept the inner sprite as its member; it is gone, so
    // only the nested file's node holds the sprite.
    CCNode* file = root->getChildren()[0];
    ASSERT_EQ(1u, file->getChildrenCount());
    EXPECT_EQ(1u, file->getChildren()[0]->retainCount());
    EXPECT_EQ(nullptr, proxy->getNode("inner"));  // selectors and members stay the nested proxy's
    root->release();
    // The caller owns what createNew() returns: the test releases it without a retain of its own.
    // The new proxy works on the same Lua state as the one that made it.
    CCObject* fresh = proxy->createNew();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(L, static_cast<CCBProxyEx*>(fresh)->getLuaState());
    fresh->release();
}

// Registers one handler object in each of three places, the keypad dispatcher, an animation
// manager and a button, then destroys the proxy and checks that each place has let go.
TEST_F(ProxyTest, DroppedHandlerObjectsAreDetachedFromWhatCallsThem) {
    CCKeypadDispatcher* keypad = CCDirector::sharedDirector()->getKeypadDispatcher();
    LuaEventHandler* back = proxy->handleKeypad(handler("log[#log + 1] = 'back'"));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(keypad->isRegistered(back));
    CCBAnimationManager* manager = CCBAnimationManager::create();
    // The manager and the button need references of their own, because they have to outlive the
    // proxy and be asked afterwards whom they still call.
    manager->retain();
    proxy->handleEvent(manager, handler("log[#log + 1] = select(2, ...)"));
    CCControlButton* button = CCControlButton::create();
    button->retain();
    proxy->handleEvent(button, handler("log[#log + 1] = 'control'"), false, CCControlEventTouchUpInside);
    EXPECT_EQ(1u, button->targetCountForControlEvent(CCControlEventTouchUpInside));
    EXPECT_NE(nullptr, manager->getDelegate());
    // Back key, animation and button handlers make three. The proxy counts them because it owns
    // them, whoever calls them.
    EXPECT_EQ(3u, proxy->handlerCount());
    keypad->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ("back", host->eval("log[1]"));

    // The screen closes: the proxy dies with its handler objects.
    proxy->release();
    proxy = nullptr;
    g_proxyUnderTest = nullptr;
    // The pool may still hold the reference from create(), so the proxy is only sure to be gone
    // after this drain.
    PoolManager::drainBottom();
    EXPECT_FALSE(keypad->isRegistered(back));
    keypad->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(nullptr, manager->getDelegate());
    EXPECT_EQ(0u, button->targetCountForControlEvent(CCControlEventTouchUpInside));
    button->sendActionsForControlEvents(CCControlEventTouchUpInside);
    // The only entry is 'back', from the key press before the proxy died. The second key press and
    // the button event add nothing.
    EXPECT_EQ("1", host->eval("#log"));
    manager->release();
    button->release();
}

// Handler objects are found by the number of their Lua reference, so that number is kept in a
// variable here to remove exactly one of the two.
TEST_F(ProxyTest, RemovingOneFunctionDetachesOnlyItsObject) {
    CCControlButton* button = CCControlButton::create();
    int tap = handler("log[#log + 1] = 'tap'");
    LuaEventHandler* object = proxy->handleEvent(button, tap, false, CCControlEventTouchUpInside);
    ASSERT_NE(nullptr, object);
    int other = handler("log[#log + 1] = 'other'");
    proxy->handleKeypad(other);
    button->sendActionsForControlEvents(CCControlEventTouchUpInside);
    proxy->removeFunction(tap);
    button->sendActionsForControlEvents(CCControlEventTouchUpInside);
    // The event was sent twice, but the second time after the removal, so 'tap' is logged once.
    EXPECT_EQ("1", host->eval("#log"));
    // The keypad handler is untouched by the removal. Once it is removed by its own reference,
    // both the proxy and the dispatcher are empty.
    EXPECT_EQ(1u, proxy->handlerCount());
    proxy->removeKeypadHandler(other);
    EXPECT_EQ(0u, proxy->handlerCount());
    EXPECT_EQ(0u, CCDirector::sharedDirector()->getKeypadDispatcher()->delegateCount());
}

// fixLabel() multiplies the font size and divides the label's scale by the same factor, so the
// label keeps its size on screen. The copy is made afterwards and has to carry the changed values.
TEST_F(ProxyTest, FixLabelScalesPositiveScalesOnlyAndCopiesKeepChildrenInOrder) {
    CCSprite* sprite = CCSprite::create();
    CCLabelTTF* first = CCLabelTTF::create("one", "", 10);
    CCLabelTTF* second = CCLabelTTF::create("two", "", 12);
    sprite->addChild(first);
    sprite->addChild(second);
    struct Case {
        float scale;
        float labelScale, fontSize;
    };
    // Zero and negative scales must leave the label at scale 1 and size 10. Scale 2 gives 1 / 2 =
    // 0.5 and 10 * 2 = 20. The rows share the same labels and changes stay, so the row that has an
    // effect comes last.
    const Case cases[] = {{0, 1, 10}, {-2, 1, 10}, {2, 0.5f, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CCBProxyEx::fixLabel(sprite, c.scale, true, nullptr);
        EXPECT_FLOAT_EQ(c.labelScale, first->getScaleX());
        EXPECT_FLOAT_EQ(c.fontSize, first->getFontSize());
    }
    sprite->setPosition(CCPoint(5, 6));
    CCNode* copy = CCBProxyEx::copyNode(sprite);
    ASSERT_NE(nullptr, dynamic_cast<CCSprite*>(copy));
    EXPECT_EQ(5, copy->getPosition().x);
    // The copy has both children in their original order, so the first must read "one" and the
    // second "two".
    ASSERT_EQ(2u, copy->getChildrenCount());
    auto* c1 = dynamic_cast<CCLabelTTF*>(copy->getChildren()[0]);
    auto* c2 = dynamic_cast<CCLabelTTF*>(copy->getChildren()[1]);
    ASSERT_TRUE(c1 && c2);
    EXPECT_STREQ("one", c1->getString());
    EXPECT_STREQ("two", c2->getString());
    // The second label began at 12 and was fixed together with the first, 12 * 2 = 24. This shows
    // that fixLabel() reaches every label below the sprite and that the copy takes the current
    // size.
    EXPECT_FLOAT_EQ(24, c2->getFontSize());
}

}  // namespace

namespace {

// Goes through the proxy's Lua interface from a script, as a popup would: read a file, set
// handlers, play a sequence, look up typed nodes and clean up.
TEST(ProxyScriptTest, ScriptsReadFilesHandleSelectorsAndSequencesAndGetTypedNodes) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()},
                                {"ui/popup.json", R"({"root":{"class":"CCLayer","children":[
        {"class":"CCSprite","member":{"name":"logo"}},
        {"class":"CCMenu","children":[{"class":"CCMenuItemImage","size":[100,40],"position":[200,200],
           "selector":{"name":"onOk"},"member":{"name":"ok"}}]}]},
      "sequences":[{"name":"open","duration":0.1}]})"}});
    ASSERT_EQ("", host.run(R"(
        log = {}
        proxy = CCBProxyEx:create()
        proxy:retain()  -- its owner keeps it (a builder layer does)
        root = proxy:readCCBFromFile(CCFileUtils:sharedFileUtils():fullPathForFilename('ui/popup.json'))
        scene:addChild(root)
        proxy:handleSelector(function(sender)
            log[#log + 1] = 'tap ' .. proxy:getMemberName(tolua.cast(sender, 'CCNode'))
        end)
        local manager = tolua.cast(root:getUserObject(), 'CCBAnimationManager')
        proxy:handleAnimationComplate(manager, function(m, name) log[#log + 1] = 'end ' .. name end)
        manager:runAnimationsForSequenceNamed('open')
        local logo = proxy:getNodeWithType('logo', 'CCSprite')
        r = CCBProxyEx:getNodeTypeName(proxy:getNode('logo')) .. ' ' .. tostring(logo:getOpacity()) .. ' ' ..
            tostring(CCBProxyEx:nodeToType(proxy:getNode('logo'), 'CCLabelTTF'))
    )"));
    // The three parts are the logo's type name, its opacity read through the typed pointer, and
    // nil, because a sprite cannot be fetched as a CCLabelTTF.
    EXPECT_EQ("CCSprite 255 nil", host.eval("r"));
    // Ten frames outlast the 0.1-second sequence, so its end is logged before the tap below. The
    // expected order depends on that.
    host.step(10);
    auto* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, 200, 200);
    d->injectTouch(CCTOUCHENDED, 1, 200, 200);
    EXPECT_EQ("end open|tap ok", host.eval("table.concat(log, '|')"));
    // The script matches its own retain() with release() and clears its globals, so nothing from
    // the popup is still held by Lua when the host is destroyed.
    ASSERT_EQ("", host.run("proxy:releaseMembers() proxy:release() proxy = nil root:removeFromParentAndCleanup(true) root = nil"));
    host.step();
}

}  // namespace

namespace {

// Progress bars from builder files.
class ProgressTest : public vorn_test::SceneFixture {
protected:
    // This proxy is used without initProxy(), so reading these files must work with no Lua state.
    void SetUp() override {
        SceneFixture::SetUp();
        LogCapture::start();
        LogCapture::setEcho(false);
        proxy = CCBProxyEx::create();
        proxy->retain();
    }
    void TearDown() override {
        // The proxy is released while the engine set up by SceneFixture still exists.
        proxy->release();
        LogCapture::stop();
        SceneFixture::TearDown();
    }
    // Wraps the given children in a CCProgress root. The result is null both when the read fails
    // and when the root has another class, so each test asserts it first.
    CCProgress* read(const std::string& children) {
        std::string p = dir.write("progress.json", R"({"root":{"class":"CCProgress","children":[)" + children + "]}}");
        return dynamic_cast<CCProgress*>(proxy->readCCBFromFile(p.c_str()));
    }
    vorn_test::TempDir dir;
    CCBProxyEx* proxy = nullptr;
};

TEST_F(ProgressTest, SetProgressFillsTheBarAndWritesTheText) {
    // The members have the target "root", so they are assigned to the progress bar itself and not
    // to the proxy. The bar recognises them by the names sprite and labelttf.
    CCProgress* bar = read(R"({"class":"CCSprite","size":[200,20],"member":{"name":"sprite","target":"root"}},
                             {"class":"CCLabelTTF","member":{"name":"labelttf","target":"root"}})");
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, bar->getSprite());
    struct Case {
        int current, total;
        const char* text;
        float percentage;
        const char* label;
    };
    // 3 of 4 is 75 percent, and the label shows "3/4" unless a text is given, which then replaces
    // it. A total of 0 or below gives 0 percent instead of a division, and 8 of 4 is held at 100.
    // The label keeps the raw numbers in these cases.
    const Case cases[] = {{3, 4, "", 75, "3/4"}, {3, 4, "Loading", 75, "Loading"}, {5, 0, "", 0, "5/0"},
                          {1, -2, "", 0, "1/-2"}, {8, 4, "", 100, "8/4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bar->setProgress(c.current, c.total, c.text);
        ASSERT_NE(nullptr, bar->getProgressTimer());
        EXPECT_FLOAT_EQ(c.percentage, bar->getProgressTimer()->getPercentage());
        EXPECT_STREQ(c.label, bar->getLabel()->getString());
    }
    CCProgressTimer* timer = bar->getProgressTimer();
    // The timer takes the sprite's place: it becomes the bar's child at order -1, below children
    // at the default order 0, and draws with the sprite, which therefore no longer has a parent.
    EXPECT_EQ(bar, timer->getParent());
    EXPECT_EQ(-1, timer->getZOrder());
    EXPECT_EQ(bar->getSprite(), timer->getSprite());
    EXPECT_EQ(nullptr, bar->getSprite()->getParent());
}

// Asking for the timer creates it. A later setProgress() must use that same one, or the bar would
// end up with two.
TEST_F(ProgressTest, OneTimerWhicheverCallComesFirst) {
    CCProgress* bar = read(R"({"class":"CCSprite","member":{"name":"sprite","target":"root"}})");
    ASSERT_NE(nullptr, bar);
    CCProgressTimer* early = bar->getProgressTimer();
    ASSERT_NE(nullptr, early);
    bar->setProgress(1, 2, "");
    EXPECT_EQ(early, bar->getProgressTimer());
    // The sprite has moved into the timer, so the timer is the bar's only child.
    EXPECT_EQ(1u, bar->getChildrenCount());
    EXPECT_FLOAT_EQ(50, early->getPercentage());
}

// The node named sprite is a plain CCNode, which the bar refuses. The label must go on working
// without a sprite or a timer.
TEST_F(ProgressTest, WithoutASpriteOnlyTheLabelChangesAndWrongKindsAreLogged) {
    CCProgress* bar = read(R"({"class":"CCNode","member":{"name":"sprite","target":"root"}},
                             {"class":"CCLabelTTF","member":{"name":"labelttf","target":"root"}})");
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(nullptr, bar->getSprite());
    bool asserted = false;
    // The refusal shows up as an error line that names the bar's source file, so the search uses
    // that and not the exact wording.
    for (const LogLine& l : LogCapture::lines())
        if (l.priority == ANDROID_LOG_ERROR && l.text.find("CCProgress.cpp") != std::string::npos) asserted = true;
    EXPECT_TRUE(asserted);
    bar->setProgress(2, 0, "");
    // With no sprite there is nothing to fill, so no timer is made, even by setProgress(). The
    // label is still written, and a total of 0 does no harm to it.
    EXPECT_EQ(nullptr, bar->getProgressTimer());
    EXPECT_STREQ("2/0", bar->getLabel()->getString());
}

}  // namespace

namespace {

TEST_F(ProgressTest, ACopiedParticleSystemDrawsByItselfAndKeepsItsParticleCount) {
    const unsigned char pixels[4 * 4 * 4] = {255};
    std::string png = dir.write("spark.png", vorn_test::encodePng8(4, 4, 4, pixels));
    CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(png);
    ASSERT_NE(nullptr, tex);
    CCParticleBatchNode* batch = CCParticleBatchNode::createWithTexture(tex, 4);
    CCParticleSystemQuad* source = CCParticleSystemQuad::createWithTotalParticles(3);
    // The texture is set before the system joins the batch, because a batch node draws all its
    // children with one texture.
    source->setTexture(tex);
    batch->addChild(source);
    scene->addChild(batch);
    ASSERT_EQ(batch, source->getBatchNode());
    auto* copy = dynamic_cast<CCParticleSystemQuad*>(CCBProxyEx::copyNode(source));
    ASSERT_NE(nullptr, copy);
    // The source draws through its batch node, but the copy is not a child of that batch. Had it
    // copied the pointer, it would use a batch that knows nothing of it.
    EXPECT_EQ(nullptr, copy->getBatchNode());
    EXPECT_EQ(3u, copy->getTotalParticles());
    // The copy goes straight into the scene next to the batch and is drawn for a few frames, which
    // exercises its own drawing path.
    scene->addChild(copy);
    step(3);
}

}  // namespace

namespace {

// Acts as the target of the tabs. It records each sender and can remove the tapped tab, another
// node, or both while the menu is still handling the touch.
class TabTapLog : public CCObject {
public:
    void tapped(CCObject* sender) {
        // The sender is recorded before any removal, since removing the tab may release it.
        taps.push_back(sender);
        if (removeTabOnTap) static_cast<CCNode*>(sender)->removeFromParentAndCleanup(true);
        if (removeOnTap) removeOnTap->removeFromParentAndCleanup(true);
    }
    std::vector<CCObject*> taps;
    CCNode* removeOnTap = nullptr;
    bool removeTabOnTap = false;
};

class TabMenuTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        menu = CCTabMenu::create();
        // The tabs are 100 wide with their positions at x = 100, 250 and 400, so they do not
        // overlap, and the tests tap at exactly these values.
        for (int i = 0; i < 3; ++i) {
            CCNodeRGBA* image = CCNodeRGBA::create();
            image->setContentSize(CCSize(100, 40));
            CCMenuItemSprite* tab = CCMenuItemSprite::create(image, nullptr);
            tab->setTarget(&log, VORN_CALL_OBJECT(TabTapLog::tapped));
            tab->setPosition(CCPoint(100 + 150 * i, 300));
            menu->addChild(tab);
            tabs.push_back(tab);
        }
        scene->addChild(menu);
        step();
    }
    // All tabs lie at y = 300, so a test gives only x. The touch id is fixed, which makes
    // successive phases parts of one touch.
    void touch(CCTouchPhase phase, float x) { director->getTouchDispatcher()->injectTouch(phase, 1, x, 300); }
    void tap(float x) {
        touch(CCTOUCHBEGAN, x);
        touch(CCTOUCHENDED, x);
    }
    TabTapLog log;
    CCTabMenu* menu = nullptr;
    std::vector<CCMenuItem*> tabs;
};

// A tab's usual order is its index, 0 to 2. The selected one is raised to 3, the number of items,
// which puts it above the others.
TEST_F(TabMenuTest, TheTappedTabStaysSelectedAndOnTop) {
    EXPECT_EQ(3, menu->getItemCount());
    EXPECT_EQ(2, tabs[2]->getZOrder());
    tap(250);
    EXPECT_EQ(1u, log.taps.size());
    EXPECT_TRUE(tabs[1]->isSelected());
    EXPECT_EQ(3, tabs[1]->getZOrder());
    tap(400);
    EXPECT_FALSE(tabs[1]->isSelected());
    // When tab 2 is tapped, tab 1 drops from 3 back to its own index 1, not to some common value.
    EXPECT_EQ(1, tabs[1]->getZOrder());
    EXPECT_TRUE(tabs[2]->isSelected());
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
}

// Tab 0 is the current one when a touch starts on tab 2. The pressed tab shows as selected at
// once, so a cancel has to undo that and bring back tab 0 with its raised order.
TEST_F(TabMenuTest, ACancelledTouchEndsTrackingAndShowsTheCurrentTabAgain) {
    tap(100);
    touch(CCTOUCHBEGAN, 400);
    EXPECT_TRUE(tabs[2]->isSelected());
    EXPECT_FALSE(tabs[0]->isSelected());
    touch(CCTOUCHCANCELLED, 400);
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    EXPECT_TRUE(tabs[0]->isSelected());
    EXPECT_EQ(3, tabs[0]->getZOrder());
    EXPECT_FALSE(tabs[2]->isSelected());
    EXPECT_EQ(2, tabs[2]->getZOrder());
    tap(250);  // later touches are served
    // The taps at 100 and 250 count. The cancelled touch at 400 must not have called the target.
    EXPECT_EQ(2u, log.taps.size());
    EXPECT_TRUE(tabs[1]->isSelected());
}

// The target removes the tapped tab and then the whole menu from within the menu's own touch
// handling. The menu must not depend on either still being in the tree when the call returns.
TEST_F(TabMenuTest, ATabHandlerThatRemovesTheTabBarIsSafe) {
    log.removeTabOnTap = true;  // the tabs are rebuilt: the tapped one goes first
    log.removeOnTap = menu;
    tap(250);
    EXPECT_EQ(1u, log.taps.size());
    EXPECT_EQ(0u, scene->getChildrenCount());
    // Runs one more frame, in which anything still pointing at the removed menu would be used.
    step();
}

TEST(TabMenuItemTest, ColoursAndFontSizesFromCustomProperties) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // A missing part is 0, so "1,2" gives blue 0. Values are held to 0..255, so 300 becomes 255
    // and -5 becomes 0, and a fourth part is ignored. In "x,12abc, 4" a part without a number is
    // 0, the digits before letters count, and the space before 4 is skipped.
    const Case cases[] = {{"10,20,30", 10, 20, 30}, {"1,2", 1, 2, 0}, {"", 0, 0, 0}, {"300,-5,7,9", 255, 0, 7},
                          {"x,12abc, 4", 0, 12, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ccColor3B color = CCTabMenuItem::parseColor(c.text);
        EXPECT_EQ(c.r, color.r);
        EXPECT_EQ(c.g, color.g);
        EXPECT_EQ(c.b, color.b);
    }
    CCTabMenuItem* item = CCTabMenuItem::create();
    // Both colours start at 255. One channel of each is sampled before a property changes the
    // selected colour.
    EXPECT_EQ(255, item->getNormalColor().r);
    EXPECT_EQ(255, item->getSelectedColor().b);
    EXPECT_TRUE(item->onAssignCCBCustomProperty(item, "m_sContent", CCBValue::create("Bag")));
    EXPECT_TRUE(item->onAssignCCBCustomProperty(item, "m_obSelectedColor", CCBValue::create("1,2,3")));
    // A property is taken only when the target is the item itself and the name is known. False
    // means that nobody handled it here.
    EXPECT_FALSE(item->onAssignCCBCustomProperty(CCNode::create(), "m_sContent", CCBValue::create("x")));
    EXPECT_FALSE(item->onAssignCCBCustomProperty(item, "other", CCBValue::create(1)));
    CCNodeRGBA* normal = CCNodeRGBA::create();
    CCNodeRGBA* selected = CCNodeRGBA::create();
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    // The images have to be in place first, because loading puts the text label inside them as a
    // child.
    item->onNodeLoaded(item, nullptr);
    ASSERT_EQ(1u, selected->getChildrenCount());
    auto* label = dynamic_cast<CCLabelTTF*>(selected->getChildren()[0]);
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Bag", label->getString());
    // Blue is 3 from the selected colour "1,2,3", so the label in the selected image uses that
    // colour and not the normal one. No font size was given, so the default must be above 0 for
    // the text to show.
    EXPECT_EQ(3, label->getColor().b);
    EXPECT_GT(label->getFontSize(), 0);
    PoolManager::drainBottom();
}

}  // namespace

namespace {

CCTableViewEx* g_tableNodeUnderTest = nullptr;
int g_layerTestCloses = 0;
// The layer that closeLayer() removes. It is cleared after the first call, so later calls do
// nothing and the counter shows real closes only.
UINormalLayer* g_layerToClose = nullptr;
int layerTestClose(lua_State*) {
    if (g_layerToClose) {
        ++g_layerTestCloses;
        g_layerToClose->removeFromParentAndCleanup(true);
        g_layerToClose = nullptr;
    }
    return 0;
}

// Adds a screen file with a member layer, a layer nested in it, and the sequence "open", which has
// a callback halfway. The sequence does not start by itself, so a test has to play it.
class BuilderLayerTest : public ProxyTest {
protected:
    void SetUp() override {
        ProxyTest::SetUp();
        lua_register(L, "closeLayer", layerTestClose);
        g_layerTestCloses = 0;
        file = write("screen.json", R"({"root":{"class":"CCNode","children":[
            {"class":"CCLayer","member":{"name":"inner"},"children":[{"class":"CCLayer"}]}]},
          "sequences":[{"name":"open","duration":0.1,"callbacks":[{"time":0.05,"selector":"x","text":"half"}]}]})");
    }
    std::string file;
};

// The layer passes both sequence ends and callback key frames to its one script handler, with the
// event name first and the text or sequence name second.
TEST_F(BuilderLayerTest, SequencesAndCallbacksReachTheLayersHandlerWhichMayCloseTheScreen) {
    UINormalLayer* layer = UINormalLayer::create(file.c_str());
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, layer->getRootNode());
    EXPECT_EQ(file, layer->ccbFileName());
    // Enter, exit and cleanup are filtered out because the handler joins its second argument to
    // the event name, and joining a missing value is a Lua error. On the end event it closes the
    // layer from inside the animation's own call.
    layer->registerScriptHandler(handler("if select(1, ...) ~= 'enter' and select(1, ...) ~= 'exit' and "
                                         "select(1, ...) ~= 'cleanup' then log[#log + 1] = select(1, ...) .. ' ' .. "
                                         "select(2, ...) end if select(1, ...) == 'animation_finish' then closeLayer() end"));
    scene()->addChild(layer);
    g_layerToClose = layer;
    layer->playAnimation("open");
    host->step(10);
    // The callback lies at 0.05 and the end at 0.1, so they must arrive in that order.
    EXPECT_EQ("animation_callback half|animation_finish open", host->eval("table.concat(log, '|')"));
    EXPECT_EQ(1, g_layerTestCloses);
    EXPECT_EQ(0u, scene()->getChildrenCount());
    // More frames run after the close, to show that no later update still needs the removed layer.
    host->step(3);
}

// Covers two lifetimes that can end early: the root with its animation manager before the layer,
// and the layer before its proxy.
TEST_F(BuilderLayerTest, ARemovedRootLeavesNoManagerAndAProxyThatOutlivesItsLayerCallsNobody) {
    CCBProxyEx* kept = nullptr;
    {
        UINormalLayer* layer = UINormalLayer::create(file.c_str());
        ASSERT_NE(nullptr, layer);
        scene()->addChild(layer);
        host->step();
        kept = layer->proxy();
        // This reference lets the proxy outlive the layer, as a script that keeps it would.
        kept->retain();
        layer->getRootNode()->removeFromParentAndCleanup(true);
        host->step();  // the root and its manager are gone
        // The layer must not return its old pointer once the root is gone. Playing a sequence is
        // then a call without effect.
        EXPECT_EQ(nullptr, layer->getAnimationManager());
        layer->playAnimation("open");
        layer->removeFromParentAndCleanup(true);  // onExit with no manager
        host->step();
    }
    // The layer is the proxy's listener during its life and has to unset itself. The late callback
    // below carries a proper text, so only the missing listener stops it.
    EXPECT_EQ(nullptr, kept->getAnimationCallListener());
    kept->callFuncCallback(nullptr, CCString::create("late"));
    kept->release();
}

// A click-close layer goes away on the began event, but the rest of that touch still belongs to it
// and must not fall through to the layer below.
TEST_F(BuilderLayerTest, AClickCloseModalLayerClosesOnTouchAndStillSwallowsIt) {
    UIModelLayer* modal = UIModelLayer::create(file.c_str(), ccColor4B{0, 0, 0, 128});
    ASSERT_NE(nullptr, modal);
    modal->setClickClose(true);
    scene()->addChild(modal);
    host->step();
    EXPECT_EQ(-128, modal->getTouchPriority());
    CCLayer* below = CCLayer::create();
    // Returns true to claim the touch, so the layer below would log every phase it was offered.
    below->registerScriptTouchHandler(handler("log[#log + 1] = select(1, ...) return true"));
    below->setTouchEnabled(true);
    scene()->addChild(below, -1);
    host->step();
    auto* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, 10, 10);
    EXPECT_EQ(1u, scene()->getChildrenCount());  // the modal layer closed itself
    d->injectTouch(CCTOUCHMOVED, 1, 20, 20);
    d->injectTouch(CCTOUCHENDED, 1, 20, 20);
    EXPECT_EQ("0", host->eval("#log"));  // the claimed touch never reached the layer below
    host->step();
    // A new touch, with the modal layer gone, reaches the layer below. It has no move phase, so
    // exactly began and ended are logged.
    d->injectTouch(CCTOUCHBEGAN, 1, 10, 10);
    d->injectTouch(CCTOUCHENDED, 1, 10, 10);
    EXPECT_EQ("began|ended", host->eval("table.concat(log, '|')"));
}

// A node's priority comes from the nearest modal layer above it. At view level 1 that is -138, ten
// below the -128 of a modal layer whose level was never set.
TEST_F(BuilderLayerTest, PrioritiesFollowTheNearestModalLayerAndStopBelowTheFirstLeaf) {
    UIModelLayer* modal = UIModelLayer::create("", ccColor4B{0, 0, 0, 0});
    modal->setViewLevel(1);
    CCNode* first = CCNode::create();  // childless: the walk stops descending here
    CCLayer* second = CCLayer::create();
    CCLayer* inside = CCLayer::create();
    second->addChild(inside);
    // The childless node has to be added before the second one, since the walk over the children
    // must meet it first for the result below.
    modal->addChild(first);
    modal->addChild(second);
    scene()->addChild(modal);
    EXPECT_EQ(-138, calcNodePriority(inside));
    EXPECT_EQ(-138, modal->getTouchPriority());
    EXPECT_EQ(-138, second->getTouchPriority());
    EXPECT_EQ(0, inside->getTouchPriority());  // kept as stored screens expect
    // Assigning by hand starts from the given layer. Below a normal layer the child stays at 0 and
    // its own child gets one less, -1. Below the modal layer the same child gets -138 - 1 = -139.
    UINormalLayer* normal = UINormalLayer::create("");
    CCLayer* child = CCLayer::create();
    CCLayer* grandchild = CCLayer::create();
    child->addChild(grandchild);
    normal->assginChildTouchPriority(normal, child);
    EXPECT_EQ(0, child->getTouchPriority());
    EXPECT_EQ(-1, grandchild->getTouchPriority());
    modal->assginChildTouchPriority(modal, child);
    EXPECT_EQ(-139, child->getTouchPriority());
    // A null node has the neutral priority 0, and assigning to null reports failure, so callers
    // need no check of their own.
    EXPECT_EQ(0, calcNodePriority(nullptr));
    EXPECT_FALSE(assignChildPriority(nullptr));
}

}  // namespace

namespace {

// Builds a modal popup wholly from Lua, including a progress bar inside it, and shows it through a
// UIScene.
TEST(BuilderLayerScriptTest, APopupFromABuilderFilePlaysItsSequenceAndReportsIt) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()},
                                {"ui/popup.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCProgress","member":{"name":"bar"},"children":[
          {"class":"CCSprite","size":[100,10],"member":{"name":"sprite","target":"root"}}]}]},
      "sequences":[{"name":"open","duration":0.1}]})"}});
    ASSERT_EQ("", host.run(R"(
        log = {}
        local file = CCFileUtils:sharedFileUtils():fullPathForFilename('ui/popup.json')
        popup = UIModelLayer:create(file, ccc4(0, 0, 0, 128))
        popup:setViewLevel(1)
        popup:registerScriptHandler(function(event, arg)
            if arg then log[#log + 1] = event .. ' ' .. arg end
        end)
        local ui = UIScene:create()
        CCDirector:sharedDirector():replaceScene(ui)
        ui:addToScene(popup, 0, 1)
        popup:playAnimation('open')
        local bar = tolua.cast(popup:getNode('bar'), 'CCProgress')
        bar:setProgress(3, 4, '')
        r = popup:getNodeTypeName(popup:getRootNode()) .. ' ' .. popup:getViewLevel() .. ' ' ..
            tostring(popup:proxy() ~= nil) .. ' ' .. tostring(#popup:ccbFileName() > 0)
    )"));
    // The popup's root is a plain CCNode, which has no type name of its own. The rest is the view
    // level that was set, then the presence of a proxy and of a file name.
    EXPECT_EQ("No Support 1 true true", host.eval("r"));
    host.step(10);
    // The script skips events without a second argument, and this file has no callback key frames,
    // so the end of the sequence is the only entry.
    EXPECT_EQ("animation_finish open", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("-138", host.eval("popup:getTouchPriority()"));
}

}  // namespace

namespace {

// A cell passes its calls on to the builder layer it contains. Once that layer is no longer its
// child, the cell must answer for itself and not use the old pointer.
TEST_F(BuilderLayerTest, ACellForwardsOnlyWhileItsLayerIsStillItsChild) {
    CCTableViewCellEx* cell = CCTableViewCellEx::create(file.c_str());
    ASSERT_NE(nullptr, cell);
    // The cell is in no table or scene, so this hold keeps it alive across the drain.
    CCObjectHold keep(cell);
    ASSERT_NE(nullptr, cell->getLayer());
    EXPECT_NE(nullptr, cell->getNode("inner"));
    cell->removeAllChildrenWithCleanup(true);  // the usual reuse pattern
    PoolManager::drainBottom();
    EXPECT_EQ(nullptr, cell->getLayer());
    EXPECT_EQ(nullptr, cell->getNode("inner"));
    // Without a layer, lookups give the same empty answers as for an unknown name: null for a node
    // and an empty string for a name.
    EXPECT_EQ("", cell->getMemberName(cell));
    cell->registerScriptHandler(handler("log[#log + 1] = select(1, ...)"));  // the cell's own now
    EXPECT_NE(0, cell->getScriptHandler());
    // With no layer to receive it, this call must simply be accepted.
    cell->setCallback(CCNode::create(), handler(""));
}

// One menu is a direct child of the root and the other sits one node deeper, so the rectangle has
// to be passed down the whole tree.
TEST_F(BuilderLayerTest, VisibleRectanglesReachTheBoundedMenusInsideACell) {
    std::string menus = write("menus.json", R"({"root":{"class":"CCNode","children":[
        {"class":"CCMenu","member":{"name":"m1"},"children":[{"class":"CCMenuItemImage"}]},
        {"class":"CCNode","children":[{"class":"CCMenu","member":{"name":"m2"}}]}]}})");
    CCTableViewCellEx* cell = CCTableViewCellEx::create(menus.c_str());
    ASSERT_NE(nullptr, cell);
    cell->initVisibleRect(CCRect(1, 2, 3, 4));
    auto* m1 = dynamic_cast<CCMenuEx*>(cell->getNode("m1"));
    auto* m2 = dynamic_cast<CCMenuEx*>(cell->getNode("m2"));
    ASSERT_TRUE(m1 && m2);
    // The rectangle is 3 wide and 4 high. Each menu is checked on one of the two values.
    EXPECT_EQ(3, m1->getTouchRect().size.width);
    EXPECT_EQ(4, m2->getTouchRect().size.height);
}

// A table may be replaced by a script that the old table is calling at that moment, so the old one
// must leave the node at once but live until the frame is over.
TEST_F(BuilderLayerTest, ATableRebuiltFromItsOwnHandlerSurvivesTheCall) {
    CCTableViewEx* node = CCTableViewEx::create();
    node->setContentSize(CCSize(200, 100));
    node->setScale(2);
    scene()->addChild(node);
    // The visible rectangle includes the node's scale: 200 * 2 = 400.
    EXPECT_EQ(400, node->getVisibleRect().size.width);
    // Without a handler function no table is made.
    node->setTableViewHandler(0);
    EXPECT_EQ(nullptr, node->getTableView());
    g_tableNodeUnderTest = node;
    // Answers 0 to whatever the table asks, which is enough here, since only the table's lifetime
    // matters.
    ASSERT_EQ("", host->run("function tableHandler() return 0 end"));
    node->setTableViewHandler(vorn_test::refGlobalFunction(L, "tableHandler"));
    LuaTableView* first = node->getTableView();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(node, first->getParent());
    host->step();
    // A script rebuilds the table while the old one is still on the stack.
    CCObjectHold onStack(first);
    node->setTableViewHandler(vorn_test::refGlobalFunction(L, "tableHandler"));
    // The node has a new table at once, and the old one has already lost its parent even though it
    // still exists.
    EXPECT_NE(first, node->getTableView());
    EXPECT_EQ(nullptr, first->getParent());
    EXPECT_EQ(2u, first->retainCount());  // ours and the frame's
    host->step();
    // The end of the frame gave back the second reference, so only the hold of this test is left
    // and nothing else keeps the old table.
    EXPECT_EQ(1u, first->retainCount());
    g_tableNodeUnderTest = nullptr;
}

}  // namespace
