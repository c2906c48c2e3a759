#pragma once

// The vector paths of the FFT kernel and the choice between them. cdft picks the widest path
// the processor offers once per process, so repeated transforms always run the same code; all
// paths give bit-identical results (see fftruns.h). Exposed for the tests and the benchmark.

enum class TFftPath { Scalar, Sse2, Avx, Avx512 };

bool FftPathAvailable(TFftPath path);
TFftPath FftPathInUse();

// cdftscaled on the given path (which must be available).
void cdftpath(TFftPath path, int n, int isgn, double* a, int* ip, double* w, double scale);

// One instruction set's passes: the bit reversal fused with the first radix-4 pass (groups 0
// and 1 excepted, see fftruns.h), and all later passes including the scaled last one.
struct TFftVectorKernel {
  void (*ReverseFirstPass)(int m, bool evenSplit, const int* ip, double* a, const double* w, bool conj);
  void (*LaterPasses)(int n, double* a, const double* w, bool conj, double scale);
};

#if defined(__x86_64__)
extern const TFftVectorKernel kFftSse2Kernel;
extern const TFftVectorKernel kFftAvxKernel;
extern const TFftVectorKernel kFftAvx512Kernel;
#endif
