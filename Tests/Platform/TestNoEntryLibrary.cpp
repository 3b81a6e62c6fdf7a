// TestNoEntryLibrary.cpp - a shared library that is not a COM server.
extern "C" __attribute__((visibility("default"))) int NotAServer() { return 42; }
