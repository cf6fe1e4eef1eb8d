// Leaks one allocation, from a frame of ours ("ours") or from inside a
// driver-like module loaded at run time ("driver <module>"), so the
// suppression file can be checked against both under LeakSanitizer.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace
{
void* volatile sink = nullptr;

__attribute__((noinline)) void leakFromOurFrame()
{
    sink = new char[64];
    sink = nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "ours") == 0) {
        leakFromOurFrame();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "driver") == 0) {
        // Stays loaded, as a driver does until the display closes.
        void* module = dlopen(argv[2], RTLD_NOW);
        if (!module) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 2;
        }
        auto keep = reinterpret_cast<void* (*)()>(dlsym(module, "driverKeepsState"));
        if (!keep)
            return 2;
        sink = keep();
        sink = nullptr;
        return 0;
    }
    std::fprintf(stderr, "usage: %s ours | driver <module>\n", argv[0]);
    return 2;
}
