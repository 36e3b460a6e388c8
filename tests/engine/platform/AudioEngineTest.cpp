/*
 * Runs the shared audio engine through music and effect calls, checks its state between them and
 * then compares the recorded call log. The log is static and outlives the instance, so the test
 * ends the engine and clears the log both first and last; otherwise entries from elsewhere would
 * break the exact comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/CCAudioEngine.h"

using namespace engine;

TEST(AudioEngineTest, RecordsOperationsAndKeepsTheLogAfterEnd) {
    CCAudioEngine::end();
    CCAudioEngine::clearCallLog();
    CCAudioEngine* a = CCAudioEngine::sharedEngine();
    a->playBackgroundMusic("music/theme.mp3", true);
    EXPECT_TRUE(a->isBackgroundMusicPlaying());
    EXPECT_EQ("music/theme.mp3", a->currentBackgroundMusic());
    EXPECT_TRUE(a->isBackgroundMusicLooping());
    a->pauseBackgroundMusic();
    EXPECT_FALSE(a->isBackgroundMusicPlaying());
    a->resumeBackgroundMusic();
    EXPECT_TRUE(a->isBackgroundMusicPlaying());
    unsigned e1 = a->playEffect("sfx/hit.wav");
    unsigned e2 = a->playEffect("sfx/hit.wav", true);
    EXPECT_NE(0u, e1);
    EXPECT_NE(e1, e2);
    // A null name yields id 0 and no active effect, yet the call is logged: it is the third
    // playEffect expected below.
    EXPECT_EQ(0u, a->playEffect(nullptr));
    EXPECT_EQ(2u, a->activeEffectCount());
    a->pauseAllEffects();
    a->resumeAllEffects();
    a->stopEffect(e1);
    EXPECT_EQ(1u, a->activeEffectCount());
    a->stopAllEffects();
    EXPECT_EQ(0u, a->activeEffectCount());
    a->setEffectsVolume(2.0f);
    // 2.0 is clamped to 1.0.
    EXPECT_EQ(1.0f, a->getEffectsVolume());
    a->stopBackgroundMusic();
    EXPECT_FALSE(a->isBackgroundMusicPlaying());
    CCAudioEngine::end();

    const std::vector<std::string> expected = {
        "playBackgroundMusic", "pauseBackgroundMusic", "resumeBackgroundMusic", "playEffect", "playEffect",
        "playEffect", "pauseAllEffects", "resumeAllEffects", "stopEffect", "stopAllEffects", "setEffectsVolume",
        "stopBackgroundMusic", "end"};
    EXPECT_EQ(expected, CCAudioEngine::callLog());

    // A new instance starts fresh; the log goes on.
    CCAudioEngine* b = CCAudioEngine::sharedEngine();
    EXPECT_FALSE(b->isBackgroundMusicPlaying());
    EXPECT_EQ(1u, b->playEffect("x"));
    // 13 entries plus this playEffect make 14; getting the instance and querying it add nothing.
    EXPECT_EQ(expected.size() + 1, CCAudioEngine::callLog().size());
    CCAudioEngine::end();
    CCAudioEngine::clearCallLog();
    EXPECT_TRUE(CCAudioEngine::callLog().empty());
}
