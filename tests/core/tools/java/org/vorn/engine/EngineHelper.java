package org.vorn.engine;

// The engine's Java utility class as the package-info helper calls it, with
// fixed answers and a count of the calls it got.
public class EngineHelper {
    public static int calls = 0;
    public static boolean throwFromVersionCode = false;

    public static String getVersionName() {
        ++calls;
        return "4.5.6-\u00e9";
    }

    public static int getVersionCode() {
        ++calls;
        if (throwFromVersionCode) throw new IllegalStateException("no version code");
        return 456;
    }

    public static String getPackageName() {
        ++calls;
        return "org.vorn.jvmtest";
    }
}
