#pragma once
// The steps between a layout file's bytes and its JSON document, shared by
// the engine's layout reader and the core's: the encrypted form, the bounded
// parse, and the format version. Each failing step reports a short reason
// ("empty file", "not valid JSON (...)", ...) for the reader's one log line.
//
// Bounds (layouts arrive by hot update, so none of them is trusted):
//   - a file of more than kLayoutMaxFileBytes (32 MiB) is refused;
//   - JSON nesting deeper than kLayoutMaxJsonDepth (1024 arrays and objects)
//     is refused: before parsing by parseLayoutJson, whose parse is
//     iterative, and by the in-place parse as it reaches that level (its
//     recursion stops there, well inside any thread's stack), so no input
//     can exhaust the stack;
//   - the widget builders stop at kLayoutMaxWidgetDepth (256) widget levels:
//     a deeper subtree is skipped with a log line (each widget level takes
//     two JSON levels, its object and its "children" array).
//
// Encrypted files are the engine's XXTEA framing (engine/platform/CCXXTEA.h)
// under the key text: its bytes up to the terminating zero, zero-padded to
// 16 bytes, at most 16 used. The data must be at least 8 bytes and a whole
// number of 32-bit words; the decrypted length word must fit the data
// (within [4n - 7, 4n - 4] bytes for n words) and the padding be zero,
// otherwise the file is refused. A file whose first byte is 0 holds no text.
//
// Pure functions; any thread.
#include <cstddef>
#include <string>

#include <rapidjson/fwd.h>

namespace engine {

constexpr size_t kLayoutMaxFileBytes = 32u * 1024u * 1024u;
constexpr int kLayoutMaxJsonDepth = 1024;
constexpr int kLayoutMaxWidgetDepth = 256;

// Decrypts an encrypted layout file's bytes into *text. False with *reason
// on failure.
bool decryptLayoutData(const std::string& data, const char* key, std::string* text, std::string* reason);

// Parses text (of its explicit length, no terminator needed) into *doc.
// False with *reason when the text is empty, too large, nested too deep, not
// JSON, or not a JSON object at the top.
bool parseLayoutJson(const char* text, size_t length, rapidjson::Document* doc, std::string* reason);

// Parses *text in place: the document's strings stay in the text's own
// bytes (rewritten by the parse), so the text must outlive the document and
// no longer holds the file afterwards. A parse that succeeds gives the
// document parseLayoutJson gives for the unchanged text. The bounds are
// checked during the one pass. On failure *exact tells whether *reason is
// the one parseLayoutJson gives (empty, too large, nested too deep); when
// it is not, the caller reads the bytes again and asks parseLayoutJson for
// the reason (a text it accepts after all, one with a zero byte before its
// end, it also gives the document then).
bool parseLayoutJsonInPlace(std::string* text, rapidjson::Document* doc, std::string* reason, bool* exact);

// The block size of a layout document's memory for a text of that length:
// the whole tree of a typical layout in one block.
size_t layoutDocumentChunkBytes(size_t textLength);

// The deepest nesting of arrays and objects in text (strings skipped);
// counting stops once it passes limit.
int layoutJsonDepth(const char* text, size_t length, int limit);

// The integer of a version text "a.b.c.d": a * 1000 + b * 100 + c * 10 + d.
// Each part is its leading decimal digits (none: 0), saturated at 9999; a
// missing part counts as 0. Null or "" gives 0.
int layoutVersionFromText(const char* text);

// The document's "version" as an integer, or -1 when it is missing or not a
// text.
int layoutVersionOf(const rapidjson::Value& document);

}  // namespace engine
