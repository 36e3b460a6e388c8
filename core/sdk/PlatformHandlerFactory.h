#pragma once
// Makes the platform interface for a platform id. This build knows one kind:
// the Android shell's (every id gets it, with the id stored).
namespace SdkKit {

class PlatformInterface;

class PlatformHandlerFactory {
public:
    // A new interface owned by the caller; null when none can be made.
    static PlatformInterface* createPlatformHandler(int platformId);
};

}  // namespace SdkKit
