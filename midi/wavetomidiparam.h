#pragma once

// The seven transcription settings. They live for one run of the program and start from these
// defaults every time; the dialog and the command line check them the same way.
struct TWaveToMidiParam {
  double threshold = -45.0;  // dB, -100 … 0: frames quieter than this are silent
  double tempo = 100.0;      // quarter notes per minute, 24 … 240
  int quantize = 4;          // grid steps per quarter note: 1, 2, 3, 4, 6, 8
  int beats = 4;             // time-signature numerator, 1 … 16
  int base = 2;              // denominator as a power of two: 1 = 2, 2 = 4, 3 = 8, 4 = 16
  int program = 48;          // General MIDI programme, 0 … 127 (48 = "Strings")
  int velocity = 96;         // 0 … 127
};
