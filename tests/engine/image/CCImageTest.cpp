/*
 * Encodes known images in memory, decodes them with CCImage and compares pixels, sizes and log
 * lines. Much of the pixel data comes from pattern(), so a test can work out the expected bytes
 * without a stored image file; damaged inputs are cut or patched from such encodings. Refused
 * inputs are checked to leave the image empty, and the fixture captures the log between SetUp and
 * TearDown so that the reason given can be checked too. For the size bounds, allocation hooks of
 * the sanitizer runtime also measure how much a refused decode asks for, through two atomics
 * shared by the process.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCImage.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/TestSupport.h"

using engine::CCImage;
using engine::LogCapture;
using vorn_test::PngLayout;

namespace {

std::string loggedText() {
    std::string all;
    for (const engine::LogLine& l : LogCapture::lines()) all += l.text + "\n";
    return all;
}

// A view into the string, not a copy: the string has to live and stay unchanged while the pointer
// is used. The length must be passed beside it, because image data can hold zero bytes.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Distinct values per pixel and channel, so a wrong stride or channel order
// shows.
std::vector<unsigned char> pattern(int w, int h, int channels) {
    std::vector<unsigned char> p(size_t(w) * h * channels);
    // Byte 1 is 37 and byte 7 is 259 + 1 = 260, kept as 4. The values depend on nothing but the
    // index, so two calls with the same size give equal pixels.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xFF);
    return p;
}

// The largest single allocation of the process while a function runs, as
// the sanitizer runtime reports every allocation to its hooks (the test
// suites are built with AddressSanitizer or ThreadSanitizer).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
// The hooks stay installed for the rest of the process, so this flag limits the measuring to the
// call under test.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
// Runs as part of the allocation itself, on whichever thread makes it, so it must not allocate and
// touches nothing but the two atomics.
void onMalloc(const volatile void*, size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange loads the current maximum into seen, so the loop goes on only while size
    // is still larger. Of 100 and 300 arriving together, 300 remains in either order.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
void onFree(const volatile void*) {}
bool allocationsWatched() {
    // The symbol is weak: without a sanitizer runtime its address is null, which has to be tested
    // before the call. The static local makes the installation happen once, at the first call, and
    // keeps its outcome.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
template <class F>
size_t largestAllocation(F fn) {
    // The maximum is reset before the flag goes up, and the flag goes down before the result is
    // read. Allocations of other threads in that time count too. Without installed hooks the
    // result is 0, which means not measured rather than small.
    g_largest = 0;
    g_watching = true;
    fn();
    g_watching = false;
    return g_largest;
}

class CCImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::setEcho(true);
        LogCapture::stop();
        // Drops the shared CCFileUtils, so that a search path added by one test does not reach the
        // next.
        engine::CCFileUtils::purgeFileUtils();
    }
    static void expectEmpty(const CCImage& img) {
        EXPECT_FALSE(img.isValid());
        EXPECT_EQ(0, img.getWidth());
        EXPECT_EQ(0, img.getHeight());
        EXPECT_EQ(0, img.getBytesPerPixel());
        EXPECT_EQ(nullptr, img.getData());
        EXPECT_EQ(0u, img.getDataLen());
    }
};

// The writer's input beside the decoder's expected output. expected holds width * height * bpp
// bytes without padding, while layout.rows holds the packed form of the file, which can differ in
// depth and channels.
struct PngCase {
    const char* name;
    PngLayout layout;
    int bpp;                              // after decoding
    std::vector<unsigned char> expected;  // decoded pixels
};

std::vector<PngCase> pngCases() {
    std::vector<PngCase> cases;
    const int w = 7, h = 5;  // odd sizes: packed rows end mid-byte
    for (int channels = 1; channels <= 4; ++channels) {
        static const char* names[] = {"", "grey8", "greyAlpha8", "rgb8", "rgba8"};
        static const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
        PngCase c;
        c.name = names[channels];
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colourType = types[channels];
        c.layout.rows = pattern(w, h, channels);
        c.bpp = channels;
        c.expected = c.layout.rows;
        cases.push_back(c);
    }
    {  // interlaced RGB decodes to the same pixels
        // cases[2] is the rgb8 case, as the loop above stored 1 to 4 channels at 0 to 3. A case
        // added before that loop would break this.
        PngCase c = cases[2];
        c.name = "rgb8Interlaced";
        c.layout.interlaced = true;
        cases.push_back(c);
    }
    {  // 16-bit RGB: the high byte of every sample
        PngCase c;
        c.name = "rgb16";
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colourType = PNG_COLOR_TYPE_RGB;
        c.layout.bitDepth = 16;
        std::vector<unsigned char> hi = pattern(w, h, 3);
        for (size_t i = 0; i < hi.size(); ++i) {
            c.layout.rows.push_back(hi[i]);
            // The low byte is the complement of the high one, so a decoder that rounds or takes
            // the wrong byte shows. The second sample is 37 and 218, or 9690: dropping the low
            // byte gives 37, while 9690 / 257 rounds to 38.
            c.layout.rows.push_back(static_cast<unsigned char>(0xFF - hi[i]));
        }
        c.bpp = 3;
        c.expected = hi;
        cases.push_back(c);
    }
    {  // 1-bit grey widens to 0 / 255
        PngCase c;
        c.name = "grey1";
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colourType = PNG_COLOR_TYPE_GRAY;
        c.layout.bitDepth = 1;
        for (int y = 0; y < h; ++y) {
            unsigned char row = 0;
            for (int x = 0; x < w; ++x) {
                bool on = (x + y) % 3 == 0;
                // The leftmost pixel is the top bit. In row 0 the pixels 0, 3 and 6 are on, which
                // gives 0x80 + 0x10 + 0x02 = 0x92. One byte holds the row as long as w is at most
                // 8.
                if (on) row |= static_cast<unsigned char>(0x80 >> x);
                c.expected.push_back(on ? 255 : 0);
            }
            c.layout.rows.push_back(row);
        }
        c.bpp = 1;
        cases.push_back(c);
    }
    {  // palette without transparency: RGB; with tRNS: RGBA
        PngCase c;
        c.name = "palette4";
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colourType = PNG_COLOR_TYPE_PALETTE;
        c.layout.bitDepth = 4;
        c.layout.palette = {{10, 20, 30}, {200, 127, 128}, {0, 255, 1}};
        for (int y = 0; y < h; ++y) {
            std::vector<unsigned char> idx;
            for (int x = 0; x < w; ++x) idx.push_back(static_cast<unsigned char>((x * 2 + y) % 3));
            // Two pixels to a byte, the left one in the high half. Row 0 has the indices 0 2 1 0 2
            // 1 0 and packs to 02 10 21 00; the seventh pixel leaves the low half of its byte
            // unused.
            for (int x = 0; x < w; x += 2)
                c.layout.rows.push_back(static_cast<unsigned char>((idx[x] << 4) | (x + 1 < w ? idx[x + 1] : 0)));
            for (int x = 0; x < w; ++x) {
                const png_color& col = c.layout.palette[idx[x]];
                c.expected.insert(c.expected.end(), {col.red, col.green, col.blue});
            }
        }
        c.bpp = 3;
        cases.push_back(c);

        PngCase t = c;
        t.name = "palette4Transparent";
        t.layout.paletteAlpha = {0, 128};  // the third entry stays opaque
        t.expected.clear();
        // Finds each pixel's palette entry again by its colour, which works because the three
        // colours differ. The colour (0, 255, 1) is entry 2, past the two alpha values given, so
        // its alpha is 255.
        for (size_t i = 0; i < c.expected.size(); i += 3) {
            t.expected.insert(t.expected.end(), c.expected.begin() + long(i), c.expected.begin() + long(i) + 3);
            unsigned char alpha = 255;
            for (size_t k = 0; k < c.layout.palette.size(); ++k) {
                const png_color& col = c.layout.palette[k];
                if (col.red == c.expected[i] && col.green == c.expected[i + 1] && col.blue == c.expected[i + 2])
                    alpha = k < t.layout.paletteAlpha.size() ? t.layout.paletteAlpha[k] : 255;
            }
            t.expected.push_back(alpha);
        }
        t.bpp = 4;
        cases.push_back(t);
    }
    {  // grey with a transparent key: grey + alpha
        PngCase c;
        c.name = "grey8Key";
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colourType = PNG_COLOR_TYPE_GRAY;
        c.layout.rows = pattern(w, h, 1);
        c.layout.greyKey = true;
        // The fourth pixel's value, 3 * 37 = 111, becomes the key. Transparency goes by value, so
        // any other pixel of 111 would be expected transparent as well.
        c.layout.greyKeyValue = c.layout.rows[3];
        for (unsigned char v : c.layout.rows) c.expected.insert(c.expected.end(), {v, static_cast<unsigned char>(v == c.layout.rows[3] ? 0 : 255)});
        c.bpp = 2;
        cases.push_back(c);
    }
    return cases;
}

TEST_F(CCImageTest, PngLayoutsDecodeToEightBitChannels) {
    for (const PngCase& c : pngCases()) {
        SCOPED_TRACE(c.name);
        std::string file = vorn_test::encodePng(c.layout);
        ASSERT_FALSE(file.empty());
        CCImage img;
        ASSERT_TRUE(img.initWithImageData(bytes(file), file.size()));
        EXPECT_EQ(CCImage::Format::Png, img.getFormat());
        EXPECT_EQ(c.layout.width, img.getWidth());
        EXPECT_EQ(c.layout.height, img.getHeight());
        EXPECT_EQ(c.bpp, img.getBytesPerPixel());
        EXPECT_EQ(8, img.getBitsPerComponent());
        EXPECT_EQ(c.bpp == 2 || c.bpp == 4, img.hasAlpha());
        ASSERT_EQ(c.expected.size(), img.getDataLen());
        EXPECT_EQ(c.expected, std::vector<unsigned char>(img.getData(), img.getData() + img.getDataLen()));
    }
}

TEST_F(CCImageTest, JpegGreyAndColour) {
    const int w = 33, h = 17;  // not a multiple of the 8 x 8 blocks
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        // Flat halves: lossy coding keeps flat areas within a few levels.
        std::vector<unsigned char> px(size_t(w) * h * components);
        // The halves meet at column 16, a multiple of 8, so no 8 x 8 block of samples holds both
        // values. On the left the channels are 40, 100 and 160, on the right 220, 170 and 120.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < components; ++k)
                    px[(size_t(y) * w + x) * components + k] = static_cast<unsigned char>(x < 16 ? 40 + 60 * k : 220 - 50 * k);
        std::string file = vorn_test::encodeJpeg(w, h, components, px.data(), 100);
        CCImage img;
        ASSERT_TRUE(img.initWithImageData(bytes(file), file.size()));
        EXPECT_EQ(CCImage::Format::Jpeg, img.getFormat());
        EXPECT_EQ(w, img.getWidth());
        EXPECT_EQ(h, img.getHeight());
        EXPECT_EQ(components, img.getBytesPerPixel());
        EXPECT_FALSE(img.hasAlpha());
        ASSERT_EQ(px.size(), img.getDataLen());
        // Keeps the single largest deviation, so one bad pixel cannot be averaged away. Column 32
        // lies in the last block, of which the image fills just one column.
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x : {0, 5, 10, 24, 32})  // away from the edge between the halves
                for (int k = 0; k < components; ++k) {
                    size_t i = (size_t(y) * w + x) * components + k;
                    worst = std::max(worst, std::abs(int(img.getData()[i]) - int(px[i])));
                }
        EXPECT_LE(worst, 4);
    }
}

TEST_F(CCImageTest, FormatComesFromTheBytesNotTheName) {
    vorn_test::TempDir dir;
    std::vector<unsigned char> rgb = pattern(4, 3, 3);
    std::string png = vorn_test::encodePng8(4, 3, 3, rgb.data());
    std::string jpg = vorn_test::encodeJpeg(4, 3, 3, rgb.data());
    // The extension and the bytes contradict each other in the first two files, and the third has
    // no extension. Pixels are compared for a PNG alone, since JPEG does not give back the exact
    // values.
    std::string pngAsJpg = dir.write("a.jpg", png);
    std::string jpgAsPng = dir.write("b.png", jpg);
    std::string noExtension = dir.write("c", png);

    CCImage a, b, c;
    ASSERT_TRUE(a.initWithImageFile(pngAsJpg));
    EXPECT_EQ(CCImage::Format::Png, a.getFormat());
    EXPECT_EQ(rgb, std::vector<unsigned char>(a.getData(), a.getData() + a.getDataLen()));
    ASSERT_TRUE(b.initWithImageFile(jpgAsPng));
    EXPECT_EQ(CCImage::Format::Jpeg, b.getFormat());
    ASSERT_TRUE(c.initWithImageFile(noExtension));
    EXPECT_EQ(CCImage::Format::Png, c.getFormat());
}

TEST_F(CCImageTest, RelativeNamesGoThroughTheSearchPaths) {
    vorn_test::TempDir dir;
    std::vector<unsigned char> grey = pattern(3, 2, 1);
    dir.write("maps/m.png", vorn_test::encodePng8(3, 2, 1, grey.data()));
    engine::CCFileUtils::sharedFileUtils()->addSearchPath(dir.path() + "/maps");
    CCImage img;
    ASSERT_TRUE(img.initWithImageFile("m.png"));
    EXPECT_EQ(3, img.getWidth());
    EXPECT_EQ(grey, std::vector<unsigned char>(img.getData(), img.getData() + img.getDataLen()));
}

TEST_F(CCImageTest, UnreadableAndBrokenFilesGiveAnEmptyImage) {
    std::vector<unsigned char> rgb = pattern(16, 16, 3);
    std::string png = vorn_test::encodePng8(16, 16, 3, rgb.data());
    std::string jpg = vorn_test::encodeJpeg(16, 16, 3, rgb.data());
    std::vector<unsigned char> cmykPixels = pattern(16, 16, 4);
    std::string cmyk = vorn_test::encodeJpeg(16, 16, 4, cmykPixels.data());
    std::string badCrc = png;
    // The CRC begins at 29: 8 bytes of signature, 4 of length, 4 of type and 13 of header data
    // come before it.
    badCrc[29] ^= 0x01;  // the IHDR chunk's CRC
    std::string hugeHeader = png;
    // IHDR width 100000: refused before anything is allocated.
    hugeHeader[16] = 0; hugeHeader[17] = 0x01; hugeHeader[18] = char(0x86); hugeHeader[19] = char(0xA0);
    // The CRC is made to fit the changed width, so that the refusal comes from the size and not
    // from a CRC error. It covers 4 bytes of type and 13 of data from offset 12, and PNG stores it
    // high byte first.
    uLong crc = crc32(0, bytes(hugeHeader) + 12, 17);  // chunk type and data
    for (int k = 0; k < 4; ++k) hugeHeader[29 + k] = char((crc >> (24 - 8 * k)) & 0xFF);
    // The IEND chunk takes 12 bytes, so pngWithoutEnd still has all its pixel data and is refused
    // all the same. An empty text fails at the format check, like the plain words after it.
    struct Case {
        const char* name;
        std::string data;
        const char* logText;
    } cases[] = {
        {"empty", "", "unsupported image format"},
        {"text", "hello, this is not an image at all", "unsupported image format"},
        {"pngSignatureOnly", png.substr(0, 8), "PNG decode failed"},
        {"pngHalf", png.substr(0, png.size() / 2), "PNG decode failed"},
        {"pngWithoutEnd", png.substr(0, png.size() - 12), "PNG decode failed"},
        {"pngBadCrc", badCrc, "PNG decode failed"},
        {"pngHugeHeader", hugeHeader, "PNG image size 100000x16 is beyond the bounds"},
        {"jpegMarkerOnly", jpg.substr(0, 3), "JPEG decode failed"},
        {"jpegHalf", jpg.substr(0, jpg.size() / 2), "JPEG decode failed"},
        {"jpegCmyk", cmyk, "unsupported JPEG colour space"},
    };
    vorn_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::clear();
        CCImage mem;
        EXPECT_FALSE(mem.initWithImageData(bytes(c.data), c.data.size()));
        expectEmpty(mem);
        EXPECT_TRUE(LogCapture::contains(c.logText)) << loggedText();

        std::string path = dir.write(std::string(c.name) + ".png", c.data);
        CCImage file;
        EXPECT_FALSE(file.initWithImageFile(path));
        expectEmpty(file);
        EXPECT_TRUE(LogCapture::contains("cannot decode image " + path));
    }

    LogCapture::clear();
    // A file that cannot be read gives another message than one that cannot be decoded. The empty
    // name and the null pointer with a length of 10 have to be refused as well.
    CCImage missing;
    EXPECT_FALSE(missing.initWithImageFile(dir.path() + "/nothing.png"));
    expectEmpty(missing);
    EXPECT_TRUE(LogCapture::contains("cannot read image"));
    EXPECT_FALSE(missing.initWithImageFile(""));
    EXPECT_FALSE(missing.initWithImageData(nullptr, 10));
}

// libjpeg goes on after corrupt data with a warning and invents the pixels
// it could not decode; every such warning fails the decode.
TEST_F(CCImageTest, CorruptJpegDataFailsTheDecode) {
    std::vector<unsigned char> rgb = pattern(64, 48, 3);
    const std::string jpg = vorn_test::encodeJpeg(64, 48, 3, rgb.data());
    const std::string progressive =
        vorn_test::encodeJpeg(64, 48, 3, rgb.data(), 95, vorn_test::JpegScans::Progressive);
    const std::string eoi = "\xFF\xD9";
    // Cuts a file off keep bytes into its scan data and ends it with a proper end marker, so that
    // what is missing is coded data. The two bytes after the marker hold the header length, high
    // byte first, counting themselves: with 12, the data starts at sos + 14. The uint8_t casts
    // keep bytes above 127 from turning negative.
    auto scanCut = [&](const std::string& file, size_t keep) {
        size_t sos = vorn_test::findJpegMarker(file, 0xDA);
        size_t data = sos + 2 + ((size_t(uint8_t(file[sos + 2])) << 8) | uint8_t(file[sos + 3]));
        return file.substr(0, data + keep) + eoi;
    };
    std::string flipped = jpg;
    // A run of 0xFF 0x00 pairs stuffed into the entropy-coded data: codes
    // that cannot be decoded.
    size_t sos = vorn_test::findJpegMarker(jpg, 0xDA);
    // A three-channel scan header ends at sos + 14, so starting at 20 leaves it whole. In coded
    // data FF 00 stands for a data byte FF; the 0 is needed, since another byte there could be
    // taken for a marker.
    for (size_t i = sos + 20; i < sos + 60; i += 2) {
        flipped[i] = char(0xFF);
        flipped[i + 1] = 0;
    }
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"scanCutTo4Bytes", scanCut(jpg, 4)},
        {"progressiveFirstScanCutTo4Bytes", scanCut(progressive, 4)},
        {"extraneousBytesBeforeTheEnd", jpg.substr(0, jpg.size() - 2) + "\x12\x34\x56" + eoi},
        {"undecodableCodes", flipped},
        {"truncatedWithoutEnd", jpg.substr(0, jpg.size() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::clear();
        CCImage img;
        EXPECT_FALSE(img.initWithImageData(bytes(c.data), c.data.size()));
        expectEmpty(img);
        EXPECT_TRUE(LogCapture::contains("JPEG decode failed")) << loggedText();
    }
    // The intact files still decode.
    for (const std::string* good : {&jpg, &progressive}) {
        CCImage img;
        EXPECT_TRUE(img.initWithImageData(bytes(*good), good->size()));
    }
}

// Images beyond the bounds are refused from the size in their header,
// before anything of that size is allocated or decoded: the files below
// carry the pixels of a 16 x 16 image, so decoding them would fail on the
// data instead (with another log line).
TEST_F(CCImageTest, ImagesBeyondTheSizeBoundsAreRefusedFromTheHeader) {
    std::vector<unsigned char> rgb = pattern(16, 16, 3);
    const std::string png = vorn_test::encodePng8(16, 16, 3, rgb.data());
    const std::string jpg = vorn_test::encodeJpeg(16, 16, 3, rgb.data());
    const std::string progressive = vorn_test::encodeJpeg(16, 16, 3, rgb.data(), 95, vorn_test::JpegScans::Progressive);
    // The sizes below are written for these bounds. Changing either constant fails here first, as
    // a sign that the cases need adapting.
    ASSERT_EQ(8192, CCImage::kMaxSide);
    ASSERT_EQ(uint64_t(4096) * 4096, CCImage::kMaxPixels);
    // 8193 x 1 breaks the side bound alone, with few pixels. 4097 x 4096 is 16781312 pixels
    // against 16777216 allowed, and 8192 x 2049 is 16785408, with both sides within their limit.
    struct Case {
        const char* name;
        std::string data;
        const char* logText;
    } cases[] = {
        {"pngWide", vorn_test::withPngSize(png, 8193, 1), "PNG image size 8193x1 is beyond the bounds"},
        {"pngTall", vorn_test::withPngSize(png, 2, 8193), "PNG image size 2x8193 is beyond the bounds"},
        {"pngTooManyPixels", vorn_test::withPngSize(png, 4097, 4096), "PNG image size 4097x4096 is beyond the bounds"},
        {"pngFullSideTooManyPixels", vorn_test::withPngSize(png, 8192, 2049), "PNG image size 8192x2049 is beyond"},
        {"jpegWide", vorn_test::withJpegSize(jpg, 8193, 1), "JPEG image size 8193x1 is beyond the bounds"},
        {"jpegTooManyPixels", vorn_test::withJpegSize(jpg, 4097, 4097), "JPEG image size 4097x4097 is beyond"},
        {"progressiveJpeg16384", vorn_test::withJpegSize(progressive, 16384, 16384),
         "JPEG image size 16384x16384 is beyond the bounds"},
        {"progressiveJpegFullSides", vorn_test::withJpegSize(progressive, 8192, 8192), "JPEG image size 8192x8192 is beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        LogCapture::clear();
        CCImage img;
        size_t largest = largestAllocation([&] { EXPECT_FALSE(img.initWithImageData(bytes(c.data), c.data.size())); });
        expectEmpty(img);
        EXPECT_TRUE(LogCapture::contains(c.logText)) << loggedText();
        EXPECT_FALSE(LogCapture::contains("decode failed")) << loggedText();
        if (allocationsWatched()) {
            // 1 MiB is far less than the larger images would take: 4097 x 4096 pixels in RGB are
            // about 48 MiB.
            EXPECT_LT(largest, size_t(1) << 20);
        }
    }
}

// A chunk's declared length is no reason to allocate that much: libpng
// only warns about lengths beyond its chunk limit and then allocates them.
TEST_F(CCImageTest, AChunkLengthDoesNotMakeThePngDecoderAllocateIt) {
    if (!allocationsWatched()) GTEST_SKIP() << "needs a sanitizer runtime's allocation hooks";
    std::vector<unsigned char> rgb = pattern(6, 4, 3);
    const std::string png = vorn_test::encodePng8(6, 4, 3, rgb.data());
    // IHDR is 4 bytes of length, 4 of type, 13 of data and 4 of CRC, so the inserted chunk starts
    // at offset 33.
    const size_t afterHeader = 8 + 25;  // signature, IHDR chunk
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP"}) {
        SCOPED_TRACE(type);
        // 944 MiB declared, 12 bytes present.
        std::string bomb = png.substr(0, afterHeader) + std::string("\x3B\x00\x00\x0C", 4) + type + "Comment\0seed";
        CCImage img;
        size_t largest = largestAllocation([&] { EXPECT_FALSE(img.initWithImageData(bytes(bomb), bomb.size())); });
        expectEmpty(img);
        EXPECT_LE(largest, size_t(16) << 20);
    }
    // A whole file still decodes, with its text chunk.
    CCImage img;
    EXPECT_LT(largestAllocation([&] { EXPECT_TRUE(img.initWithImageData(bytes(png), png.size())); }), size_t(1) << 20);
}

// Right at the bounds, images decode: a full side, all the pixels, and a
// progressive colour JPEG of all the pixels (whose decoder keeps every
// coefficient in memory).
TEST_F(CCImageTest, ImagesAtTheSizeBoundsDecode) {
    // 8192 x 2048 and 4096 x 4096 both give exactly the 16777216 pixels allowed, so a bounds check
    // with >= in place of > would refuse them.
    struct Case {
        const char* name;
        int width, height, channels;
        bool jpeg;
    } cases[] = {
        {"pngFullSide", 8192, 1, 4, false},
        {"pngAllPixels", 8192, 2048, 1, false},
        {"progressiveJpegAllPixels", 4096, 4096, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> px(size_t(c.width) * c.height * c.channels);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((i / 4096) * 16);
        std::string file = c.jpeg ? vorn_test::encodeJpeg(c.width, c.height, c.channels, px.data(), 75,
                                                          vorn_test::JpegScans::Progressive)
                                  : vorn_test::encodePng8(c.width, c.height, c.channels, px.data());
        LogCapture::clear();
        CCImage img;
        ASSERT_TRUE(img.initWithImageData(bytes(file), file.size())) << loggedText();
        EXPECT_EQ(c.width, img.getWidth());
        EXPECT_EQ(c.height, img.getHeight());
        EXPECT_EQ(size_t(c.width) * c.height * c.channels, img.getDataLen());
    }
}

// A progressive JPEG may not keep the decoder going with scan after scan.
TEST_F(CCImageTest, ProgressiveJpegsBeyondTheScanBoundAreRefused) {
    std::vector<unsigned char> rgb = pattern(32, 16, 3);
    std::vector<unsigned char> grey = pattern(32, 16, 1);
    // The colour file repeats the scans for its three channels: 3 * 127 = 381 is past the bound of
    // 256, while the one grey channel with 127 stays under it.
    const std::string many = vorn_test::encodeJpeg(32, 16, 3, rgb.data(), 95, vorn_test::JpegScans::ManyProgressive);
    const std::string within = vorn_test::encodeJpeg(32, 16, 1, grey.data(), 95, vorn_test::JpegScans::ManyProgressive);
    ASSERT_EQ(256, CCImage::kMaxJpegScans);
    CCImage img;
    EXPECT_FALSE(img.initWithImageData(bytes(many), many.size()));  // 381 scans
    expectEmpty(img);
    EXPECT_TRUE(LogCapture::contains("JPEG decode failed: more than 256 scans")) << loggedText();
    EXPECT_TRUE(img.initWithImageData(bytes(within), within.size())) << loggedText();  // 127 scans
    EXPECT_EQ(32, img.getWidth());
}

TEST_F(CCImageTest, AFailedDecodeClearsAnEarlierImage) {
    std::vector<unsigned char> rgb = pattern(4, 4, 3);
    std::string png = vorn_test::encodePng8(4, 4, 3, rgb.data());
    CCImage img;
    ASSERT_TRUE(img.initWithImageData(bytes(png), png.size()));
    // 20 bytes are the 12-byte IEND chunk and 8 bytes of what stands before it. The header is
    // still whole, so the decoder fails late, after it has read a valid size.
    std::string cut = png.substr(0, png.size() - 20);
    EXPECT_FALSE(img.initWithImageData(bytes(cut), cut.size()));
    expectEmpty(img);
    EXPECT_TRUE(img.initWithImageData(bytes(png), png.size()));
    EXPECT_EQ(4, img.getWidth());
}

// Loader threads and the main thread decode at the same time.
TEST_F(CCImageTest, ConcurrentDecodes) {
    std::vector<unsigned char> rgba = pattern(64, 48, 4);
    std::vector<unsigned char> grey = pattern(64, 48, 1);
    const std::string png = vorn_test::encodePng8(64, 48, 4, rgba.data());
    const std::string jpg = vorn_test::encodeJpeg(64, 48, 1, grey.data());
    const std::string broken = png.substr(0, png.size() / 3);
    // The threads count their failures and the main thread checks the sum after the joins, which
    // also keep the captured locals alive until the last thread is done.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                CCImage a, b, c;
                // Each step runs only if the one before it succeeded, so the pixels are read from
                // a filled image. The broken file takes the error path while other threads may be
                // decoding good ones. The images belong to one pass of the loop; the threads share
                // the encoded strings and the expected pixels, which none of them changes.
                bool ok = a.initWithImageData(bytes(png), png.size()) &&
                          std::equal(rgba.begin(), rgba.end(), a.getData()) &&
                          b.initWithImageData(bytes(jpg), jpg.size()) && b.getBytesPerPixel() == 1 &&
                          !c.initWithImageData(bytes(broken), broken.size());
                if (!ok) failures.fetch_add(1);
            }
            (void)t;
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace
