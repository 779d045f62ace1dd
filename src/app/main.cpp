#include "app/AppMain.h"
#include "ledgerscan/LedgerScanCommand.h"
#include "platform/Clock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace {

// The app's module lies beside the executable.
std::string appModulePath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    const std::string executable(self, std::size_t(length));
    return executable.substr(0, executable.rfind('/') + 1) + "tallyvane-app.so";
}

int runApp(int argc, char** argv)
{
    const std::string path = appModulePath();
    void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tallyvane: cannot load the app (%s): %s\n", path.empty() ? "no path" : path.c_str(),
                     path.empty() ? std::strerror(errno) : ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "tallyvaneRunApp"));
    if (!entry) {
        std::fprintf(stderr, "tallyvane: %s is not the app: %s\n", path.c_str(), ::dlerror());
        return 1;
    }
    // The module stays loaded until the process ends: its objects live until then.
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    // The headless worker must run before any Qt application object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ledger-scan") == 0) {
            // The worker's one platform facility; the app's module builds the rest.
            const platform::SystemClock clock;
            return runLedgerScanCommand(argc, argv, clock);
        }
    }
    return runApp(argc, argv);
}
