#pragma once
// The game's layout reader: the engine reader plus encrypted layouts, the
// property reader chosen by the file's version, the game's own text field
// and loading bar, asynchronous atlas loading and the timelines handed to
// ActionManagerEx.
//
// widgetFromJsonFile(file, key, suffix, async):
//   - encrypted when key and suffix are both non-empty and neither begins
//     with a space; the name read is then file + "." + suffix;
//   - the reader's directory is the resolved full path up to its last "/";
//   - a file that cannot be read, is empty or does not decrypt prints
//     "read json file[<name read>] error!" to standard output; a text that
//     does not parse, or a tree that builds nothing, gives null as well.
//     Each failure also writes one engine log line naming the file and the
//     reason;
//   - the asynchronous loader's async switch is set to async for the build
//     and restored after it;
//   - version ≥ 250 (four-part text) → CCSWidgetPropertiesReader0300Ex,
//     otherwise (and without a version) CCSWidgetPropertiesReader0250Ex;
//     the property reader builds the tree under the file argument as given
//     (design size record, animations) and is destroyed afterwards.
// widgetFromJsonFile(file, async) takes the key and suffix from the game's
// encryption settings (Default_Json_Encrypt_Key, Default_Json_Encrypt_Postfix).
//
// One shared reader (shareReaderEx), created on first use; purgeCCSGUIReaderEx
// destroys it and the next shareReaderEx makes a new one. Main thread only.
#include "engine/guireader/GUIReader.h"

// The engine reader under the name scripts know as the base.
typedef engine::GUIReader CCSGUIReader;

class CCSGUIReaderEx : public engine::GUIReader {
public:
    static CCSGUIReaderEx* shareReaderEx();
    static void purgeCCSGUIReaderEx();

    engine::Widget* widgetFromJsonFile(const char* file, const char* key, const char* suffix, bool async);
    engine::Widget* widgetFromJsonFile(const char* file, bool async);

protected:
    CCSGUIReaderEx() = default;
    engine::WidgetPropertiesReader* createPropertiesReader(int version) override;
};
