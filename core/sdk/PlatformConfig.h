#pragma once
// The platform configuration: a text of tagged values, each between an
// opening tag "<name>" and a closing tag "</name>", for example
//     <platformId>7</platformId><appId>1001</appId><logo>logo.png</logo>
// The kit reads "platformId", "appId", "appKey", "reserverData1",
// "reserverData2", "platformName" and "logo"; any name can be asked for.
//
// It carries the publisher's app key: the text is never logged, and the
// file is read from the packaged resources only (never from the writable
// folder or a search path that an update could fill).
#include <string>

namespace SdkKit {

// The text between the first "<name>" and the first "</name>"; the empty
// text when either tag is missing or the first closing tag comes before the
// first opening tag.
std::string readConfigTag(const std::string& config, const std::string& name);

}  // namespace SdkKit

// Reads the whole configuration file into text. A relative path is taken
// under the file utilities' resource root (the packaged resources), an
// absolute one as it is. False (text left empty) when it cannot be read.
bool readPlatformConfig(const std::string& path, std::string* text);
