// Asynchronous armature file loads: read and parsed on the data manager's
// worker, completed on the main thread by a frame, each callback exactly
// once; refused files report failure once with their log line; a purge
// while loads are pending calls nobody and leaks nothing. Runs under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCArmatureDataReader.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

const double kWait = 30.0;  // generous bound for the worker

class LoadProbe : public CCObject {
public:
    static LoadProbe* make() { return new LoadProbe(); }  // the test holds the one reference
    void onLoaded(const char* file, bool ok) {
        calls.push_back(std::string(ok ? "ok " : "failed ") + file);
        if (then) then();
    }
    std::vector<std::string> calls;
    std::function<void()> then;
};

class ArmatureAsyncTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        LogCapture::start();
        LogCapture::setEcho(false);
        hero = dir.write("hero.json", vorn_test::heroJson());
        heroXml = dir.write("hero.xml", vorn_test::heroXml());
    }
    void TearDown() override {
        CCArmatureDataManager::purge();
        SceneFixture::TearDown();
        LogCapture::setEcho(true);
        LogCapture::stop();
    }
    CCArmatureDataManager* manager() { return CCArmatureDataManager::sharedArmatureDataManager(); }
    void load(const std::string& file, LoadProbe* probe) {
        manager()->addArmatureFileInfoAsync(file, probe, VORN_ARMATURE_LOAD(LoadProbe::onLoaded));
    }
    // Lets the worker finish, then runs frames.
    void settle(int frames = 3) {
        ASSERT_TRUE(manager()->waitForWorkerIdle(kWait));
        step(frames);
    }

    vorn_test::TempDir dir;
    std::string hero, heroXml;
};

TEST_F(ArmatureAsyncTest, LoadCompletesOnceOnTheMainThread) {
    LoadProbe* probe = LoadProbe::make();
    load(hero, probe);
    EXPECT_TRUE(manager()->isConfigLoading(hero));
    EXPECT_FALSE(manager()->isConfigLoaded(hero));
    EXPECT_FALSE(manager()->hasFinishedLoading(hero));
    EXPECT_EQ(2u, probe->retainCount());  // held until its callback
    EXPECT_TRUE(manager()->isWorkerRunning());
    ASSERT_TRUE(manager()->waitForWorkerIdle(kWait));
    EXPECT_TRUE(probe->calls.empty());  // nothing before a frame
    EXPECT_EQ(nullptr, manager()->getArmatureData("hero"));
    step(1);
    EXPECT_EQ((std::vector<std::string>{"ok " + hero}), probe->calls);
    EXPECT_TRUE(manager()->isConfigLoaded(hero));
    EXPECT_TRUE(manager()->hasFinishedLoading(hero));
    EXPECT_FALSE(manager()->isConfigLoading(hero));
    EXPECT_EQ(1u, probe->retainCount());
    step(5);
    EXPECT_EQ(1u, probe->calls.size());
    CCArmature* a = CCArmature::create("hero");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3u, a->getBones().size());
    probe->release();
}

TEST_F(ArmatureAsyncTest, RequestsShareOneParseAndLoadedFilesAnswerNextFrame) {
    LoadProbe* first = LoadProbe::make();
    LoadProbe* second = LoadProbe::make();
    load(heroXml, first);
    load(heroXml, second);  // joins the parse under way
    load(hero, nullptr);    // no callback: the data still goes in
    settle();
    EXPECT_EQ((std::vector<std::string>{"ok " + heroXml}), first->calls);
    EXPECT_EQ((std::vector<std::string>{"ok " + heroXml}), second->calls);
    EXPECT_TRUE(manager()->isConfigLoaded(hero));
    // The worker's parse of either form gives the data a synchronous read does.
    ASSERT_TRUE(manager()->getFileData(hero) && manager()->getFileData(heroXml));
    EXPECT_TRUE(*manager()->getFileData(hero) == *manager()->getFileData(heroXml));
    CCArmatureFileData direct;
    ASSERT_TRUE(CCArmatureDataReader::parseJson(vorn_test::heroJson(), &direct, nullptr));
    EXPECT_TRUE(direct == *manager()->getFileData(hero));

    // Already loaded: no worker, answered at the next frame, not at once.
    load(heroXml, first);
    EXPECT_EQ(1u, first->calls.size());
    EXPECT_FALSE(manager()->isConfigLoading(heroXml));
    step(1);
    EXPECT_EQ(2u, first->calls.size());
    first->release();
    second->release();
}

TEST_F(ArmatureAsyncTest, RefusedFilesReportFailureOnceWithTheirLogLine) {
    struct Case {
        const char* file;
        std::string content;  // empty: no file
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"missing.json", "", "the file cannot be read"},
        {"broken.json", "{\"armatures\": [", "not valid JSON"},
        {"nobones.xml", "<armature_file><armature name=\"a\"/></armature_file>", "armatures[0]: 'bones' is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture::clear();
        std::string path = c.content.empty() ? dir.path() + "/" + c.file : dir.write(c.file, c.content);
        LoadProbe* probe = LoadProbe::make();
        load(path, probe);
        settle();
        EXPECT_EQ((std::vector<std::string>{"failed " + path}), probe->calls);
        EXPECT_TRUE(LogCapture::contains("CCArmatureDataManager: cannot load '" + path + "': " + c.fault));
        EXPECT_FALSE(manager()->isConfigLoaded(path));
        EXPECT_TRUE(manager()->hasFinishedLoading(path));
        EXPECT_EQ(1u, probe->retainCount());
        probe->release();
    }
    LoadProbe* probe = LoadProbe::make();
    load("", probe);
    step(1);
    EXPECT_EQ((std::vector<std::string>{"failed "}), probe->calls);
    probe->release();
}

TEST_F(ArmatureAsyncTest, PurgeWhileLoadsArePendingCallsNobodyAndLeaksNothing) {
    // Big enough that the worker is likely still busy when the purge comes.
    std::string big = "{\"pad\": [";
    for (int i = 0; i < 200000; ++i) big += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    big += "], " + std::string(vorn_test::heroJson()).substr(1);
    std::string bigFile = dir.write("big.json", big);
    long live = CCObject::liveCount();
    LoadProbe* probe = LoadProbe::make();
    load(bigFile, probe);
    load(hero, probe);
    CCArmatureDataManager::purge();
    EXPECT_FALSE(CCArmatureDataManager::hasInstance());
    EXPECT_EQ(1u, probe->retainCount());  // released, never called
    step(5);
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_EQ(live + 1, CCObject::liveCount());  // only the probe
    // A fresh manager starts clean and works.
    EXPECT_FALSE(manager()->isConfigLoaded(hero));
    load(hero, probe);
    settle();
    EXPECT_EQ((std::vector<std::string>{"ok " + hero}), probe->calls);
    probe->release();
}

TEST_F(ArmatureAsyncTest, CallbackThatPurgesTheManagerEndsTheDelivery) {
    LoadProbe* first = LoadProbe::make();
    LoadProbe* second = LoadProbe::make();
    first->then = [] { CCArmatureDataManager::purge(); };
    load(hero, first);
    load(hero, second);
    settle();
    EXPECT_EQ(1u, first->calls.size());
    EXPECT_TRUE(second->calls.empty());
    EXPECT_EQ(1u, first->retainCount());
    EXPECT_EQ(1u, second->retainCount());
    first->release();
    second->release();
}

TEST_F(ArmatureAsyncTest, SynchronousAddWhileALoadIsUnderWay) {
    LoadProbe* probe = LoadProbe::make();
    load(hero, probe);
    ASSERT_TRUE(manager()->addArmatureFileInfo(hero));  // the data is in at once
    EXPECT_NE(nullptr, CCArmature::create("hero"));
    EXPECT_TRUE(manager()->isConfigLoading(hero));
    settle();
    EXPECT_EQ((std::vector<std::string>{"ok " + hero}), probe->calls);  // still reported, once
    EXPECT_EQ(1u, manager()->armatureCount());
    probe->release();
}

TEST_F(ArmatureAsyncTest, CancelledCallbacksAreReleasedUncalled) {
    LoadProbe* probe = LoadProbe::make();
    LoadProbe* other = LoadProbe::make();
    load(hero, probe);
    load(hero, other);
    manager()->cancelAsyncLoads(probe);
    EXPECT_EQ(1u, probe->retainCount());
    settle();
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_EQ(1u, other->calls.size());
    probe->release();
    other->release();
}

}  // namespace
