#pragma once
// The rich-text markup reader: turns one chat message (plain text or the
// small XML markup) into a flat list of items that CCSRichText lays out.
// It keeps no state, touches no scene graph and may run on any thread.
//
// Plain text: a newline character is a line break; when the text holds no
// newline character, backslash followed by "n" is the line break instead.
// Inside each piece, the first "[" and the first "]" after it enclose a face
// name (a Face item; the widget shows "[name]" literally when no face comes
// back); a "[" without a later "]" is ordinary text. Faces are scanned in a
// loop, never recursively.
//
// XML: the text counts as markup only when it parses as XML with a root
// element; the root's child elements "text", "image" and "armature" give
// items, every other child is skipped.
//
// Chat text comes from other players, so everything here is bounded:
//   - kRichTextMaxBytes: a message (or prefix) longer than this is cut at a
//     UTF-8 character boundary before it is read;
//   - kRichTextMaxDepth: markup nested deeper than this is not parsed at all
//     (it is shown as plain text), checked by an iterative scan before the
//     XML parser sees it;
//   - kRichTextMaxElements: child elements of the root past this count are
//     skipped;
//   - kRichTextMaxFaces: brackets past this count in one message are shown
//     as text (no more face look-ups);
//   - "scale" is clamped to [0, kRichTextMaxScale] (not a number: 1), a
//     non-finite "rotate" is 0;
//   - "path" (of image files), "config" and "plist" must be relative paths
//     without ".." components; others make the element skipped. They are
//     resolved through the search paths only.
//     (Sprite-frame names, "type" non-zero, only look up the frame cache
//     and load nothing.)
// UTF-8: richTextCharLength never reads past the end and never lets a lead
// byte swallow a byte that is not a continuation byte; bytes 0x80..0xBF and
// 0xF8..0xFF standing as lead bytes count as one-byte characters. Valid
// UTF-8 is read as the standard lead-byte table says.
//
// Escaping other players' text before it is handed to a markup-reading call
// is the scripts' job: a message that parses as markup is markup.
#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kRichTextMaxBytes = 16384;
constexpr int kRichTextMaxDepth = 32;
constexpr size_t kRichTextMaxElements = 512;
constexpr size_t kRichTextMaxFaces = 128;
constexpr float kRichTextMaxScale = 10.0f;

enum class RichTextItemKind { Text, LineBreak, Face, Image, Armature };

struct RichTextItem {
    RichTextItemKind kind = RichTextItemKind::Text;
    std::string text;  // Text: the piece; Face: the name; Image: path; Armature: config
    unsigned int colour = 0;
    int tag = -1;
    bool underline = false;
    // Image and armature attributes.
    float scale = 1.0f;
    float rotate = 0.0f;
    bool visible = true;
    int imageType = 0;  // non-zero: a sprite-frame name
    bool xmlFormat = false;
    std::string plist, armatureName, animation;
};

// Byte length of the character starting at text[0], with `remaining` bytes
// left (≥ 1): see the header comment. Returns 0 only when remaining is 0.
size_t richTextCharLength(const char* text, size_t remaining);
// Width units of the character: 1 for a one-byte character, 2 otherwise.
inline unsigned richTextCharUnits(size_t length) { return length == 1 ? 1u : 2u; }
// The text cut to at most kRichTextMaxBytes, at a character boundary.
std::string richTextBounded(const char* text);

// Whether the text may be markup: an iterative scan of its tags finds no
// nesting deeper than kRichTextMaxDepth.
bool richTextDepthWithinBound(const std::string& text);

// Plain text into items (pieces, breaks and faces) with colour, tag and
// underline. `faceBudget` is decremented for every face produced.
void richTextSplitPlain(const std::string& text, unsigned int colour, int tag, bool underline,
                        std::vector<RichTextItem>& out, size_t& faceBudget);

// Markup into items: false (and nothing added) when the text is not XML with
// a root element or is nested too deeply. "text" elements default to
// `colour`.
bool richTextParseXml(const std::string& text, unsigned int colour, std::vector<RichTextItem>& out,
                      size_t& faceBudget);

// A relative path without ".." components (and without backslashes or NUL).
bool richTextSafePath(const std::string& path);
