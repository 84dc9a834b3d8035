/*
 * Carries out the single-instance hand-over. CanStartApp finds a running main window by class
 * name, sends it this command line and then the restore request, each with a bounded wait, and the
 * running side answers both through HandleMessages. The one TSingleInst comes from GetSingleInst,
 * built on its first call by the factory RegisterSingleInstClass stored; a factory registered
 * after that first call leaves the existing object in place.
 */
#include "app/entry/USingleInst.h"

#include <cstring>

#include "app/entry/UHandleNonCMDParams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Function-local statics, so factory and instance exist from their first use whatever order the
// static initialisers run in.
std::function<std::unique_ptr<TSingleInst>()>& Factory() {
  static std::function<std::unique_ptr<TSingleInst>()> F;
  return F;
}

std::unique_ptr<TSingleInst>& Instance() {
  static std::unique_ptr<TSingleInst> I;
  return I;
}

// The capacity of a window class name in the creation parameters (with its terminating NUL).
constexpr std::size_t kClassNameCapacity = 64;

}  // namespace

std::string EncodeHandOverCommandLine(const std::wstring& CmdLine) {
  std::string S = UTF8Encode(CmdLine);
  // The appended NUL makes the payload size, and so cbData, the UTF-8 byte count plus one.
  S.push_back('\0');
  return S;
}

std::wstring DecodeHandOverCommandLine(const void* Data, std::size_t Size) {
  if (!Data || Size == 0) return std::wstring();
  const char* P = static_cast<const char*>(Data);
  // memchr never looks past Size, so a payload lacking its NUL is read whole and no further.
  const void* Nul = std::memchr(P, 0, Size);
  std::size_t Len = Nul ? static_cast<std::size_t>(static_cast<const char*>(Nul) - P) : Size;
  return UTF8ToString(std::string_view(P, Len));
}

TSingleInst::TSingleInst() : fEnsureRestoreMsg(RegisterWindowMessageW(L"USINGLEINST_ENSURERESTORE")) {}

void TSingleInst::GetWindowClassName(std::wstring& Name) { Name = L"SingleInst.MainWdw"; }

DWORD TSingleInst::GetSignature() { return 0; }

HWND TSingleInst::FindRunningInstance() {
  std::wstring Name;
  GetWindowClassName(Name);
  HWND Wnd = FindWindowW(Name.c_str(), nullptr);
  // A running window registered under the name with ".UnicodeClass" appended is found as well.
  if (!Wnd) Wnd = FindWindowW((Name + L".UnicodeClass").c_str(), nullptr);
  return Wnd;
}

bool TSingleInst::SendCommandLine(HWND Wnd) {
  std::string Payload = EncodeHandOverCommandLine(GetCommandLineW());
  COPYDATASTRUCT CD{};
  CD.dwData = GetSignature();
  CD.cbData = static_cast<DWORD>(Payload.size());
  CD.lpData = Payload.data();
  DWORD_PTR Reply = 0;
  // False on a failed send or when no answer comes within SendTimeoutMs; only a reply of exactly 1
  // counts as taken.
  if (!SendMessageTimeoutW(Wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&CD), SMTO_ABORTIFHUNG, SendTimeoutMs, &Reply))
    return false;
  return Reply == 1;
}

bool TSingleInst::HandOverToRunningInstance(HWND Wnd) {
  // With no arguments there is nothing to send, and only the restore request decides the result.
  bool Result = CmdLineParamCount(GetCommandLineW()) == 0 || SendCommandLine(Wnd);
  // The restore message is bounded too: a window that cannot come to the front cannot stand in
  // for this start either.
  if (Result) Result = SendMessageTimeoutW(Wnd, fEnsureRestoreMsg, 0, 0, SMTO_ABORTIFHUNG, SendTimeoutMs, nullptr) != 0;
  return Result;
}

bool TSingleInst::CanStartApp() {
  HWND Wnd = FindRunningInstance();
  if (!Wnd) return true;
  return !HandOverToRunningInstance(Wnd);
}

void TSingleInst::CreateParams(TCreateParams& Params) {
  std::wstring Name;
  GetWindowClassName(Name);
  // Cut to 63 characters so that the name and its terminating NUL fit the 64 places.
  if (Name.size() > kClassNameCapacity - 1) Name.resize(kClassNameCapacity - 1);
  Params.WinClassName = Name;
}

bool TSingleInst::HandleMessages(HWND, UINT Msg, WPARAM, LPARAM L, LRESULT& Result) {
  if (Msg == WM_COPYDATA) {
    const auto* CD = reinterpret_cast<const COPYDATASTRUCT*>(L);
    // A WM_COPYDATA without data is answered 0, the refusal.
    Result = CD ? ReceiveCommandLine(*CD) : 0;
    return true;
  }
  if (Msg == fEnsureRestoreMsg) {
    RestoreMainWindow();
    Result = 0;
    return true;
  }
  return false;
}

LRESULT TSingleInst::ReceiveCommandLine(const COPYDATASTRUCT& Data) {
  if (Data.dwData != GetSignature() || !OnProcessParam) return 0;
  OnProcessParam(DecodeHandOverCommandLine(Data.lpData, Data.cbData));
  return 1;
}

void TSingleInst::RestoreMainWindow() {
  HWND AppWnd = Application.Handle();
  if (IsIconic(AppWnd)) ShowWindow(AppWnd, SW_RESTORE);
  TCustomForm* Main = Application.MainForm();
  if (!Main) {
    SetForegroundWindow(AppWnd);
    return;
  }
  if (Main->WindowState() == wsMinimized) Main->SetWindowState(wsNormal);
  Main->Show();
  SetForegroundWindow(Application.MainFormOnTaskBar ? Main->Handle() : AppWnd);
}

TSingleInst& GetSingleInst() {
  std::unique_ptr<TSingleInst>& I = Instance();
  // Made once; every later call returns the same object.
  if (!I) I = Factory() ? Factory()() : std::make_unique<TSingleInst>();
  return *I;
}

void RegisterSingleInstClass(std::function<std::unique_ptr<TSingleInst>()> F) { Factory() = std::move(F); }
