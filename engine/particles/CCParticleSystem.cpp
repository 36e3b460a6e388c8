/*
 * Simulates a particle emitter and reads its settings from a property list. The init functions
 * size a fixed store of particles; update() then emits into it, moves and ages the living ones,
 * and passes each to updateQuadWithParticle() with its position in node space. Living particles
 * occupy the first m_particleCount entries of the store, and emission, removal and resizing all
 * keep it so. Reading a description checks every value and finds the texture before it changes the
 * emitter's settings. Random variation comes from random11(), which can be seeded per emitter for
 * repeatable runs.
 */
#include "engine/particles/CCParticleSystem.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/CCClock.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/particles/CCParticleBatchNode.h"
#include "engine/platform/CCBase64.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCImage.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

namespace {

const float kParticlePi = 3.14159265358979f;
// Bounds on what a particle file may hold (FORMAT.md).
const float kParticleFileMaxMagnitude = 1.0e7f;
// Counted after white space is dropped. Base64 turns 4 characters into 3 bytes, so 8388608
// characters decode to at most 6291456 bytes, which also fits zlib's input count.
const size_t kParticleEmbeddedTextMax = size_t(8) << 20;   // base64 characters
// A small compressed input can inflate to a huge output, so the result needs a bound of its own.
const size_t kParticleEmbeddedImageMax = size_t(16) << 20;  // bytes after inflating

float particleRadians(float degrees) { return degrees * kParticlePi / 180.0f; }
float particleClamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The factor arrives as a float from the file. The negated range test also turns away NaN, and
// fractions are refused, so the cast to an integer below is exact.
bool particleBlendFactorKnown(float value) {
    if (!(value >= 0 && value <= 65535) || value != std::floor(value)) return false;
    switch (static_cast<unsigned int>(value)) {
    case VORN_GL_ZERO: case VORN_GL_ONE: case VORN_GL_SRC_COLOR: case VORN_GL_ONE_MINUS_SRC_COLOR:
    case VORN_GL_SRC_ALPHA: case VORN_GL_ONE_MINUS_SRC_ALPHA: case VORN_GL_DST_ALPHA:
    case VORN_GL_ONE_MINUS_DST_ALPHA: case VORN_GL_DST_COLOR: case VORN_GL_ONE_MINUS_DST_COLOR:
    case VORN_GL_SRC_ALPHA_SATURATE:
        return true;
    default:
        return false;
    }
}

// Inflates gzip or zlib data, refusing output beyond the bound.
bool particleInflate(const std::string& in, std::string* out) {
    z_stream zs{};
    // 15 is the largest window, and adding 32 lets zlib detect from the header whether the data is
    // gzip or zlib.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    out->clear();
    char buffer[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out->append(buffer, sizeof buffer - zs.avail_out);
        // Checked after each chunk, so the output passes the bound by at most one buffer of 16384
        // bytes before the loop ends.
        if (out->size() > kParticleEmbeddedImageMax) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Input used up with room left in the buffer means that no more output can come. If the
        // buffer is exactly full, zlib may still hold output, so the loop goes round once more.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;  // input ended before the stream did
            break;
        }
    }
    // Each way out of the loop passes here, so zlib's state is freed on failure too. Success
    // requires the stream's end; on failure, out may hold partial data.
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Reads the numbers of a particle dictionary; the first problem is kept.
class ParticleKeyReader {
public:
    // The dictionary is held by plain pointer and must outlive the reader.
    explicit ParticleKeyReader(CCDictionary* d) : m_dict(d) {}
    // A missing key is no error and gives the fallback. A bad value records an error and gives 0,
    // so the caller can read all keys in a row and check error() once at the end.
    float number(const char* key, float fallback) {
        CCObject* o = m_dict->objectForKey(key);
        if (!o) return fallback;
        double v = 0;
        if (!CCPlistReader::numberValue(o, &v) || !std::isfinite(v)) return fail(key, "not a number");
        if (std::fabs(v) > kParticleFileMaxMagnitude) return fail(key, "out of range");
        return static_cast<float>(v);
    }
    bool has(const char* key) const { return m_dict->objectForKey(key) != nullptr; }
    std::string text(const char* key) {
        CCObject* o = m_dict->objectForKey(key);
        std::string s;
        if (o && !CCPlistReader::stringValue(o, &s)) fail(key, "not a string");
        return s;
    }
    ccColor4F color(const char* prefix) {
        std::string p(prefix);
        ccColor4F c;
        c.r = number((p + "Red").c_str(), 0);
        c.g = number((p + "Green").c_str(), 0);
        c.b = number((p + "Blue").c_str(), 0);
        c.a = number((p + "Alpha").c_str(), 0);
        return c;
    }
    // Later errors are dropped, so the log names the first bad key in reading order. Returning 0
    // lets number() fail in one statement.
    float fail(const char* key, const char* why) {
        if (m_error.empty()) m_error = std::string("key \"") + key + "\" " + why;
        return 0;
    }
    const std::string& error() const { return m_error; }

private:
    CCDictionary* m_dict;
    std::string m_error;
};

}  // namespace

// Starts with one of the two source-over blends, which setTexture() recognises and adjusts to the
// texture's alpha kind.
CCParticleSystem::CCParticleSystem() : CCBlendProtocol(kCCBlendFuncPremultiplied()) {}

CCParticleSystem::~CCParticleSystem() { safeRelease(m_texture); }

CCParticleSystem* CCParticleSystem::create(const char* plistFile) {
    CCParticleSystem* p = new CCParticleSystem();
    return autoreleasedIf(p, p->initWithFile(plistFile));
}

CCParticleSystem* CCParticleSystem::createWithTotalParticles(unsigned int numberOfParticles) {
    CCParticleSystem* p = new CCParticleSystem();
    return autoreleasedIf(p, p->initWithTotalParticles(numberOfParticles));
}

float CCParticleSystem::finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

ccColor4F CCParticleSystem::finiteColor(const ccColor4F& c) {
    return ccc4f(finiteOr0(c.r), finiteOr0(c.g), finiteOr0(c.b), finiteOr0(c.a));
}

// Sets the running state and modes to their defaults and replaces all particles, so settings must
// be applied after this call, as readDictionary() does.
bool CCParticleSystem::initWithTotalParticles(unsigned int numberOfParticles) {
    if (numberOfParticles > kMaxTotalParticles) {
        log("CCParticleSystem: %u particles asked, %u kept (the bound)", numberOfParticles, kMaxTotalParticles);
        numberOfParticles = kMaxTotalParticles;
    }
    m_particles.assign(numberOfParticles, CCParticle());
    m_totalParticles = numberOfParticles;
    m_particleCount = 0;
    m_emitCounter = 0;
    m_elapsed = 0;
    m_isActive = true;
    m_duration = kCCParticleDurationInfinity;
    m_emitterMode = kCCParticleModeGravity;
    m_positionType = kCCPositionTypeFree;
    m_autoRemoveOnFinish = false;
    // Called when the store and m_totalParticles already have their new size, so the hook can rely
    // on both.
    particleStoreResized();
    return true;
}

bool CCParticleSystem::initWithFile(const char* plistFile) {
    std::string file = plistFile ? plistFile : "";
    if (file.empty()) {
        log("CCParticleSystem: cannot read \"\": no file name");
        return false;
    }
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string full = fu->fullPathForFilename(file);
    std::string xml;
    if (!fu->isFileExist(full) || !fu->readFile(full, &xml)) {
        log("CCParticleSystem: cannot read \"%s\": no such file", file.c_str());
        return false;
    }
    CCDictionary* dict = CCPlistReader::readDictionaryString(xml, full);
    if (!dict) return false;  // the reader logged one line naming the file
    std::string dirname;
    size_t slash = full.rfind('/');
    // The slash is kept so that a texture name can be appended directly: "a/b/fire.plist" gives
    // "a/b/". Without a slash the directory stays empty.
    if (slash != std::string::npos) dirname = full.substr(0, slash + 1);
    m_plistFile = full;
    bool ok = readDictionary(dict, dirname, full);
    // The reference from the reader is given up here. The values have been copied out by then, and
    // the texture is retained by setTexture().
    dict->release();
    return ok;
}

bool CCParticleSystem::initWithDictionary(CCDictionary* dictionary, const char* dirname) {
    if (!dictionary) {
        log("CCParticleSystem: cannot read a null dictionary");
        return false;
    }
    return readDictionary(dictionary, dirname ? dirname : "", "(dictionary)");
}

// Runs in three stages: read and check all values into locals, find the texture, then write the
// members. A failure in the first two returns false with one log line and leaves the emitter's
// settings as they were.
bool CCParticleSystem::readDictionary(CCDictionary* d, const std::string& dirname, const std::string& what) {
    ParticleKeyReader k(d);
    if (!k.has("maxParticles")) {
        log("CCParticleSystem: cannot read \"%s\": key \"maxParticles\" missing", what.c_str());
        return false;
    }
    float maxParticles = k.number("maxParticles", 0);
    if (maxParticles < 0) k.fail("maxParticles", "negative");
    float angle = k.number("angle", 0), angleVar = k.number("angleVariance", 0);
    float duration = k.number("duration", kCCParticleDurationInfinity);
    // The fallback -1 stands for a missing factor. It is no valid factor, so the checks below look
    // at keys that are present, and the blend is replaced at the end when both are given.
    float blendSrc = k.number("blendFuncSource", -1), blendDst = k.number("blendFuncDestination", -1);
    ccColor4F startColor = k.color("startColor"), startColorVar = k.color("startColorVariance");
    ccColor4F endColor = k.color("finishColor"), endColorVar = k.color("finishColorVariance");
    float startSize = k.number("startParticleSize", 0), startSizeVar = k.number("startParticleSizeVariance", 0);
    float endSize = k.number("finishParticleSize", 0), endSizeVar = k.number("finishParticleSizeVariance", 0);
    float posX = k.number("sourcePositionx", 0), posY = k.number("sourcePositiony", 0);
    float posVarX = k.number("sourcePositionVariancex", 0), posVarY = k.number("sourcePositionVariancey", 0);
    float startSpin = k.number("rotationStart", 0), startSpinVar = k.number("rotationStartVariance", 0);
    float endSpin = k.number("rotationEnd", 0), endSpinVar = k.number("rotationEndVariance", 0);
    float emitterType = k.number("emitterType", kCCParticleModeGravity);
    float positionType = k.number("positionType", kCCPositionTypeFree);
    float gravityX = k.number("gravityx", 0), gravityY = k.number("gravityy", 0);
    float speed = k.number("speed", 0), speedVar = k.number("speedVariance", 0);
    float radialAccel = k.number("radialAcceleration", 0), radialAccelVar = k.number("radialAccelVariance", 0);
    float tangAccel = k.number("tangentialAcceleration", 0), tangAccelVar = k.number("tangentialAccelVariance", 0);
    float maxRadius = k.number("maxRadius", 0), maxRadiusVar = k.number("maxRadiusVariance", 0);
    float minRadius = k.number("minRadius", 0), minRadiusVar = k.number("minRadiusVariance", 0);
    float rotatePerSecond = k.number("rotatePerSecond", 0), rotatePerSecondVar = k.number("rotatePerSecondVariance", 0);
    float life = k.number("particleLifespan", 0), lifeVar = k.number("particleLifespanVariance", 0);
    // A missing or negative rate means that the rate is derived from particle count and lifespan
    // further down.
    float emissionRate = k.number("emissionRate", -1);
    std::string textureName = k.text("textureFileName");
    std::string textureData = k.text("textureImageData");
    // Compared as floats before any cast, so a value such as 0.5 is refused instead of being cut
    // to 0.
    if (emitterType != kCCParticleModeGravity && emitterType != kCCParticleModeRadius)
        k.fail("emitterType", "is neither 0 nor 1");
    if (positionType != kCCPositionTypeFree && positionType != kCCPositionTypeRelative &&
        positionType != kCCPositionTypeGrouped)
        k.fail("positionType", "is not 0, 1 or 2");
    if (k.has("blendFuncSource") && !particleBlendFactorKnown(blendSrc))
        k.fail("blendFuncSource", "is not a blend factor");
    if (k.has("blendFuncDestination") && !particleBlendFactorKnown(blendDst))
        k.fail("blendFuncDestination", "is not a blend factor");
    if (!k.error().empty()) {
        log("CCParticleSystem: cannot read \"%s\": %s", what.c_str(), k.error().c_str());
        return false;
    }

    // The texture: the named file beside the description, else the
    // embedded image (base64, optionally gzip or zlib compressed).
    CCTexture2D* texture = nullptr;
    // Holds the latest reason for having no texture. It is logged if every attempt fails and
    // ignored if a later one succeeds.
    std::string why = "no texture (textureFileName or textureImageData)";
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    if (!textureName.empty()) {
        // The folder of the description comes first; if the file is not there, the search paths
        // are tried with the bare name.
        std::string path = fu->isAbsolutePath(textureName) ? textureName : dirname + textureName;
        if (!fu->isFileExist(path)) path = fu->fullPathForFilename(textureName);
        if (fu->isFileExist(path)) {
            // The cache logs files it cannot decode; files that are no image
            // at all are told apart first, so that one line says why.
            texture = CCTextureCache::sharedTextureCache()->textureForKey(path);
            std::string bytes;
            // The file is read here just to test its format, and that is skipped when the cache
            // already holds the texture.
            if (!texture && fu->readFile(path, &bytes) &&
                CCImage::detectFormat(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ==
                    CCImage::Format::Unknown) {
                why = "texture \"" + textureName + "\" is neither PNG nor JPEG";
            } else if (!texture) {
                texture = CCTextureCache::sharedTextureCache()->addImage(path);
                if (!texture) why = "texture \"" + textureName + "\" cannot be decoded";
            }
        } else {
            why = "texture \"" + textureName + "\" not found";
        }
    }
    // Reached without a texture name and also when the named file failed, so an embedded image
    // serves as a fallback for a missing file.
    if (!texture && !textureData.empty()) {
        // The image is cached under the texture's name if it has one, else under a key made from
        // the description's name, so that loading it again can skip the decoding.
        std::string key = textureName.empty() ? what + "#textureImageData" : textureName;
        texture = CCTextureCache::sharedTextureCache()->textureForKey(key);
        if (!texture) {
            std::string bytes, text;
            // White space is dropped first, as property lists usually break embedded data into
            // indented lines.
            text.reserve(textureData.size());
            for (char c : textureData)
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') text.push_back(c);
            if (text.size() > kParticleEmbeddedTextMax) {
                why = "embedded image too large";
            } else if (!base64Decode(text.data(), text.size(), &bytes)) {
                why = "embedded image is not base64";
            } else {
                // Tells compressed data by its first bytes: 1f 8b begins gzip, and 78 is the usual
                // first byte of a zlib stream. PNG starts with 89 and JPEG with ff, so plain
                // images pass by.
                if (bytes.size() >= 2 && ((uint8_t(bytes[0]) == 0x1f && uint8_t(bytes[1]) == 0x8b) ||
                                          (uint8_t(bytes[0]) == 0x78))) {
                    std::string inflated;
                    if (particleInflate(bytes, &inflated)) {
                        bytes.swap(inflated);
                    } else {
                        // Emptying the bytes makes the steps below skip themselves, which keeps
                        // this reason for the log.
                        bytes.clear();
                        why = "embedded image does not inflate (or is too large)";
                    }
                }
                const unsigned char* raw = reinterpret_cast<const unsigned char*>(bytes.data());
                if (!bytes.empty() && CCImage::detectFormat(raw, bytes.size()) == CCImage::Format::Unknown) {
                    bytes.clear();
                    why = "embedded image is neither PNG nor JPEG";
                }
                if (!bytes.empty()) {
                    CCImage* image = new CCImage();
                    if (image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
                        texture = CCTextureCache::sharedTextureCache()->addUIImage(image, key);
                    else
                        why = "embedded image cannot be decoded";
                    // Drops the reference held since new, whether or not decoding worked.
                    image->release();
                }
            }
        }
    }
    if (!texture) {
        log("CCParticleSystem: cannot read \"%s\": %s", what.c_str(), why.c_str());
        return false;
    }

    // Comes before the assignments because it resets duration, modes and position type. The value
    // is at most 1e7 and not negative by now, so the cast is in range; the call then limits it to
    // kMaxTotalParticles.
    if (!initWithTotalParticles(static_cast<unsigned int>(maxParticles))) return false;
    m_angle = angle;
    m_angleVar = angleVar;
    m_duration = duration;
    m_startColor = startColor;
    m_startColorVar = startColorVar;
    m_endColor = endColor;
    m_endColorVar = endColorVar;
    m_startSize = startSize;
    m_startSizeVar = startSizeVar;
    m_endSize = endSize;
    m_endSizeVar = endSizeVar;
    setPosition(CCPoint(posX, posY));
    m_posVar = CCPoint(posVarX, posVarY);
    m_startSpin = startSpin;
    m_startSpinVar = startSpinVar;
    m_endSpin = endSpin;
    m_endSpinVar = endSpinVar;
    m_emitterMode = static_cast<int>(emitterType);
    m_positionType = static_cast<tCCPositionType>(static_cast<int>(positionType));
    m_gravity = CCPoint(gravityX, gravityY);
    m_speed = speed;
    m_speedVar = speedVar;
    m_radialAccel = radialAccel;
    m_radialAccelVar = radialAccelVar;
    m_tangentialAccel = tangAccel;
    m_tangentialAccelVar = tangAccelVar;
    // The file's maximum radius is where particles start and the minimum is where they end, so in
    // radius mode they move inwards when the first is larger.
    m_startRadius = maxRadius;
    m_startRadiusVar = maxRadiusVar;
    m_endRadius = minRadius;
    m_endRadiusVar = minRadiusVar;
    m_rotatePerSecond = rotatePerSecond;
    m_rotatePerSecondVar = rotatePerSecondVar;
    m_life = life;
    m_lifeVar = lifeVar;
    // The derived rate keeps the store about full: 200 particles living 4 seconds give 50 a
    // second, so the first ones die as the last slot is filled. Without a lifespan the rate is 0
    // and nothing is emitted.
    if (emissionRate >= 0)
        m_emissionRate = emissionRate;
    else
        m_emissionRate = life > 0 ? static_cast<float>(m_totalParticles) / life : 0.0f;
    // Must come before the blend assignment: setTexture() may choose a blend to suit the texture,
    // and factors given in the file are meant to override it.
    setTexture(texture);
    if (blendSrc >= 0 && blendDst >= 0)
        m_blendFunc = ccBlendFuncMake(static_cast<unsigned int>(blendSrc), static_cast<unsigned int>(blendDst));
    return true;
}

// ---- running

void CCParticleSystem::onEnter() {
    CCNode::onEnter();
    scheduleUpdateWithPriority(1);
}

void CCParticleSystem::onExit() {
    unscheduleUpdate();
    CCNode::onExit();
}

// Switches this emitter from the shared random source to its own sequence, so equal seeds and
// equal steps give equal particles. The state must not be 0, because xorshift would then return 0
// for ever; the multiplier is odd, so exactly one seed maps to 0, and it gets the constant
// instead.
void CCParticleSystem::setRandomSeed(uint32_t seed) {
    m_ownRandom = true;
    uint32_t s = seed * 2654435761u + 0x9E3779B9u;
    m_randomState = s ? s : 0x6D2B79F5u;
}

float CCParticleSystem::random11() {
    if (!m_ownRandom) return Random::minus1to1();
    uint32_t x = m_randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_randomState = x;
    // The upper 24 bits fit a float exactly. They run from 0 to 16777215, so the result runs from
    // -1 up to just below 1; 8388608 gives 0.
    return static_cast<float>(x >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// The slot after the last living particle is the next free one, so appending keeps the living ones
// together at the front.
bool CCParticleSystem::addParticle() {
    if (isFull()) return false;
    initParticle(&m_particles[m_particleCount]);
    ++m_particleCount;
    return true;
}

// Each property is its base value plus its variance times a number from -1 to 1, and rates of
// change are the difference to the end value divided by the lifetime. The order of the random11()
// calls matters: adding or moving one changes what a given seed produces.
void CCParticleSystem::initParticle(CCParticle* p) {
    *p = CCParticle();
    // A variance larger than the lifespan could give a negative life, so it is cut to 0. Such a
    // particle gets no rates, which avoids dividing by 0, and it is removed in the next particle
    // step.
    p->timeToLive = std::max(0.0f, m_life + m_lifeVar * random11());
    const float ttl = p->timeToLive;
    p->pos.x = m_sourcePosition.x + m_posVar.x * random11();
    p->pos.y = m_sourcePosition.y + m_posVar.y * random11();
    // Remembers where the emitter is at birth: in world space for free particles, in the parent's
    // space for relative ones. Grouped particles need no start position, as they move with the
    // emitter.
    if (m_positionType == kCCPositionTypeFree)
        p->startPos = convertToWorldSpace(CCPoint(0, 0));
    else if (m_positionType == kCCPositionTypeRelative)
        p->startPos = getPosition();

    ccColor4F start, end;
    start.r = particleClamp01(m_startColor.r + m_startColorVar.r * random11());
    start.g = particleClamp01(m_startColor.g + m_startColorVar.g * random11());
    start.b = particleClamp01(m_startColor.b + m_startColorVar.b * random11());
    start.a = particleClamp01(m_startColor.a + m_startColorVar.a * random11());
    end.r = particleClamp01(m_endColor.r + m_endColorVar.r * random11());
    end.g = particleClamp01(m_endColor.g + m_endColorVar.g * random11());
    end.b = particleClamp01(m_endColor.b + m_endColorVar.b * random11());
    end.a = particleClamp01(m_endColor.a + m_endColorVar.a * random11());
    p->color = start;
    // Both ends are clamped first, so the straight line between them stays within 0 to 1 during
    // the particle's life.
    if (ttl > 0)
        p->deltaColor = ccc4f((end.r - start.r) / ttl, (end.g - start.g) / ttl, (end.b - start.b) / ttl,
                              (end.a - start.a) / ttl);

    float startSize = std::max(0.0f, m_startSize + m_startSizeVar * random11());
    float endSize = std::max(0.0f, m_endSize + m_endSizeVar * random11());
    p->size = startSize;
    // Starting at size 20 and ending at 10 with a life of 2 seconds gives -5 a second. The special
    // end value leaves the size unchanged; it is compared with m_endSize itself, before the
    // variance is added.
    if (m_endSize != kCCParticleStartSizeEqualToEndSize && ttl > 0) p->deltaSize = (endSize - startSize) / ttl;

    float startSpin = m_startSpin + m_startSpinVar * random11();
    float endSpin = m_endSpin + m_endSpinVar * random11();
    p->rotation = startSpin;
    if (ttl > 0) p->deltaRotation = (endSpin - startSpin) / ttl;

    const float a = particleRadians(m_angle + m_angleVar * random11());
    if (m_emitterMode == kCCParticleModeGravity) {
        float s = m_speed + m_speedVar * random11();
        // The direction is a velocity in points a second: an angle of 90 degrees and a speed of
        // 100 give about (0, 100).
        p->dir = CCPoint(std::cos(a) * s, std::sin(a) * s);
        p->radialAccel = m_radialAccel + m_radialAccelVar * random11();
        p->tangentialAccel = m_tangentialAccel + m_tangentialAccelVar * random11();
    } else {
        float startRadius = m_startRadius + m_startRadiusVar * random11();
        float endRadius = m_endRadius + m_endRadiusVar * random11();
        p->radius = startRadius;
        if (m_endRadius != kCCParticleStartRadiusEqualToEndRadius && ttl > 0)
            p->deltaRadius = (endRadius - startRadius) / ttl;
        p->angle = a;
        p->degreesPerSecond = particleRadians(m_rotatePerSecond + m_rotatePerSecondVar * random11());
        // In radius mode this replaces the position chosen above: the particle circles the
        // emitter's origin, and the source position and its variance have no effect.
        p->pos = CCPoint(std::cos(a) * startRadius, std::sin(a) * startRadius);
    }
}

// Ends emission; the living particles go on until their time is up. Clearing the counter keeps
// leftover time from emitting at once after a restart.
void CCParticleSystem::stopSystem() {
    m_isActive = false;
    m_elapsed = m_duration;
    m_emitCounter = 0;
}

// Living particles are marked as expired but not removed here: the count stays the same until the
// next update() clears them, after its emission step.
void CCParticleSystem::resetSystem() {
    m_isActive = true;
    m_elapsed = 0;
    for (unsigned int i = 0; i < m_particleCount; ++i) m_particles[i].timeToLive = 0;
}

void CCParticleSystem::update(float dt) {
    CCNode::update(dt);  // the components
    // A bad time step counts as 0, so the particles stay finite; the step still runs and refreshes
    // the quads.
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    // 1. Emission.
    if (m_isActive && m_emissionRate != 0) {
        // The seconds between two particles. At 50 a second this is 0.02, so a step of 0.05 from
        // an empty counter emits 2 and carries about 0.01 over, which keeps the average rate
        // independent of the frame rate.
        const float rate = 1.0f / m_emissionRate;
        m_emitCounter += dt;
        while (m_particleCount < m_totalParticles && rate < m_emitCounter) {
            addParticle();
            m_emitCounter -= rate;
        }
        m_elapsed += dt;
        // Comes after the emission, so the step that passes the duration still emits its
        // particles.
        if (m_duration != kCCParticleDurationInfinity && m_duration < m_elapsed) stopSystem();
    }

    // 2. The particles.
    Transform2D toNode;
    // Free and relative particles hold positions in world or parent space, while quads are in node
    // space, so the inverse transform is taken once a step. It is taken anew each time because the
    // emitter may have moved since.
    if (m_positionType == kCCPositionTypeFree)
        toNode = worldToNodeTransform();
    else if (m_positionType == kCCPositionTypeRelative)
        toNode = parentToNodeTransform();
    unsigned int i = 0;
    while (i < m_particleCount) {
        CCParticle* p = &m_particles[i];
        if (p->timeToLive - dt <= 0) {
            // The last living particle fills the gap, so removal costs the same wherever it
            // happens but changes the order. The index is not advanced, because the moved particle
            // has yet to be stepped.
            if (i != m_particleCount - 1) m_particles[i] = m_particles[m_particleCount - 1];
            --m_particleCount;
            m_particles[m_particleCount].timeToLive = kCCParticleSlotFree;
            continue;
        }
        p->timeToLive -= dt;
        if (m_emitterMode == kCCParticleModeGravity) {
            CCPoint radial;
            float length = std::sqrt(p->pos.x * p->pos.x + p->pos.y * p->pos.y);
            // At the emitter's origin there is no outward direction, so radial and tangential
            // acceleration are both 0 there instead of dividing by 0.
            if (length > 0) radial = CCPoint(p->pos.x / length, p->pos.y / length);
            // The outward direction turned by 90 degrees counter-clockwise. It has to be computed
            // before radial is scaled on the next line.
            CCPoint tangential(-radial.y * p->tangentialAccel, radial.x * p->tangentialAccel);
            radial = CCPoint(radial.x * p->radialAccel, radial.y * p->radialAccel);
            // Velocity is changed first, and the new velocity then moves the particle.
            p->dir.x += (radial.x + tangential.x + m_gravity.x) * dt;
            p->dir.y += (radial.y + tangential.y + m_gravity.y) * dt;
            p->pos.x += p->dir.x * dt;
            p->pos.y += p->dir.y * dt;
        } else {
            p->angle += p->degreesPerSecond * dt;
            p->radius += p->deltaRadius * dt;
            p->pos = CCPoint(std::cos(p->angle) * p->radius, std::sin(p->angle) * p->radius);
        }
        p->color.r += p->deltaColor.r * dt;
        p->color.g += p->deltaColor.g * dt;
        p->color.b += p->deltaColor.b * dt;
        p->color.a += p->deltaColor.a * dt;
        p->size = std::max(0.0f, p->size + p->deltaSize * dt);
        p->rotation += p->deltaRotation * dt;

        CCPoint at = p->pos;
        // An unrotated, unscaled free emitter was at world x 100 at the birth and is at 130 now; a
        // particle at offset 10 lies at 110 in the world and so at -20 in node space. It stays in
        // place while the emitter moves away.
        if (m_positionType != kCCPositionTypeGrouped)
            at = toNode.apply(CCPoint(p->startPos.x + p->pos.x, p->startPos.y + p->pos.y));
        updateQuadWithParticle(p, at);
        ++i;
    }
    postStep();

    // 3. Done.
    if (!m_isActive && m_particleCount == 0 && m_autoRemoveOnFinish) {
        unscheduleUpdate();
        if (CCNode* parent = getParent()) {
            // The parent's reference may be the last one, and removing the child would then
            // destroy this object inside its own method. No member may be needed after this block.
            retain();  // destruction waits for the end of the frame
            parent->removeChild(this, true);
            autorelease();
        }
    }
}

// Does nothing here. It is called once for each living particle in a step, after its values are
// updated, with the position already in node space; postStep() follows when all are done.
void CCParticleSystem::updateQuadWithParticle(CCParticle* particle, const CCPoint& newPosition) {
    (void)particle;
    (void)newPosition;
}

// ---- properties

void CCParticleSystem::setTotalParticles(unsigned int total) {
    if (total > kMaxTotalParticles) {
        log("CCParticleSystem: %u particles asked, %u kept (the bound)", total, kMaxTotalParticles);
        total = kMaxTotalParticles;
    }
    // The store's size is compared as well, so a call with the same count still repairs a store of
    // another size.
    if (total == m_totalParticles && m_particles.size() == total) return;
    m_particles.resize(total);  // new slots are free
    m_totalParticles = total;
    // When shrinking, particles beyond the new end are lost, and the count has to follow before
    // the hook runs, or it would point past the store.
    if (m_particleCount > total) m_particleCount = total;
    particleStoreResized();
}

void CCParticleSystem::setEmitterMode(int mode) {
    if (mode == kCCParticleModeGravity || mode == kCCParticleModeRadius) m_emitterMode = mode;
}

// Negative and non-finite rates become 0, which update() treats as no emission and so does not
// divide by.
void CCParticleSystem::setEmissionRate(float rate) {
    rate = finiteOr0(rate);
    m_emissionRate = rate < 0 ? 0 : rate;
}

void CCParticleSystem::setPositionType(tCCPositionType type) {
    if (type == kCCPositionTypeFree || type == kCCPositionTypeRelative || type == kCCPositionTypeGrouped)
        m_positionType = type;
}

// The new texture is retained before the old one is released. Null drops the texture and leaves
// the blend as it is; setting the same texture again takes no reference but still adjusts the
// blend.
void CCParticleSystem::setTexture(CCTexture2D* texture) {
    if (texture != m_texture) {
        if (texture) texture->retain();
        safeRelease(m_texture);
        m_texture = texture;
    }
    if (!m_texture) return;
    // Source-over follows the texture's alpha kind; other blends stay.
    const bool premultiplied = m_texture->hasPremultipliedAlpha();
    // A blend other than the two source-over ones, such as additive, was chosen on purpose and is
    // kept.
    if (m_blendFunc == kCCBlendFuncPremultiplied() || m_blendFunc == kCCBlendFuncAlpha())
        m_blendFunc = premultiplied ? kCCBlendFuncPremultiplied() : kCCBlendFuncAlpha();
    m_opacityModifyRGB = premultiplied;
}

bool CCParticleSystem::isBlendAdditive() const {
    return m_blendFunc.src == VORN_GL_SRC_ALPHA && m_blendFunc.dst == VORN_GL_ONE;
}

// Turning additive off restores source-over to suit the texture, or the premultiplied kind without
// one. If the current blend is not additive, switching it off changes nothing.
void CCParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        m_blendFunc = ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE);
    } else if (isBlendAdditive()) {
        m_blendFunc = m_texture && !m_texture->hasPremultipliedAlpha() ? kCCBlendFuncAlpha()
                                                                       : kCCBlendFuncPremultiplied();
    }
}

// Stores a plain pointer without a reference; CCParticleBatchNode clears it when the system leaves
// or the batch node is destroyed.
void CCParticleSystem::setBatchNode(CCParticleBatchNode* batchNode) { m_batchNode = batchNode; }

}  // namespace engine
