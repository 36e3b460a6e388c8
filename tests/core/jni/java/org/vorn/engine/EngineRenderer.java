package org.vorn.engine;

// The renderer class of the Java shell, reduced to the native entry the
// library exports for it.
public class EngineRenderer {
    public native void nativeInit(int width, int height);
}
