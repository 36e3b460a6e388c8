#pragma once
// A quad particle system whose particles each play a sprite-sheet
// animation: the frames lie in a grid on the particle texture (frameColumns
// across, frameRows down, frameWidth × frameHeight pixels each) and every
// particle steps through them at its own clock.
//
// Records: one frame record (column, row, clock) per live particle, with the
// particle's index. Each update mirrors the engine's emission and death
// rules index for index before the engine's own update runs:
//   - emission: while active with emission rate r != 0, the accumulator
//     grows by dt; then, while records < total and 1/r < accumulator,
//     a record is added (column 0, row 0, clock random in [-1, 1)) and the
//     accumulator shrinks by 1/r;
//   - deaths: by index i while i < records: when particle i dies in this
//     update (remaining life - dt <= 0), the last record moves into slot i,
//     the count decreases and i stays, so the record moved in is looked at
//     in the same update, exactly as the engine moves its last particle into
//     the dead one's place. The remaining lives are read from a copy that
//     takes the same moves; slots the engine has not emitted into yet read
//     as free (kCCParticleSlotFree).
// After the engine's update the record count is bounded by the particle
// count (a particle emitted with a life shorter than the frame dies in the
// update that emits it). Particles without a record show the plain
// texture rectangle.
//
// The record store always has room for the total particle count: it is
// reallocated (records kept) whenever the total changes, whatever changes
// it; addTexturePoints() on a full store adds nothing.
//
// Animation (quad hook, per live particle): the clock grows by the frame's
// dt; n = floor(clock / frameDuration) frames pass at once (column, then
// row); when the row wraps past the last one, the particle's life is set to
// 0 if removeAfterAnimation, and that frame's quad is left as it was. A
// frame rate that is not finite or not above 0 is ignored; a grid with no
// column or no row, or a texture of no pixels, shows the texture rectangle
// without animation.
//
// Main thread only.
#include <vector>

#include "engine/particles/CCParticleSystemQuad.h"

namespace engine {
class CCSpriteFrame;
}

class AnimParticleSystem : public engine::CCParticleSystemQuad {
public:
    struct FrameState {
        float column = 0;
        float row = 0;
        float clock = 0;
    };

    // Autoreleased; null (logged) when the particle file cannot be read.
    static AnimParticleSystem* create(const char* plistFile);
    static AnimParticleSystem* createWithTotalParticles(unsigned int numberOfParticles);

    bool initWithTotalParticles(unsigned int numberOfParticles) override;

    void setTextureWithRectForAnimation(engine::CCTexture2D* texture, const engine::CCRect& rect, int frameWidth,
                                        int frameHeight, int framesPerSecond);
    void setDisplayFrameForAnimation(engine::CCSpriteFrame* frame, int frameWidth, int frameHeight,
                                     int framesPerSecond);
    // Frames per second (the frame duration becomes 1 / value).
    void setFrameRate(int framesPerSecond);
    // The frame duration in seconds (what scripts call).
    void setFrameRate(float frameDuration);
    // Appends a record; false when the store is full.
    bool addTexturePoints();

    void setNeedsToRemoveParticleAfterAniamtion(bool remove) { m_removeAfterAnimation = remove; }
    bool getNeedsToRemoveParticleAfterAniamtion() const { return m_removeAfterAnimation; }

    void update(float dt) override;
    void updateQuadWithParticle(engine::CCParticle* particle, const engine::CCPoint& newPosition) override;

    // ---- read back
    unsigned int getFrameStateCount() const { return m_frameStateCount; }
    size_t getFrameStateCapacity() const { return m_frameStates.size(); }
    // Null past the records in use.
    const FrameState* getFrameState(unsigned int index) const {
        return index < m_frameStateCount ? &m_frameStates[index] : nullptr;
    }
    int getFrameColumns() const { return m_frameColumns; }
    int getFrameRows() const { return m_frameRows; }
    float getFrameDuration() const { return m_frameDuration; }
    int getFrameWidth() const { return m_frameWidth; }
    int getFrameHeight() const { return m_frameHeight; }


protected:
    void particleStoreResized() override;

private:
    bool animates() const;

    bool m_removeAfterAnimation = false;
    float m_lastDelta = 0;
    std::vector<FrameState> m_frameStates;
    unsigned int m_frameStateCount = 0;
    float m_emitAccumulator = 0;
    int m_frameWidth = 0, m_frameHeight = 0;
    int m_frameColumns = 0, m_frameRows = 0;
    float m_texturePixelsWide = 0, m_texturePixelsHigh = 0;
    float m_frameDuration = 0;
    std::vector<float> m_livesScratch;
};
