#pragma once
// Names of downloaded files: where the download queue puts a finished file
// (for the callers that read it afterwards: the version file of
// AutoUpgradeHelper, the pack of VornUpdaterNew2), and which URLs a
// downloaded list may name.
#include <string>

class UpdateNames {
public:
    // The file name a download of the URL is saved under: the last segment
    // of the URL's path (after its last "/", without query or fragment),
    // percent-decoded. False, with name empty, when there is none or it is
    // refused: empty, "." or "..", holding a "/", "\" or zero byte after
    // decoding, or with a malformed escape. A URL without a scheme is all
    // path; one whose only "/" is its first character has no name.
    static bool urlPathFileName(const std::string& url, std::string* name);
    // urlPathFileName, "" when refused.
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
