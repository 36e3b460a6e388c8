/*
 * Gives each test a freshly reset engine with a view, an empty scene and log capture, then undoes
 * this in TearDown. Time moves only when a test calls step(), so frame-driven work such as load
 * callbacks happens at a known point. The image helpers derive pixels from their arguments, so
 * tests can compute expected values, and the plist helpers nest: frame entries are joined, wrapped
 * as an atlas and then as a document.
 */
#pragma once
// Shared by the texture suites: a running director on the shared GL view,
// generated PNG/JPEG/atlas files in a temporary folder, and a teardown that
// resets the engine (the texture and sprite-frame caches purge with it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

namespace vorn_test {

// RGBA pixels where pixel (x, y) is (x, y, seed, alpha).
inline std::string rgbaPng(int w, int h, unsigned char seed = 7, unsigned char alpha = 255) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other from the top, four bytes per pixel: with w = 8, pixel (3, 2)
            // starts at (2 * 8 + 3) * 4 = 76.
            unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Coordinates are stored in one byte, so they repeat beyond 255.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = seed;
            p[3] = alpha;
        }
    return encodePng8(w, h, 4, px.data());
}

// Every channel is 128, an even grey without alpha.
inline std::string rgbJpeg(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3, 128);
    return encodeJpeg(w, h, 3, px.data());
}

// A plist document around a dictionary body.
inline std::string plist(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           dictBody + "</dict></plist>\n";
}

// A format-2 frame entry.
inline std::string frame2(const std::string& name, int x, int y, int w, int h, bool rotated = false) {
    // frame2("a", 1, 2, 3, 4) gives the frame {{1,2},{3,4}}, offset {0,0} and source size {3,4},
    // meaning an untrimmed sprite. The name goes in unescaped, so it must not contain XML special
    // characters.
    return "<key>" + name + "</key><dict><key>frame</key><string>{{" + std::to_string(x) + "," +
           std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) +
           "}}</string><key>offset</key><string>{0,0}</string><key>rotated</key>" +
           (rotated ? "<true/>" : "<false/>") + "<key>sourceSize</key><string>{" + std::to_string(w) + "," +
           std::to_string(h) + "}</string></dict>";
}

// Takes frame2 entries simply joined together; the metadata names the format that matches their
// layout.
inline std::string atlas2(const std::string& frames) {
    return plist("<key>frames</key><dict>" + frames +
                 "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict>");
}

class TextureFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    // The reset comes first so that nothing from an earlier test remains. Log capture starts last,
    // so messages from setting up the scene are not in it.
    void SetUp() override {
        resetEngineState();
        view = engine::CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        director->setOpenGLView(view);
        director->runWithScene(engine::CCScene::create());
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
    }
    void TearDown() override {
        engine::LogCapture::stop();
        engine::LogCapture::setEcho(true);
        resetEngineState();
    }
    void step(int frames = 1) {
        // The step length is fixed, so 60 calls make one second however long the test really
        // takes.
        for (int i = 0; i < frames; ++i) director->stepFrame(kDt);
    }

    TempDir dir;
    // Fetched when the fixture is constructed and used by tests even after purgeDirector(), so it
    // relies on the director object outliving a purge.
    engine::CCDirector* director = engine::CCDirector::sharedDirector();
    engine::CCGLView* view = nullptr;
};

}  // namespace vorn_test
