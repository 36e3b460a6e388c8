#pragma once
// Shared by the rich-text suites: reading back what a CCSRichText built.
#include <string>

#include "core/ui/CCSRichText.h"
#include "engine/gui/Label.h"

namespace vorn_test {

// The texts of a message's lines: elements joined by "|", lines by "/"
// (a picture shows as "#", an empty line as nothing).
inline std::string richTextLines(const CCS_RICH_TEXT_SEGMENT* segment) {
    std::string out;
    for (size_t i = 0; i < segment->lines.size(); ++i) {
        if (i) out += "/";
        const CCS_RICH_TEXT_LINE* line = segment->lines[i];
        for (size_t j = 0; j < line->elements.size(); ++j) {
            if (j) out += "|";
            const CCS_RICH_TEXT_ELEMENT& e = line->elements[j];
            if (e.type == CCS_ATLAS_TYPE_LABEL)
                out += static_cast<engine::Label*>(e.node)->getStringValue();
            else
                out += "#";
        }
    }
    return out;
}

inline std::string richTextLastLines(const CCSRichText* rt) {
    return rt->getSegments().empty() ? std::string("<none>") : richTextLines(rt->getSegments().back());
}

}  // namespace vorn_test
