#pragma once

// The app itself: everything the executable does when it is not the headless ledger worker.
// It lives in a module of its own ("tallyvane-app.so", beside the executable), loaded only
// when the app starts, so that the worker, started every few minutes, loads none of the
// libraries of the interface (widgets, charts, X11, the keyring) it never uses.
extern "C" __attribute__((visibility("default"))) int tallyvaneRunApp(int argc, char** argv);
