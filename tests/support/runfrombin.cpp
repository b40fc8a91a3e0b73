// Linked into every test and benchmark program: they start in the folder of their executable
// (build/bin), where CTest runs them anyway, so the fixture paths compiled into them (relative
// to that folder, to keep the objects the same in every clone) hold however they are started.
// Each also gets a state folder of its own: a window's clean close deletes the crash-recovery
// folder there, which must never be the user's, and runs at the same time must not share it.
// And the variables of the caller's shell that change how the programs a test starts behave
// (Python's buffering, a Node.js option) are cleared: a test and its children behave the same on
// every machine, whatever the account that runs them has set.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const bool StartedInBinFolder = [] {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    for (ssize_t i = n - 1; i > 0; --i) {
        if (path[i] == '/') {
            path[i] = '\0';
            return chdir(path) == 0;
        }
    }
    return false;
}();

std::string& PrivateStateFolder() {
    static std::string folder;
    return folder;
}

const bool HasPrivateState = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/corvel-state-XXXXXX";
    if (!mkdtemp(name.data()))
        return false;
    PrivateStateFolder() = name;
    setenv("XDG_STATE_HOME", name.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(PrivateStateFolder(), ignored);
    });
    return true;
}();

const bool CallerSettingsCleared = [] {
    for (const char* name : {"PYTHONUNBUFFERED", "PYTHONDONTWRITEBYTECODE", "PYTHONPATH",
                             "PYTHONHOME", "PYTHONSTARTUP", "PYTHONIOENCODING", "PYTHONWARNINGS",
                             "PYTHONSAFEPATH", "NODE_OPTIONS", "NODE_PATH"})
        unsetenv(name);
    return true;
}();

} // namespace
