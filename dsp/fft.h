#pragma once

// The complex FFT kernel: in-place DFT of n/2 complex values (interleaved re, im in a[0 … n-1]),
// n/2 a power of two. Neither direction scales.
//   isgn >= 0: X[k] = sum x[j] e^(+2πi jk/N)      isgn < 0: X[k] = sum x[j] e^(-2πi jk/N)
// ip: at least trunc(sqrt(N)) + 2 ints, ip[0] = 0 before the first call (the twiddle table in w,
// N/2 doubles, is then built once and reused while n does not grow). Allocates nothing.
void cdft(int n, int isgn, double* a, int* ip, double* w);
// cdft with every result multiplied by scale on the way out of the last pass. For a power of two
// (1/N in TComplexFFT::FFT) this equals a separate multiplication bit for bit, without the extra
// sweep over the data.
void cdftscaled(int n, int isgn, double* a, int* ip, double* w, double scale);
void makewt(int nw, int* ip, double* w);
void bitrv2(int n, int* ip, double* a);
void bitrv2conj(int n, int* ip, double* a);
void cftfsub(int n, double* a, const double* w);
void cftbsub(int n, double* a, const double* w);
void cft1st(int n, double* a, const double* w);
void cftmdl(int n, int l, double* a, const double* w);
