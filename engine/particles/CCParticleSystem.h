#pragma once
// The particle system: an emitter node that simulates up to a total number
// of particles, in gravity mode (each particle flies from the emitter with
// a speed and direction, pulled by gravity and radial and tangential
// accelerations) or radius mode (each particle circles the emitter on a
// radius that shrinks or grows from a start to an end radius).
//
// A frame of the simulation (update(dt), run by the scheduler while the
// node runs; scheduled on enter, unscheduled on exit):
//   1. Emission, while the system is active and its emission rate r is not
//      0: the accumulator grows by dt; then, while the particle count is
//      below the total and 1/r < accumulator (strictly), one particle is
//      emitted at index `count` and the accumulator shrinks by 1/r. The
//      elapsed time grows by dt; a system with a duration other than
//      kCCParticleDurationInfinity stops (inactive) once the elapsed time
//      exceeds it.
//   2. The particles, by index i from 0 while i < count: a particle whose
//      remaining life minus dt is 0 or less dies in this update: the last
//      particle moves into slot i, the count decreases and i stays, so the
//      moved particle is looked at in the same update. Otherwise its life
//      shrinks by dt, it moves, changes colour, size and spin, and the quad
//      hook updateQuadWithParticle(particle, position) runs for it; i moves
//      on by one.
//   3. An inactive system with no particle left and auto-remove on finish
//      removes itself from its parent.
// Subclasses that keep per-particle records of their own can mirror rule 1
// and rule 2 index for index (the accumulator and the count are readable).
// Slots that hold no live particle (at and beyond the count) read as
// particles with kCCParticleSlotFree remaining life, so a record check that
// runs before this update's emission never sees an unborn particle die.
// Slots keep that value until a particle is emitted into them.
//
// Random numbers: each particle draws its variances in a fixed order from
// the engine's random source (engine::Random, seed it for a repeatable
// run), or from the system's own stream after setRandomSeed().
//
// Bounds: the total particle count is at most kMaxTotalParticles; larger
// requests are clamped with a log line. Non-finite numbers given to the
// setters are taken as 0.
//
// Textures and blending: the system holds its texture (retained). A
// premultiplied texture switches opacity-modifies-colour on (the particle
// colours are premultiplied to match). Additive blending is the blend
// function (GL_SRC_ALPHA, GL_ONE).
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNode.h"

namespace engine {

class CCDictionary;
class CCParticleBatchNode;
class CCTexture2D;

enum {
    kCCParticleDurationInfinity = -1,
    kCCParticleStartSizeEqualToEndSize = -1,
    kCCParticleStartRadiusEqualToEndRadius = -1,
};

// The remaining life of a slot without a live particle.
constexpr float kCCParticleSlotFree = 3.4e38f;

enum {
    kCCParticleModeGravity = 0,
    kCCParticleModeRadius = 1,
};

// Where particles live once emitted: free (in the world: they stay where
// they were emitted when the emitter or its parents move), relative (in the
// emitter's parent: they stay when the emitter moves, follow its parents),
// grouped (in the emitter: they follow it).
typedef enum {
    kCCPositionTypeFree = 0,
    kCCPositionTypeRelative = 1,
    kCCPositionTypeGrouped = 2,
} tCCPositionType;

// One particle. `pos` is its offset from `startPos`, the origin it was
// emitted at (a world point when free, a point in the emitter's parent
// when relative, (0, 0) when grouped).
struct CCParticle {
    CCPoint pos;
    CCPoint startPos;
    ccColor4F color;
    ccColor4F deltaColor;  // per second
    float size = 0;
    float deltaSize = 0;  // per second
    float rotation = 0;   // degrees, clockwise
    float deltaRotation = 0;
    float timeToLive = kCCParticleSlotFree;  // remaining life, seconds
    // Gravity mode.
    CCPoint dir;  // velocity, points per second
    float radialAccel = 0;
    float tangentialAccel = 0;
    // Radius mode.
    float angle = 0;             // radians, counter-clockwise from +x
    float degreesPerSecond = 0;  // radians per second (the name is the mode's)
    float radius = 0;
    float deltaRadius = 0;  // per second
};

class CCParticleSystem : public CCNode, public CCBlendProtocol {
public:
    static constexpr unsigned int kMaxTotalParticles = 10000;

    CCParticleSystem();
    ~CCParticleSystem() override;

    // Autoreleased; null (logged) when the file cannot be read (FORMAT.md).
    static CCParticleSystem* create(const char* plistFile);
    static CCParticleSystem* createWithTotalParticles(unsigned int numberOfParticles);

    bool init() override { return initWithTotalParticles(150); }
    // Reads the particle file (FORMAT.md); false, with one log line naming
    // the file, when it cannot be read.
    virtual bool initWithFile(const char* plistFile);
    // `dirname` is the folder relative texture names resolve against.
    virtual bool initWithDictionary(CCDictionary* dictionary, const char* dirname);
    // An active gravity-mode system for n particles (clamped to the bound),
    // with everything else zero, infinite duration and no texture.
    virtual bool initWithTotalParticles(unsigned int numberOfParticles);

    // ---- running
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    // Emits one particle at index `count` when the system is not full.
    bool addParticle();
    // Stops emitting; live particles play out.
    void stopSystem();
    // Active again from elapsed 0; every live particle dies in the next update.
    void resetSystem();
    bool isFull() const { return m_particleCount == m_totalParticles; }
    bool isActive() const { return m_isActive; }
    float getElapsed() const { return m_elapsed; }
    float getEmitCounter() const { return m_emitCounter; }

    // The system's own random stream from now on (instead of the engine's).
    void setRandomSeed(uint32_t seed);

    // ---- particles
    unsigned int getParticleCount() const { return m_particleCount; }
    unsigned int getTotalParticles() const { return m_totalParticles; }
    // Grows or shrinks the particle store (clamped to the bound); the
    // particles beyond a smaller total are dropped.
    virtual void setTotalParticles(unsigned int total);
    // The live particles are the first getParticleCount() entries; a
    // particle's index is its offset from the start.
    CCParticle* getParticles() { return m_particles.empty() ? nullptr : m_particles.data(); }

    // ---- properties (each with get and set)
    int getEmitterMode() const { return m_emitterMode; }
    void setEmitterMode(int mode);
    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = finiteOr0(duration); }
    const CCPoint& getSourcePosition() const { return m_sourcePosition; }
    void setSourcePosition(const CCPoint& p) { m_sourcePosition = finitePoint(p); }
    const CCPoint& getPosVar() const { return m_posVar; }
    void setPosVar(const CCPoint& p) { m_posVar = finitePoint(p); }
    float getLife() const { return m_life; }
    void setLife(float life) { m_life = finiteOr0(life); }
    float getLifeVar() const { return m_lifeVar; }
    void setLifeVar(float v) { m_lifeVar = finiteOr0(v); }
    float getAngle() const { return m_angle; }
    void setAngle(float degrees) { m_angle = finiteOr0(degrees); }
    float getAngleVar() const { return m_angleVar; }
    void setAngleVar(float v) { m_angleVar = finiteOr0(v); }

    // Gravity mode.
    const CCPoint& getGravity() const { return m_gravity; }
    void setGravity(const CCPoint& g) { m_gravity = finitePoint(g); }
    float getSpeed() const { return m_speed; }
    void setSpeed(float v) { m_speed = finiteOr0(v); }
    float getSpeedVar() const { return m_speedVar; }
    void setSpeedVar(float v) { m_speedVar = finiteOr0(v); }
    float getTangentialAccel() const { return m_tangentialAccel; }
    void setTangentialAccel(float v) { m_tangentialAccel = finiteOr0(v); }
    float getTangentialAccelVar() const { return m_tangentialAccelVar; }
    void setTangentialAccelVar(float v) { m_tangentialAccelVar = finiteOr0(v); }
    float getRadialAccel() const { return m_radialAccel; }
    void setRadialAccel(float v) { m_radialAccel = finiteOr0(v); }
    float getRadialAccelVar() const { return m_radialAccelVar; }
    void setRadialAccelVar(float v) { m_radialAccelVar = finiteOr0(v); }

    // Radius mode (radii in points, rotation in degrees per second).
    float getStartRadius() const { return m_startRadius; }
    void setStartRadius(float v) { m_startRadius = finiteOr0(v); }
    float getStartRadiusVar() const { return m_startRadiusVar; }
    void setStartRadiusVar(float v) { m_startRadiusVar = finiteOr0(v); }
    // kCCParticleStartRadiusEqualToEndRadius keeps the start radius.
    float getEndRadius() const { return m_endRadius; }
    void setEndRadius(float v) { m_endRadius = finiteOr0(v); }
    float getEndRadiusVar() const { return m_endRadiusVar; }
    void setEndRadiusVar(float v) { m_endRadiusVar = finiteOr0(v); }
    float getRotatePerSecond() const { return m_rotatePerSecond; }
    void setRotatePerSecond(float v) { m_rotatePerSecond = finiteOr0(v); }
    float getRotatePerSecondVar() const { return m_rotatePerSecondVar; }
    void setRotatePerSecondVar(float v) { m_rotatePerSecondVar = finiteOr0(v); }

    // Sizes in points; kCCParticleStartSizeEqualToEndSize as the end size
    // keeps the start size.
    float getStartSize() const { return m_startSize; }
    void setStartSize(float v) { m_startSize = finiteOr0(v); }
    float getStartSizeVar() const { return m_startSizeVar; }
    void setStartSizeVar(float v) { m_startSizeVar = finiteOr0(v); }
    float getEndSize() const { return m_endSize; }
    void setEndSize(float v) { m_endSize = finiteOr0(v); }
    float getEndSizeVar() const { return m_endSizeVar; }
    void setEndSizeVar(float v) { m_endSizeVar = finiteOr0(v); }
    // Colours with components in [0, 1].
    const ccColor4F& getStartColor() const { return m_startColor; }
    void setStartColor(const ccColor4F& c) { m_startColor = finiteColor(c); }
    const ccColor4F& getStartColorVar() const { return m_startColorVar; }
    void setStartColorVar(const ccColor4F& c) { m_startColorVar = finiteColor(c); }
    const ccColor4F& getEndColor() const { return m_endColor; }
    void setEndColor(const ccColor4F& c) { m_endColor = finiteColor(c); }
    const ccColor4F& getEndColorVar() const { return m_endColorVar; }
    void setEndColorVar(const ccColor4F& c) { m_endColorVar = finiteColor(c); }
    // Spin in degrees.
    float getStartSpin() const { return m_startSpin; }
    void setStartSpin(float v) { m_startSpin = finiteOr0(v); }
    float getStartSpinVar() const { return m_startSpinVar; }
    void setStartSpinVar(float v) { m_startSpinVar = finiteOr0(v); }
    float getEndSpin() const { return m_endSpin; }
    void setEndSpin(float v) { m_endSpin = finiteOr0(v); }
    float getEndSpinVar() const { return m_endSpinVar; }
    void setEndSpinVar(float v) { m_endSpinVar = finiteOr0(v); }

    // Particles per second; negative values are taken as 0.
    float getEmissionRate() const { return m_emissionRate; }
    void setEmissionRate(float rate);

    CCTexture2D* getTexture() const { return m_texture; }
    // The whole texture; null clears it.
    virtual void setTexture(CCTexture2D* texture);
    bool isBlendAdditive() const;
    void setBlendAdditive(bool additive);
    bool isOpacityModifyRGB() const { return m_opacityModifyRGB; }
    void setOpacityModifyRGB(bool modify) { m_opacityModifyRGB = modify; }
    tCCPositionType getPositionType() const { return m_positionType; }
    void setPositionType(tCCPositionType type);
    bool isAutoRemoveOnFinish() const { return m_autoRemoveOnFinish; }
    void setAutoRemoveOnFinish(bool remove) { m_autoRemoveOnFinish = remove; }

    // The batch node drawing this system (not retained: the batch node is
    // the parent); null when the system draws itself.
    CCParticleBatchNode* getBatchNode() const { return m_batchNode; }
    virtual void setBatchNode(CCParticleBatchNode* batchNode);
    // First slot of this system's quads in the batch node's atlas.
    unsigned int getAtlasIndex() const { return m_atlasIndex; }
    void setAtlasIndex(unsigned int index) { m_atlasIndex = index; }

    // The file the system was read from ("" when none).
    const std::string& getPlistFile() const { return m_plistFile; }

protected:
    // The quad hook: called in update for each live particle, after the
    // particle moved, with its position in the emitter's space. The base
    // does nothing; the quad system writes the particle's quad.
    virtual void updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition);
    // Called once per update after the particles (the quad system's point
    // to finish its quads).
    virtual void postStep() {}
    // The particle store changed size (total particles).
    virtual void particleStoreResized() {}

    static float finiteOr0(float v);
    static CCPoint finitePoint(const CCPoint& p) { return CCPoint(finiteOr0(p.x), finiteOr0(p.y)); }
    static ccColor4F finiteColor(const ccColor4F& c);
    // Uniform in [-1, 1) from the system's random source.
    float random11();

    std::vector<CCParticle> m_particles;
    unsigned int m_particleCount = 0;
    unsigned int m_totalParticles = 0;
    float m_emitCounter = 0;
    float m_elapsed = 0;
    bool m_isActive = true;

    int m_emitterMode = kCCParticleModeGravity;
    float m_duration = kCCParticleDurationInfinity;
    CCPoint m_sourcePosition;
    CCPoint m_posVar;
    float m_life = 0, m_lifeVar = 0;
    float m_angle = 0, m_angleVar = 0;
    CCPoint m_gravity;
    float m_speed = 0, m_speedVar = 0;
    float m_tangentialAccel = 0, m_tangentialAccelVar = 0;
    float m_radialAccel = 0, m_radialAccelVar = 0;
    float m_startRadius = 0, m_startRadiusVar = 0;
    float m_endRadius = 0, m_endRadiusVar = 0;
    float m_rotatePerSecond = 0, m_rotatePerSecondVar = 0;
    float m_startSize = 0, m_startSizeVar = 0;
    float m_endSize = 0, m_endSizeVar = 0;
    ccColor4F m_startColor, m_startColorVar, m_endColor, m_endColorVar;
    float m_startSpin = 0, m_startSpinVar = 0;
    float m_endSpin = 0, m_endSpinVar = 0;
    float m_emissionRate = 0;
    CCTexture2D* m_texture = nullptr;  // retained
    bool m_opacityModifyRGB = false;
    tCCPositionType m_positionType = kCCPositionTypeFree;
    bool m_autoRemoveOnFinish = false;
    CCParticleBatchNode* m_batchNode = nullptr;
    unsigned int m_atlasIndex = 0;
    std::string m_plistFile;

private:
    bool readDictionary(CCDictionary* dictionary, const std::string& dirname, const std::string& what);
    void initParticle(CCParticle* particle);

    bool m_ownRandom = false;
    uint32_t m_randomState = 0;
};

}  // namespace engine
