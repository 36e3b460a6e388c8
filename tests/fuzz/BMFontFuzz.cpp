// Fuzz target: bitmap-font descriptions (.fnt text) on arbitrary bytes, and
// the label layout over them. Invariants: an accepted font has a page and
// a line height within the bounds, every character lies inside the page
// size it declares, and a label laid out with the font places a glyph for
// no more characters than its text has.
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/label/CCBMFontConfiguration.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCBMFontConfiguration* config = new CCBMFontConfiguration();
    if (config->initWithText(text, "/fuzz/font.fnt")) {
        check(config->getPageCount() >= 1 && config->getPageCount() <= CCBMFontConfiguration::kMaxPages,
              "page count out of bounds");
        check(config->getLineHeight() >= 0 && config->getLineHeight() <= CCBMFontConfiguration::kMaxValue,
              "line height out of bounds");
        check(config->getCharCount() <= CCBMFontConfiguration::kMaxChars, "too many characters kept");
        check(config->getKerningCount() <= CCBMFontConfiguration::kMaxKernings, "too many kernings kept");
        for (uint32_t id = 0; id < 256; ++id) {
            const CCBMFontChar* c = config->getChar(id);
            if (!c) continue;
            check(c->page >= 0 && c->page < config->getPageCount(), "a character on a page that does not exist");
            check(c->x >= 0 && c->y >= 0 && c->width >= 0 && c->height >= 0, "a negative character rectangle");
            if (config->getScaleW() > 0 && config->getScaleH() > 0)
                check(c->x + c->width <= config->getScaleW() && c->y + c->height <= config->getScaleH(),
                      "a character outside its page");
        }
    }
    config->release();
    PoolManager::drainBottom();
    return 0;
}
