/*
 * Decodes JPEG data through libjpeg-62.dll, bound at run time, either fully at a reduced scale or
 * only as far as its header. Api loads the DLL once and resolves its entry points. Run installs an
 * error manager that turns the library's fatal errors into a jump back into Decode, then records
 * on the calling thread whether the failure came from the memory limit. When jpeglib.h is absent
 * at build time, every public function reports failure.
 */
#include "foundation/thumbs/uJpegDecode.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/thumbs/PictureSize.h"

#if __has_include("jpeglib.h")
#include "jpeglib.h"  // its configuration takes the Windows headers' "boolean", as the DLL does
#include "jerror.h"
#define QZ_HAVE_JPEGLIB 1
#endif

namespace {
// Per thread, so a decode on one worker never changes what another thread's
// JpegLastDecodeOverMemory reports; Run clears it on entry.
thread_local bool LastOverMemory = false;
}  // namespace

bool JpegLastDecodeOverMemory() { return LastOverMemory; }

#ifdef QZ_HAVE_JPEGLIB

namespace {

// Ready is true only when every one of the eight pointers resolved.
struct TJpegApi {
  decltype(&jpeg_std_error) StdError = nullptr;
  decltype(&jpeg_CreateDecompress) Create = nullptr;
  decltype(&jpeg_mem_src) MemSrc = nullptr;
  decltype(&jpeg_read_header) ReadHeader = nullptr;
  decltype(&jpeg_start_decompress) Start = nullptr;
  decltype(&jpeg_read_scanlines) ReadScanlines = nullptr;
  decltype(&jpeg_abort_decompress) Abort = nullptr;
  decltype(&jpeg_destroy_decompress) Destroy = nullptr;
  bool Ready = false;
};

const TJpegApi& Api() {
  static TJpegApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    // Keeps the folder with its trailing backslash so the DLL is looked for next to the
    // executable; LOAD_WITH_ALTERED_SEARCH_PATH resolves the DLL's own dependencies from there
    // too.
    dir.resize(dir.find_last_of(L'\\') + 1);
    HMODULE h = LoadLibraryExW((dir + L"libjpeg-62.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) return;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(h, name)));
    };
    get(api.StdError, "jpeg_std_error");
    get(api.Create, "jpeg_CreateDecompress");
    get(api.MemSrc, "jpeg_mem_src");
    get(api.ReadHeader, "jpeg_read_header");
    get(api.Start, "jpeg_start_decompress");
    get(api.ReadScanlines, "jpeg_read_scanlines");
    get(api.Abort, "jpeg_abort_decompress");
    get(api.Destroy, "jpeg_destroy_decompress");
    api.Ready = api.StdError && api.Create && api.MemSrc && api.ReadHeader && api.Start && api.ReadScanlines &&
                api.Abort && api.Destroy;
  });
  return api;
}

// The library reports fatal errors by calling error_exit, which must not return: it jumps back
// to the decoder's frame.
struct TJpegError {
  // Pub comes first so the err pointer the library hands to ErrorExit can be cast back to the
  // whole struct; Jump is the five-word buffer __builtin_setjmp needs.
  jpeg_error_mgr Pub;
  void* Jump[5];
};

void ErrorExit(j_common_ptr Info) { __builtin_longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }
// Silences output only: warnings are still counted in num_warnings, and msg_code is still set.
void NoMessage(j_common_ptr) {}

// Kept out of line: the error jump returns to this frame.
__attribute__((noinline)) bool Decode(const TJpegApi& api, jpeg_decompress_struct& cinfo, TJpegError& err,
                                      bool& Created, const std::uint8_t* Data, std::size_t Size, int MinWidth,
                                      int MinHeight, bool HeaderOnly, int& FullWidth, int& FullHeight, int& Width,
                                      int& Height, std::vector<std::uint8_t>& Pixels) {
  // Returns 0 on setup and nonzero when ErrorExit jumps back, so any fatal library error below
  // ends the decode with false.
  if (__builtin_setjmp(err.Jump) != 0) return false;
  api.Create(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
  Created = true;
  // Without a backing store, what exceeds this fails instead of being allocated.
  cinfo.mem->max_memory_to_use = JpegMemoryLimit;
  api.MemSrc(&cinfo, Data, static_cast<unsigned long>(Size));
  if (api.ReadHeader(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
  FullWidth = static_cast<int>(cinfo.image_width);
  FullHeight = static_cast<int>(cinfo.image_height);
  if (HeaderOnly) return true;
  if (FullWidth <= 0 || FullHeight <= 0) return false;
  // Halves the divisor while the rounded-up output falls below the minimum: 1600 x 1200 with a 256
  // x 256 minimum gives 200 x 150 at 8, so 4 is used (400 x 300); 4000 x 3000 stays at 8 (500 x
  // 375).
  int denom = 8;
  while (denom > 1 && ((FullWidth + denom - 1) / denom < MinWidth || (FullHeight + denom - 1) / denom < MinHeight))
    denom /= 2;
  if (!PictureSizeRefusal(unsigned(FullWidth), unsigned(FullHeight), unsigned(denom)).empty()) return false;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denom);
  cinfo.out_color_space = JCS_EXT_BGRA;
  cinfo.dct_method = JDCT_ISLOW;
  api.Start(&cinfo);
  Width = static_cast<int>(cinfo.output_width);
  Height = static_cast<int>(cinfo.output_height);
  // Pixels holds four bytes per pixel, so any other component count is refused.
  if (cinfo.output_components != 4) return false;
  Pixels.resize(std::size_t(Width) * Height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &Pixels[std::size_t(cinfo.output_scanline) * Width * 4];
    if (api.ReadScanlines(&cinfo, &row, 1) != 1) return false;
  }
  return true;
}

bool Run(const std::uint8_t* Data, std::size_t Size, int MinWidth, int MinHeight, bool HeaderOnly, int& FullWidth,
         int& FullHeight, int& Width, int& Height, std::vector<std::uint8_t>& Pixels, bool* Damaged = nullptr) {
  LastOverMemory = false;
  const TJpegApi& api = Api();
  // The upper bound keeps Size within the unsigned long that jpeg_mem_src takes, 32 bits on
  // Windows.
  if (!api.Ready || !Data || Size < 4 || Size > 0x7FFFFFFF) return false;
  jpeg_decompress_struct cinfo{};
  TJpegError err{};
  cinfo.err = api.StdError(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.output_message = NoMessage;
  bool created = false;
  bool ok = Decode(api, cinfo, err, created, Data, Size, MinWidth, MinHeight, HeaderOnly, FullWidth, FullHeight, Width,
                   Height, Pixels);
  // Only a failure whose last library message is one of the two memory errors counts as over
  // memory.
  LastOverMemory = !ok && (err.Pub.msg_code == JERR_OUT_OF_MEMORY || err.Pub.msg_code == JERR_NO_BACKING_STORE);
  // The library warns, and goes on with grey, where the data breaks off or is corrupt.
  if (Damaged) *Damaged = ok && err.Pub.num_warnings > 0;
  // Create itself can fail through the jump, leaving created false, so Destroy only runs on a
  // created decoder.
  if (created) api.Destroy(&cinfo);
  return ok;
}

}  // namespace

bool JpegLibraryAvailable() { return Api().Ready; }

bool DecodeJpegScaled(const std::uint8_t* Data, std::size_t Size, int MinWidth, int MinHeight, int& FullWidth,
                      int& FullHeight, int& Width, int& Height, std::vector<std::uint8_t>& Pixels, bool* Damaged) {
  return Run(Data, Size, MinWidth, MinHeight, false, FullWidth, FullHeight, Width, Height, Pixels, Damaged);
}

bool ReadJpegSize(const std::uint8_t* Data, std::size_t Size, int& FullWidth, int& FullHeight) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> none;
  // With HeaderOnly, Decode returns right after the header, so the zero minimums and throwaway
  // buffer are never used.
  return Run(Data, Size, 0, 0, true, FullWidth, FullHeight, w, h, none);
}

#else

bool JpegLibraryAvailable() { return false; }
bool DecodeJpegScaled(const std::uint8_t*, std::size_t, int, int, int&, int&, int&, int&, std::vector<std::uint8_t>&,
                      bool*) {
  return false;
}
bool ReadJpegSize(const std::uint8_t*, std::size_t, int&, int&) { return false; }

#endif
