#pragma once
// Reads XML files for scripts.
class TinyDocument;

class TinyXMLHelper {
public:
    // Looks the path up through the file utilities and parses the file with
    // whitespace preserved. Autoreleased; null when the file cannot be read,
    // is empty, does not parse or has no root element.
    static TinyDocument* readXmlDocument(const char* path);
};
