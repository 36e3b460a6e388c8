/*
 * Allocates the interface with nothrow, so a failed allocation gives null instead of an exception.
 */
#include "core/sdk/PlatformHandlerFactory.h"

#include <new>

#include "core/sdk/PlatformInterfaceAndroidBase.h"

namespace SdkKit {

PlatformInterface* PlatformHandlerFactory::createPlatformHandler(int platformId) {
    return new (std::nothrow) PlatformInterfaceAndroidBase(platformId);
}

}  // namespace SdkKit
