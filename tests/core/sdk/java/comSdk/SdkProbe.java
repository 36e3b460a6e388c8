package comSdk;

// Test driver: loads the library the way the shell does (its load hook runs)
// and plays a publisher SDK that calls back from its own thread.
public class SdkProbe {
    public static void load(String libraryPath) {
        System.load(libraryPath);
    }

    // Answers of the calls made from the other thread.
    public static String threadGameData;
    public static String threadConfig;
    public static String threadString;

    // From a new Java thread: a login result, a void notice, and the three
    // questions; returns when that thread has finished.
    public static void callBackFromThread(String message, int code) throws InterruptedException {
        Thread t = new Thread(() -> {
            IComSdk.onNativeLoginResult(message, code);
            IComSdk.onNativeStaticVoidMethod("fromThread", message);
            threadGameData = IComSdk.onNativeGetGameData("role", "none");
            threadConfig = IComSdk.onNativeGetConfigParam("logo", "none");
            threadString = IComSdk.onNativeStaticStringMethod("ask", message);
        });
        t.start();
        t.join();
    }
}
