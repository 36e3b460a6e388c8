// The entries the Java shell calls. The renderer class that declares
// nativeInit is org.vorn.engine.EngineRenderer.
#include <jni.h>

#include "core/app/ApplicationHost.h"
#include "core/sdk/JniInterfaceHelper.h"
#include "engine/platform/JniBridge.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    engine::JniBridge::setJavaVM(vm);
    JniInterfaceHelper::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL Java_org_vorn_engine_EngineRenderer_nativeInit(JNIEnv* /*env*/, jobject /*thiz*/, jint width,
                                                                       jint height) {
    ApplicationHost::nativeInit(width, height);
}

}  // extern "C"
