// decodetowave IN OUT.wav: one DecodeToWave run, for run-decode.sh to time against the ffmpeg
// tool doing the same job. Exit status 0 on success.
#include <cstdio>

#include "decode/audiodecode.h"
#include "silenthost.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decodetowave IN OUT.wav\n");
    return 2;
  }
  TSilentHost host;
  return Succeeded(DecodeToWave(argv[1], argv[2], host)) ? 0 : 1;
}
