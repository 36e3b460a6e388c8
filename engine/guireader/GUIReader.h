#pragma once
// The JSON layout reader: turns a layout file (FORMAT.md beside this file)
// into a widget tree.
//
// widgetFromJsonFile(file):
//   1. resolve the name through the file utilities; the reader's directory
//      (getFilePath) becomes the full path up to and including its last "/";
//   2. read the file, parse it in place with the bounds of LayoutFileText.h;
//   3. choose the property reader by "version" (at least 250: 0300, else and
//      when missing: 0250), let it build the tree (createWidget), destroy it.
// A file that cannot be read, decrypted or parsed, or whose "widgetTree"
// builds no widget, gives null and exactly one log line
// "GUIReader: layout [<file>] not read: <reason>". The tree comes back
// autoreleased.
//
// The design size of each layout read is recorded under the file argument
// (storeFileDesignSize / getFileDesignSize; unknown names give the zero
// size). One shared reader (shareReader), created on first use;
// purgeGUIReader destroys it (records included). Main thread only.
//
// Subclasses (the core's reader) read encrypted files and choose their own
// property readers through the protected steps.
#include <map>
#include <string>

#include <rapidjson/fwd.h>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {

class Widget;
class WidgetPropertiesReader;

class GUIReader : public CCObject {
public:
    static GUIReader* shareReader();
    static void purgeGUIReader();

    Widget* widgetFromJsonFile(const char* fileName);

    // The integer of a version text (LayoutFileText.h).
    int getVersionInteger(const char* str) const;

    void storeFileDesignSize(const char* fileName, const CCSize& size);
    CCSize getFileDesignSize(const char* fileName) const;

    // The directory of the layout being (or last) read, with its final "/".
    const std::string& getFilePath() const { return m_strFilePath; }

    ~GUIReader() override;

protected:
    GUIReader();

    // Resolves nameToRead and sets the directory from its full path; returns
    // the full path.
    std::string resolveLayoutPath(const std::string& nameToRead);
    // Reads fullPath into *text, decrypted with key when key is not null.
    // False with *reason when the file cannot be read or decrypted.
    bool readLayoutText(const std::string& fullPath, const char* key, std::string* text, std::string* reason);
    // Parses the text readLayoutText gave in place (LayoutFileText.h): the
    // document's strings live in *text. When the reason for a failure needs
    // the unchanged bytes, they are read from fullPath again (with key).
    bool parseLayoutText(const std::string& fullPath, const char* key, std::string* text, rapidjson::Document* doc,
                         std::string* reason);
    // The property reader for a document's version (-1: no version). The
    // caller deletes it.
    virtual WidgetPropertiesReader* createPropertiesReader(int version);
    // The one failure line.
    void logLayoutFailure(const std::string& fileName, const std::string& reason) const;

    std::string m_strFilePath;
    std::map<std::string, CCSize> m_fileDesignSizes;
};

}  // namespace engine
