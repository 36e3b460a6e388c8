// A 960×640 frame with 200 HSL sprites (each its own shifts) and 5 animated
// particle systems of 500 particles (a 4 × 2 sprite sheet at 10 frames per
// second): step (updates, particle animation, visit into the draw log) and
// headless render of the frame, against the same frame with plain sprites
// and plain quad particle systems. The ratio is the effects' own cost.
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchTextures.h"
#include "core/anim/AnimParticleSystem.h"
#include "core/anim/HSLSprite.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCClock.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/render/CCSoftRenderer.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTexture2D.h"

using namespace engine;

namespace {

// kEffects only picks the sprite and particle classes and how they get their texture; positions,
// seeds, emission settings and the timed loop are common to both instantiations, so the ratio
// isolates that choice.
template <bool kEffects>
void BM_EffectsFrame(benchmark::State& state) {
    Random::seed(42);
    CCDirector* director = CCDirector::sharedDirector();
    CCGLView* view = CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    director->setOpenGLView(view);
    CCTexture2D* spriteTexture = benchGradientTexture(48, 48);
    CCTexture2D* sheet = benchGradientTexture(256, 128);
    CCScene* scene = CCScene::create();
    for (int i = 0; i < 200; ++i) {
        CCSprite* sprite;
        if (kEffects) {
            HSLSprite* hsl = HSLSprite::createWithTexture(spriteTexture);
            // Shifts run from 0 to 0.9, then -0.2 to 0.2 for the other two; sprite 14 gets 0.4,
            // 0.2 and 0.2. The combination repeats every 30 sprites.
            hsl->setHSL(float(i % 10) / 10, float(i % 3) / 5 - 0.2f, float(i % 5) / 10 - 0.2f);
            sprite = hsl;
        } else {
            sprite = CCSprite::createWithTexture(spriteTexture);
        }
        sprite->setPosition(CCPoint(float((i * 97) % 960), float((i * 61) % 640)));
        scene->addChild(sprite);
    }
    for (int k = 0; k < 5; ++k) {
        CCParticleSystemQuad* system;
        if (kEffects) {
            AnimParticleSystem* anim = AnimParticleSystem::createWithTotalParticles(500);
            // Cells of 64x64 cut the 256x128 sheet into the 4 x 2 frames, shown at 10 per second.
            // The plain system gets just the first cell, so its quads sample an area of the same
            // size.
            anim->setTextureWithRectForAnimation(sheet, CCRect(0, 0, 256, 128), 64, 64, 10);
            system = anim;
        } else {
            system = CCParticleSystemQuad::createWithTotalParticles(500);
            system->setTextureWithRect(sheet, CCRect(0, 0, 64, 64));
        }
        // Seeds 7 to 11: the five systems differ from each other but match their counterparts in
        // the other instantiation.
        system->setRandomSeed(7 + k);
        // 600 a second with lives of about one second asks for more than the 500 particles
        // allowed, which keeps the systems near their limit.
        system->setEmissionRate(600);
        system->setLife(1.0f);
        system->setLifeVar(0.2f);
        system->setSpeed(80);
        system->setSpeedVar(40);
        system->setAngleVar(180);
        system->setStartSize(24);
        system->setStartColor(ccc4f(1, 1, 1, 1));
        system->setPosition(CCPoint(160.0f + 160 * k, 320));
        scene->addChild(system);
    }
    director->runWithScene(scene);
    // 90 steps are 1.5 s of game time, while 500 particles at 600 a second need about 0.83 s, so
    // timing starts on full systems.
    for (int i = 0; i < 90; ++i) director->stepFrame(1 / 60.f);  // the systems fill up
    CCFrameBuffer picture;
    const CCSoftRenderer::Target target = CCSoftRenderer::windowTarget();
    for (auto _ : state) {
        // The step must come first: its visit fills the draw log that the renderer then reads.
        director->stepFrame(1 / 60.f);
        CCSoftRenderer::renderDrawLog(target, picture);
        benchmark::DoNotOptimize(picture.rgba().data());
    }
    // Counted after the loop, so untimed, on the last picture rendered.
    state.counters["colours"] = double(picture.distinctColours());
    // The director, the view and the pool let go first; the two releases then give up the
    // references benchGradientTexture handed over.
    director->purgeDirector();
    CCGLView::purgeSharedView();
    PoolManager::drainBottom();
    spriteTexture->release();
    sheet->release();
}
BENCHMARK_TEMPLATE(BM_EffectsFrame, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_EffectsFrame, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        // Nothing is printed if a filter left out either instantiation. The last argument is only
        // text for the target, no limit is checked.
        r.printRatio("BM_EffectsFrame<true>", "BM_EffectsFrame<false>",
                     "HSL sprites + animated particles / plain sprites + plain particles, one frame", "reported");
    });
}
