/*
 * Keeps one animation record per particle in step with the engine's particle array and turns each
 * record into texture coordinates on that particle's quad. update() first adds and removes records
 * by index, then runs the base update, whose quad hook is updateQuadWithParticle(); the hook reads
 * the dt that update() stored and the grid set up by setTextureWithRectForAnimation(). The records
 * and particles share nothing but their index, so a change to the order of moves in one array has
 * to be made in the other. When animates() is false, the hook leaves the texture coordinates alone
 * and just passes the particle on.
 */
#include "core/anim/AnimParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCTexture2D.h"

AnimParticleSystem* AnimParticleSystem::create(const char* plistFile) {
    AnimParticleSystem* system = new AnimParticleSystem();
    return engine::autoreleasedIf(system, system->initWithFile(plistFile));
}

AnimParticleSystem* AnimParticleSystem::createWithTotalParticles(unsigned int numberOfParticles) {
    AnimParticleSystem* system = new AnimParticleSystem();
    return engine::autoreleasedIf(system, system->initWithTotalParticles(numberOfParticles));
}

bool AnimParticleSystem::initWithTotalParticles(unsigned int numberOfParticles) {
    if (!engine::CCParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
    m_frameStates.assign(getTotalParticles(), FrameState());
    m_frameStateCount = 0;
    m_emitAccumulator = 0;
    return true;
}

void AnimParticleSystem::particleStoreResized() {
    engine::CCParticleSystemQuad::particleStoreResized();
    m_frameStates.resize(getTotalParticles());
    // A shrinking store cuts the count too: 70 records in a store reduced from 100 to 40 leave 40
    // in use.
    m_frameStateCount = std::min<unsigned int>(m_frameStateCount, static_cast<unsigned int>(m_frameStates.size()));
}

void AnimParticleSystem::setTextureWithRectForAnimation(engine::CCTexture2D* texture, const engine::CCRect& rect,
                                                        int frameWidth, int frameHeight, int framesPerSecond) {
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    if (!texture) {
        engine::log("AnimParticleSystem: no texture for the animation");
        m_frameDuration = 0;
        return;
    }
    if (!getTexture() || getTexture()->getName() != texture->getName()) {
        setTextureWithRect(texture, rect);
        m_texturePixelsWide = static_cast<float>(texture->getPixelsWide());
        m_texturePixelsHigh = static_cast<float>(texture->getPixelsHigh());
    }
    // Values below 1 would divide by zero or give no grid. The zero duration makes animates()
    // false, which also disables any grid left from an earlier call.
    if (frameWidth < 1 || frameHeight < 1 || framesPerSecond < 1) {
        initTexCoordsWithRect(rect);
        m_frameDuration = 0;
        return;
    }
    // Counts whole frames over the full texture, not over rect: 100 pixels with frames of 32 give
    // 3 columns, and the last 4 pixels are unused.
    m_frameRows = static_cast<int>(m_texturePixelsHigh / frameHeight);
    m_frameColumns = static_cast<int>(m_texturePixelsWide / frameWidth);
    m_frameDuration = 1.0f / framesPerSecond;
    // A frame larger than the texture gives 0 rows or columns, so the plain rectangle is set here.
    if (!animates()) initTexCoordsWithRect(rect);
}

void AnimParticleSystem::setDisplayFrameForAnimation(engine::CCSpriteFrame* frame, int frameWidth, int frameHeight,
                                                     int framesPerSecond) {
    if (!frame) {
        engine::log("AnimParticleSystem: no sprite frame for the animation");
        return;
    }
    setTextureWithRectForAnimation(frame->getTexture(), frame->getRectInPixels(), frameWidth, frameHeight,
                                   framesPerSecond);
}

void AnimParticleSystem::setFrameRate(int framesPerSecond) {
    if (framesPerSecond <= 0) return;
    m_frameDuration = 1.0f / framesPerSecond;
}

// The argument type picks the meaning: setFrameRate(2) gives half a second per frame,
// setFrameRate(2.0f) gives two seconds.
void AnimParticleSystem::setFrameRate(float frameDuration) {
    if (!std::isfinite(frameDuration) || !(frameDuration > 0)) return;
    m_frameDuration = frameDuration;
}

bool AnimParticleSystem::addTexturePoints() {
    if (m_frameStateCount >= m_frameStates.size()) return false;
    FrameState& state = m_frameStates[m_frameStateCount];
    state.column = 0;
    state.row = 0;
    // The random start spreads the particles' phases. With 0.1 s frames, a clock of -0.5 holds the
    // first frame for about 0.6 s, while 0.5 skips five frames at the next step.
    state.clock = random11();
    ++m_frameStateCount;
    return true;
}

bool AnimParticleSystem::animates() const {
    return m_frameWidth > 0 && m_frameHeight > 0 && m_frameDuration > 0 && m_frameColumns >= 1 &&
           m_frameRows >= 1 && m_texturePixelsWide > 0 && m_texturePixelsHigh > 0;
}

void AnimParticleSystem::update(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    m_lastDelta = dt;
    if (isActive() && getEmissionRate() != 0) {
        const float rate = 1.0f / getEmissionRate();
        m_emitAccumulator += dt;
        // At 10 particles per second, a dt of 0.25 from an empty accumulator adds two records and
        // leaves 0.05 for the next update.
        while (m_frameStateCount < getTotalParticles() && rate < m_emitAccumulator) {
            if (!addTexturePoints()) break;
            m_emitAccumulator -= rate;
        }
    }
    // Deaths, moved exactly as the engine moves its particles.
    const unsigned int live = getParticleCount();
    engine::CCParticle* particles = getParticles();
    // The moves below are done on a copy, because the engine's own particles must stay untouched
    // until its update makes the same moves.
    m_livesScratch.resize(m_frameStateCount);
    for (unsigned int j = 0; j < m_frameStateCount; ++j)
        m_livesScratch[j] = j < live && particles ? particles[j].timeToLive : engine::kCCParticleSlotFree;
    unsigned int i = 0;
    while (i < m_frameStateCount) {
        // With dt 0.016 and lives A 0.01, B 0.02, C 1.0, A dies, C moves into slot 0 and is tested
        // there, then B stays: the order becomes C, B.
        if (m_livesScratch[i] - dt <= 0) {
            const unsigned int last = m_frameStateCount - 1;
            if (i != last) {
                m_frameStates[i] = m_frameStates[last];
                m_livesScratch[i] = m_livesScratch[last];
            }
            --m_frameStateCount;
            continue;
        }
        ++i;
    }
    engine::CCParticleSystemQuad::update(dt);
    m_frameStateCount = std::min(m_frameStateCount, getParticleCount());
}

void AnimParticleSystem::updateQuadWithParticle(engine::CCParticle* particle, const engine::CCPoint& newPosition) {
    // The particle must lie in the array of getParticles(); its offset there is the record index.
    const unsigned int index = static_cast<unsigned int>(particle - getParticles());
    if (index < m_frameStateCount && animates()) {
        FrameState& state = m_frameStates[index];
        state.clock += m_lastDelta;
        if (state.clock >= m_frameDuration) {
            const double steps = std::floor(static_cast<double>(state.clock) / m_frameDuration);
            const double columns = m_frameColumns, rows = m_frameRows;
            // Frames left before the row wraps past the last one.
            const double toWrap = (rows - state.row) * columns - state.column;
            // On a grid of 4 columns and 2 rows, column 2 of row 1 has toWrap = 2: one step
            // reaches column 3, two steps wrap. Steps beyond the wrap stay in the clock for the
            // next update.
            if (steps >= toWrap) {
                state.clock = static_cast<float>(state.clock - toWrap * m_frameDuration);
                state.column = 0;
                state.row = 0;
                // A life of 0 meets the death test of the next update, which then removes the
                // record.
                if (m_removeAfterAnimation) particle->timeToLive = 0;
                return;  // the wrap frame keeps its quad
            }
            state.clock = static_cast<float>(state.clock - steps * m_frameDuration);
            // With 4 columns, two steps from column 3 of row 0 give frame 5, which is row 1,
            // column 1.
            const double frame = state.row * columns + state.column + steps;
            state.row = static_cast<float>(std::floor(frame / columns));
            state.column = static_cast<float>(frame - state.row * columns);
        }
        if (engine::ccV3F_C4B_T2F_Quad* quad = quadForParticle(index)) {
            const float du = m_frameWidth / m_texturePixelsWide, dv = m_frameHeight / m_texturePixelsHigh;
            const float left = state.column * du, right = left + du;
            const float top = state.row * dv, bottom = top + dv;
            quad->tl.texCoords = {left, top};
            quad->bl.texCoords = {left, bottom};
            quad->tr.texCoords = {right, top};
            quad->br.texCoords = {right, bottom};
        }
    }
    engine::CCParticleSystemQuad::updateQuadWithParticle(particle, newPosition);
}
