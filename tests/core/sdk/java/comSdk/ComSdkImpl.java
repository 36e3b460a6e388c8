package comSdk;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

// The publisher side of the kit's contract, for the tests: every static
// method records its call (name and arguments) and answers the configured
// value. Three methods of the contract are missing on purpose
// (JNI_hasCustomerService, JNI_enterCustomerService, JNI_deviceUUID), so the
// kit's "method not found" path runs against a real class.
public class ComSdkImpl {
    public static final List<String> calls = new ArrayList<>();
    public static boolean boolAnswer = true;
    public static String sdkVersionAnswer = "3.2";
    public static String stringAnswer = "answer";
    // The method named here throws a RuntimeException after recording.
    public static String throwFrom = "";
    // checkVersion reports its result at once, from inside the call.
    public static boolean reportInline = false;
    // The code points of the last text argument, as hexadecimal numbers.
    public static String lastCodePoints = "";

    // Every object that crosses the boundary (the strings native code passes
    // in, the answers and exceptions handed back), weakly: a local reference
    // that native code leaks keeps its object alive through a collection.
    static final List<WeakReference<Object>> tracked = new ArrayList<>();

    static <T> T track(T object) {
        if (object != null) tracked.add(new WeakReference<>(object));
        return object;
    }

    // Collects, then counts the tracked objects still reachable.
    public static int liveTracked() {
        for (int i = 0; i < 3; ++i) {
            System.gc();
            try {
                Thread.sleep(5);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        int live = 0;
        for (WeakReference<Object> r : tracked)
            if (r.get() != null) ++live;
        return live;
    }

    public static int trackedCount() {
        return tracked.size();
    }

    public static void reset() {
        tracked.clear();
        calls.clear();
        boolAnswer = true;
        sdkVersionAnswer = "3.2";
        stringAnswer = "answer";
        throwFrom = "";
        reportInline = false;
        lastCodePoints = "";
    }

    // The calls so far, "|"-separated.
    public static String callLog() {
        return String.join("|", calls);
    }

    static String show(String s) {
        return s == null ? "null" : "'" + s + "'";
    }

    static void record(String name, String... args) {
        StringBuilder b = new StringBuilder(name);
        if (args.length > 0) {
            b.append('(');
            for (int i = 0; i < args.length; ++i) {
                if (i > 0) b.append(',');
                b.append(args[i]);
            }
            b.append(')');
        }
        calls.add(b.toString());
        if (name.equals(throwFrom)) throw track(new IllegalStateException("thrown by " + name));
    }

    static void keepText(String s) {
        StringBuilder b = new StringBuilder();
        if (s != null) {
            s.codePoints().forEach(cp -> {
                if (b.length() > 0) b.append(' ');
                b.append(Integer.toHexString(cp));
            });
        }
        lastCodePoints = b.toString();
    }

    public static void JNI_initPlatform(boolean debug, String appId, String appKey, String r1, String r2) {
        record("JNI_initPlatform", String.valueOf(debug), show(appId), show(appKey), show(r1), show(r2));
        track(appId);
        track(appKey);
        track(r1);
        track(r2);
    }

    public static void JNI_checkVersion() {
        record("JNI_checkVersion");
        if (reportInline) IComSdk.onNativeCheckVersionResult("inline", 5);
    }

    public static boolean JNI_fastLogin() { record("JNI_fastLogin"); return boolAnswer; }
    public static void JNI_showLogin() { record("JNI_showLogin"); }
    public static void JNI_logout() { record("JNI_logout"); }
    public static boolean JNI_hasForum() { record("JNI_hasForum"); return boolAnswer; }
    public static void JNI_openForum() { record("JNI_openForum"); }
    public static boolean JNI_hasPlatformCenter() { record("JNI_hasPlatformCenter"); return boolAnswer; }
    public static void JNI_enterPlatformCenter() { record("JNI_enterPlatformCenter"); }
    public static String JNI_sdkVersion() {
        record("JNI_sdkVersion");
        return track(new String(sdkVersionAnswer));
    }

    public static String JNI_callStaticStringMethod(String name, String params) {
        record("JNI_callStaticStringMethod", show(name), show(params));
        track(name);
        track(params);
        keepText(params);
        return track(stringAnswer == null ? null : new String(stringAnswer));
    }

    public static void JNI_callStaticVoidMethod(String name, String params) {
        record("JNI_callStaticVoidMethod", show(name), show(params));
        track(name);
        track(params);
    }

    public static boolean JNI_hasFloatWindow() { record("JNI_hasFloatWindow"); return boolAnswer; }

    public static void JNI_openFloatWindow(int x, int y) {
        record("JNI_openFloatWindow", String.valueOf(x), String.valueOf(y));
    }

    public static void JNI_closeFloatWindow() { record("JNI_closeFloatWindow"); }

    public static void JNI_onGameEvent(String event) {
        record("JNI_onGameEvent", show(event));
        track(event);
        keepText(event);
    }

    public static void JNI_exitGame() { record("JNI_exitGame"); }
}
