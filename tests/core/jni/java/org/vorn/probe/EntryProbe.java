package org.vorn.probe;

import org.vorn.engine.EngineRenderer;

// Plays the Java shell's part: loads the library (the VM runs its load hook)
// and calls native-init on a fresh renderer, as the shell does each time the
// GL surface is created. Loading an already-loaded library again is a no-op.
public class EntryProbe {
    public static void start(String libraryPath, int width, int height) {
        System.load(libraryPath);
        new EngineRenderer().nativeInit(width, height);
    }
}
