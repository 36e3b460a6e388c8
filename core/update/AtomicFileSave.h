#pragma once
// Crash-safe saves of the update bookkeeping ("localUpgrade",
// "version_client.xml"): the next start must read either the old or the new
// content, never half a file.
//
// save() writes the data to path + ".tmp" in the same folder, checks every
// write and the close, then renames the temporary file over the target
// (rename replaces it atomically on POSIX). With sync the data is flushed to
// the disk before the rename and the folder after it, so the save also
// survives a power loss; callers sync the last save of an update and let the
// ones in between rely on the rename alone (a kill cannot tear them).
// On any failure the temporary file is removed and the old file is left as
// it was.
//
// Any thread; two savers of the same path must not run at once (every caller
// saves from the main thread).
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

class AtomicFileSave {
public:
    static const char* const kTempSuffix;  // ".tmp"

    static bool save(const std::string& path, const std::string& data, bool sync);
    // The document printed with TinyXML-2's default formatting (what
    // XMLDocument::SaveFile writes), then save().
    static bool saveXml(const tinyxml2::XMLDocument& doc, const std::string& path, bool sync);

private:
    AtomicFileSave() = delete;
};
