// Linked into every test and benchmark program: they start in the folder of their executable
// (build/bin), where CTest runs them anyway, so the fixture paths compiled into them (relative
// to that folder, to keep the objects the same in every clone) hold however they are started.
#include <climits>
#include <cstdlib>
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

} // namespace
