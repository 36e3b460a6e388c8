// Particle files: every documented key read back through the getters, the
// embedded texture, the bound on totals, and malformed files (none and one
// log line each).
#include <zlib.h>

#include "engine/platform/CCBase64.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/particles/ParticleFixture.h"

using namespace engine;
using namespace particle_test;

namespace {

// Writes particle property lists to a temporary folder, loads them through
// CCParticleSystemQuad::create and checks either the getters or the refusal. The fixture supplies
// spark.png, the folder and writeParticles, which puts maxParticles and the texture name ahead of
// the keys a test gives. The gzip and base64 helpers build embedded texture data for both the good
// and the malformed files. Tests that look at the log start the capture before they load, and the
// fixture's TearDown stops it.
class ParticleFileTest : public ParticleFixture {};

// Compresses the bytes in a single deflate call and returns them with a gzip header and trailer.
std::string particleFileGzip(const std::string& bytes) {
    // Zeroed fields leave the allocator hooks null, which makes zlib use its own allocation
    // functions.
    z_stream zs{};
    // Window bits of 15 plus 16 ask zlib for a gzip wrapper instead of the zlib one.
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, so it comes after deflateInit2. A buffer of at
    // least that size lets one Z_FINISH call write everything, with no loop for more output.
    std::string out(deflateBound(&zs, bytes.size()) + 64, '\0');
    // next_in may be declared non-const, hence the cast; deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer from its worst-case size to the bytes really written, so no padding follows
    // the gzip trailer.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The length is passed along with the pointer, so zero bytes inside a PNG or gzip stream do not
// end the input early.
std::string particleFileBase64(const std::string& bytes) {
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

// Each value differs from its own variance, and the colour channels differ from one another, so a
// key read into a neighbouring field shows up. The radius keys are given although emitterType 0
// selects gravity mode: both sets must be read whatever the mode.
TEST_F(ParticleFileTest, EveryKeyReadsBackThroughItsGetter) {
    std::string path = writeParticles(
        "all.plist",
        {{"emitterType", integer(0)}, {"positionType", integer(2)}, {"duration", real(3.5)},
         {"emissionRate", real(12.5)}, {"particleLifespan", real(2.25)}, {"particleLifespanVariance", real(0.5)},
         {"angle", real(80)}, {"angleVariance", real(15)}, {"sourcePositionx", real(30)},
         {"sourcePositiony", real(-40)}, {"sourcePositionVariancex", real(6)}, {"sourcePositionVariancey", real(7)},
         {"startParticleSize", real(18)}, {"startParticleSizeVariance", real(2)}, {"finishParticleSize", real(5)},
         {"finishParticleSizeVariance", real(1)}, {"startColorRed", real(0.9)}, {"startColorGreen", real(0.8)},
         {"startColorBlue", real(0.7)}, {"startColorAlpha", real(0.6)}, {"startColorVarianceRed", real(0.1)},
         {"startColorVarianceGreen", real(0.2)}, {"startColorVarianceBlue", real(0.3)},
         {"startColorVarianceAlpha", real(0.4)}, {"finishColorRed", real(0.15)}, {"finishColorGreen", real(0.25)},
         {"finishColorBlue", real(0.35)}, {"finishColorAlpha", real(0.45)}, {"finishColorVarianceRed", real(0.05)},
         {"finishColorVarianceGreen", real(0.06)}, {"finishColorVarianceBlue", real(0.07)},
         {"finishColorVarianceAlpha", real(0.08)}, {"rotationStart", real(10)}, {"rotationStartVariance", real(11)},
         {"rotationEnd", real(12)}, {"rotationEndVariance", real(13)}, {"blendFuncSource", integer(770)},
         {"blendFuncDestination", integer(1)}, {"gravityx", real(3)}, {"gravityy", real(-9)}, {"speed", real(60)},
         {"speedVariance", real(9)}, {"radialAcceleration", real(-4)}, {"radialAccelVariance", real(1.5)},
         {"tangentialAcceleration", real(2.5)}, {"tangentialAccelVariance", real(0.75)}, {"maxRadius", real(120)},
         {"maxRadiusVariance", real(10)}, {"minRadius", real(20)}, {"minRadiusVariance", real(4)},
         {"rotatePerSecond", real(45)}, {"rotatePerSecondVariance", real(5)}},
        42);
    // The path handed in here is also what getPlistFile must return unchanged.
    CCParticleSystemQuad* p = CCParticleSystemQuad::create(path.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getTotalParticles(), 42u);
    EXPECT_EQ(p->getEmitterMode(), kCCParticleModeGravity);
    EXPECT_EQ(p->getPositionType(), kCCPositionTypeGrouped);
    EXPECT_FLOAT_EQ(p->getDuration(), 3.5f);
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 12.5f);
    EXPECT_FLOAT_EQ(p->getLife(), 2.25f);
    EXPECT_FLOAT_EQ(p->getLifeVar(), 0.5f);
    EXPECT_FLOAT_EQ(p->getAngle(), 80);
    EXPECT_FLOAT_EQ(p->getAngleVar(), 15);
    // The source position becomes the position of the node itself, while its variance stays a
    // separate value of the emitter.
    EXPECT_FLOAT_EQ(p->getPositionX(), 30);
    EXPECT_FLOAT_EQ(p->getPositionY(), -40);
    EXPECT_FLOAT_EQ(p->getPosVar().x, 6);
    EXPECT_FLOAT_EQ(p->getPosVar().y, 7);
    EXPECT_FLOAT_EQ(p->getStartSize(), 18);
    EXPECT_FLOAT_EQ(p->getStartSizeVar(), 2);
    EXPECT_FLOAT_EQ(p->getEndSize(), 5);
    EXPECT_FLOAT_EQ(p->getEndSizeVar(), 1);
    const ccColor4F sc = p->getStartColor(), scv = p->getStartColorVar();
    const ccColor4F ec = p->getEndColor(), ecv = p->getEndColorVar();
    EXPECT_FLOAT_EQ(sc.r, 0.9f); EXPECT_FLOAT_EQ(sc.g, 0.8f); EXPECT_FLOAT_EQ(sc.b, 0.7f); EXPECT_FLOAT_EQ(sc.a, 0.6f);
    EXPECT_FLOAT_EQ(scv.r, 0.1f); EXPECT_FLOAT_EQ(scv.g, 0.2f); EXPECT_FLOAT_EQ(scv.b, 0.3f); EXPECT_FLOAT_EQ(scv.a, 0.4f);
    EXPECT_FLOAT_EQ(ec.r, 0.15f); EXPECT_FLOAT_EQ(ec.g, 0.25f); EXPECT_FLOAT_EQ(ec.b, 0.35f); EXPECT_FLOAT_EQ(ec.a, 0.45f);
    EXPECT_FLOAT_EQ(ecv.r, 0.05f); EXPECT_FLOAT_EQ(ecv.g, 0.06f); EXPECT_FLOAT_EQ(ecv.b, 0.07f); EXPECT_FLOAT_EQ(ecv.a, 0.08f);
    EXPECT_FLOAT_EQ(p->getStartSpin(), 10);
    EXPECT_FLOAT_EQ(p->getStartSpinVar(), 11);
    EXPECT_FLOAT_EQ(p->getEndSpin(), 12);
    EXPECT_FLOAT_EQ(p->getEndSpinVar(), 13);
    // The file's 770 and 1 must win over the blend function that a premultiplied texture gets when
    // the file names none.
    EXPECT_EQ(p->getBlendFunc(), ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE));
    EXPECT_TRUE(p->isBlendAdditive());
    EXPECT_FLOAT_EQ(p->getGravity().x, 3);
    EXPECT_FLOAT_EQ(p->getGravity().y, -9);
    EXPECT_FLOAT_EQ(p->getSpeed(), 60);
    EXPECT_FLOAT_EQ(p->getSpeedVar(), 9);
    EXPECT_FLOAT_EQ(p->getRadialAccel(), -4);
    EXPECT_FLOAT_EQ(p->getRadialAccelVar(), 1.5f);
    EXPECT_FLOAT_EQ(p->getTangentialAccel(), 2.5f);
    EXPECT_FLOAT_EQ(p->getTangentialAccelVar(), 0.75f);
    // maxRadius is read as the start radius and minRadius as the end radius, so particles run
    // inwards from 120 to 20.
    EXPECT_FLOAT_EQ(p->getStartRadius(), 120);
    EXPECT_FLOAT_EQ(p->getStartRadiusVar(), 10);
    EXPECT_FLOAT_EQ(p->getEndRadius(), 20);
    EXPECT_FLOAT_EQ(p->getEndRadiusVar(), 4);
    EXPECT_FLOAT_EQ(p->getRotatePerSecond(), 45);
    EXPECT_FLOAT_EQ(p->getRotatePerSecondVar(), 5);
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 8);
    EXPECT_EQ(p->getPlistFile(), path);
    // Loading leaves the system active but emits nothing; particles come only with updates.
    EXPECT_TRUE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 0u);
}

// Only the life, the total and the texture are given, so everything checked here is a default or
// derived from them: 40 particles over 4 s give a rate of 10 per second.
TEST_F(ParticleFileTest, DefaultsAndTheDerivedEmissionRate) {
    std::string path = writeParticles("min.plist", {{"particleLifespan", real(4)}}, 40);
    CCParticleSystemQuad* p = CCParticleSystemQuad::create(path.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 10.0f);  // total ÷ life
    EXPECT_FLOAT_EQ(p->getDuration(), kCCParticleDurationInfinity);
    EXPECT_EQ(p->getPositionType(), kCCPositionTypeFree);
    // An RGBA PNG is premultiplied: source-over for premultiplied colours.
    EXPECT_TRUE(p->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(p->getBlendFunc(), kCCBlendFuncPremultiplied());
    EXPECT_TRUE(p->isOpacityModifyRGB());
}

// No file of either texture name is written, so the picture can come only from the embedded data.
TEST_F(ParticleFileTest, TheTextureMayBeEmbeddedPlainOrGzipped) {
    const std::string png = solidPng(4, 2, 0, 255, 0);
    // Each pass uses its own plist and texture names, so a texture cached under the first name
    // cannot answer for the second.
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        std::string data = particleFileBase64(gzip ? particleFileGzip(png) : png);
        std::string wrapped;  // line breaks as editors write them
        // Breaks the text after every 20 characters; the decoder has to pass over the newlines to
        // get the same bytes back.
        for (size_t i = 0; i < data.size(); i += 20) wrapped += data.substr(i, 20) + "\n";
        std::string path = dir.write(gzip ? "gz.plist" : "plain.plist",
                                     particlePlist({{"maxParticles", integer(5)},
                                                    {"textureFileName", text(gzip ? "gz_tex.png" : "plain_tex.png")},
                                                    {"textureImageData", text(wrapped)}}));
        CCParticleSystemQuad* p = CCParticleSystemQuad::create(path.c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->getTexture(), nullptr);
        EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);
        EXPECT_EQ(p->getTexture()->getPixelsHigh(), 2);
        // The picture has one colour, so two pixels from different rows must agree in their low 24
        // bits; the mask leaves the top byte out of the comparison.
        EXPECT_EQ(p->getTexture()->pixelAt(1, 1) & 0xffffffu, p->getTexture()->pixelAt(0, 0) & 0xffffffu);
    }
}

// The bound has to hold on every way in that is tried here: the file, the create call and the
// setter. A total that is too large is cut down, not refused, so the system still exists.
TEST_F(ParticleFileTest, TotalsAreBounded) {
    // Capture starts before the load, since the message about the bound is logged while the file
    // is read.
    LogCapture::start();
    LogCapture::setEcho(false);
    std::string path = writeParticles("huge.plist", {}, 5000000);
    CCParticleSystemQuad* fromFile = CCParticleSystemQuad::create(path.c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getTotalParticles(), CCParticleSystem::kMaxTotalParticles);
    EXPECT_TRUE(LogCapture::contains("kept (the bound)"));

    // 1u << 30 is over a thousand million, far more than could sensibly be allocated if the bound
    // came after the allocation.
    CCParticleSystemQuad* made = CCParticleSystemQuad::createWithTotalParticles(1u << 30);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTotalParticles(), CCParticleSystem::kMaxTotalParticles);
    made->setTotalParticles(3);
    EXPECT_EQ(made->getTotalParticles(), 3u);
    // One past the bound is the smallest total that must be cut, and the system grows back from 3
    // to reach it.
    made->setTotalParticles(CCParticleSystem::kMaxTotalParticles + 1);
    EXPECT_EQ(made->getTotalParticles(), CCParticleSystem::kMaxTotalParticles);

    // A flood of emission never passes the total.
    made->setTotalParticles(7);
    // The interval becomes a millionth of a second, so a single frame is owed far more than 7
    // particles. With a life of 100 s none dies to make room, and the count must stop at the
    // total.
    made->setEmissionRate(1e6f);
    made->setLife(100);
    scene->addChild(made);
    for (int i = 0; i < 5; ++i) {
        step();
        EXPECT_LE(made->getParticleCount(), 7u);
    }
    EXPECT_EQ(made->getParticleCount(), 7u);
    // With 7 particles the valid indices are 0 to 6; the first index past them gives null.
    EXPECT_NE(made->quadForParticle(6), nullptr);
    EXPECT_EQ(made->quadForParticle(7), nullptr);
}

// One bad file. The name serves as file name, as trace label and as the text the log line must
// contain.
struct MalformedParticleCase {
    const char* name;
    std::string content;  // empty: no file at all
};

// The cases range from no file at all, through bad structure and bad values, to bad texture data.
// Each must give null and exactly one log line that names the plist, so a failure is neither
// silent nor reported twice.
TEST_F(ParticleFileTest, MalformedFilesGiveNoneAndOneLogLine) {
    const std::string tex = "<key>textureFileName</key><string>spark.png</string>";
    // Wraps key and value elements in a complete property list, so these cases fail on their
    // content and not on the XML around it.
    auto doc = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    };
    const std::string max = "<key>maxParticles</key><integer>10</integer>";
    // Most value cases start from the good texture and total and add one bad entry, such as
    // emitterType 2 where only 0 and 1 are modes. The texture cases leave out the good texture
    // name, so there is no other picture to fall back on. The last one packs 17 << 20 (17825792)
    // zero bytes into a small gzip stream, so its unpacked size is out of all proportion to the
    // file.
    const std::vector<MalformedParticleCase> cases = {
        {"missing.plist", ""},
        {"not_xml.plist", "this is not a property list"},
        {"root_array.plist", "<?xml version=\"1.0\"?><plist><array><integer>1</integer></array></plist>"},
        {"no_max.plist", doc(tex)},
        {"max_text.plist", doc(tex + "<key>maxParticles</key><string>many</string>")},
        {"max_negative.plist", doc(tex + "<key>maxParticles</key><integer>-3</integer>")},
        {"emitter_kind.plist", doc(tex + max + "<key>emitterType</key><integer>2</integer>")},
        {"position_kind.plist", doc(tex + max + "<key>positionType</key><integer>7</integer>")},
        {"nan_angle.plist", doc(tex + max + "<key>angle</key><string>nan</string>")},
        {"huge_speed.plist", doc(tex + max + "<key>speed</key><real>1e30</real>")},
        {"bad_blend.plist", doc(tex + max + "<key>blendFuncSource</key><integer>12345</integer>"
                                            "<key>blendFuncDestination</key><integer>1</integer>")},
        {"negative_blend.plist", doc(tex + max + "<key>blendFuncSource</key><integer>-5</integer>"
                                                 "<key>blendFuncDestination</key><integer>1</integer>")},
        {"fraction_blend.plist", doc(tex + max + "<key>blendFuncSource</key><real>1.5</real>"
                                                 "<key>blendFuncDestination</key><integer>1</integer>")},
        {"texture_kind.plist", doc(max + "<key>textureFileName</key><integer>4</integer>")},
        {"no_texture.plist", doc(max)},
        {"texture_missing.plist", doc(max + "<key>textureFileName</key><string>nowhere.png</string>")},
        {"texture_not_image.plist", doc(max + "<key>textureFileName</key><string>junk.png</string>")},
        {"data_not_base64.plist", doc(max + "<key>textureImageData</key><string>@@@@</string>")},
        {"data_not_image.plist", doc(max + "<key>textureImageData</key><string>aGVsbG8gd29ybGQ=</string>")},
        {"data_bad_gzip.plist", doc(max + "<key>textureImageData</key><string>H4sIAAAAAAAAA2Jk</string>")},
        {"data_gzip_bomb.plist",
         doc(max + "<key>textureImageData</key><string>" +
             particleFileBase64(particleFileGzip(std::string(size_t(17) << 20, '\0'))) + "</string>")},
    };
    // This file exists but is no picture, which keeps texture_not_image.plist apart from the case
    // whose texture is missing.
    dir.write("junk.png", "plain text, no image");
    LogCapture::start();
    LogCapture::setEcho(false);
    for (const MalformedParticleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty content means the path is formed but nothing is written there, so the load meets a
        // missing file.
        std::string path = c.content.empty() ? dir.path() + "/" + c.name : dir.write(c.name, c.content);
        // Clearing just before the load makes the line count belong to this case alone.
        LogCapture::clear();
        EXPECT_EQ(CCParticleSystemQuad::create(path.c_str()), nullptr);
        std::vector<LogLine> lines = LogCapture::lines();
        // This must be an ASSERT: the next check reads lines[0], which does not exist when nothing
        // was logged.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find(c.name), std::string::npos) << lines[0].text;
    }
}
