#pragma once
// Names of downloaded files: where the download queue puts a finished file
// (for the callers that read it afterwards: the version file of
// AutoUpgradeHelper, the pack of VornUpdaterNew2), and which URLs a
// downloaded list may name.
#include <string>

class UpdateNames {
public:
    // The URL's file name: the part after its last "/" or "\" (the whole URL
    // when it has neither).
    static std::string urlFileName(const std::string& url);
    // The file a successful download of url to destination lands in, by the
    // queue's rule (FileDownloadUtil::copyFileToDestFolder): a destination
    // that contains the file name is the full target path, any other is a
    // folder the name is appended to.
    static std::string placedFilePath(const std::string& url, const std::string& destination);

    // True for an http:// or https:// URL (scheme in any case): the only
    // kinds a downloaded list may point the updaters at.
    static bool isHttpUrl(const std::string& url);

private:
    UpdateNames() = delete;
};
