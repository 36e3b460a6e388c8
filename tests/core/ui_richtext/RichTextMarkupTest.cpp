// The chat markup reader on outside text: plain pieces, breaks and faces,
// the XML elements with their attributes, malformed and over-deep markup,
// the size bounds, unsafe paths, and UTF-8 that ends early or is invalid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/RichTextMarkup.h"

namespace {

// Items as text: T(text,colour,tag,u) B F(name) I(path,scale,rotate,visible,type,tag) A(config,name,anim,xml)
std::string richTextDescribe(const std::vector<RichTextItem>& items) {
    // Items are joined in list order with one space between them, so an expected string fixes the
    // order as well as the content; an empty list gives an empty string.
    std::string out;
    for (const RichTextItem& i : items) {
        if (!out.empty()) out += " ";
        // One item has to fit in 255 characters: snprintf cuts anything longer, and a table row
        // with a longer text could then no longer match in full.
        char buf[256];
        switch (i.kind) {
        case RichTextItemKind::Text:
            // The colour prints as six hex digits, so a markup value of 16711680 shows as ff0000;
            // ",u" follows the tag when the item is underlined.
            snprintf(buf, sizeof buf, "T(%s,%06x,%d%s)", i.text.c_str(), i.colour, i.tag, i.underline ? ",u" : "");
            break;
        case RichTextItemKind::LineBreak: snprintf(buf, sizeof buf, "B"); break;
        case RichTextItemKind::Face: snprintf(buf, sizeof buf, "F(%s)", i.text.c_str()); break;
        case RichTextItemKind::Image:
            // %g drops trailing zeros, which is why a scale of 1.0 reads as 1 in the tables.
            snprintf(buf, sizeof buf, "I(%s,%g,%g,%d,%d,%d)", i.text.c_str(), i.scale, i.rotate, i.visible ? 1 : 0,
                     i.imageType, i.tag);
            break;
        case RichTextItemKind::Armature:
            snprintf(buf, sizeof buf, "A(%s,%s,%s,%s,%d)", i.text.c_str(), i.armatureName.c_str(),
                     i.animation.c_str(), i.xmlFormat ? "xml" : "json", i.tag);
            break;
        }
        out += buf;
    }
    return out;
}

// Markup is tried first and the plain split is the fallback; the prefix tells which of the two
// produced the items. Both get the default colour 112233, but the tag 5 goes to the plain split
// alone, so a markup text without a tag shows -1 instead.
std::string richTextRead(const std::string& text) {
    std::vector<RichTextItem> items;
    size_t faces = kRichTextMaxFaces;
    if (!richTextParseXml(text, 0x112233, items, faces)) {
        // Whatever a refused parse left in the list is dropped, so the result describes the plain
        // split's items and nothing else. The face budget is passed on as the parse left it.
        items.clear();
        richTextSplitPlain(text, 0x112233, 5, false, items, faces);
        return "plain: " + richTextDescribe(items);
    }
    return "xml: " + richTextDescribe(items);
}

// Some rows show rules that are easy to miss. A backslash followed by n breaks the line in
// "a\\nb", yet stays text once the message holds a real newline. In "[[x]]" the first "[" pairs
// with the first "]", giving the face "[x" and a leftover "]". A text element without a value and
// an armature without an armatureName yield no item, but the message still counts as markup. A tag
// of 0 becomes -1.
TEST(RichTextMarkupTest, ReadsPlainTextAndMarkupAsTheTableSays) {
    struct Case {
        const char* text;
        const char* items;
    } cases[] = {
        {"hello", "plain: T(hello,112233,5)"},
        {"a\nb", "plain: T(a,112233,5) B T(b,112233,5)"},
        {"a\\nb", "plain: T(a,112233,5) B T(b,112233,5)"},
        {"a\n b\\nc", "plain: T(a,112233,5) B T( b\\nc,112233,5)"},
        {"x[smile]y", "plain: T(x,112233,5) F(smile) T(y,112233,5)"},
        {"[a][b]", "plain: F(a) F(b)"},
        {"[open", "plain: T([open,112233,5)"},
        {"a]b[c", "plain: T(a]b[c,112233,5)"},
        {"[[x]]", "plain: F([x) T(],112233,5)"},
        {"<m><text value=\"hi\" color=\"16711680\" tag=\"0\"/></m>", "xml: T(hi,ff0000,-1)"},
        {"<m><text value=\"a[f]b\" tag=\"7\" underLine=\"true\"/></m>",
         "xml: T(a,112233,7,u) F(f) T(b,112233,7,u)"},
        {"<m><text/><text value=\"v\"/></m>", "xml: T(v,112233,-1)"},
        {"<m>own text<b/><text value=\"v\"/></m>", "xml: T(v,112233,-1)"},
        {"<m><image path=\"faces/a.png\"/></m>", "xml: I(faces/a.png,1,0,1,0,-1)"},
        {"<m><image path=\"f1\" type=\"1\" scale=\"2\" rotate=\"30\" visible=\"false\" tag=\"3\"/></m>",
         "xml: I(f1,2,30,0,1,3)"},
        {"<m><armature config=\"a/b.json\" armatureName=\"n\" animation=\"run\"/></m>", "xml: A(a/b.json,n,run,json,-1)"},
        {"<m><armature format=\"xml\" config=\"a.xml\" plist=\"a.plist\" armatureName=\"n\" animation=\"r\" tag=\"4\"/></m>",
         "xml: A(a.xml,n,r,xml,4)"},
        {"<m><armature config=\"a.json\" animation=\"run\"/></m>", "xml: "},
        // malformed markup is plain text
        {"<m><text value=\"x\"></m>", "plain: T(<m><text value=\"x\"></m>,112233,5)"},
        {"<m>", "plain: T(<m>,112233,5)"},
        {"a < b", "plain: T(a < b,112233,5)"},
    };
    // The input is streamed into the failure message, since the rows share this one assertion.
    for (const Case& c : cases) EXPECT_EQ(c.items, richTextRead(c.text)) << c.text;
}

// A refused path drops its element, not the message, hence "xml: " with nothing after it. Two dots
// are refused as a whole path component, so "a..b/c.png" passes. A scale is clamped to 0 through
// 10 (1e9 gives 10, -3 gives 0) and a NaN scale falls back to 1; a rotation that is NaN or
// infinite becomes 0.
TEST(RichTextMarkupTest, MarkupCannotReachFilesOutsideTheSearchPathsNorScaleWithoutBound) {
    struct Case {
        const char* text;
        const char* items;
    } cases[] = {
        {"<m><image path=\"../secret.png\"/></m>", "xml: "},
        {"<m><image path=\"a/../../b.png\"/></m>", "xml: "},
        {"<m><image path=\"/etc/passwd\"/></m>", "xml: "},
        {"<m><image path=\"a\\b.png\"/></m>", "xml: "},
        {"<m><image path=\"a..b/c.png\"/></m>", "xml: I(a..b/c.png,1,0,1,0,-1)"},
        {"<m><armature config=\"../x.json\" armatureName=\"n\" animation=\"r\"/></m>", "xml: "},
        {"<m><armature format=\"xml\" config=\"x.xml\" plist=\"/x.plist\" armatureName=\"n\" animation=\"r\"/></m>",
         "xml: "},
        {"<m><image path=\"a.png\" scale=\"1e9\" rotate=\"nan\"/></m>", "xml: I(a.png,10,0,1,0,-1)"},
        {"<m><image path=\"a.png\" scale=\"-3\" rotate=\"inf\"/></m>", "xml: I(a.png,0,0,1,0,-1)"},
        {"<m><image path=\"a.png\" scale=\"nan\"/></m>", "xml: I(a.png,1,0,1,0,-1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.items, richTextRead(c.text)) << c.text;
}

TEST(RichTextMarkupTest, DeepMarkupIsPlainTextAndHugeNestingNeverRecurses) {
    // Nesting past the bound gives plain text even where the XML parser
    // would accept it.
    std::string deep = "<m><text value=\"hi\"/>";
    // The same number of opening and closing tags keeps the markup well formed, so depth is the
    // one reason left to turn it down.
    for (int i = 0; i < kRichTextMaxDepth + 8; ++i) deep += "<a>";
    for (int i = 0; i < kRichTextMaxDepth + 8; ++i) deep += "</a>";
    deep += "</m>";
    // A position of 0 means the result starts with "plain: "; the long text behind it is not
    // compared.
    EXPECT_EQ(0u, richTextRead(deep).find("plain: "));
    // The quoted "/>" in b's attribute must not be taken for the end of the tag. The a and b
    // elements add no items of their own.
    std::string shallow = "<m><text value=\"hi\"/><a><a><b x=\"&gt;/>\"/></a></a></m>";
    EXPECT_EQ("xml: T(hi,112233,-1)", richTextRead(shallow));
    // Hundreds of thousands of levels and brackets: bounded work, no stack.
    std::string huge(600000, '<');
    // Turns the run of "<" into 200000 opening "<a>" tags that are never closed. The length is a
    // multiple of three, so the last i + 1 is still inside the string.
    for (size_t i = 1; i < huge.size(); i += 3) huge[i] = 'a', huge[i + 1] = '>';
    // Asks the depth check directly, so the XML parser never sees this input.
    EXPECT_FALSE(richTextDepthWithinBound(huge));
    std::string brackets;
    for (int i = 0; i < 200000; ++i) brackets += "[a]";
    std::vector<RichTextItem> items;
    size_t faces = kRichTextMaxFaces;
    richTextSplitPlain(brackets, 0, 0, false, items, faces);
    // The face count is a budget passed by reference: the split uses it up and stops at 0 without
    // wrapping around.
    EXPECT_EQ(0u, faces);
    // The one extra item leaves room for whatever follows the last permitted face.
    EXPECT_LE(items.size(), kRichTextMaxFaces + 1);
}

TEST(RichTextMarkupTest, LongMessagesAreCutAtACharacterBoundary) {
    // The filler ends one byte short of the bound, so the first byte of the next character would
    // fit and its other two would not. The cut has to drop the whole character, leaving
    // kRichTextMaxBytes - 1 bytes.
    std::string text(kRichTextMaxBytes - 1, 'a');
    text += "\xe4\xb8\x80tail";  // a three-byte character across the bound
    const std::string cut = richTextBounded(text.c_str());
    EXPECT_EQ(kRichTextMaxBytes - 1, cut.size());
    // A null pointer is accepted and reads as an empty message.
    EXPECT_EQ("", richTextBounded(nullptr));
    EXPECT_EQ("short", richTextBounded("short"));
}

// Every row with bytes gives at least 1, even for a stray or invalid lead, so a loop that steps by
// the result keeps moving. A sequence cut off by the end counts the bytes that are there: F0 9F
// gives 2 instead of 4. The old five- and six-byte leads F8 and FC count as single bytes.
TEST(RichTextMarkupTest, CharacterLengthsStayInsideTheTextAndSkipInvalidLeads) {
    struct Case {
        std::vector<unsigned char> bytes;
        size_t length;
    } cases[] = {
        {{'a'}, 1},
        {{0xC3, 0xA9}, 2},              // é
        {{0xE4, 0xB8, 0x80}, 3},        // 一
        {{0xF0, 0x9F, 0x98, 0x80}, 4},  // an emoji
        {{0xE4}, 1},                    // cut short by the end
        {{0xF0, 0x9F}, 2},
        {{0xE4, 'A', 'B'}, 1},          // a lead byte does not swallow ASCII
        {{0x80, 0x80}, 1},              // stray continuation byte
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, 1},
        {{0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, 1},
        {{0xFF}, 1},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy: any read past the end is caught.
        std::unique_ptr<char[]> buf(new char[c.bytes.size()]);
        for (size_t i = 0; i < c.bytes.size(); ++i) buf[i] = static_cast<char>(c.bytes[i]);
        // The lead byte is printed as a number, because many of them are not printable characters.
        EXPECT_EQ(c.length, richTextCharLength(buf.get(), c.bytes.size())) << int(c.bytes[0]);
    }
    // Zero is the answer for an empty rest, which a caller can tell apart from an invalid byte.
    EXPECT_EQ(0u, richTextCharLength("", 0));
}

}  // namespace
