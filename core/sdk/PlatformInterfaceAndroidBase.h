#pragma once
// The platform interface of an Android shell: every operation is a static
// call on the Java class comSdk/ComSdkImpl, and the Java side answers
// through the native methods of comSdk/IComSdk, which reach this object
// through the callback keys it registers when it is built (and removes when
// it is destroyed).
//
// Each call looks the method up anew. When the method (or the class) cannot
// be found, "[JNI_CPlusPlusToJava::<operation>] cann't find method info!" is
// logged and the operation's default is the result; a Java exception thrown
// by the method is logged, cleared, and gives the default too. Without a
// Java VM every operation answers its default.
#include "core/sdk/PlatformInterface.h"

namespace SdkKit {

class PlatformInterfaceAndroidBase : public PlatformInterface {
public:
    static const char* const kDefaultSdkVersion;   // "1.0"
    static const char* const kDefaultDeviceUUID;   // "xxxxxx_default_xxxxxx"

    explicit PlatformInterfaceAndroidBase(int platformId);
    ~PlatformInterfaceAndroidBase() override;

    void initPlatform(bool debugMode, const std::string& appId, const std::string& appKey,
                      const std::string& reserverData1, const std::string& reserverData2) override;
    void checkVersion() override;
    bool fastLogin() override;
    void showLogin() override;
    void logout() override;
    bool hasForum() override;
    void openForum() override;
    bool hasPlatformCenter() override;
    void enterPlatformCenter() override;
    bool hasCustomerService() override;
    void enterCustomerService() override;
    std::string sdkVersion() override;
    std::string deviceUUID() override;
    std::string callStaticStringMethod(const std::string& functionName, const std::string& parameters) override;
    void callStaticVoidMethod(const std::string& functionName, const std::string& parameters) override;
    bool hasFloatWindow() override;
    void openFloatWindow(int x, int y) override;
    void closeFloatWindow() override;
    void onGameEvent(const std::string& event) override;
    void exitGame() override;
};

}  // namespace SdkKit
