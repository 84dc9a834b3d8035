/*
 * Detects processor extensions once and combines them with a process-wide switch into the
 * per-algorithm choices the digests read. DECCpuFeatures holds the only detection result. Each Use
 * and Routine query rereads both that result and the switch on every call, so a later
 * SetHashAcceleration changes later answers without detecting again.
 */
#include "hashing/digests/DECCPU.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

TDECCpuFeatures Detect() {
  TDECCpuFeatures F;
#if defined(__i386__) || defined(__x86_64__)
  unsigned A = 0, B = 0, C = 0, D = 0;
  // Without leaf 1 every flag stays false, and leaf 7 is never read.
  if (!__get_cpuid(1, &A, &B, &C, &D)) return F;
  F.SSE2 = (D >> 26) & 1;
  F.SSSE3 = (C >> 9) & 1;
  F.SSE41 = (C >> 19) & 1;
  F.PCLMUL = (C >> 1) & 1;
  bool OSXSave = (C >> 27) & 1, AVX = (C >> 28) & 1;
  bool YmmState = false, ZmmState = false;
  // Vector flags need both the cpuid bit and the register state that the operating system reports
  // through xgetbv. Without the OSXSAVE bit that instruction cannot be run, so the YMM and ZMM
  // state stay false.
  if (OSXSave && AVX) {
    unsigned Lo, Hi;
    __asm__ volatile("xgetbv" : "=a"(Lo), "=d"(Hi) : "c"(0));
    YmmState = (Lo & 6) == 6;
    ZmmState = (Lo & 0xE6) == 0xE6;
  }
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, A, B, C, D);
    F.SHA = (B >> 29) & 1;
    F.AVX2 = YmmState && ((B >> 5) & 1);
    F.BMI1 = (B >> 3) & 1;
    F.BMI2 = (B >> 8) & 1;
    F.AVX512VL = ZmmState && ((B >> 16) & 1) && ((B >> 31) & 1);
    F.AVX512BW = F.AVX512VL && ((B >> 30) & 1);
    F.AVX512VBMI = F.AVX512VL && ((C >> 1) & 1);
    F.GFNI = (C >> 8) & 1;
  }
#endif
  return F;
}

std::atomic<bool> GAcceleration{true};

}  // namespace

const TDECCpuFeatures& DECCpuFeatures() {
  // This function-local static runs Detect once, on the first call, and every later call shares
  // the result.
  static const TDECCpuFeatures Features = Detect();
  return Features;
}

void SetHashAcceleration(bool Enabled) { GAcceleration.store(Enabled); }
bool HashAcceleration() { return GAcceleration.load(std::memory_order_relaxed); }

bool UseSHAExtensions() {
  const TDECCpuFeatures& F = DECCpuFeatures();
  return HashAcceleration() && F.SHA && F.SSE41 && F.SSSE3;
}

bool UseCLMUL() {
  const TDECCpuFeatures& F = DECCpuFeatures();
  return HashAcceleration() && F.PCLMUL && F.SSE41;
}

int SHA1Routine() {
  if (!UseSHAExtensions()) return 0;
  return DECCpuFeatures().AVX512VL ? 2 : 1;
}

int SHA512Routine() {
  const TDECCpuFeatures& F = DECCpuFeatures();
#if defined(__x86_64__)
  if (!HashAcceleration() || !F.AVX2 || !F.BMI1 || !F.BMI2) return 0;
  return F.AVX512VL ? 2 : 1;
#else
  (void)F;
  return 0;
#endif
}

bool UseWhirlpoolVector() {
  const TDECCpuFeatures& F = DECCpuFeatures();
  return HashAcceleration() && F.AVX512VL && F.AVX512BW && F.AVX512VBMI && F.GFNI;
}
