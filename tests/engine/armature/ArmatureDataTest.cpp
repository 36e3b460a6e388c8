// Armature files: the JSON and XML forms give equal data, the format
// document's examples hold, malformed files are refused with a log line
// naming the file and the fault, and the data manager's synchronous side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCArmatureDataReader.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Checks the armature readers and the shared data manager from the outside. Texts go straight into
// parseJson and parseXml, or are written to a temporary directory and handed to the manager by
// path. The direct tests look at the parsed records and the error text, the others at the
// manager's answers and the log lines captured meanwhile. Manager and log capture are global
// state, so the fixture starts the capture before a test body and purges the manager after it.
class ArmatureDataTest : public ::testing::Test {
protected:
    // Capture starts before the body so that a test can count the lines its own calls log. Echo is
    // off because refused files log on purpose and would otherwise clutter the test output.
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    // Undoes SetUp in reverse for the log, after the engine state is gone. The manager is purged
    // first, then the pool is drained, so objects still waiting for autorelease go while the
    // capture is running and anything they log stays quiet.
    void TearDown() override {
        CCArmatureDataManager::purge();
        PoolManager::drainBottom();
        LogCapture::setEcho(true);
        LogCapture::stop();
    }
    // Looks the shared manager up on each call, so the fixture keeps no pointer across the purge
    // in TearDown.
    CCArmatureDataManager* manager() { return CCArmatureDataManager::sharedArmatureDataManager(); }
    // Google Test builds a new fixture object for each test, so a file written by one test is not
    // found by another.
    vorn_test::TempDir dir;
};

// Parses the shared fixture in both forms and compares the results as a whole, then checks single
// values. The equality alone would also hold if both readers made the same mistake.
TEST_F(ArmatureDataTest, JsonAndXmlFormsGiveEqualData) {
    CCArmatureFileData fromJson, fromXml;
    std::string error;
    ASSERT_TRUE(CCArmatureDataReader::parseJson(vorn_test::heroJson(), &fromJson, &error)) << error;
    ASSERT_TRUE(CCArmatureDataReader::parseXml(vorn_test::heroXml(), &fromXml, &error)) << error;
    // The two texts are not spelled alike, so equality covers defaults and word forms too: the
    // JSON gives "fast" a loop of false where the XML leaves it out, and "walk" loops by true in
    // one and by "1" in the other.
    EXPECT_TRUE(fromJson == fromXml);

    // And the data is what the files say.
    ASSERT_EQ(1u, fromJson.armatures.size());
    const CCArmatureData& a = fromJson.armatures[0];
    EXPECT_EQ("hero", a.name);
    ASSERT_EQ(3u, a.bones.size());
    EXPECT_EQ("arm", a.bones[1].name);
    EXPECT_EQ("body", a.bones[1].parent);
    EXPECT_EQ(2, a.bones[1].zOrder);
    ASSERT_EQ(2u, a.bones[1].displays.size());
    EXPECT_EQ("sword.png", a.bones[1].displays[1].name);
    EXPECT_EQ(CCDisplayData::SpriteFrame, a.bones[1].displays[1].kind);
    // The fixture gives "body" one display and no display_index, so this is the default: the first
    // display.
    EXPECT_EQ(0, a.bones[0].defaultDisplay);
    ASSERT_EQ(4u, a.movements.size());
    const CCMovementData& walk = a.movements[0];
    EXPECT_EQ(10, walk.frameCount);
    EXPECT_EQ(10, walk.duration);  // defaults to the frame count
    EXPECT_TRUE(walk.loop);
    ASSERT_EQ(1u, walk.bones.size());
    ASSERT_EQ(3u, walk.bones[0].frames.size());
    // Frame 0 of "walk" gives no display_index. It reads as the keep marker and not as 0, so that
    // a key frame without one can be told from a key frame that asks for the first display.
    EXPECT_EQ(kCCDisplayIndexKeep, walk.bones[0].frames[0].displayIndex);
    EXPECT_EQ(1, walk.bones[0].frames[1].displayIndex);
    EXPECT_EQ(155, walk.bones[0].frames[1].opacity);
    EXPECT_EQ(128, walk.bones[0].frames[2].g);
    // Events sorted by frame, file order kept within a frame.
    ASSERT_EQ(3u, walk.events.size());
    // The file lists "lift" at frame 7 first, then "step" and "dust" at frame 3. Sorting by frame
    // moves "lift" to the end, and the sort must be stable or "step" and "dust" could swap.
    EXPECT_EQ("step", walk.events[0].name);
    EXPECT_EQ("dust", walk.events[1].name);
    EXPECT_EQ("lift", walk.events[2].name);
    // "fast" sets a duration of 5 next to its 10 frames, the counterpart to "walk", where the
    // duration falls back to the frame count.
    EXPECT_EQ(5, a.movements[2].duration);
    EXPECT_EQ(2, a.movements[3].durationTo);
    EXPECT_EQ(kCCTweenEaseIn, a.movements[3].tweenEasing);
    EXPECT_EQ((std::vector<std::string>{"hero0.plist", "sub/hero1.plist"}), fromJson.configFilePaths);
}

// The examples of FORMAT.md are valid and say the same thing.
TEST_F(ArmatureDataTest, FormatDocumentExamplesAgree) {
    std::string doc = vorn_test::readFile(vorn_test::sourceDir() + "/engine/armature/FORMAT.md");
    // Cuts the first fenced block of a language out of the document. A missing block is reported
    // by EXPECT and gives an empty string, because the ASSERT macros return without a value and
    // cannot be used in a lambda that returns one. The parse that follows then stops the test.
    auto block = [&](const std::string& lang) {
        size_t start = doc.find("```" + lang + "\n");
        EXPECT_NE(std::string::npos, start) << lang;
        if (start == std::string::npos) return std::string();
        // Skips the opening fence: three backticks, the language and the newline, so 4 + 4 = 8
        // characters for "json" and 3 + 4 = 7 for "xml".
        start += lang.size() + 4;
        // The second argument of substr is a length, hence the subtraction of start from the
        // position of the closing fence.
        return doc.substr(start, doc.find("```", start) - start);
    };
    CCArmatureFileData j, x;
    std::string error;
    ASSERT_TRUE(CCArmatureDataReader::parseJson(block("json"), &j, &error)) << error;
    ASSERT_TRUE(CCArmatureDataReader::parseXml(block("xml"), &x, &error)) << error;
    EXPECT_TRUE(j == x);
    EXPECT_EQ(CCDisplayData::Image, j.armatures[0].bones[1].displays[1].kind);
}

// One row of the table of refused files: what to write, in which form, and what the log must say
// about it.
struct BadCase {
    const char* name;
    // Picks the ending of the file that is written, .xml or .json.
    bool xml;
    // A std::string and not a character pointer, because one case carries a NUL byte in the middle
    // of its text.
    std::string text;
    const char* fault;  // part of the log line
};

// Wraps a bone list and a movement list, both given as JSON text, in an otherwise valid file, so
// that the fault under test is the only one. For example, "[]" for the bones gives {"armatures":
// [{"name": "a", "bones": [], "movements": []}]}.
std::string armatureWith(const std::string& bones, const std::string& movements = "[]") {
    return R"({"armatures": [{"name": "a", "bones": )" + bones + R"(, "movements": )" + movements + "}]}";
}
// Puts one movement on an armature with a single bone "b" that has a single display. Key frames
// and events may therefore name "b", and the valid display indices of a key frame are -1 and 0,
// which is the range the out-of-range case expects.
std::string withMovement(const std::string& movement) {
    return armatureWith(R"([{"name": "b", "displays": [{"type": "frame", "name": "f"}]}])", "[" + movement + "]");
}

// Sends each faulty text through the manager, as a file on disk, and checks the state it leaves
// and the one line it logs. To add a case, add a row; the loop needs no change.
TEST_F(ArmatureDataTest, MalformedFilesAreRefusedWithTheirFault) {
    // 40 nested lists are well past the limit of 32 levels, and the brackets balance, so depth is
    // the only fault. Two of the rows that use it put another fault or a NUL before it, and depth
    // must still be the fault reported.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    std::string manyBones = "[";
    // Makes 513 bones, one more than the limit of 512. The names run from b0 to b512 and are all
    // different, so the duplicate-name fault cannot be what refuses the file. The comma goes
    // before each entry but the first.
    for (int i = 0; i < 513; ++i) manyBones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + "\"}";
    manyBones += "]";
    // Faults are parts of the message, long enough to pin down the place where that matters.
    // Offsets count bytes from the start of the file: in the byte-order mark case the mark takes
    // bytes 0 to 2 and the bad x is byte 9. Ranges depend on the data: a bone without displays
    // allows only -1, so its range reads -1..-1, and a movement of 2 frames allows frames 0..1.
    const std::vector<BadCase> cases = {
        {"not json", false, "{\"armatures\": [", "not valid JSON"},
        {"empty file", false, "", "not valid JSON"},
        {"top level array", false, "[]", "the top level must be a JSON object"},
        {"bad utf8", false, "{\"armatures\": \"\xff\"}", "not valid JSON"},
        {"too deep", false, "{\"x\": " + deep + "}", "nesting deeper than 32 levels"},
        {"too deep after a fault", false, "{\"a\": x, \"b\": " + deep + "}", "nesting deeper than 32 levels"},
        {"too deep after a NUL", false, std::string("{}\0", 3) + deep, "nesting deeper than 32 levels"},
        {"utf8 cut off at the end", false, "{\"armatures\": \"\xf0", "not valid JSON (Invalid encoding in string. at offset 15)"},
        {"fault after a byte-order mark", false, "\xef\xbb\xbf{\"a\": x}", "not valid JSON (Invalid value. at offset 9)"},
        {"no armatures", false, "{}", "'armatures' is missing"},
        {"armatures not a list", false, R"({"armatures": {}})", "'armatures' must be a list of records"},
        {"armatures empty", false, R"({"armatures": []})", "'armatures' is empty"},
        {"armature not a record", false, R"({"armatures": [1]})", "armatures[0] must be a record"},
        {"armature without name", false, R"({"armatures": [{"bones": [{"name": "b"}]}]})", "armatures[0]: 'name' is missing"},
        {"name not text", false, R"({"armatures": [{"name": 3, "bones": [{"name": "b"}]}]})", "'name' must be a text"},
        {"empty name", false, R"({"armatures": [{"name": "", "bones": [{"name": "b"}]}]})", "'name' must not be empty"},
        {"no bones", false, R"({"armatures": [{"name": "a"}]})", "armatures[0]: 'bones' is missing"},
        {"empty bones", false, armatureWith("[]"), "armatures[0]: 'bones' is empty"},
        {"too many bones", false, armatureWith(manyBones), "'bones' has more than 512 entries"},
        {"duplicate bone", false, armatureWith(R"([{"name": "b"}, {"name": "b"}])"), "bone name 'b' is used twice"},
        {"unknown parent", false, armatureWith(R"([{"name": "b", "parent": "hip"}])"),
         "armatures[0].bones[0]: 'parent' names no bone defined before it ('hip')"},
        {"z not integer", false, armatureWith(R"([{"name": "b", "z": 1.5}])"), "'z' must be an integer"},
        {"z as text", false, armatureWith(R"([{"name": "b", "z": "1"}])"), "'z' must be an integer"},
        {"display index out of range", false, armatureWith(R"([{"name": "b", "display_index": 0}])"),
         "'display_index' is out of range (-1..-1)"},
        {"display type", false, armatureWith(R"([{"name": "b", "displays": [{"type": "mesh", "name": "m"}]}])"),
         "bones[0].displays[0]: 'type' must be \"frame\" or \"image\""},
        {"display without name", false, armatureWith(R"([{"name": "b", "displays": [{"type": "frame"}]}])"),
         "'name' is missing"},
        {"movement without frame count", false, withMovement(R"({"name": "m"})"),
         "movements[0]: 'frame_count' is missing"},
        {"frame count zero", false, withMovement(R"({"name": "m", "frame_count": 0})"),
         "'frame_count' is out of range (1..100000)"},
        {"loop not boolean", false, withMovement(R"({"name": "m", "frame_count": 2, "loop": "yes"})"),
         "'loop' must be true or false"},
        {"duplicate movement", false,
         armatureWith(R"([{"name": "b"}])", R"([{"name": "m", "frame_count": 1}, {"name": "m", "frame_count": 1}])"),
         "movement name 'm' is used twice"},
        {"key frames of unknown bone", false,
         withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "x", "frames": [{"frame": 0}]}]})"),
         "'name' names no bone of the armature ('x')"},
        {"no key frames", false, withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": []}]})"),
         "movements[0].bones[0]: 'frames' is empty"},
        {"key frame past the end", false,
         withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": [{"frame": 2}]}]})"),
         "frames[0]: 'frame' is out of range (0..1)"},
        {"key frames out of order", false,
         withMovement(R"({"name": "m", "frame_count": 4, "bones": [{"name": "b", "frames": [{"frame": 2}, {"frame": 1}]}]})"),
         "frames[1]: 'frame' must be greater than the previous key frame's"},
        {"position not a number", false,
         withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": [{"frame": 0, "x": "1"}]}]})"),
         "'x' must be a number"},
        {"opacity out of range", false,
         withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": [{"frame": 0, "opacity": 256}]}]})"),
         "'opacity' is out of range (0..255)"},
        {"key-frame display out of range", false,
         withMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": [{"frame": 0, "display_index": 1}]}]})"),
         "'display_index' is out of range (-1..0)"},
        {"event of unknown bone", false,
         withMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 0, "bone": "x", "name": "e"}]})"),
         "events[0]: 'bone' names no bone of the armature ('x')"},
        {"event without name", false, withMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 1, "bone": "b"}]})"),
         "events[0]: 'name' is missing"},
        {"event past the end", false,
         withMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 5, "bone": "b", "name": "e"}]})"),
         "'frame' is out of range (0..1)"},
        {"atlases not a list", false, R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": "x"})",
         "'config_file_path' must be a list of texts"},
        {"atlas not a text", false,
         R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": ["x.plist", 2]})",
         "config_file_path[1] must be a text"},
        {"xml not well formed", true, "<armature_file><armature>", "not valid XML"},
        {"xml wrong root", true, "<armatures/>", "the root element must be <armature_file>"},
        {"xml no armature", true, "<armature_file/>", "'armatures' is missing"},
        {"xml integer as text", true, R"(<armature_file><armature name="a"><bone name="b" z="front"/></armature></armature_file>)",
         "armatures[0].bones[0]: 'z' must be an integer"},
        {"xml loop word", true,
         R"(<armature_file><armature name="a"><bone name="b"/><movement name="m" frame_count="2" loop="often"/></armature></armature_file>)",
         "'loop' must be true or false"},
        {"xml atlas without path", true,
         R"(<armature_file><config_file_path/><armature name="a"><bone name="b"/></armature></armature_file>)",
         "config_file_path[0] must be a text"},
        {"xml too deep", true, "<armature_file>" + std::string(120, ' ') + [] {
             // Builds 120 elements inside each other, each one closed again, so the text is well
             // formed and only its depth is at fault. Unlike the JSON cases, this is reported with
             // the general message for invalid XML.
             std::string s;
             for (int i = 0; i < 120; ++i) s += "<d>";
             for (int i = 0; i < 120; ++i) s += "</d>";
             return s;
         }() + "</armature_file>",
         "not valid XML"},
    };
    for (const BadCase& c : cases) {
        // Adds the name of the case to the failure messages of this pass, since the assertions
        // below are the same lines for the whole table.
        SCOPED_TRACE(c.name);
        // Lines of the previous case must go, or the count of exactly one line below would fail.
        LogCapture::clear();
        // Cases of one form share a file name, so each overwrites the one before. The manager has
        // refused that path already and must still read it anew and log the new fault.
        std::string file = dir.write(std::string("bad") + (c.xml ? ".xml" : ".json"), c.text);
        EXPECT_FALSE(manager()->addArmatureFileInfo(file));
        // Loaded and finished are different questions: a refused file is not loaded, but the
        // attempt is over, so code that waits for it does not wait for ever.
        EXPECT_FALSE(manager()->isConfigLoaded(file));
        EXPECT_TRUE(manager()->hasFinishedLoading(file));
        // Nothing of a refused file may stay behind, even when the fault sits in a late part of
        // it, such as the last entry of the atlas list.
        EXPECT_EQ(0u, manager()->armatureCount());
        std::vector<LogLine> lines = LogCapture::lines();
        // Exactly one line, so a fault is neither repeated by an outer layer nor followed by
        // others. It is an ASSERT because the next checks read lines[0].
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].text.find("cannot load '" + file + "'")) << lines[0].text;
        EXPECT_NE(std::string::npos, lines[0].text.find(c.fault)) << lines[0].text;
    }
}

// A leading byte-order mark is skipped; keys the format does not know, and
// the second of a key given twice, are ignored.
TEST_F(ArmatureDataTest, ByteOrderMarkAndUnknownKeysAreTolerated) {
    CCArmatureFileData plain, marked;
    std::string error;
    ASSERT_TRUE(CCArmatureDataReader::parseJson(vorn_test::heroJson(), &plain, &error)) << error;
    ASSERT_TRUE(CCArmatureDataReader::parseJson("\xef\xbb\xbf" + std::string(vorn_test::heroJson()), &marked, &error))
        << error;
    EXPECT_TRUE(plain == marked);
    CCArmatureFileData twice;
    // "z" comes twice, first as 3 and then as a text. The first wins and the second is not even
    // checked for its type; as the only "z" a text would refuse the file, as the table above
    // shows.
    ASSERT_TRUE(CCArmatureDataReader::parseJson(
        R"({"armatures": [{"name": "a", "colour": "red", "bones": [{"name": "b", "z": 3, "z": "x", "zz": 1}]}]})", &twice,
        &error))
        << error;
    EXPECT_EQ(3, twice.armatures[0].bones[0].zOrder);
}

// The data notes the text it was read from (size and content hash) and
// whether the file has an atlas list; neither counts in equality.
TEST_F(ArmatureDataTest, DataNotesItsSourceText) {
    const std::string text = vorn_test::heroJson();
    CCArmatureFileData json, xml, bare;
    std::string error;
    ASSERT_TRUE(CCArmatureDataReader::parseJson(text, &json, &error)) << error;
    // The size is that of the raw text in bytes, and the hash must be the one contentHash gives
    // for the same bytes, so a caller can compare a text with parsed data without parsing it.
    EXPECT_EQ(text.size(), json.sourceBytes);
    EXPECT_EQ(CCArmatureDataReader::contentHash(text.data(), text.size()), json.sourceHash);
    EXPECT_TRUE(json.configFilePathsGiven);
    std::string changed = text;
    // Replaces one letter and leaves the length alone, so the hash has to tell the two texts apart
    // by content.
    changed[changed.find("hero0")] = 'x';
    EXPECT_NE(json.sourceHash, CCArmatureDataReader::contentHash(changed.data(), changed.size()));
    ASSERT_TRUE(CCArmatureDataReader::parseXml(vorn_test::heroXml(), &xml, &error)) << error;
    // Equal data from different texts: the hashes differ, and equality must not look at them.
    EXPECT_TRUE(json == xml);
    EXPECT_NE(json.sourceHash, xml.sourceHash);
    ASSERT_TRUE(CCArmatureDataReader::parseJson(R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}]})", &bare,
                                                &error))
        << error;
    // Left out and given as an empty list both yield no atlas paths. Only this flag keeps the two
    // apart, and the next parse, into the same object, turns it on.
    EXPECT_FALSE(bare.configFilePathsGiven);
    ASSERT_TRUE(CCArmatureDataReader::parseJson(
        R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": []})", &bare, &error))
        << error;
    EXPECT_TRUE(bare.configFilePathsGiven);
    // Every length up to a few blocks hashes its whole text.
    std::string block(100, 'a');
    // For each length from 1 to 99 the two texts differ in their last byte only. A hash that
    // worked in blocks and dropped the rest, or mixed it in wrongly, would give equal values at
    // some of these lengths.
    for (size_t n = 1; n < block.size(); ++n) {
        std::string other = block.substr(0, n);
        other[n - 1] = 'b';
        EXPECT_NE(CCArmatureDataReader::contentHash(block.data(), n), CCArmatureDataReader::contentHash(other.data(), n))
            << n;
    }
}

TEST_F(ArmatureDataTest, MissingAndOversizedFilesAreRefused) {
    EXPECT_FALSE(manager()->addArmatureFileInfo(dir.path() + "/none.json"));
    EXPECT_TRUE(LogCapture::contains("cannot load '" + dir.path() + "/none.json': the file cannot be read"));
    // One byte over the limit. The content is only spaces and so no JSON either, but the message
    // must name the size.
    std::string big = dir.write("big.json", std::string(CCArmatureDataReader::kMaxFileBytes + 1, ' '));
    EXPECT_FALSE(manager()->addArmatureFileInfo(big));
    EXPECT_TRUE(LogCapture::contains("the file is larger than 16777216 bytes"));
    // An empty path is refused by the return value; no particular log line is asked for.
    EXPECT_FALSE(manager()->addArmatureFileInfo(""));
    EXPECT_EQ(0u, manager()->armatureCount());
}

// Follows one manager through adding, replacing and removing. The steps build on each other: the
// XML file has to come second to take the name over from the JSON file.
TEST_F(ArmatureDataTest, ManagerAddsQueriesAndRemovesFiles) {
    std::string json = dir.write("hero.json", vorn_test::heroJson());
    EXPECT_FALSE(manager()->isConfigLoaded(json));
    // A file nobody asked for is not finished either, which sets it apart from a refused one.
    EXPECT_FALSE(manager()->hasFinishedLoading(json));
    ASSERT_TRUE(manager()->addArmatureFileInfo(json));
    EXPECT_TRUE(manager()->isConfigLoaded(json));
    EXPECT_TRUE(manager()->hasFinishedLoading(json));
    EXPECT_FALSE(manager()->isConfigLoading(json));
    ASSERT_NE(nullptr, manager()->getArmatureData("hero"));
    // The paths come back as the file spells them, without the directory of the armature file in
    // front.
    EXPECT_EQ((std::vector<std::string>{"hero0.plist", "sub/hero1.plist"}), manager()->getConfigFilePaths(json));

    // A second file defining "hero" takes the name over; removing it leaves
    // nothing named "hero", and an armature built before keeps its data.
    std::string xml = dir.write("hero.xml", vorn_test::heroXml());
    ASSERT_TRUE(manager()->addArmatureFileInfo(xml));
    EXPECT_TRUE(LogCapture::contains("armature 'hero' of '" + xml + "' replaces the one of '" + json + "'"));
    CCArmature* built = CCArmature::create("hero");
    ASSERT_NE(nullptr, built);
    // Holds the armature through the removal, so that what is tested is the life of its data and
    // not its own.
    built->retain();
    manager()->removeArmatureFileInfo(xml);
    // The manager does not fall back to the JSON file's "hero", although that file still counts as
    // loaded.
    EXPECT_EQ(nullptr, manager()->getArmatureData("hero"));
    EXPECT_TRUE(manager()->isConfigLoaded(json));
    EXPECT_EQ(3u, built->getArmatureData()->bones.size());  // still readable (ASan)
    EXPECT_EQ(nullptr, CCArmature::create("hero"));
    EXPECT_TRUE(LogCapture::contains("CCArmature: no armature data named 'hero'"));
    built->release();
}

}  // namespace
