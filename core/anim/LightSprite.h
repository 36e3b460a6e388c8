#pragma once
// A light flash: an HSLSprite (the light) seen only through the shape of a
// mask image (a clipping node with the mask sprite as stencil, alpha
// threshold 0), scaled to cover the mask, whose lightness pulses.
//
// Pulses run on the light with the tag 2000:
//   - create(mask, light, duration, repeatCount): HSLFade(duration, 0, 0, 1)
//     then its reverse, repeated;
//   - resumeFlash(up, down, repeatCount): the light's hue shift is set back
//     to 0 first (each flash adds 0.2 and nothing else takes it back, so it
//     would drift to red), then HSLFade(up, 0.2, 0, 1), HSLFade(down, 0, 0,
//     -1) and a hide, repeated; the light is made visible.
// Repeat counts: -1 and below repeat for ever; 0 starts no pulse.
// pauseFlash() stops the pulse; the light keeps its shifts and visibility.
//
// create gives none when the mask or the light cannot be made or has no
// size. Main thread only.
#include <string>

#include "engine/scene/CCLayer.h"

class HSLSprite;
namespace engine {
class CCAction;
class CCActionInterval;
}

class LightSprite : public engine::CCLayer {
public:
    enum { kFlashActionTag = 2000, kClipTag = 100 };

    // Autoreleased; null when an image cannot be made.
    static LightSprite* create(const std::string& maskFile, const std::string& lightFile);
    static LightSprite* create(const std::string& maskFile, const std::string& lightFile, float duration,
                               int repeatCount);

    void pauseFlash();
    void resumeFlash(float duration, int repeatCount);
    void resumeFlash(float upDuration, float downDuration, int repeatCount);

    HSLSprite* getLight() const { return m_light; }

private:
    bool build(const std::string& maskFile, const std::string& lightFile, bool pulse, float duration,
               int repeatCount);
    // The action repeated `repeatCount` times or for ever; null for 0.
    static engine::CCAction* repeated(engine::CCActionInterval* action, int repeatCount);

    HSLSprite* m_light = nullptr;  // in the tree below
};
