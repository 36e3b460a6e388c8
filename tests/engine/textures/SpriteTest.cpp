// Sprites, batch nodes, texture atlases and nine-slice sprites: rects,
// quads, references on textures and the asynchronous-image hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCDictionary.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;
using vorn_test::atlas2;
using vorn_test::frame2;
using vorn_test::rgbaPng;

namespace {

// Checks what sprites, batch nodes, texture atlases and nine-slice sprites compute, hold and draw.
// Geometry tests read quads and piece rects directly, and ownership tests follow the retain count
// of one shared texture. Drawing tests add a node to the running scene, call step() and read the
// calls recorded in CCDrawLog. Most frames come from atlas(), which has to run before a frame can
// be shown by name. The asynchronous test installs a fake hook that only records what it is asked
// for.
class SpriteTest : public vorn_test::TextureFixture {
protected:
    CCTextureCache* textures() { return CCTextureCache::sharedTextureCache(); }
    CCSpriteFrameCache* frames() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
    // A 64 x 32 atlas with "plain" (0,0,16,8), "turned" (20,0,10,24 rotated)
    // and "trimmed" (40,0,8,8 of 12 x 12, offset 1,-1).
    std::string atlas() {
        // The returned path doubles as the texture cache key, so tests can look the texture up or
        // build sprites from the same file.
        std::string png = dir.write("ui.png", rgbaPng(64, 32));
        std::string file = dir.write(
            "ui.plist",
            atlas2(frame2("plain", 0, 0, 16, 8) + frame2("turned", 20, 0, 10, 24, true) +
                   "<key>trimmed</key><dict><key>frame</key><string>{{40,0},{8,8}}</string><key>offset</key>"
                   "<string>{1,-1}</string><key>sourceSize</key><string>{12,12}</string></dict>"));
        frames()->addSpriteFramesWithFile(file);
        return png;
    }
};

// Compares texture coordinates only; positions are checked separately.
void expectUV(const ccV3F_C4B_T2F& v, float u, float vv, const char* what) {
    EXPECT_FLOAT_EQ(u, v.texCoords.u) << what;
    EXPECT_FLOAT_EQ(vv, v.texCoords.v) << what;
}

// Stands in for an asynchronous loader. It notes each path or frame name and ignores the node,
// target and callback, so no image ever arrives through it. Returning true from
// attachSpriteFrame() tells the sprite that the request was taken.
class FakeHook : public CCAsyncImageHook {
public:
    bool mode = true;
    std::vector<std::string> files, frames;
    bool isAsyncMode() const override { return mode; }
    void loadSpriteFile(CCNode*, const std::string& path, CCObject*, CallNodeFn) override { files.push_back(path); }
    bool attachSpriteFrame(CCNode*, const std::string& name, CCObject*, CallNodeFn) override {
        frames.push_back(name);
        return true;
    }
};

// Callback target that counts its calls, so a test can prove that none were made.
class Waiter : public CCObject {
public:
    int calls = 0;
    void done(CCNode*) { ++calls; }
};

// Keeps its own blend choice.
class OwnBlendSprite : public CCSprite {
public:
    void updateBlendFunc() override { m_blendFunc = ccBlendFuncMake(VORN_GL_ONE, VORN_GL_ONE); }
};

}  // namespace

TEST_F(SpriteTest, RotatedAtlasFrameGivesTextureRectContentSizeAndUVs) {
    atlas();
    CCSprite* s = CCSprite::createWithSpriteFrameName("turned");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(CCRect(20, 0, 10, 24), s->getTextureRect());
    EXPECT_TRUE(s->isTextureRectRotated());
    EXPECT_EQ(CCSize(10, 24), s->getContentSize());
    const ccV3F_C4B_T2F_Quad& q = s->getQuad();
    // The frame covers x 20..44, y 0..10 of the 64 x 32 texture, turned.
    expectUV(q.bl, 20.0f / 64, 0, "bl");
    // Because the stored image is turned, moving along the sprite's width changes v, by 10/32, and
    // moving up its height changes u, by 24/64.
    expectUV(q.br, 20.0f / 64, 10.0f / 32, "br");
    expectUV(q.tl, 44.0f / 64, 0, "tl");
    expectUV(q.tr, 44.0f / 64, 10.0f / 32, "tr");
    // The corners keep the upright size of 10 x 24; only the texture coordinates are turned.
    EXPECT_FLOAT_EQ(10, q.tr.vertices.x);
    EXPECT_FLOAT_EQ(24, q.tr.vertices.y);

    // A trimmed frame sits inside its untrimmed size by its offset.
    CCSprite* t = CCSprite::createWithSpriteFrameName("trimmed");
    EXPECT_EQ(CCSize(12, 12), t->getContentSize());
    // The 8 x 8 image is centred in 12 x 12, which leaves a margin of (12 - 8) / 2 = 2. The offset
    // (1, -1) then moves its corner to (3, 1).
    EXPECT_FLOAT_EQ(1 + 2, t->getQuad().bl.vertices.x);
    EXPECT_FLOAT_EQ(-1 + 2, t->getQuad().bl.vertices.y);
    t->setFlipX(true);
    // Flipping mirrors the offset as well as the image: -1 + 2 = 1. The left corner now samples
    // the right edge of the frame, x 40 + 8 = 48.
    EXPECT_FLOAT_EQ(-1 + 2, t->getQuad().bl.vertices.x);
    expectUV(t->getQuad().bl, 48.0f / 64, 8.0f / 32, "flipped bl");

    // A frame given by hand, and the rect with its rotated flag and untrimmed size.
    CCSprite* p = CCSprite::createWithTexture(s->getTexture(), CCRect(0, 0, 16, 8));
    p->setTextureRect(CCRect(0, 0, 8, 8), false, CCSize(20, 10));
    // The content size is the untrimmed size passed in, not the 8 x 8 of the rect.
    EXPECT_EQ(CCSize(20, 10), p->getContentSize());
    EXPECT_EQ(CCRect(0, 0, 8, 8), p->getTextureRect());
}

TEST_F(SpriteTest, ReferenceCountsFollowCacheFramesSpritesAndSnapshots) {
    std::string png = atlas();
    CCTexture2D* tex = textures()->textureForKey(png);
    ASSERT_NE(nullptr, tex);
    EXPECT_EQ(1u + 3u, tex->retainCount());  // the cache + 3 frames
    CCSprite* a = CCSprite::createWithSpriteFrameName("plain");
    // Retained because the step() further down drains the autorelease pool. Without this the
    // sprite would go there and take its texture reference with it.
    a->retain();
    EXPECT_EQ(5u, tex->retainCount());
    CCSprite* b = CCSprite::create(png);
    b->retain();
    EXPECT_EQ(6u, tex->retainCount());
    // Showing a frame of the same texture, or re-initialising, adds nothing.
    b->setDisplayFrame(frames()->spriteFrameByName("turned"));
    EXPECT_TRUE(b->isFrameDisplayed(frames()->spriteFrameByName("turned")));
    EXPECT_FALSE(b->isFrameDisplayed(frames()->spriteFrameByName("plain")));
    // The same path finds the same cached texture, so the sprite swaps one reference for another
    // and the total stays at 6.
    a->reinitWithFile(png);
    EXPECT_EQ(6u, tex->retainCount());
    CCDictionary* snapshot = textures()->snapshotTextures();
    EXPECT_EQ(7u, tex->retainCount());
    snapshot->release();
    step();  // nothing pending in the autorelease pool
    EXPECT_EQ(6u, tex->retainCount());
    // The pool has already let go of both sprites, so each release destroys one and returns its
    // texture reference: 6 to 4.
    a->release();
    b->release();
    EXPECT_EQ(4u, tex->retainCount());
    // An empty sprite holds nothing; a sprite given another texture lets go.
    CCSprite* e = CCSprite::create();
    EXPECT_EQ(nullptr, e->getTexture());
    EXPECT_EQ(CCSize(), e->getContentSize());
    // Setting a texture takes a reference and setting null gives it back: 4, 5, 4.
    e->setTexture(tex);
    EXPECT_EQ(5u, tex->retainCount());
    e->setTexture(nullptr);
    EXPECT_EQ(4u, tex->retainCount());
}

// Every factory here returns null when it has nothing to show, instead of an empty sprite. Only
// create() without arguments yields an empty one, as the previous test shows.
TEST_F(SpriteTest, CreationFailsForFilesAndFramesThatCannotBeHad) {
    LogCapture::clear();
    std::string missing = dir.path() + "/none.png";
    EXPECT_EQ(nullptr, CCSprite::create(missing));
    EXPECT_TRUE(LogCapture::contains(missing));
    EXPECT_EQ(nullptr, CCSprite::createWithSpriteFrameName("nothing"));
    EXPECT_EQ(nullptr, CCSprite::createWithTexture(nullptr));
    EXPECT_EQ(nullptr, CCScale9Sprite::create(missing));
    EXPECT_EQ(nullptr, CCSpriteBatchNode::create(missing, 9));
}

TEST_F(SpriteTest, AnchorColourOpacityBlendAndDraw) {
    std::string png = dir.write("a.png", rgbaPng(8, 8));
    // A JPEG has no alpha channel, so its texture is not premultiplied and takes the other
    // blending path below.
    std::string jpg = dir.write("b.jpg", vorn_test::rgbJpeg(8, 8));
    CCSprite* s = CCSprite::create(png);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(CCPoint(0.5f, 0.5f), s->getAnchorPoint());
    s->setAnchorPoint(CCPoint(0, 1));
    EXPECT_TRUE(s->reinitWithFile(jpg));
    EXPECT_EQ(CCPoint(0, 1), s->getAnchorPoint());  // kept
    EXPECT_TRUE(s->initWithFile(png));
    EXPECT_EQ(CCPoint(0.5f, 0.5f), s->getAnchorPoint());  // a fresh init centres it

    // Premultiplied PNG: (ONE, ONE_MINUS_SRC_ALPHA) and colours times opacity.
    EXPECT_EQ(kCCBlendFuncPremultiplied(), s->getBlendFunc());
    EXPECT_TRUE(s->isOpacityModifyRGB());
    CCNodeRGBA* parent = CCNodeRGBA::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    parent->addChild(s);
    parent->setOpacity(102);
    parent->setColor(ccc3(255, 0, 255));
    // The parent's 102 of 255 is an opacity of 0.4. Alpha becomes 102, red is scaled with it, 255
    // x 0.4 = 102, and green is 0 from the parent's colour.
    EXPECT_EQ(102, s->getQuad().tl.colors.a);
    EXPECT_EQ(102, s->getQuad().tl.colors.r);
    EXPECT_EQ(0, s->getQuad().tl.colors.g);
    // A JPEG texture: straight alpha.
    s->setTexture(textures()->addImage(jpg));
    EXPECT_EQ(kCCBlendFuncAlpha(), s->getBlendFunc());
    // The parent's opacity is still 102, but with straight alpha it no longer scales the colour,
    // so red is back at 255.
    EXPECT_EQ(255, s->getQuad().tl.colors.r);
    // An override of updateBlendFunc keeps its own choice.
    OwnBlendSprite* own = new OwnBlendSprite();
    // The initialiser sets the blend through the virtual updateBlendFunc(), so the override
    // decides even though the PNG is premultiplied.
    own->initWithFile(png);
    EXPECT_EQ(ccBlendFuncMake(VORN_GL_ONE, VORN_GL_ONE), own->getBlendFunc());
    own->release();

    // Drawing logs one strip with the texture, the blend and the program.
    CCSprite* d = CCSprite::create(png);
    d->setPosition(100, 50);
    director->getRunningScene()->addChild(d);
    step();
    const CCDrawCall* call = nullptr;
    // The pointer refers to an entry of the log itself, so it is used up before the next step()
    // records a new frame.
    for (const CCDrawCall& c : CCDrawLog::entries())
        if (c.node == d) call = &c;
    ASSERT_NE(nullptr, call);
    EXPECT_EQ(d->getTexture()->getName(), call->texture);
    EXPECT_EQ(std::string(kCCShader_PositionTextureColor), call->program);
    ASSERT_EQ(4u, call->vertices.size());
    EXPECT_FLOAT_EQ(96, call->vertices[0].vertices.x);  // 100 - 8 × 0.5
    // 50 - 8 × 0.5. Logged vertices already include the node's position and anchor.
    EXPECT_FLOAT_EQ(46, call->vertices[0].vertices.y);
    d->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest));
    step();
    for (const CCDrawCall& c : CCDrawLog::entries()) {
        if (c.node == d) {
            EXPECT_EQ(std::string(kCCShader_PositionTextureColorAlphaTest), c.program);
        }
    }
}

TEST_F(SpriteTest, BatchNodeTakesSpritesOfItsTextureAndDrawsThemInOneCall) {
    std::string png = atlas();
    std::string other = dir.write("other.png", rgbaPng(4, 4));
    // The capacity of 2 is deliberately below the three sprites added next, so the atlas has to
    // grow.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::create(png, 2);
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(2u, batch->getTextureAtlas()->getCapacity());
    for (const char* name : {"plain", "turned", "trimmed"})
        batch->addChild(CCSprite::createWithSpriteFrameName(name));
    LogCapture::clear();
    // A batch draws with a single texture, so a child with another one is refused with a log line
    // and the count stays at 3.
    batch->addChild(CCSprite::create(other));
    EXPECT_TRUE(LogCapture::contains("texture"));
    EXPECT_EQ(3u, batch->getChildrenCount());
    // Only a lower bound, since the test does not fix how far the atlas grows.
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 3u);
    director->getRunningScene()->addChild(batch);
    step();
    int calls = 0;
    for (const CCDrawCall& c : CCDrawLog::entries())
        if (c.node == batch) {
            ++calls;
            EXPECT_EQ(18u, c.vertexCount);  // 3 quads of two triangles
            EXPECT_EQ(batch->getTexture()->getName(), c.texture);
        }
    EXPECT_EQ(1, calls);
    EXPECT_EQ(3u, batch->getTextureAtlas()->getTotalQuads());
}

TEST_F(SpriteTest, TextureAtlasInsertsResizesAndDrawsTheFirstQuads) {
    CCTexture2D* tex = textures()->addImage(dir.write("a.png", rgbaPng(4, 4)));
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(tex, 2);
    ASSERT_NE(nullptr, atlas);
    // The texture cache and the atlas hold one reference each.
    EXPECT_EQ(2u, tex->retainCount());
    ccV3F_C4B_T2F_Quad q[3];
    // The x values 1, 2 and 3 mark the quads so that their order can be read back after
    // insertions.
    for (int i = 0; i < 3; ++i) q[i].bl.vertices.x = float(i + 1);
    EXPECT_TRUE(atlas->insertQuad(q[0], 0));
    // Inserting at 0 pushes the first quad up to index 1, which makes the order 2, 1.
    EXPECT_TRUE(atlas->insertQuad(q[1], 0));  // in front
    EXPECT_FALSE(atlas->insertQuad(q[2], 1)); // full
    EXPECT_FLOAT_EQ(2, atlas->getQuads()[0].bl.vertices.x);
    EXPECT_FLOAT_EQ(1, atlas->getQuads()[1].bl.vertices.x);
    EXPECT_TRUE(atlas->resizeCapacity(3));
    // With room for a third, inserting at 1 shifts the later quad up again: 2, 3, 1.
    EXPECT_TRUE(atlas->insertQuad(q[2], 1));
    EXPECT_EQ(3u, atlas->getTotalQuads());
    EXPECT_FLOAT_EQ(3, atlas->getQuads()[1].bl.vertices.x);
    // Index 5 lies beyond the end of the three quads, so nothing is inserted.
    EXPECT_FALSE(atlas->insertQuad(q[2], 5));
    // No frame is stepped here, so the log is started by hand to hold just the one call below.
    CCDrawLog::beginFrame();
    atlas->drawNumberOfQuads(2);
    ASSERT_EQ(1u, CCDrawLog::entries().size());
    // Two quads of two triangles, six vertices each; the third quad is left out.
    EXPECT_EQ(12u, CCDrawLog::entries()[0].vertexCount);
    EXPECT_EQ(tex->getName(), CCDrawLog::entries()[0].texture);
    // Shrinking below the number of quads drops the surplus, so 3 quads become 1.
    atlas->resizeCapacity(1);
    EXPECT_EQ(1u, atlas->getTotalQuads());
    atlas->removeAllQuads();
    EXPECT_EQ(0u, atlas->getTotalQuads());
    EXPECT_EQ(1u, atlas->getCapacity());
}

TEST_F(SpriteTest, NineSlicePieceRectsForInsetsAndSizes) {
    CCTexture2D* tex = textures()->addImage(dir.write("panel.png", rgbaPng(64, 64)));
    struct Case {
        const char* what;
        CCRect rect;     // source rectangle in the texture
        // The centre piece, measured from the top left corner of `rect`; what remains around it
        // forms the caps.
        CCRect insets;
        CCSize preferred;
        // Expected: left/centre/right column widths and top/centre/bottom
        // row heights in node space; source column and row sizes.
        float dw[3], dh[3], sw[3], sh[3];
    };
    // In "uneven caps" the right cap is 40 - 6 - 30 = 4, so the centre stretches to 60 - 6 - 4 =
    // 50; the rows give 20 - 2 - 10 = 8 and 40 - 2 - 8 = 30. An empty inset rect splits the source
    // into thirds. When the size is below the sum of the caps, they shrink in proportion and the
    // centre vanishes: 10 wide against 10 + 10 gives 5, 0, 5. Insets that run past the source are
    // cut at its edge, so 5 + 50 within 20 leaves a centre of 15 and no right cap.
    const Case cases[] = {
        {"grow", CCRect(0, 0, 30, 30), CCRect(10, 10, 10, 10), CCSize(100, 50),
         {10, 80, 10}, {10, 30, 10}, {10, 10, 10}, {10, 10, 10}},
        {"uneven caps", CCRect(4, 8, 40, 20), CCRect(6, 2, 30, 10), CCSize(60, 40),
         {6, 50, 4}, {2, 30, 8}, {6, 30, 4}, {2, 10, 8}},
        {"zero insets: thirds", CCRect(0, 0, 30, 60), CCRect(), CCSize(30, 60),
         {10, 10, 10}, {20, 20, 20}, {10, 10, 10}, {20, 20, 20}},
        {"smaller than caps", CCRect(0, 0, 30, 30), CCRect(10, 10, 10, 10), CCSize(10, 40),
         {5, 0, 5}, {10, 20, 10}, {10, 10, 10}, {10, 10, 10}},
        {"insets clamped", CCRect(0, 0, 20, 20), CCRect(5, 5, 50, 50), CCSize(40, 40),
         {5, 35, 0}, {5, 35, 0}, {5, 15, 0}, {5, 15, 0}},
    };
    for (const Case& c : cases) {
        CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(tex, 9);
        CCScale9Sprite* s = CCScale9Sprite::create();
        ASSERT_TRUE(s->initWithBatchNode(batch, c.rect, c.insets)) << c.what;
        s->setPreferredSize(c.preferred);
        EXPECT_EQ(c.preferred, s->getContentSize()) << c.what;
        EXPECT_EQ(c.preferred, s->getPreferredSize()) << c.what;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // Pieces are numbered row by row from the top left, 0 to 8.
                const CCScale9Sprite::PieceRects& p = s->getPiece(row * 3 + col);
                std::string at = std::string(c.what) + " piece " + std::to_string(row * 3 + col);
                EXPECT_FLOAT_EQ(c.dw[col], p.node.size.width) << at;
                EXPECT_FLOAT_EQ(c.dh[row], p.node.size.height) << at;
                EXPECT_FLOAT_EQ(c.sw[col], p.texture.size.width) << at;
                EXPECT_FLOAT_EQ(c.sh[row], p.texture.size.height) << at;
                // Node space has y upwards, so an origin adds the rows below the piece; texture
                // space has y downwards and adds the rows above it. For the centre piece of
                // "uneven caps" this gives node (6, 8) and texture (4 + 6, 8 + 2) = (10, 10).
                float x = 0, y = 0, sx = c.rect.origin.x, sy = c.rect.origin.y;
                for (int i = 0; i < col; ++i) { x += c.dw[i]; sx += c.sw[i]; }
                for (int i = row + 1; i < 3; ++i) y += c.dh[i];  // rows below this one
                for (int i = 0; i < row; ++i) sy += c.sh[i];
                EXPECT_FLOAT_EQ(x, p.node.origin.x) << at;
                EXPECT_FLOAT_EQ(y, p.node.origin.y) << at;
                EXPECT_FLOAT_EQ(sx, p.texture.origin.x) << at;
                EXPECT_FLOAT_EQ(sy, p.texture.origin.y) << at;
            }
    }
    // One reference on the texture per nine-slice sprite, none for an empty one.
    unsigned int before = tex->retainCount();
    CCScale9Sprite* empty = CCScale9Sprite::create();
    EXPECT_EQ(CCSize(), empty->getContentSize());
    EXPECT_EQ(nullptr, empty->getTexture());
    CCScale9Sprite* one = CCScale9Sprite::create(dir.path() + "/panel.png", CCRect(0, 0, 30, 30), CCRect(10, 10, 10, 10));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(before + 1, tex->retainCount());
    EXPECT_EQ(CCRect(10, 10, 10, 10), one->getCapInsets());
    one->setCapInsets(CCRect(5, 5, 20, 20));
    // New insets take effect at once: the top left piece shrinks from 10 to 5 wide without another
    // setPreferredSize().
    EXPECT_FLOAT_EQ(5, one->getPiece(CCScale9Sprite::kTopLeft).node.size.width);
    // Drawing logs nine quads in one call.
    director->getRunningScene()->addChild(one);
    step();
    int calls = 0;
    for (const CCDrawCall& c : CCDrawLog::entries())
        if (c.node == one) {
            ++calls;
            // Nine quads of six vertices.
            EXPECT_EQ(54u, c.vertexCount);
        }
    EXPECT_EQ(1, calls);
}

TEST_F(SpriteTest, NineSliceOfARotatedFrameMapsPiecesIntoTheTurnedRect) {
    atlas();
    // The insets are given for the upright 10 x 24 frame, not for the way it is stored.
    CCScale9Sprite* s = CCScale9Sprite::createWithSpriteFrameName("turned", CCRect(2, 4, 6, 16));
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->isSpriteRectRotated());
    EXPECT_EQ(CCSize(10, 24), s->getContentSize());
    // The frame (10 x 24) is stored at (20, 0) turned: unrotated (u, v) is
    // texture (20 + 24 - v, u). The top-left piece (u 0..2, v 0..4) is at
    // x 40..44, y 0..2.
    const CCRect& tl = s->getPiece(CCScale9Sprite::kTopLeft).texture;
    EXPECT_EQ(CCRect(40, 0, 2, 4), tl);
    const CCRect& br = s->getPiece(CCScale9Sprite::kBottomRight).texture;
    // The bottom right piece is u 8..10, v 20..24, so it starts at x 20 + 24 - 24 = 20, y 8. As
    // with the top left one, the rect keeps the upright size 2 x 4 although the texels it covers
    // are 4 wide and 2 tall.
    EXPECT_EQ(CCRect(20, 8, 2, 4), br);
    // Keeping the preferred size across a re-initialisation with a frame.
    s->setPreferredSize(CCSize(50, 50));
    // A copy by value, taken before the new initialisation and applied again after it.
    CCSize kept = s->getPreferredSize();
    s->initWithSpriteFrameName("plain");
    s->setPreferredSize(kept);
    EXPECT_EQ(CCSize(50, 50), s->getContentSize());
    EXPECT_FALSE(s->isSpriteRectRotated());
}

TEST_F(SpriteTest, AsyncInitialisersGoThroughTheHookOnlyInAsyncMode) {
    std::string png = dir.write("late.png", rgbaPng(6, 6));
    std::string other = dir.write("other.png", rgbaPng(6, 6));
    Waiter* w = new Waiter();
    // No hook: ordinary initialisers, no callback.
    CCSprite* s = new CCSprite();
    EXPECT_TRUE(s->initWithFileAsync(png, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_NE(nullptr, s->getTexture());
    // Without a hook the file is read right away, so a missing one is reported as failure. A
    // deferred request returns true before the image has been looked at.
    EXPECT_FALSE(s->initWithFileAsync(dir.path() + "/missing.png", w, VORN_CALL_NODE(Waiter::done)));

    FakeHook hook;
    setAsyncImageHook(&hook);
    // A hook that is installed but not in asynchronous mode must behave like no hook at all.
    hook.mode = false;
    CCScale9Sprite* n = new CCScale9Sprite();
    EXPECT_TRUE(n->initWithFileAsync(other, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_NE(nullptr, n->getTexture());
    EXPECT_TRUE(hook.files.empty());

    // Mode on: a cached texture is still immediate; an uncached one is deferred.
    hook.mode = true;
    EXPECT_TRUE(s->initWithFileAsync(png, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_TRUE(hook.files.empty());
    CCTexture2D* shown = s->getTexture();
    // The extra reference keeps this texture valid for the comparison below, after the cache has
    // dropped it.
    shown->retain();
    // With the cache empty, the same path now counts as uncached and goes to the hook.
    textures()->removeAllTextures();
    // A fresh sprite starts empty and centred; a live one keeps what it shows.
    CCSprite* fresh = new CCSprite();
    EXPECT_TRUE(fresh->initWithFileAsync(png, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_EQ(nullptr, fresh->getTexture());
    EXPECT_EQ(CCPoint(0.5f, 0.5f), fresh->getAnchorPoint());
    s->setAnchorPoint(CCPoint(1, 1));
    EXPECT_TRUE(s->initWithFileAsync(png, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_EQ(shown, s->getTexture());
    EXPECT_EQ(CCPoint(1, 1), s->getAnchorPoint());
    CCScale9Sprite* fresh9 = new CCScale9Sprite();
    EXPECT_TRUE(fresh9->initWithFileAsync(other, w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_EQ(nullptr, fresh9->getTexture());
    EXPECT_EQ(CCPoint(0.5f, 0.5f), fresh9->getAnchorPoint());
    // One entry per deferred call, in order: the fresh sprite, the live sprite and the fresh
    // nine-slice sprite. The immediate loads before them left none.
    EXPECT_EQ((std::vector<std::string>{png, png, other}), hook.files);
    EXPECT_EQ(0u, textures()->count());  // nothing was loaded by the engine
    fresh->release();
    fresh9->release();
    shown->release();

    // Frame names: immediate when the frame is cached, deferred otherwise.
    EXPECT_TRUE(s->initWithSpriteFrameNameAsync("plain", w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_TRUE(n->initWithSpriteFrameNameAsync("plain", w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_EQ((std::vector<std::string>{"plain", "plain"}), hook.frames);
    atlas();
    EXPECT_TRUE(s->initWithSpriteFrameNameAsync("turned", w, VORN_CALL_NODE(Waiter::done)));
    EXPECT_TRUE(s->isTextureRectRotated());
    // Still 2: "turned" was in the frame cache after atlas() and was applied directly.
    EXPECT_EQ(2u, hook.frames.size());
    EXPECT_EQ(0, w->calls);  // the engine never calls back itself
    // The hook is a local object, so it has to be uninstalled before the test returns and destroys
    // it.
    setAsyncImageHook(nullptr);
    s->release();
    n->release();
    w->release();
}
