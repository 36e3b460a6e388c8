package comSdk;

// The kit's callbacks, implemented by the native library (the natives are
// found by their exported names once the library is loaded).
public class IComSdk {
    public static native void onNativeInitResult(String message, int code);
    public static native void onNativeCheckVersionResult(String message, int code);
    public static native void onNativeLoginResult(String message, int code);
    public static native void onNativeFastLoginResult(String message, int code);
    public static native void onNativeLogoutResult(String message, int code);
    public static native void onNativeBindResult(String message, int code);
    public static native void onNativeLoginPlatform(String message, int code);
    public static native void onExitGameResult(String message, int code);
    public static native String onNativeGetGameData(String key, String defaultValue);
    public static native String onNativeGetConfigParam(String name, String defaultValue);
    public static native String onNativeStaticStringMethod(String functionName, String parameters);
    public static native void onNativeStaticVoidMethod(String functionName, String parameters);
}
