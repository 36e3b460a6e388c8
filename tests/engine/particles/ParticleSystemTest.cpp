// The particle simulation under the frame driver: the emission rule with
// its strict comparison, repeatable runs from a seed, death by moving the
// last particle into the dead one's slot, the quad hook, radius and gravity
// motion, auto-remove, batching and what a rendered system looks like.
#include <cmath>
#include <set>

#include "engine/director/CCDrawLog.h"
#include "engine/particles/CCParticleBatchNode.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "tests/engine/particles/ParticleFixture.h"

using namespace engine;
using namespace particle_test;

namespace {

class ParticleSystemTest : public ParticleFixture {
protected:
    // A textured system with no emission of its own and long lives.
    CCParticleSystemQuad* quiet(unsigned int total) {
        CCParticleSystemQuad* p = CCParticleSystemQuad::createWithTotalParticles(total);
        p->setTexture(CCTextureCache::sharedTextureCache()->addImage(dir.path() + "/spark.png"));
        p->setPositionType(kCCPositionTypeGrouped);
        p->setLife(100);
        p->setStartSize(10);
        p->setEndSize(kCCParticleStartSizeEqualToEndSize);
        p->setStartColor(ccc4f(1, 1, 1, 1));
        p->setEndColor(ccc4f(1, 1, 1, 1));
        return p;
    }
};

// Records which particles the hook saw; kills particle `victim` once.
class HookedParticles : public CCParticleSystemQuad {
public:
    std::vector<unsigned int> seen;
    int victim = -1;
    void updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition) override {
        unsigned int index = static_cast<unsigned int>(particle - getParticles());
        seen.push_back(index);
        if (static_cast<int>(index) == victim) {
            particle->timeToLive = 0;  // dies in the next update
            victim = -1;
        }
        CCParticleSystemQuad::updateQuadWithParticle(particle, newPosition);
    }
};

// Keeps one record per particle by the accumulate-and-emit rule and the
// last-into-the-dead-slot rule, run before the engine's own update; each
// record learns its particle's identity (its spin rate) at the first quad
// hook and checks it at every later one.
class RecordedParticles : public CCParticleSystemQuad {
public:
    struct Record {
        float id = 0;
    };
    std::vector<Record> records;
    float accumulator = 0;
    unsigned int mismatches = 0, checks = 0, deaths = 0;
    void update(float dt) override {
        if (isActive() && getEmissionRate() != 0) {
            accumulator += dt;
            while (records.size() < getTotalParticles() && 1.0f / getEmissionRate() < accumulator) {
                records.push_back(Record());
                accumulator -= 1.0f / getEmissionRate();
            }
        }
        // The particles move only in the engine's update, so the lives are
        // looked at through a copy that takes the same moves (slots not yet
        // emitted into read as free).
        std::vector<float> lives(records.size());
        for (size_t i = 0; i < lives.size(); ++i) lives[i] = getParticles()[i].timeToLive;
        for (size_t i = 0; i < records.size();) {
            if (lives[i] - dt <= 0) {
                records[i] = records.back();
                records.pop_back();
                lives[i] = lives.back();
                lives.pop_back();
                ++deaths;
            } else {
                ++i;
            }
        }
        CCParticleSystemQuad::update(dt);
    }
    void updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition) override {
        size_t index = static_cast<size_t>(particle - getParticles());
        if (index >= records.size()) {
            ++mismatches;
        } else if (records[index].id == 0) {
            records[index].id = particle->deltaRotation;
        } else {
            ++checks;
            if (records[index].id != particle->deltaRotation) ++mismatches;
        }
        CCParticleSystemQuad::updateQuadWithParticle(particle, newPosition);
    }
};

CCPoint particleQuadCentre(const ccV3F_C4B_T2F_Quad& q) {
    return CCPoint((q.bl.vertices.x + q.tr.vertices.x) / 2, (q.bl.vertices.y + q.tr.vertices.y) / 2);
}

}  // namespace

TEST_F(ParticleSystemTest, EmitsOneParticlePerIntervalWithTheStrictComparison) {
    CCParticleSystemQuad* p = quiet(10);
    p->setEmissionRate(2);  // one per 0.5 s; 0.25 s frames reach 0.5 exactly
    scene->addChild(p);
    const unsigned int expected[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (unsigned int want : expected) {
        director->stepFrame(0.25f);
        EXPECT_EQ(p->getParticleCount(), want);
    }
    EXPECT_FLOAT_EQ(p->getEmitCounter(), 0.5f);
}

TEST_F(ParticleSystemTest, CountAfterFixedStepsMatchesTheAccumulateAndEmitRule) {
    for (float rate : {7.0f, 30.0f, 60.0f, 90.0f}) {
        SCOPED_TRACE(rate);
        CCParticleSystemQuad* p = quiet(500);
        p->setEmissionRate(rate);
        scene->addChild(p);
        float acc = 0;
        unsigned int count = 0;
        for (int frame = 0; frame < 120; ++frame) {
            step();
            acc += kDt;
            while (count < 500 && 1.0f / rate < acc) {
                ++count;
                acc -= 1.0f / rate;
            }
            ASSERT_EQ(p->getParticleCount(), count) << "frame " << frame;
        }
        p->removeFromParent();
    }
}

TEST_F(ParticleSystemTest, AFixedSeedRepeatsTheRun) {
    auto run = [&](bool ownSeed) {
        if (!ownSeed) Random::seed(99);
        CCParticleSystemQuad* p = quiet(50);
        if (ownSeed) p->setRandomSeed(99);
        p->setEmissionRate(40);
        p->setLife(1);
        p->setLifeVar(0.5f);
        p->setSpeed(50);
        p->setSpeedVar(20);
        p->setAngleVar(180);
        p->setGravity(CCPoint(0, -30));
        scene->addChild(p);
        step(45);
        std::vector<float> state{static_cast<float>(p->getParticleCount())};
        for (unsigned int i = 0; i < p->getParticleCount(); ++i) {
            state.push_back(p->getParticles()[i].pos.x);
            state.push_back(p->getParticles()[i].pos.y);
            state.push_back(p->getParticles()[i].timeToLive);
        }
        p->removeFromParent();
        return state;
    };
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own stream" : "engine stream");
        std::vector<float> first = run(own), second = run(own);
        EXPECT_GT(first[0], 10);
        EXPECT_EQ(first, second);
    }
    // The engine's stream drawn in between does not disturb an own stream.
    std::vector<float> quietRun = run(true);
    Random::next();
    EXPECT_EQ(run(true), quietRun);
}

TEST_F(ParticleSystemTest, ADeadParticleIsReplacedByTheLastAndLookedAtAgain) {
    struct Case {
        std::vector<float> lives;
        std::vector<float> survivors;  // by start size, in slot order
    };
    const Case cases[] = {
        {{1.0f, 0.05f, 0.05f, 2.0f}, {1, 4}},        // 3 moves into 1; 2 dies as the last
        {{0.05f, 1.0f, 0.05f}, {2}},                 // 3 moves into 1, dies there too, 2 follows
        {{0.05f, 0.05f, 0.05f}, {}},                 // all go
        {{2.0f, 3.0f, 0.05f, 4.0f, 0.05f}, {1, 2, 4}},  // 5 into 2, dies there, 4 follows
    };
    for (const Case& c : cases) {
        CCParticleSystemQuad* p = quiet(8);
        for (size_t i = 0; i < c.lives.size(); ++i) {
            ASSERT_TRUE(p->addParticle());
            p->getParticles()[i].timeToLive = c.lives[i];
            p->getParticles()[i].size = static_cast<float>(i + 1);
        }
        scene->addChild(p);
        director->stepFrame(0.1f);
        std::vector<float> got;
        for (unsigned int i = 0; i < p->getParticleCount(); ++i) got.push_back(p->getParticles()[i].size);
        EXPECT_EQ(got, c.survivors);
        // Vacated and never used slots read as free (never dying).
        for (unsigned int i = p->getParticleCount(); i < p->getTotalParticles(); ++i)
            EXPECT_EQ(p->getParticles()[i].timeToLive, kCCParticleSlotFree) << i;
        p->removeFromParent();
    }
}

TEST_F(ParticleSystemTest, TheQuadHookSeesEveryLiveParticleAndCanKillOne) {
    HookedParticles* p = new HookedParticles();
    ASSERT_TRUE(p->initWithTotalParticles(6));
    p->autorelease();
    p->setTexture(CCTextureCache::sharedTextureCache()->addImage(dir.path() + "/spark.png"));
    p->setPositionType(kCCPositionTypeGrouped);
    p->setLife(100);
    p->setStartSize(4);
    p->setEndSize(kCCParticleStartSizeEqualToEndSize);
    for (int i = 0; i < 5; ++i) p->addParticle();
    for (int i = 0; i < 5; ++i) p->getParticles()[i].pos = CCPoint(10.0f * i, 0);
    scene->addChild(p);
    p->victim = 1;
    step();
    EXPECT_EQ(p->seen, (std::vector<unsigned int>{0, 1, 2, 3, 4}));
    // The base quad update placed each quad around its particle.
    for (unsigned int i = 0; i < 5; ++i) {
        CCPoint c = particleQuadCentre(*p->quadForParticle(i));
        EXPECT_FLOAT_EQ(c.x, p->getParticles()[i].pos.x);
        EXPECT_FLOAT_EQ(p->quadForParticle(i)->tr.vertices.x - p->quadForParticle(i)->bl.vertices.x, 4);
    }
    p->seen.clear();
    step();
    EXPECT_EQ(p->getParticleCount(), 4u);
    EXPECT_EQ(p->seen, (std::vector<unsigned int>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(p->getParticles()[1].pos.x, 40);  // the last moved into the victim's slot
}

TEST_F(ParticleSystemTest, RadiusModeCirclesTheEmitter) {
    CCParticleSystemQuad* p = quiet(4);
    p->setEmitterMode(kCCParticleModeRadius);
    p->setStartRadius(100);
    p->setEndRadius(50);
    p->setRotatePerSecond(90);
    p->setLife(10);
    p->setPosition(CCPoint(200, 300));
    ASSERT_TRUE(p->addParticle());
    EXPECT_FLOAT_EQ(p->getParticles()[0].pos.x, 100);
    scene->addChild(p);
    director->stepFrame(0.5f);
    director->stepFrame(0.5f);
    // One second: 90° around, the radius 5 points in (50 over 10 s).
    const CCParticle& q = p->getParticles()[0];
    EXPECT_NEAR(q.pos.x, 0, 1e-3);
    EXPECT_NEAR(q.pos.y, 95, 1e-3);
    CCPoint c = particleQuadCentre(*p->quadForParticle(0));
    EXPECT_NEAR(c.x, 0, 1e-3);
    EXPECT_NEAR(c.y, 95, 1e-3);

    // A start radius equal to the end radius stays.
    CCParticleSystemQuad* r = quiet(2);
    r->setEmitterMode(kCCParticleModeRadius);
    r->setStartRadius(40);
    r->setEndRadius(kCCParticleStartRadiusEqualToEndRadius);
    r->setAngle(180);
    r->setRotatePerSecond(-45);
    r->addParticle();
    scene->addChild(r);
    director->stepFrame(1.0f);
    EXPECT_NEAR(r->getParticles()[0].pos.x, -40 * std::cos(3.14159265f / 4), 1e-3);
    EXPECT_NEAR(r->getParticles()[0].pos.y, 40 * std::sin(3.14159265f / 4), 1e-3);
}

TEST_F(ParticleSystemTest, GravityModeAcceleratesEachFrame) {
    CCParticleSystemQuad* p = quiet(2);
    p->setGravity(CCPoint(0, -10));
    p->setSpeed(4);
    p->setAngle(0);
    p->addParticle();
    scene->addChild(p);
    director->stepFrame(0.5f);  // v = (4, -5), p = (2, -2.5)
    director->stepFrame(0.5f);  // v = (4, -10), p = (4, -7.5)
    EXPECT_NEAR(p->getParticles()[0].pos.x, 4, 1e-4);
    EXPECT_NEAR(p->getParticles()[0].pos.y, -7.5, 1e-4);
    EXPECT_NEAR(p->getParticles()[0].dir.y, -10, 1e-4);
}

TEST_F(ParticleSystemTest, AFinishedSystemRemovesItselfWhenAsked) {
    CCParticleSystemQuad* p = quiet(10);
    p->setDuration(0.3f);
    p->setLife(0.2f);
    p->setEmissionRate(10);
    p->setAutoRemoveOnFinish(true);
    p->retain();
    scene->addChild(p);
    for (int i = 0; i < 10; ++i) director->stepFrame(0.1f);
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(p->getParent(), nullptr);
    p->release();
}

TEST_F(ParticleSystemTest, ARenderedSystemShowsItsTexturedQuads) {
    CCParticleSystemQuad* p = quiet(4);
    p->setStartSize(20);
    p->setPosition(CCPoint(100, 100));
    p->addParticle();
    p->getParticles()[0].pos = CCPoint(0, 0);
    scene->addChild(p);
    CCFrameBuffer fb = frame();
    ASSERT_EQ(CCDrawLog::entries().size(), 1u);
    EXPECT_EQ(CCDrawLog::entries()[0].node, p);
    EXPECT_EQ(CCDrawLog::entries()[0].texture, p->getTexture()->getName());
    // Window y grows downwards in the picture.
    EXPECT_TRUE(render_test::near(fb.pixel(100, 640 - 100), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(fb.pixel(108, 640 - 108), render_test::kRed, 2));
    EXPECT_EQ(fb.pixel(115, 640 - 100).r, 0);
    EXPECT_EQ(fb.pixel(100, 640 - 130).r, 0);
}

TEST_F(ParticleSystemTest, ABatchNodeDrawsItsSystemsInOneCallFromItsAtlas) {
    CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(dir.path() + "/spark.png");
    CCParticleBatchNode* batch = CCParticleBatchNode::createWithTexture(tex, 4);
    ASSERT_NE(batch, nullptr);
    CCParticleSystemQuad* a = quiet(3);
    CCParticleSystemQuad* b = quiet(5);
    a->setPosition(CCPoint(100, 100));
    b->setPosition(CCPoint(300, 100));
    batch->addChild(a);
    batch->addChild(b);
    EXPECT_EQ(a->getBatchNode(), batch);
    EXPECT_EQ(a->getAtlasIndex(), 0u);
    EXPECT_EQ(b->getAtlasIndex(), 3u);
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 8u);
    a->addParticle();
    b->addParticle();
    b->addParticle();
    for (int i = 0; i < 2; ++i) b->getParticles()[i].pos = CCPoint(0, 0);
    a->getParticles()[0].pos = CCPoint(0, 0);
    scene->addChild(batch);

    // A system of another texture is refused.
    dir.write("other.png", solidPng(2, 2, 0, 0, 255));
    CCParticleSystemQuad* other = quiet(2);
    other->setTexture(CCTextureCache::sharedTextureCache()->addImage(dir.path() + "/other.png"));
    batch->addChild(other);
    EXPECT_EQ(other->getParent(), nullptr);

    CCFrameBuffer fb = frame();
    ASSERT_EQ(CCDrawLog::entries().size(), 1u);
    EXPECT_EQ(CCDrawLog::entries()[0].node, batch);
    EXPECT_EQ(CCDrawLog::entries()[0].vertices.size(), 4u * 3u);
    // The hook wrote into the atlas.
    EXPECT_EQ(b->quadForParticle(1), batch->quadAt(4));
    EXPECT_TRUE(render_test::near(fb.pixel(100, 540), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(fb.pixel(300, 540), render_test::kRed, 2));

    // Leaving the batch keeps the quads; the system draws itself again.
    ccV3F_C4B_T2F_Quad before = *b->quadForParticle(0);
    b->retain();
    batch->removeChild(b, true);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    EXPECT_FLOAT_EQ(b->quadForParticle(0)->bl.vertices.x, before.bl.vertices.x);
    EXPECT_EQ(a->getAtlasIndex(), 0u);
    scene->addChild(b);
    b->release();
    step();
    EXPECT_EQ(CCDrawLog::entries().size(), 2u);
}

TEST_F(ParticleSystemTest, ColoursFollowTheOpacityRule) {
    CCParticleSystemQuad* p = quiet(1);
    p->setStartColor(ccc4f(1, 0.5f, 0, 0.5f));
    p->setEndColor(ccc4f(1, 0.5f, 0, 0.5f));
    p->addParticle();
    EXPECT_TRUE(p->isOpacityModifyRGB());  // the PNG has alpha: premultiplied
    p->setOpacityModifyRGB(false);
    scene->addChild(p);
    step();
    ccColor4B c = p->quadForParticle(0)->bl.colors;
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.a, 128);
    p->setOpacityModifyRGB(true);
    step();
    c = p->quadForParticle(0)->bl.colors;
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 64);
}

TEST_F(ParticleSystemTest, RecordsKeptByTheSameRulesStayInStepWithTheParticles) {
    RecordedParticles* p = new RecordedParticles();
    ASSERT_TRUE(p->initWithTotalParticles(60));
    p->autorelease();
    p->setTexture(CCTextureCache::sharedTextureCache()->addImage(dir.path() + "/spark.png"));
    p->setEmissionRate(90);
    p->setLife(0.4f);
    p->setLifeVar(0.3f);  // lives from 0.1 s: many deaths, often side by side
    p->setStartSpinVar(180);
    p->setEndSpinVar(180);
    p->setRandomSeed(7);
    scene->addChild(p);
    for (int frame = 0; frame < 240; ++frame) {
        step();
        ASSERT_EQ(p->records.size(), p->getParticleCount()) << "frame " << frame;
    }
    EXPECT_EQ(p->mismatches, 0u);
    EXPECT_GT(p->checks, 1000u);
    EXPECT_GT(p->deaths, 200u);
}
