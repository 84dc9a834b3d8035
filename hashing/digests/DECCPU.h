#pragma once
// Instruction-set extensions the digests can use, read once with cpuid. Every accelerated routine
// has a portable twin that gives the same result; SetHashAcceleration(false) forces the portable
// routines (tests compare both, benchmarks measure both).

struct TDECCpuFeatures {
  bool SSE2 = false;
  bool SSSE3 = false;
  bool SSE41 = false;
  bool PCLMUL = false;
  bool SHA = false;   // SHA-1 and SHA-256 extensions
  bool AVX2 = false;  // with operating-system support for the YMM state
  bool BMI1 = false;
  bool BMI2 = false;
  bool AVX512VL = false;  // AVX-512 F and VL, with operating-system support for its state
  bool AVX512BW = false;
  bool AVX512VBMI = false;
  bool GFNI = false;
};

const TDECCpuFeatures& DECCpuFeatures();

// Whether new hash objects and CRC updates may use the extensions (default: true).
void SetHashAcceleration(bool Enabled);
bool HashAcceleration();

// Convenience: the extension is present and acceleration is on.
bool UseSHAExtensions();
bool UseCLMUL();
// The fastest SHA-1 routine: 2 = SHA extensions with AVX-512 VL in the message schedule, 1 = SHA
// extensions, 0 = portable.
int SHA1Routine();
// The fastest SHA-384/512 routine this processor, the build and the switch allow: 2 = message
// schedule with AVX-512 VL rotations, 1 = message schedule with AVX2 shifts (both on 256-bit
// registers, beside rounds with BMI1 and BMI2; 64-bit builds only), 0 = portable.
int SHA512Routine();
// Whirlpool on 512-bit registers (AVX-512 BW and VBMI byte permutations, GFNI matrix products).
bool UseWhirlpoolVector();
