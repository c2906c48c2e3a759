#pragma once

// The vector instruction sets the key change's inner loops are built for. Each loop exists once per
// level; the best level the processor offers is chosen at run time, and the tests run every level
// the machine has against the plain one.
enum class TSimdLevel { Plain, Avx2, Avx512 };

inline bool SimdLevelSupported(TSimdLevel level) {
#if defined(__x86_64__) || defined(__i386__)
  switch (level) {
    case TSimdLevel::Plain: return true;
    case TSimdLevel::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TSimdLevel::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  return false;
#else
  return level == TSimdLevel::Plain;
#endif
}

inline TSimdLevel BestSimdLevel() {
  if (SimdLevelSupported(TSimdLevel::Avx512)) return TSimdLevel::Avx512;
  if (SimdLevelSupported(TSimdLevel::Avx2)) return TSimdLevel::Avx2;
  return TSimdLevel::Plain;
}
