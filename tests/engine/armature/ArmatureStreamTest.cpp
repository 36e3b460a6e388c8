// The two ways of reading the JSON form agree: the streamed way (the data
// built while the text is parsed) and the document way (a document first,
// every fault worded). For every text: what the stream takes the document
// way takes too, with equal data and equal notes (atlas list given, size,
// hash); what the document way refuses the stream refuses; and the reader's
// answer (data, or the fault's words) is the document way's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature/CCArmatureDataReader.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// One text for the three reads, with the answers it must get. Three pairs of flags occur: both
// true, valid but left by the stream (the reader must still return data), and both false. The pair
// of valid false and streamTakes true could never pass, because the test asserts that the document
// way took whatever the stream took.
struct StreamCase {
    const char* name;
    // An owned string and not a C string: one case holds a NUL byte in the middle, so the length
    // must travel with the bytes.
    std::string text;
    bool valid;         // the document way takes it
    bool streamTakes;   // the streamed way takes it (only valid texts)
};

// Wraps two lists in a file with one armature named "a" and no atlas list. Both arguments are
// pasted in as raw JSON, without quoting or checks, so a case can put a wrong type or a broken
// number exactly where it wants it: "{}" for bones gives an object where a list is expected. When
// movements is left out, the key is still written, with an empty list.
std::string streamArmature(const std::string& bones, const std::string& movements = "[]") {
    return R"({"armatures": [{"name": "a", "bones": )" + bones + R"(, "movements": )" + movements + "}]}";
}
// Puts one movement record, given without square brackets, into an armature whose two bones suit
// the range checks. Bone "b" has two displays, so indices 0 and 1 exist and 2 is out of range; its
// child "c" has none, so even index 0 is refused there. Changing this skeleton changes what the
// display and event cases test.
std::string streamMovement(const std::string& movement) {
    return streamArmature(
        R"([{"name": "b", "displays": [{"type": "frame", "name": "f"}, {"type": "image", "name": "g.png"}]},
            {"name": "c", "parent": "b"}])",
        "[" + movement + "]");
}
// Puts a key-frame list on bone "b" of a movement with a frame count of 10. Frames count from 0,
// so 9 is the last one allowed and the case with frame 10 lies just past the end.
std::string streamFrames(const std::string& frames) {
    return streamMovement(R"({"name": "m", "frame_count": 10, "bones": [{"name": "b", "frames": )" + frames + "}]}");
}

// A file shaped as the exporters write them (and as the load benchmark's):
// bones, then many movements with key frames on every bone.
std::string streamBigFile() {
    // Twelve bones in three chains of four: i = 0, 4 and 8 get an empty parent text, the others
    // name the bone before them, as b3 names b2. A parent thus stands earlier in the list than its
    // child, which the reader demands ("parent defined later" is a refused case). The z values run
    // from -6 to 5, so both signs are read.
    std::string bones;
    for (int i = 0; i < 12; ++i)
        bones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + R"(", "parent": ")" +
                 (i % 4 == 0 ? std::string() : "b" + std::to_string(i - 1)) + R"(", "z": )" + std::to_string(i - 6) +
                 R"(, "displays": [{"type": "frame", "name": "f)" + std::to_string(i) + R"(.png"}]})";
    // 40 movements of 12 tracks with 10 key frames each make 4800 key frames, all derived from the
    // loop counters, so the text is the same on every run.
    std::string movements;
    for (int m = 0; m < 40; ++m) {
        std::string tracks;
        for (int i = 0; i < 12; ++i) {
            std::string frames;
            // Frames go 0, 3, ... 27, which keeps them ascending and below the frame count of 30.
            // The numbers are glued together as text to control their digits: m = 2, i = 1, f = 9
            // gives x 14.5 (64 % 50), y -29.125 (29 % 40), scale_x 1.09, rotation 99 with the long
            // fraction, opacity 246 and, on this frame only, display_index -1.
            for (int f = 0; f < 30; f += 3)
                frames += std::string(f ? "," : "") + R"({"frame": )" + std::to_string(f) + R"(, "x": )" +
                          std::to_string((f * 7 + i) % 50) + ".5" + R"(, "y": -)" + std::to_string((f * 3 + m) % 40) +
                          ".125, \"scale_x\": 1.0" + std::to_string(f) + ", \"rotation\": " +
                          std::to_string((f * 11) % 360) + ".3333333333333333, \"opacity\": " +
                          std::to_string(255 - f) + (f == 9 ? ", \"display_index\": -1" : "") + "}";
            // Each bone gets one track per movement, since a second key-frame list for the same
            // bone is refused.
            tracks += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + R"(", "frames": [)" + frames +
                      "]}";
        }
        // The events stand in falling order, frame 29 before frame 3: unlike key frames they may,
        // and both ways must hand them over alike. Frame 29 is the last one that a count of 30
        // allows.
        movements += std::string(m ? "," : "") + R"({"name": "m)" + std::to_string(m) +
                     R"(", "frame_count": 30, "loop": )" + (m % 2 ? "true" : "false") + R"(, "bones": [)" + tracks +
                     R"(], "events": [{"frame": 29, "bone": "b1", "name": "end"}, {"frame": 3, "bone": "b0", "name": "go"}]})";
    }
    return R"({"config_file_path": ["a0.plist", "a1.plist"], "armatures": [{"name": "big", "bones": [)" + bones +
           R"(], "movements": [)" + movements + "]}]}";
}

std::vector<StreamCase> streamCases() {
    // 40 arrays nested in one another and closed again, so the brackets balance. Inside the
    // top-level object the innermost array lies at level 41.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    std::string manyFrames = "[";
    for (int i = 0; i < 10001; ++i) manyFrames += std::string(i ? "," : "") + R"({"frame": 0})";
    manyFrames += "]";
    return {
        // ---- valid, taken by the stream
        {"hero", vorn_test::heroJson(), true, true},
        {"byte-order mark", "\xef\xbb\xbf" + std::string(vorn_test::heroJson()), true, true},
        {"big file", streamBigFile(), true, true},
        {"no atlas list", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}]})", true, true},
        {"empty atlas list", R"({"config_file_path": [], "armatures": [{"name": "a", "bones": [{"name": "b"}]}]})",
         true, true},
        {"atlas list after the armatures",
         R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": ["x.plist"]})", true, true},
        {"unknown keys of every kind",
         R"({"v": 1, "meta": {"armatures": 3, "list": [1, [2, {"x": null}]]}, "flag": true, "none": null,
             "armatures": [{"name": "a", "colour": "red", "frames": [{"frame": "x"}],
               "bones": [{"name": "b", "zz": 1, "frame_count": "x", "displays": [{"type": "frame", "name": "f", "z": []}]}],
               "movements": [{"name": "m", "frame_count": 3, "speed": 1.5, "frames": 0,
                 "bones": [{"name": "b", "events": {}, "frames": [{"frame": 0, "bone": 7, "alpha": [1]}]}],
                 "events": [{"frame": 1, "bone": "b", "name": "e", "x": "no"}]}]}]})",
         true, true},
        {"records in any key order",
         R"({"armatures": [{"movements": [{"bones": [{"frames": [{"opacity": 9, "display_index": 1, "frame": 2}],
             "name": "c"}], "events": [{"name": "e", "bone": "c", "frame": 4}], "frame_count": 5, "name": "m"}],
             "bones": [{"displays": [{"name": "f", "type": "image"}, {"name": "g", "type": "frame"}],
               "display_index": 1, "name": "root"}, {"parent": "root", "name": "c",
               "displays": [{"type": "frame", "name": "h"}, {"type": "frame", "name": "i"}]}],
             "name": "a"}]})",
         true, true},
        {"numbers in every form",
         streamFrames(R"([{"frame": 0, "x": -0, "y": 1e2, "scale_x": 1.5e-3, "scale_y": -2.5E+1, "rotation": 0.30000000000000004},
                          {"frame": 1, "x": 1234567, "y": -9999999.999999, "scale_x": 0.1, "scale_y": 1e-320,
                           "rotation": 3.14159265358979323846264338327950288}])"),
         true, true},
        {"integers near the edges",
         streamMovement(R"({"name": "m", "frame_count": 100000, "duration": 1000000, "duration_to": 100000,
             "tween_easing": 3, "loop": false,
             "bones": [{"name": "b", "frames": [{"frame": 0, "r": 0, "g": 255, "b": 0, "opacity": 255, "display_index": 1},
                                                {"frame": 99999, "display_index": -1}]}]})"),
         true, true},
        {"escapes and other scripts in names",
         R"({"config_file_path": ["a\/b.plist", "\u00e9t\u00e9.plist"], "armatures": [{"name": "h\u00e9ros \"1\"",
             "bones": [{"name": "\u9aa8", "displays": [{"type": "fr\u0061me", "name": "tab\there.png"}]},
                       {"name": "\u9aa8\ud83d\ude00", "parent": "骨"}],
             "movements": [{"name": "m\n", "frame_count": 2,
               "bones": [{"name": "骨😀", "frames": [{"frame": 1}]}]}]}]})",
         true, true},
        {"whitespace of every kind", std::string("\t\r\n {\n\t\"armatures\"\r:\n[ {\"name\" :\"a\" , \"bones\": [\t{ \"name\": \"b\" } ] } ]\n}\n\t "),
         true, true},
        {"two armatures", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}, {"name": "c", "bones": [{"name": "b"}]}]})",
         true, true},
        // ---- valid, left to the document way
        {"a key given twice", R"({"armatures": [{"name": "a", "bones": [{"name": "b", "z": 3, "z": "x"}]}]})", true,
         false},
        {"a NUL after the top level", std::string(R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}]})") +
                                          std::string("\0", 1) + "junk",
         true, false},
        // ---- faulty
        {"not json", "{\"armatures\": [", false, false},
        {"empty", "", false, false},
        {"top level array", "[]", false, false},
        {"top level text", "\"x\"", false, false},
        {"top level number", "1", false, false},
        {"trailing text", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}]} x)", false, false},
        {"trailing comma", R"({"armatures": [{"name": "a", "bones": [{"name": "b"},]}]})", false, false},
        {"single quotes", R"({'armatures': []})", false, false},
        {"bad utf8", "{\"armatures\": \"\xff\"}", false, false},
        {"bad utf8 in a name", "{\"armatures\": [{\"name\": \"\xc3\", \"bones\": [{\"name\": \"b\"}]}]}", false, false},
        {"control character in a text", "{\"armatures\": [{\"name\": \"a\x01\", \"bones\": [{\"name\": \"b\"}]}]}", false,
         false},
        {"bad escape", R"({"armatures": [{"name": "a\q", "bones": [{"name": "b"}]}]})", false, false},
        {"too deep", "{\"x\": " + deep + "}", false, false},
        {"leading zero", streamFrames(R"([{"frame": 01}])"), false, false},
        {"bare minus", streamFrames(R"([{"frame": 0, "x": -}])"), false, false},
        {"number too big", streamFrames(R"([{"frame": 0, "x": 1e400}])"), false, false},
        {"no armatures", "{}", false, false},
        {"armatures not a list", R"({"armatures": {}})", false, false},
        {"armatures empty", R"({"armatures": []})", false, false},
        {"armature not a record", R"({"armatures": [1]})", false, false},
        {"armature name missing", R"({"armatures": [{"bones": [{"name": "b"}]}]})", false, false},
        {"armature name twice", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}, {"name": "a", "bones": [{"name": "b"}]}]})",
         false, false},
        {"name not text", R"({"armatures": [{"name": 3, "bones": [{"name": "b"}]}]})", false, false},
        {"empty name", R"({"armatures": [{"name": "", "bones": [{"name": "b"}]}]})", false, false},
        {"long name", R"({"armatures": [{"name": ")" + std::string(257, 'n') + R"(", "bones": [{"name": "b"}]}]})", false,
         false},
        {"long parent", streamArmature(R"([{"name": "b", "parent": ")" + std::string(257, 'p') + R"("}])"), false, false},
        {"no bones", R"({"armatures": [{"name": "a"}]})", false, false},
        {"empty bones", streamArmature("[]"), false, false},
        {"bones not a list", streamArmature("{}"), false, false},
        {"bone not a record", streamArmature(R"(["b"])"), false, false},
        {"duplicate bone", streamArmature(R"([{"name": "b"}, {"name": "b"}])"), false, false},
        {"parent defined later", streamArmature(R"([{"name": "b", "parent": "c"}, {"name": "c"}])"), false, false},
        {"own parent", streamArmature(R"([{"name": "b", "parent": "b"}])"), false, false},
        {"z not integer", streamArmature(R"([{"name": "b", "z": 1.5}])"), false, false},
        {"z as a whole double", streamArmature(R"([{"name": "b", "z": 1.0}])"), false, false},
        {"z out of range", streamArmature(R"([{"name": "b", "z": 100001}])"), false, false},
        {"z huge", streamArmature(R"([{"name": "b", "z": 18446744073709551615}])"), false, false},
        {"z null", streamArmature(R"([{"name": "b", "z": null}])"), false, false},
        {"display index without displays", streamArmature(R"([{"name": "b", "display_index": 0}])"), false, false},
        {"display index below -1", streamArmature(R"([{"name": "b", "display_index": -2, "displays": [{"type": "frame", "name": "f"}]}])"),
         false, false},
        {"display type", streamArmature(R"([{"name": "b", "displays": [{"type": "mesh", "name": "m"}]}])"), false, false},
        {"display type missing", streamArmature(R"([{"name": "b", "displays": [{"name": "m"}]}])"), false, false},
        {"display without name", streamArmature(R"([{"name": "b", "displays": [{"type": "frame"}]}])"), false, false},
        {"display not a record", streamArmature(R"([{"name": "b", "displays": [[]]}])"), false, false},
        {"movement without name", streamMovement(R"({"frame_count": 2})"), false, false},
        {"movement without frame count", streamMovement(R"({"name": "m"})"), false, false},
        {"frame count zero", streamMovement(R"({"name": "m", "frame_count": 0})"), false, false},
        {"duration zero", streamMovement(R"({"name": "m", "frame_count": 2, "duration": 0})"), false, false},
        {"transition too long", streamMovement(R"({"name": "m", "frame_count": 2, "duration_to": 100001})"), false, false},
        {"easing unknown", streamMovement(R"({"name": "m", "frame_count": 2, "tween_easing": 4})"), false, false},
        {"loop not boolean", streamMovement(R"({"name": "m", "frame_count": 2, "loop": "yes"})"), false, false},
        {"loop a number", streamMovement(R"({"name": "m", "frame_count": 2, "loop": 1})"), false, false},
        {"duplicate movement", streamArmature(R"([{"name": "b"}])", R"([{"name": "m", "frame_count": 1}, {"name": "m", "frame_count": 1}])"),
         false, false},
        {"key frames of unknown bone",
         streamMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "x", "frames": [{"frame": 0}]}]})"), false,
         false},
        {"two key-frame lists of a bone",
         streamMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b", "frames": [{"frame": 0}]},
             {"name": "b", "frames": [{"frame": 1}]}]})"),
         false, false},
        {"movement bone without frames", streamMovement(R"({"name": "m", "frame_count": 2, "bones": [{"name": "b"}]})"),
         false, false},
        {"no key frames", streamFrames("[]"), false, false},
        {"too many key frames", streamFrames(manyFrames), false, false},
        {"key frame without frame", streamFrames(R"([{"x": 1}])"), false, false},
        {"key frame past the end", streamFrames(R"([{"frame": 10}])"), false, false},
        {"key frame past the end, frame count after", streamMovement(
             R"({"name": "m", "bones": [{"name": "b", "frames": [{"frame": 0}, {"frame": 3}]}], "frame_count": 3})"),
         false, false},
        {"key frame negative", streamFrames(R"([{"frame": -1}])"), false, false},
        {"key frames out of order", streamFrames(R"([{"frame": 2}, {"frame": 1}])"), false, false},
        {"key frames on one frame", streamFrames(R"([{"frame": 2}, {"frame": 2}])"), false, false},
        {"position not a number", streamFrames(R"([{"frame": 0, "x": "1"}])"), false, false},
        {"position too far", streamFrames(R"([{"frame": 0, "y": 10000000.5}])"), false, false},
        {"position too far, an integer", streamFrames(R"([{"frame": 0, "rotation": -10000001}])"), false, false},
        {"opacity out of range", streamFrames(R"([{"frame": 0, "opacity": 256}])"), false, false},
        {"colour negative", streamFrames(R"([{"frame": 0, "g": -1}])"), false, false},
        {"colour not integer", streamFrames(R"([{"frame": 0, "b": 2.5}])"), false, false},
        {"key-frame display out of range", streamFrames(R"([{"frame": 0, "display_index": 2}])"), false, false},
        {"key-frame display of a bone without displays", streamMovement(
             R"({"name": "m", "frame_count": 2, "bones": [{"name": "c", "frames": [{"frame": 0, "display_index": 0}]}]})"),
         false, false},
        {"key-frame display below -1", streamFrames(R"([{"frame": 0, "display_index": -2}])"), false, false},
        {"event of unknown bone", streamMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 0, "bone": "x", "name": "e"}]})"),
         false, false},
        {"event without name", streamMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 1, "bone": "b"}]})"),
         false, false},
        {"event without frame", streamMovement(R"({"name": "m", "frame_count": 2, "events": [{"bone": "b", "name": "e"}]})"),
         false, false},
        {"event past the end", streamMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 5, "bone": "b", "name": "e"}]})"),
         false, false},
        {"event on the frame count",
         streamMovement(R"({"name": "m", "frame_count": 2, "events": [{"frame": 2, "bone": "b", "name": "e"}]})"), false,
         false},
        {"events not a list", streamMovement(R"({"name": "m", "frame_count": 2, "events": {}})"), false, false},
        {"atlases not a list", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": "x"})",
         false, false},
        {"atlas not a text", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": ["x.plist", 2]})",
         false, false},
        {"atlas empty", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": [""]})", false,
         false},
        {"atlas too long", R"({"armatures": [{"name": "a", "bones": [{"name": "b"}]}], "config_file_path": [")" +
                               std::string(1025, 'p') + R"("]})",
         false, false},
    };
}

// The document way is the yardstick: its verdict is held against the table first, then the stream
// and the reader are each compared with it. For a key given twice the stream says no and the
// document way yes, and the reader must return the document way's data. A refusal by the stream
// alone is therefore not a fault of the file.
TEST(ArmatureStreamTest, StreamedAndDocumentWaysAgree) {
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        // Made new for each text, so that nothing left from the text before can spoil the
        // comparisons, above all the one with a default object below.
        CCArmatureFileData byDocument, byStream, byReader;
        std::string documentError, streamError, readerError;
        bool document =
            CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonDocument, c.text, &byDocument, &documentError);
        bool stream =
            CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonStreamed, c.text, &byStream, &streamError);
        bool reader = CCArmatureDataReader::parseJson(c.text, &byReader, &readerError);
        EXPECT_EQ(c.valid, document) << documentError;
        EXPECT_EQ(c.streamTakes, stream) << streamError;
        if (stream) {
            // Ends the whole test, since the comparisons after it make no sense without data from
            // the document way.
            ASSERT_TRUE(document);
            EXPECT_TRUE(byStream == byDocument);
            // The notes are also compared one by one, so that agreement on them does not hang on
            // what operator== covers. A missing atlas list and an empty one both hold no names, so
            // the flag is what keeps them apart.
            EXPECT_EQ(byDocument.configFilePathsGiven, byStream.configFilePathsGiven);
            EXPECT_EQ(byDocument.sourceBytes, byStream.sourceBytes);
            EXPECT_EQ(byDocument.sourceHash, byStream.sourceHash);
        } else {
            // The stream has one fixed sentence for every refusal; the words about the fault
            // itself come from the document way.
            EXPECT_EQ("not taken by the streamed read", streamError);
            // A refused read must leave the result like a new object, even when the fault comes
            // late, such as a wrong atlas entry after a complete armature.
            EXPECT_TRUE(byStream == CCArmatureFileData());
        }
        // The reader answers as the document way does.
        EXPECT_EQ(document, reader);
        // Checked for refused texts too: the reader may not leave anything behind that the
        // document way does not.
        EXPECT_TRUE(byReader == byDocument);
        EXPECT_EQ(byDocument.configFilePathsGiven, byReader.configFilePathsGiven);
        EXPECT_EQ(byDocument.sourceHash, byReader.sourceHash);
        if (!document) {
            // Keeps two empty error texts from passing as equal on the next line.
            EXPECT_FALSE(documentError.empty());
            EXPECT_EQ(documentError, readerError);
        }
    }
}

// Every cut of a valid file is refused by the stream (nothing half read is
// taken), and every single-byte change the document way still takes gives
// equal data both ways.
TEST(ArmatureStreamTest, CutsAndChangedBytesOfAFile) {
    const std::string text = vorn_test::heroJson();
    // n runs from 0, the empty text, to size() - 1, so the whole file is not among the cuts. This
    // needs a fixture that ends with its closing brace: with a newline after it, the longest cut
    // would still be a complete file and would be taken.
    for (size_t n = 0; n < text.size(); ++n) {
        CCArmatureFileData data;
        std::string error;
        std::string cut = text.substr(0, n);
        EXPECT_FALSE(CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonStreamed, cut, &data, &error)) << n;
        // The reader can answer through the document way, so it is checked as well: that way must
        // not accept a cut file either.
        EXPECT_FALSE(CCArmatureDataReader::parseJson(cut, &data, &error)) << n;
    }
    // Sixteen bytes that matter to a JSON parser: digits, sign, point and exponent make other
    // numbers or broken ones, quotes and brackets move the structure, and letters change keys and
    // names. Each is tried at each position, so the work grows with the length of the fixture.
    const char replacements[] = {'0', '9', '-', '.', 'e', '"', '\\', '{', '}', '[', ']', ',', ':', ' ', 'x', 'n'};
    int takenBoth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        for (char r : replacements) {
            // The same byte would give the unchanged file, which both ways take, and would raise
            // takenBoth without testing a change.
            if (text[i] == r) continue;
            std::string changed = text;
            changed[i] = r;
            CCArmatureFileData byDocument, byStream;
            std::string error;
            bool document =
                CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonDocument, changed, &byDocument, &error);
            bool stream =
                CCArmatureDataReader::parseJsonWay(CCArmatureDataReader::JsonStreamed, changed, &byStream, &error);
            // Only one direction is demanded: a change that the stream refuses and the document
            // way takes is allowed, as can happen when a changed letter makes one key repeat
            // another.
            if (stream) {
                ASSERT_TRUE(document) << i << " " << r;
                ASSERT_TRUE(byStream == byDocument) << i << " " << r;
                ++takenBoth;
            }
        }
    }
    // Without a floor the loop would also pass if the stream refused every changed text, since
    // then nothing would be compared.
    EXPECT_GT(takenBoth, 100);  // the changes reach numbers and names, not only faults
}

}  // namespace
