/*
 * Turns a label string into a flat list of RichTextItem entries: text pieces, faces, line breaks,
 * images and armatures. Markup goes through richTextParseXml, which reads the children of the root
 * element in document order. Strings without markup can go straight to richTextSplitPlain, which
 * the text elements use too. Both append to the caller's vector and draw on a face budget passed
 * by reference, so one budget can span several calls. The remaining functions bound length,
 * nesting and numbers, or filter paths, before an item is stored.
 */
#include "core/ui/RichTextMarkup.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

#include "core/base/TextHelpers.h"

// Returns 0 only when nothing remains, so loops that advance by the result always move forward. A
// sequence that is cut short or malformed yields just the bytes that fit: a three-byte lead
// followed by 'A' counts as 1, and 'A' starts the next character.
size_t richTextCharLength(const char* text, size_t remaining) {
    if (remaining == 0) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead < 0xC0 || lead >= 0xF8) return 1;  // ASCII, stray continuation, invalid lead
    size_t length = static_cast<size_t>(str_utf8_char_len(lead));
    if (length > remaining) length = remaining;
    size_t n = 1;
    while (n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Cuts on a character boundary. If the limit falls inside a three-byte character, that whole
// character is dropped and the result is a byte or two shorter than the limit. Null gives an empty
// string.
std::string richTextBounded(const char* text) {
    if (!text) return std::string();
    const size_t size = std::strlen(text);
    if (size <= kRichTextMaxBytes) return std::string(text, size);
    size_t at = 0;
    while (at < size) {
        const size_t n = richTextCharLength(text + at, size - at);
        if (at + n > kRichTextMaxBytes) break;
        at += n;
    }
    return std::string(text, at);
}

// Counts open elements without building a tree. For <r><text value='a>b'/></r> the depth goes to
// 1, stays there for the self-closing tag and returns to 0. Depth equal to the limit passes; one
// more fails.
bool richTextDepthWithinBound(const std::string& text) {
    int depth = 0;
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (i + 1 >= size) break;
        const char next = text[i + 1];
        if (next == '!' || next == '?') {  // comment, declaration, CDATA: no nesting
            i += 2;
            continue;
        }
        const bool closing = next == '/';
        // Walk to the end of the tag, skipping quoted attribute values.
        size_t j = i + 1;
        // Holds the quote character that opened the current attribute value, so a '>' or the other
        // kind of quote inside the value does not end the tag.
        char quote = 0;
        bool selfClosing = false;
        for (; j < size; ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                selfClosing = text[j - 1] == '/';
                break;
            }
        }
        if (closing) {
            // A stray closing tag must not push the depth below zero, or later opening tags would
            // be undercounted.
            if (depth > 0) --depth;
        } else if (!selfClosing) {
            if (++depth > kRichTextMaxDepth) return false;
        }
        // For an unterminated tag j equals size, so this moves past the end and stops the loop.
        i = j + 1;
    }
    return true;
}

namespace {

void richTextAddPiece(const std::string& text, size_t from, size_t to, unsigned int colour, int tag,
                      bool underline, std::vector<RichTextItem>& out) {
    if (to <= from) return;
    RichTextItem item;
    item.kind = RichTextItemKind::Text;
    item.text.assign(text, from, to - from);
    item.colour = colour;
    item.tag = tag;
    item.underline = underline;
    out.push_back(std::move(item));
}

// One piece without line breaks: faces in a loop.
void richTextSplitFaces(const std::string& text, size_t from, size_t to, unsigned int colour, int tag,
                        bool underline, std::vector<RichTextItem>& out, size_t& faceBudget) {
    // "hi[a]yo" becomes Text "hi", Face "a", Text "yo". An unclosed '[' stays in the text, as do
    // all brackets once the budget is used up.
    size_t at = from;
    while (at < to && faceBudget > 0) {
        const size_t open = text.find('[', at);
        // The search runs over the whole string, so a bracket beyond this piece has to be rejected
        // here.
        if (open == std::string::npos || open >= to) break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos || close >= to) break;
        richTextAddPiece(text, at, open, colour, tag, underline, out);
        RichTextItem face;
        face.kind = RichTextItemKind::Face;
        face.text.assign(text, open + 1, close - open - 1);
        face.colour = colour;
        face.tag = tag;
        face.underline = underline;
        out.push_back(std::move(face));
        --faceBudget;
        at = close + 1;
    }
    richTextAddPiece(text, at, to, colour, tag, underline, out);
}

float richTextClampScale(float scale) {
    // NaN fails both comparisons below and would be returned unchanged, so it is tested first.
    if (std::isnan(scale)) return 1.0f;
    if (scale < 0.0f) return 0.0f;
    if (scale > kRichTextMaxScale) return kRichTextMaxScale;
    return scale;
}

float richTextFiniteRotate(float rotate) { return std::isfinite(rotate) ? rotate : 0.0f; }

// A missing, unreadable or zero tag becomes -1.
int richTextTagAttribute(const tinyxml2::XMLElement* e) {
    const int tag = e->IntAttribute("tag", 0);
    return tag == 0 ? -1 : tag;
}

}  // namespace

void richTextSplitPlain(const std::string& text, unsigned int colour, int tag, bool underline,
                        std::vector<RichTextItem>& out, size_t& faceBudget) {
    // One real newline anywhere makes real newlines the only breaks, and a backslash followed by
    // 'n' then stays as text. Consecutive breaks give consecutive LineBreak items, because empty
    // pieces are not added.
    const bool hasNewline = text.find('\n') != std::string::npos;
    const char* breakText = hasNewline ? "\n" : "\\n";
    const size_t breakSize = hasNewline ? 1 : 2;
    size_t at = 0;
    for (;;) {
        const size_t br = text.find(breakText, at);
        const size_t end = br == std::string::npos ? text.size() : br;
        richTextSplitFaces(text, at, end, colour, tag, underline, out, faceBudget);
        if (br == std::string::npos) break;
        RichTextItem item;
        item.kind = RichTextItemKind::LineBreak;
        out.push_back(std::move(item));
        at = br + breakSize;
    }
}

// Accepts relative paths with forward slashes. Only a whole ".." segment is refused: "a/../b"
// fails, "a..b/c" passes.
bool richTextSafePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos || path.find(':') != std::string::npos)
        return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (path.compare(at, slash - at, "..") == 0 && slash - at == 2) return false;
        at = slash + 1;
    }
    return true;
}

// Every false return comes before the first append, so out and faceBudget are then unchanged and
// the caller can treat the string another way. True means the markup parsed, even if it produced
// no items.
bool richTextParseXml(const std::string& text, unsigned int colour, std::vector<RichTextItem>& out,
                      size_t& faceBudget) {
    if (text.find('<') == std::string::npos) return false;
    // Has to run before Parse, which descends recursively into nested elements.
    if (!richTextDepthWithinBound(text)) return false;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return false;
    size_t count = 0;
    // Skipped and unknown elements count towards the limit too, since continue still runs the
    // increment.
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e && count < kRichTextMaxElements;
         e = e->NextSiblingElement(), ++count) {
        const char* name = e->Name();
        if (std::strcmp(name, "text") == 0) {
            const char* value = e->Attribute("value");
            if (!value) continue;
            unsigned int c = colour;
            // Leaves c at the default colour when the attribute is missing or not a number.
            e->QueryUnsignedAttribute("color", &c);
            richTextSplitPlain(richTextBounded(value), c, richTextTagAttribute(e), e->BoolAttribute("underLine", false),
                               out, faceBudget);
        } else if (std::strcmp(name, "image") == 0) {
            const char* path = e->Attribute("path");
            if (!path) continue;
            RichTextItem item;
            item.kind = RichTextItemKind::Image;
            item.text = path;
            item.imageType = e->IntAttribute("type", 0);
            // Only type 0 has its path checked; other types keep the string as given.
            if (item.imageType == 0 && !richTextSafePath(item.text)) continue;
            item.scale = richTextClampScale(e->FloatAttribute("scale", 1.0f));
            item.rotate = richTextFiniteRotate(e->FloatAttribute("rotate", 0.0f));
            item.visible = e->BoolAttribute("visible", true);
            item.tag = richTextTagAttribute(e);
            out.push_back(std::move(item));
        } else if (std::strcmp(name, "armature") == 0) {
            const char* config = e->Attribute("config");
            const char* armatureName = e->Attribute("armatureName");
            const char* animation = e->Attribute("animation");
            if (!config || !armatureName || !animation) continue;
            RichTextItem item;
            item.kind = RichTextItemKind::Armature;
            const char* format = e->Attribute("format");
            item.xmlFormat = format && std::strcmp(format, "xml") == 0;
            item.text = config;
            if (const char* plist = e->Attribute("plist")) item.plist = plist;
            // An absent or empty plist is allowed; a given one must pass the same check as config.
            if (!richTextSafePath(item.text) || (!item.plist.empty() && !richTextSafePath(item.plist))) continue;
            item.armatureName = armatureName;
            item.animation = animation;
            item.scale = richTextClampScale(e->FloatAttribute("scale", 1.0f));
            item.rotate = richTextFiniteRotate(e->FloatAttribute("rotate", 0.0f));
            item.visible = e->BoolAttribute("visible", true);
            item.tag = richTextTagAttribute(e);
            out.push_back(std::move(item));
        }
    }
    return true;
}
