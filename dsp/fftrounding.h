// Included last by the FFT kernel's source files (after every library header, so it reaches
// only the kernel's own functions): every product and sum rounds on its own, never fused into
// a multiply-add, so the scalar and vector paths agree bit for bit on any target.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
