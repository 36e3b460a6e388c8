#pragma once
// The local folders the pack updaters download and unpack into, and their
// place in the file utilities' search paths. Main thread (script calls).
#include <string>

class UpdateFolders {
public:
    // writable + "localRes/", created; appended at the end of the search
    // paths (packaged files take precedence), once.
    static std::string useLocalResFolder();
    // writable + "upgrade/" + the package's version name + "/", both levels
    // created; put at the front of the search paths (an older entry of it
    // moves there, so it is never listed twice).
    static std::string useVersionFolder();

private:
    UpdateFolders() = delete;
};
