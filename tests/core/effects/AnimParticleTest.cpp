// Animated particles: the frame grid, the frame of every particle after N
// seeded steps against a model written here, records that stay with their
// particles when particles die, and the bounds on rates, grids and stores.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/anim/AnimParticleSystem.h"
#include "engine/base/CCObject.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

CCTexture2D* particleSheet(int w, int h) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4, 255);
    CCTexture2D* t = new CCTexture2D();
    t->initWithData(bytes.data(), bytes.size(), kCCTexture2DPixelFormat_RGBA8888, w, h, CCSize(w, h));
    t->autorelease();
    return t;
}

// A still emitter: particles stay where they are born (a random spot of a
// wide area, which tells them apart), with lives of `life` ± `lifeVar`.
AnimParticleSystem* stillEmitter(unsigned int total, float rate, float life, float lifeVar, uint32_t seed) {
    AnimParticleSystem* system = AnimParticleSystem::createWithTotalParticles(total);
    system->setRandomSeed(seed);
    system->setEmissionRate(rate);
    system->setLife(life);
    system->setLifeVar(lifeVar);
    system->setPosVar(CCPoint(400, 300));
    system->setStartSize(8);
    system->setStartColor(ccc4f(1, 1, 1, 1));
    return system;
}

// The frame stepping written plainly: one frame per frame duration.
struct ModelFrame {
    float column = 0, row = 0, clock = 0;
    bool wrapped = false;
    void advance(float dt, float duration, int columns, int rows) {
        wrapped = false;
        clock += dt;
        while (clock >= duration) {
            clock -= duration;
            column += 1;
            if (column >= columns) column = 0, row += 1;
            if (row >= rows) {
                row = 0;
                wrapped = true;
                return;
            }
        }
    }
};

class AnimParticleTest : public vorn_test::SceneFixture {
protected:
    static constexpr float kStep = 1.0f / 16.0f;
    void tick() { director->stepFrame(kStep); }
};

TEST_F(AnimParticleTest, GridAndFrameDurationComeFromTheSheet) {
    AnimParticleSystem* system = AnimParticleSystem::createWithTotalParticles(10);
    ASSERT_NE(system, nullptr);
    system->setTextureWithRectForAnimation(particleSheet(256, 128), CCRect(0, 0, 256, 128), 64, 64, 10);
    EXPECT_EQ(system->getFrameColumns(), 4);
    EXPECT_EQ(system->getFrameRows(), 2);
    EXPECT_FLOAT_EQ(system->getFrameDuration(), 0.1f);
    EXPECT_EQ(system->getFrameStateCapacity(), 10u);
    system->setFrameRate(0.05f);
    EXPECT_FLOAT_EQ(system->getFrameDuration(), 0.05f);
    system->setFrameRate(25);
    EXPECT_FLOAT_EQ(system->getFrameDuration(), 0.04f);
}

TEST_F(AnimParticleTest, FrameOfEveryParticleAfterSeededStepsMatchesTheModel) {
    // Records and particles must agree while particles die in every pattern,
    // the last one and the one moved into a dead slot included.
    AnimParticleSystem* system = stillEmitter(30, 40, 0.5f, 0.4f, 1234);
    system->setTextureWithRectForAnimation(particleSheet(256, 128), CCRect(0, 0, 256, 128), 64, 64, 4);
    scene->addChild(system);
    std::map<std::pair<float, float>, ModelFrame> models;
    int deaths = 0, checked = 0;
    unsigned int before = 0;
    for (int frame = 0; frame < 160; ++frame) {
        for (auto& m : models) m.second.advance(kStep, 0.25f, 4, 2);
        tick();
        ASSERT_EQ(system->getFrameStateCount(), system->getParticleCount()) << "frame " << frame;
        std::map<std::pair<float, float>, ModelFrame> alive;
        for (unsigned int i = 0; i < system->getParticleCount(); ++i) {
            const CCParticle& p = system->getParticles()[i];
            std::pair<float, float> id(p.pos.x, p.pos.y);
            const AnimParticleSystem::FrameState* state = system->getFrameState(i);
            ASSERT_NE(state, nullptr);
            auto it = models.find(id);
            ModelFrame m;
            if (it == models.end()) {  // born in this update: start from what it shows
                m.column = state->column, m.row = state->row, m.clock = state->clock;
            } else {
                m = it->second;
                ASSERT_EQ(state->column, m.column) << "frame " << frame << " slot " << i;
                ASSERT_EQ(state->row, m.row) << "frame " << frame << " slot " << i;
                ASSERT_EQ(state->clock, m.clock) << "frame " << frame << " slot " << i;
                ++checked;
            }
            if (!m.wrapped) {
                const ccV3F_C4B_T2F_Quad* q = system->quadForParticle(i);
                EXPECT_FLOAT_EQ(q->tl.texCoords.u, m.column * 0.25f);
                EXPECT_FLOAT_EQ(q->tl.texCoords.v, m.row * 0.5f);
                EXPECT_FLOAT_EQ(q->br.texCoords.u, m.column * 0.25f + 0.25f);
                EXPECT_FLOAT_EQ(q->br.texCoords.v, m.row * 0.5f + 0.5f);
            }
            alive[id] = m;
        }
        for (auto& m : models)
            if (!alive.count(m.first)) ++deaths;
        before = system->getParticleCount();
        models.swap(alive);
    }
    (void)before;
    EXPECT_GT(deaths, 100);
    EXPECT_GT(checked, 1000);
}

TEST_F(AnimParticleTest, ParticleDiesAfterItsEighthFrameWhenAskedTo) {
    AnimParticleSystem* system = stillEmitter(1, 100, 1000, 0, 99);
    system->setTextureWithRectForAnimation(particleSheet(256, 128), CCRect(0, 0, 256, 128), 64, 64, 4);
    system->setNeedsToRemoveParticleAfterAniamtion(true);
    scene->addChild(system);
    tick();
    ASSERT_EQ(system->getParticleCount(), 1u);
    std::vector<int> shown;
    for (int frame = 0; frame < 200 && system->getParticleCount() == 1; ++frame) {
        const AnimParticleSystem::FrameState* s = system->getFrameState(0);
        int f = static_cast<int>(s->row * 4 + s->column);
        if (shown.empty() || shown.back() != f) shown.push_back(f);
        system->stopSystem();  // no new particle after this one
        tick();
    }
    EXPECT_EQ(system->getParticleCount(), 0u);
    EXPECT_EQ(system->getFrameStateCount(), 0u);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST_F(AnimParticleTest, RecordsFollowATotalThatGrowsAfterInitialisation) {
    AnimParticleSystem* system = stillEmitter(4, 1000, 1000, 0, 5);
    system->setTextureWithRectForAnimation(particleSheet(256, 128), CCRect(0, 0, 256, 128), 64, 64, 4);
    scene->addChild(system);
    tick();
    EXPECT_EQ(system->getFrameStateCount(), 4u);
    EXPECT_FALSE(system->addTexturePoints());  // full: nothing written past the store
    system->setTotalParticles(40);  // not through the initialiser
    EXPECT_EQ(system->getFrameStateCapacity(), 40u);
    const AnimParticleSystem::FrameState kept = *system->getFrameState(3);
    tick();
    EXPECT_EQ(system->getParticleCount(), 40u);
    EXPECT_EQ(system->getFrameStateCount(), 40u);
    EXPECT_FLOAT_EQ(system->getFrameState(3)->clock, kept.clock + kStep >= 0.25f ? kept.clock + kStep - 0.25f
                                                                                : kept.clock + kStep);
    system->setTotalParticles(10);
    EXPECT_EQ(system->getFrameStateCapacity(), 10u);
    EXPECT_LE(system->getFrameStateCount(), 10u);
    tick();
    EXPECT_EQ(system->getFrameStateCount(), system->getParticleCount());
}

TEST_F(AnimParticleTest, RatesGridsAndTexturesThatCannotAnimateAreBounded) {
    AnimParticleSystem* system = stillEmitter(5, 1000, 1000, 0, 8);
    CCTexture2D* sheet = particleSheet(256, 128);
    system->setTextureWithRectForAnimation(sheet, CCRect(0, 0, 256, 128), 64, 64, 4);
    scene->addChild(system);
    tick();
    // A tiny duration: many frames pass in one step, in bounded time.
    system->setFrameRate(1e-9f);
    tick();
    for (unsigned int i = 0; i < system->getFrameStateCount(); ++i) {
        const AnimParticleSystem::FrameState* s = system->getFrameState(i);
        EXPECT_GE(s->column, 0);
        EXPECT_LT(s->column, 4);
        EXPECT_LT(s->row, 2);
        EXPECT_LT(s->clock, 1.0f);  // what the wrap frame left
    }
    // Rates that are not rates are ignored.
    system->setFrameRate(0.25f);
    system->setFrameRate(0);
    system->setFrameRate(-3);
    system->setFrameRate(-0.5f);
    system->setFrameRate(std::nanf(""));
    system->setFrameRate(INFINITY);
    EXPECT_FLOAT_EQ(system->getFrameDuration(), 0.25f);
    // A frame larger than the sheet: no column, the rectangle without animation.
    AnimParticleSystem* big = stillEmitter(3, 1000, 1000, 0, 9);
    big->setTextureWithRectForAnimation(particleSheet(32, 32), CCRect(0, 0, 32, 32), 64, 64, 10);
    EXPECT_EQ(big->getFrameColumns(), 0);
    big->setNeedsToRemoveParticleAfterAniamtion(true);  // no animation, so nothing ends it
    scene->addChild(big);
    for (int k = 0; k < 40; ++k) tick();
    EXPECT_EQ(big->getParticleCount(), 3u);
    for (unsigned int i = 0; i < big->getParticleCount(); ++i) {
        EXPECT_EQ(big->getFrameState(i)->column, 0);
        const ccV3F_C4B_T2F_Quad* q = big->quadForParticle(i);
        EXPECT_FLOAT_EQ(q->br.texCoords.u, 1.0f);
        EXPECT_FLOAT_EQ(q->br.texCoords.v, 1.0f);
    }
    // No texture: nothing to divide by.
    AnimParticleSystem* bare = stillEmitter(3, 1000, 1000, 0, 10);
    bare->setTextureWithRectForAnimation(nullptr, CCRect(0, 0, 8, 8), 4, 4, 10);
    scene->addChild(bare);
    for (int k = 0; k < 5; ++k) tick();
    EXPECT_EQ(bare->getFrameStateCount(), bare->getParticleCount());
    // A missing or malformed particle file gives none; counts are bounded.
    EXPECT_EQ(AnimParticleSystem::create("/no/such/effect.plist"), nullptr);
    vorn_test::TempDir dir;
    EXPECT_EQ(AnimParticleSystem::create(dir.write("bad.plist", "<plist><dict><key>maxParticles").c_str()), nullptr);
    AnimParticleSystem* huge = AnimParticleSystem::createWithTotalParticles(50000);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->getTotalParticles(), CCParticleSystem::kMaxTotalParticles);
    EXPECT_EQ(huge->getFrameStateCapacity(), size_t(CCParticleSystem::kMaxTotalParticles));
}

}  // namespace
