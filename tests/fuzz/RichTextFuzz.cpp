// Fuzz target: chat messages from other players through the rich-text
// markup reader and the chat view. The first byte picks the route (bit 0:
// the rest is also the sender line; bit 1: a small line budget; bit 2: the
// view is reloaded), the rest is the message. Invariants: no crash, hang
// or leak; every item the reader gives stays inside the bounds (its text no
// longer than the message cap, faces within the face cap); the UTF-8 walk
// advances through the whole text in steps of 1 to 6 bytes; the view keeps
// at most its row count; everything is released when the pool drains.
#include <string>
#include <vector>

#include "core/ui/CCSRichText.h"
#include "core/ui/RichTextMarkup.h"
#include "engine/base/CCAutoreleasePool.h"
#include "tests/fuzz/FuzzSupport.h"

using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    if (size == 0) return 0;
    const unsigned route = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    size_t at = 0;
    while (at < text.size()) {
        const size_t n = richTextCharLength(text.data() + at, text.size() - at);
        check(n >= 1 && n <= 6 && at + n <= text.size(), "a character step outside the text");
        at += n;
    }
    const std::string bounded = richTextBounded(text.c_str());
    check(bounded.size() <= kRichTextMaxBytes, "a message over the size bound");
    size_t faces = kRichTextMaxFaces;
    std::vector<RichTextItem> items;
    if (!richTextParseXml(bounded, 0xFFFFFF, items, faces)) {
        check(items.empty(), "refused markup gave items");
        richTextSplitPlain(bounded, 0xFFFFFF, 3, false, items, faces);
    }
    check(faces <= kRichTextMaxFaces, "the face budget grew");
    size_t faceCount = 0;
    for (const RichTextItem& item : items) {
        check(item.text.size() <= kRichTextMaxBytes, "an item over the size bound");
        if (item.kind == RichTextItemKind::Face) ++faceCount;
        if (item.kind == RichTextItemKind::Image || item.kind == RichTextItemKind::Armature) {
            check(item.scale >= 0 && item.scale <= kRichTextMaxScale, "an unbounded scale");
            check(item.rotate == item.rotate, "a rotation that is not a number");
        }
    }
    check(faceCount <= kRichTextMaxFaces, "more faces than the face bound");

    {
        engine::ScopedAutoreleasePool pool;
        CCSRichText* view = CCSRichText::create(300, 200);
        check(view != nullptr, "no view");
        view->setFontSize(16);
        if (route & 2) view->setMaxLineLength(7);
        view->setMaxRowCount(3);
        for (int i = 0; i < 4; ++i) {
            view->appendContent(text.c_str(), 0xFF00FF, 5, (route & 1) ? text.c_str() : nullptr, nullptr, i & 1);
            if (route & 4) view->reloadData();
        }
        view->appendXmlContent(text.c_str());
        view->reloadData();
        check(view->getCurLineCount() <= 3, "more messages than the row count");
        view->clearRichElement();
    }
    return 0;
}
