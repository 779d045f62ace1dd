#include "app/AppDelegate.h"

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {}
void AppDelegate::applicationWillTerminate() {}
