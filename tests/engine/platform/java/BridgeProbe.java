package org.vorn.probe;

// Static methods the Java-bridge test calls through a real embedded JVM.
public class BridgeProbe {
    public static String greeting() { return "h\u00e9llo \uD83D\uDE00 a\u0000b"; }
    public static String nothing() { return null; }
    public static String boom() { throw new IllegalStateException("boom"); }
    public static int notAString() { return 3; }
    public static String lone() { return "x\uD800y"; }
    public static String threadName() { return Thread.currentThread().getName(); }
    // "|name|" for every live thread.
    public static String liveThreadNames() {
        StringBuilder sb = new StringBuilder();
        for (Thread t : Thread.getAllStackTraces().keySet()) sb.append('|').append(t.getName()).append('|');
        return sb.toString();
    }
}
