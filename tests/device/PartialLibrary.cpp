// A board access library that lacks most of its functions, for the loader's refusal.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t EnumAttachIPDev(int32_t table[256]) {
    table[0] = 1;
    return 1;
}
