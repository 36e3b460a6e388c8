#pragma once
// The shared JSON accessor of the layout reader and of everything else that
// reads layout-like JSON (timelines, scene files): typed reads with a
// default, where a value of the wrong type counts as missing, key presence,
// array count and element, sub-object. Nothing here asserts or throws on
// odd input; a non-object "root" has no keys and a non-array value no
// elements.
//
// Numbers: an integer read takes any JSON number, truncated toward zero and
// saturated to the int range (NaN cannot occur in parsed JSON); a float read
// takes any number. Booleans are only JSON true/false; texts only JSON
// strings (a number is not a text).
//
// The returned pointers and references point into the document and live as
// long as it. One shared object (shareHelper), created on first use;
// purgeDictionaryHelper destroys it. Main thread only.
#include <rapidjson/fwd.h>

namespace engine {

class DictionaryHelper {
public:
    static DictionaryHelper* shareHelper();
    static void purgeDictionaryHelper();

    // While one is open on a thread, key reads of that object on that thread
    // go through an index of its members made once (same answers: the first
    // member of a name). The object must not change while the index is open;
    // indexes do not nest (an inner one, or one on a non-object, does
    // nothing). (The layout readers read a widget's options through their
    // own table, LayoutOptions.h.)
    class ObjectIndex {
    public:
        explicit ObjectIndex(const rapidjson::Value& object);
        ~ObjectIndex();
        ObjectIndex(const ObjectIndex&) = delete;
        ObjectIndex& operator=(const ObjectIndex&) = delete;

    private:
        bool m_opened = false;
    };

    // The value under key, or null when root is no object or has no such key.
    const rapidjson::Value* getValue_json(const rapidjson::Value& root, const char* key) const;
    bool checkObjectExist_json(const rapidjson::Value& root, const char* key) const;

    const char* getStringValue_json(const rapidjson::Value& root, const char* key, const char* def = nullptr) const;
    int getIntValue_json(const rapidjson::Value& root, const char* key, int def = 0) const;
    float getFloatValue_json(const rapidjson::Value& root, const char* key, float def = 0.0f) const;
    bool getBooleanValue_json(const rapidjson::Value& root, const char* key, bool def = false) const;

    // True when the key holds a value of that type.
    bool isString_json(const rapidjson::Value& root, const char* key) const;
    bool isNumber_json(const rapidjson::Value& root, const char* key) const;
    bool isBoolean_json(const rapidjson::Value& root, const char* key) const;

    // The object under key; an empty object when it is missing or no object.
    const rapidjson::Value& getSubDictionary_json(const rapidjson::Value& root, const char* key) const;

    // Elements of the array under key (0 when missing or no array).
    int getArrayCount_json(const rapidjson::Value& root, const char* key) const;
    // The element at index, or null when out of range or no array.
    const rapidjson::Value* getArrayElement_json(const rapidjson::Value& root, const char* key, int index) const;
    // The element at index when it is an object, else an empty object.
    const rapidjson::Value& getDictionaryFromArray_json(const rapidjson::Value& root, const char* key,
                                                        int index) const;
    const char* getStringValueFromArray_json(const rapidjson::Value& root, const char* key, int index,
                                             const char* def = nullptr) const;

    // The empty object that stands for a missing one.
    static const rapidjson::Value& emptyObject();

    // Plain conversions of one value (same rules as the keyed reads).
    static int intOfValue(const rapidjson::Value& v, int def);
    static float floatOfValue(const rapidjson::Value& v, float def);

private:
    DictionaryHelper() = default;
};

}  // namespace engine
