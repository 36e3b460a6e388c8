// The texture manager as scripts reach it (module UIInterface), through the
// real application host: created at start-up, one script object, pins and
// release passes.
#include <gtest/gtest.h>

#include "core/texture/TextureManger.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/ScriptHost.h"

namespace {

std::string png() {
    std::vector<unsigned char> px(4 * 4 * 4, 255);
    return vorn_test::encodePng8(4, 4, 4, px.data());
}

TEST(TextureScriptTest, ScriptsPinAndReleaseThroughTheManager) {
    vorn_test::ScriptHost host({{"scripts/main.lua", "mgr = TextureManger:getInstance()\n"},
                                {"images/a.png", png()},
                                {"images/b.png", png()}});
    EXPECT_TRUE(TextureManger::hasInstance());  // made at start-up
    EXPECT_EQ("true", host.eval("rawequal(mgr, TextureManger:getInstance())"));
    std::string a = host.resDir() + "/images/a.png";
    std::string b = host.resDir() + "/images/b.png";
    EXPECT_EQ("", host.run("CCTextureCache:sharedTextureCache():addImage('" + a + "')\n"
                           "CCTextureCache:sharedTextureCache():addImage('" + b + "')\n"
                           "mgr:cacheTextureWithImage('" + a + "')"));
    EXPECT_EQ("true", host.eval("mgr:isImageCached('" + a + "')"));
    EXPECT_EQ("1", host.eval("mgr:getCachedImageCount()"));
    EXPECT_EQ("", host.run("mgr:releaseUnusedTexture(true)"));
    EXPECT_EQ("2", host.eval("CCTextureCache:sharedTextureCache():count()"));
    host.step();
    // b was unused: released; a is pinned: kept.
    EXPECT_EQ("1", host.eval("CCTextureCache:sharedTextureCache():count()"));
    EXPECT_EQ("false", host.eval("CCTextureCache:sharedTextureCache():textureForKey('" + b + "') ~= nil"));
    EXPECT_EQ("0", host.eval("mgr:getFrameCacheRetainCount('" + a + "')"));
    EXPECT_NE("", host.run("mgr:isImageCached(nil)"));  // refused with the argument error
}

}  // namespace
