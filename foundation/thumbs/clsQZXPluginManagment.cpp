/*
 * Loads thumbnail plug-in libraries named in the settings, keeps those that identify themselves,
 * and gives a file to the first plug-in whose extension list holds the file's extension. That
 * plug-in draws into the caller's bitmap through a memory DC. Every call into a plug-in goes
 * through RunGuarded: a process-wide vectored handler jumps back from a hardware exception on the
 * calling thread to the innermost active guard, which then returns false. A plug-in that faults is
 * marked Faulted and is not called again.
 */
#include "foundation/thumbs/clsQZXPluginManagment.h"

#include <mutex>

#include "foundation/settings/QuazelbrookSetting.h"

// Owns every registered plug-in through QZPlugins.
std::unique_ptr<TQZPluginManagment> PluginManager;

namespace {

// The guard of this thread: where a fault inside a guarded call goes back to.
struct TGuardFrame {
  // Five pointers, the buffer size that __builtin_setjmp and __builtin_longjmp use.
  void* JumpBuffer[5];
  DWORD Code = 0;
  // True only while Call runs, so faults before or after it are passed on to other handlers.
  bool Active = false;
  void* SavedChain = nullptr;  // 32-bit: the exception-handler chain at the guard
};
// Per thread: RunGuarded saves the outer guard and puts it back, so guards may nest.
thread_local TGuardFrame* CurrentGuard = nullptr;

// Only these codes are caught. Any other exception code continues its normal search.
bool IsHardwareFault(DWORD Code) {
  switch (Code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK: return true;
    default: return false;
  }
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* Info) {
  TGuardFrame* g = CurrentGuard;
  if (!g || !g->Active || !IsHardwareFault(Info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  // Cleared before jumping, so one guard catches at most one fault.
  g->Active = false;
  g->Code = Info->ExceptionRecord->ExceptionCode;
  __builtin_longjmp(g->JumpBuffer, 1);
}

void InstallGuardHandler() {
  static std::once_flag once;
  // Registered once for the whole process. The nonzero first argument asks to be called ahead of
  // the other vectored handlers.
  std::call_once(once, [] { AddVectoredExceptionHandler(1, &GuardHandler); });
}

// The guarded call itself: kept out of line so that its frame is what the jump returns to.
__attribute__((noinline)) bool GuardedCall(TGuardFrame& Frame, const std::function<void()>& Call) {
#if defined(__i386__)
  // 32-bit exception handlers are a chain of records on the stack: the jump back leaves the
  // records of the abandoned frames behind, so the chain is put back as it was.
  __asm__ volatile("movl %%fs:0, %0" : "=r"(Frame.SavedChain));
#endif
  // Returns zero when first called and nonzero when GuardHandler jumps back.
  if (__builtin_setjmp(Frame.JumpBuffer) != 0) {
#if defined(__i386__)
    __asm__ volatile("movl %0, %%fs:0" : : "r"(Frame.SavedChain) : "memory");
#endif
    return false;
  }
  // Set only after the jump buffer is filled, so the handler never jumps to an unset buffer.
  Frame.Active = true;
  Call();
  Frame.Active = false;
  return true;
}

using TBoolProc = BOOL(WINAPI*)();
using TNameProc = void(WINAPI*)(void** Name);
using TViewProc = BOOL(WINAPI*)(const wchar_t* Path, HDC DC);

// A Boolean of the plug-in's runtime: only the low byte of the result counts.
bool LowByte(BOOL Value) { return (static_cast<unsigned>(Value) & 0xFF) != 0; }

}  // namespace

// FaultCode is 0 when Call finished and holds the caught exception code otherwise.
bool RunGuarded(const std::function<void()>& Call, DWORD& FaultCode) {
  InstallGuardHandler();
  TGuardFrame frame;
  TGuardFrame* outer = CurrentGuard;
  CurrentGuard = &frame;
  bool ok = GuardedCall(frame, Call);
  CurrentGuard = outer;
  FaultCode = ok ? 0 : frame.Code;
  return ok;
}

void* TQZPlugin::GetPluginProc(const std::wstring& Path, TModule& Handle, const char* Name) {
  // Loads the library on first use and keeps the handle for later lookups. Null when loading fails
  // or the name is not exported.
  if (!Handle) Handle.reset(LoadLibraryW(Path.c_str()));
  if (!Handle) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(Handle.get(), Name));
}

TQZPlugin::TQZPlugin(const std::wstring& QZXFullPath) : QZPIPath(QZXFullPath) {
  auto isPlugin = reinterpret_cast<TBoolProc>(GetPluginProc(QZXFullPath, QZPIHandle, "IsPluginForQZ"));
  DWORD fault = 0;
  bool answer = false;
  if (isPlugin) RunGuarded([&] { answer = LowByte(isPlugin()); }, fault);
  // Without the entry point, a fault or a false answer, the handle is released and the plug-in
  // stays invalid.
  if (!isPlugin || fault || !answer) {
    QZPIHandle.reset();
    return;
  }
  auto nameProc = reinterpret_cast<TNameProc>(GetPluginProc(QZXFullPath, QZPIHandle, "PluginName"));
  if (!nameProc) {
    QZPIHandle.reset();
    return;
  }
  void* name = nullptr;
  std::wstring reported;
  // The plug-in hands back text of its own runtime: read it, never free it.
  if (!RunGuarded(
          [&] {
            nameProc(&name);
            // The length is capped at 1024 characters, so text without a terminator does not run
            // on.
            if (name)
              reported.assign(static_cast<const wchar_t*>(name), wcsnlen(static_cast<const wchar_t*>(name), 1024));
          },
          fault)) {
    QZPIHandle.reset();
    return;
  }
  // Set only after both guarded calls succeeded.
  IsValidQZXPlugin = true;
  QZPIName = ExtractFileName(QZXFullPath) + L" : " + reported;
}

TQZPlugin::~TQZPlugin() = default;

// The plug-in is first asked whether it gives a thumbnail and then asked to draw one. A fault in
// either call records FaultCode and sets Faulted, and from then on this method returns false at
// once.
bool TQZPlugin::HandleThumb(const std::wstring& aFilePath, HDC DC) {
  if (Faulted || !QZPIHandle) return false;
  auto give = reinterpret_cast<TBoolProc>(GetPluginProc(QZPIPath, QZPIHandle, "DoYouGiveViewForThumbnail"));
  if (!give) return false;
  bool answer = false;
  DWORD fault = 0;
  if (!RunGuarded([&] { answer = LowByte(give()); }, fault)) {
    Faulted = true;
    FaultCode = fault;
    return false;
  }
  if (!answer) return false;
  auto view = reinterpret_cast<TViewProc>(GetPluginProc(QZPIPath, QZPIHandle, "ViewForThumbnail"));
  if (!view) return false;
  answer = false;
  if (!RunGuarded([&] { answer = LowByte(view(aFilePath.c_str(), DC)); }, fault)) {
    Faulted = true;
    FaultCode = fault;
    return false;
  }
  return answer;
}

bool TQZPluginManagment::TestAndHandleQZX(const std::wstring& QZXFullPath, const TStringList& ExtLst) {
  auto plugin = std::make_unique<TQZPlugin>(QZXFullPath);
  if (!plugin->IsValidQZXPlugin) return false;
  // The copied list is made sorted and case-insensitive before GiveMeThumbForThisFile searches it
  // by extension.
  plugin->Extensions = std::make_unique<TStringList>();
  plugin->Extensions->Assign(ExtLst);
  plugin->Extensions->SetCaseSensitive(false);
  plugin->Extensions->SetSorted(true);
  QZPlugins.push_back(std::move(plugin));
  return true;
}

// Entries without a name or an extension list are skipped. AProgramFolder must end with a path
// separator, because Plugins is appended directly. Returns the number of plug-ins kept.
int TQZPluginManagment::RegisterFromSettings(const std::wstring& AProgramFolder) {
  int kept = 0;
  for (const auto& entry : QZXPluginList) {
    if (entry.Name.empty() || !entry.ExtLst) continue;
    if (TestAndHandleQZX(AProgramFolder + L"Plugins\\" + entry.Name, *entry.ExtLst)) ++kept;
  }
  return kept;
}

bool TQZPluginManagment::GiveMeThumbForThisFile(const std::wstring& FilePath, HBITMAP Thumb) {
  if (!Thumb) return false;
  std::wstring ext = ExtractFileExt(FilePath);
  if (ext.empty()) return false;
  // Only the first plug-in whose list holds the extension is asked, and its answer is final even
  // when it is false.
  for (auto& plugin : QZPlugins) {
    int index = 0;
    if (!plugin->Extensions || !plugin->Extensions->Find(ext, index)) continue;
    // Thumb is selected into a memory DC, so whatever the plug-in draws lands in the caller's
    // bitmap.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Thumb);
    bool wasFaulted = plugin->Faulted;
    bool ok = plugin->HandleThumb(FilePath, dc);
    // Flushes batched GDI drawing into the bitmap before it is deselected.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    // Reports only the change to Faulted, so each plug-in's fault is announced once.
    if (plugin->Faulted && !wasFaulted) {
      OutputDebugStringW((L"Thumbnail plug-in faulted and is no longer used: " + plugin->QZPIName).c_str());
      if (OnPluginFault) OnPluginFault(plugin->QZPIName, plugin->FaultCode);
    }
    return ok;
  }
  return false;
}
