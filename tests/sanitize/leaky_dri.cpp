// Stands in for a GL driver module (its file name ends in _dri.so): it keeps
// an allocation until exit, as Mesa's drivers do.
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"), noinline)) void* driverKeepsState()
{
    // Not a tail call: this module's frame stays on the allocation's stack.
    void* state = std::malloc(96);
    std::memset(state, 0, 96);
    return state;
}
