#include "editor/base/AllocatorTuning.h"

#include <cstdlib>
#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace ridgemere {

#if defined(__GLIBC__)
namespace {

constexpr const char* kAllocatorTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:"
    "glibc.malloc.trim_threshold=1073741824:glibc.malloc.arena_max=1";

}  // namespace
#endif

void runUnderAllocatorTunables(char** argv) {
#if defined(__GLIBC__)
    std::optional<std::string> original;
    if (const char* set = std::getenv("GLIBC_TUNABLES")) {
        original = set;
    }
    // Set already: by an earlier start of this program, or by someone who chose their own.
    if (original && original->find("glibc.malloc.hugetlb") != std::string::npos) {
        return;
    }
    const std::string tunables =
        original ? *original + ":" + kAllocatorTunables : std::string(kAllocatorTunables);
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) {
        return;
    }
    execv("/proc/self/exe", argv);
    // Still here: the program runs on with the C library's defaults, only slower.
    if (original) {
        setenv("GLIBC_TUNABLES", original->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
#else
    (void)argv;
#endif
}

}  // namespace ridgemere
