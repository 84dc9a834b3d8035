/*
 * Wraps the system's common dialogs for opening and saving files, picking a colour, picking a font
 * and picking a folder. Each one copies the component's fields into the Win32 structure, shows the
 * dialog modally and copies the result back only when the user confirms. Open and save share Run,
 * which differs only in the system call it makes. When no owner is passed, the dialog is owned by
 * the window DialogParentWindow picks. Folder picking tries the shell's item dialog first and
 * falls back to the older browse dialog when a Root is given or the item dialog cannot be set up.
 */
#include "platform/ui/Dialogs.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/ui/Forms.h"

HWND DialogParentWindow() {
  // A form is used only when its window handle already exists and it is visible; otherwise the
  // main form is tried, then the application window.
  if (TCustomForm* F = Screen.ActiveForm(); F && F->HandleAllocated() && F->Visible()) return F->HandleValue();
  if (TCustomForm* M = Application.MainForm(); M && M->HandleAllocated() && M->Visible()) return M->HandleValue();
  return Application.Handle();
}

// ---------------------------------------------------------------------------------------------
// Open and save
// ---------------------------------------------------------------------------------------------

bool TOpenDialog::Execute(HWND Parent) { return Run(Parent, false); }
bool TSaveDialog::Execute(HWND Parent) { return Run(Parent, true); }

// Save chooses GetSaveFileNameW over GetOpenFileNameW; the option mapping and result parsing are
// shared. FileName, FilterIndex and Files change only after the user confirms.
bool TOpenDialog::Run(HWND Parent, bool Save) {
  // "a|b|c|d" -> "a\0b\0c\0d\0\0"
  std::wstring F = Filter;
  for (auto& C : F)
    if (C == L'|') C = L'\0';
  // An empty filter stays empty, so lpstrFilter is null rather than a list with no entries.
  if (!F.empty()) F += std::wstring(2, L'\0');
  // A 65536-character buffer leaves room for a multi-select result; FileName seeds it, truncated
  // so at least one trailing null remains.
  std::vector<wchar_t> Buf(65536, L'\0');
  std::copy_n(FileName.begin(), std::min(FileName.size(), Buf.size() - 1), Buf.begin());
  OPENFILENAMEW O{};
  O.lStructSize = sizeof O;
  O.hwndOwner = Parent ? Parent : DialogParentWindow();
  O.lpstrFilter = F.empty() ? nullptr : F.c_str();
  // nFilterIndex is 1-based, and the dialog writes the chosen index back, which is read after
  // success.
  O.nFilterIndex = static_cast<DWORD>(FilterIndex);
  O.lpstrFile = Buf.data();
  O.nMaxFile = static_cast<DWORD>(Buf.size());
  O.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  O.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  O.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  // OFN_EXPLORER makes a multi-select result null-separated, which the parsing below relies on;
  // each of option bit maps to one OFN flag.
  O.Flags = OFN_EXPLORER;
  if (Options & ofReadOnly) O.Flags |= OFN_READONLY;
  if (Options & ofOverwritePrompt) O.Flags |= OFN_OVERWRITEPROMPT;
  if (Options & ofHideReadOnly) O.Flags |= OFN_HIDEREADONLY;
  if (Options & ofNoChangeDir) O.Flags |= OFN_NOCHANGEDIR;
  if (Options & ofAllowMultiSelect) O.Flags |= OFN_ALLOWMULTISELECT;
  if (Options & ofPathMustExist) O.Flags |= OFN_PATHMUSTEXIST;
  if (Options & ofFileMustExist) O.Flags |= OFN_FILEMUSTEXIST;
  if (Options & ofCreatePrompt) O.Flags |= OFN_CREATEPROMPT;
  if (Options & ofNoReadOnlyReturn) O.Flags |= OFN_NOREADONLYRETURN;
  if (Options & ofEnableSizing) O.Flags |= OFN_ENABLESIZING;
  if (Options & ofForceShowHidden) O.Flags |= OFN_FORCESHOWHIDDEN;
  BOOL Ok = Save ? GetSaveFileNameW(&O) : GetOpenFileNameW(&O);
  // Cancel or failure leaves FileName, FilterIndex and Files as they were.
  if (!Ok) return false;
  FilterIndex = static_cast<int>(O.nFilterIndex);
  Files.clear();
  // Several files: the folder, then each name, each ended by a null; one file: its full path.
  std::wstring First = Buf.data();
  // P starts just past the first string's null. For one file that is the terminating null, so *P
  // is zero. Example: "C:\Dir\0a.txt\0b.txt\0\0" yields C:\Dir\a.txt and C:\Dir\b.txt.
  const wchar_t* P = Buf.data() + First.size() + 1;
  if ((Options & ofAllowMultiSelect) && *P) {
    while (*P) {
      std::wstring Name = P;
      std::wstring Dir = First;
      if (!Dir.empty() && Dir.back() != L'\\') Dir += L'\\';
      Files.push_back(Dir + Name);
      P += Name.size() + 1;
    }
  } else {
    Files.push_back(First);
  }
  // Both branches push at least one path, so front is valid here.
  FileName = Files.front();
  return true;
}

// Exposes Title and Filter as named string properties, each with a getter and setter bound to this
// object.
void TOpenDialog::GetStringProps(TStringProps& Props) {
  Props.push_back({L"Title", [this] { return Title; }, [this](const std::wstring& V) { Title = V; }});
  Props.push_back({L"Filter", [this] { return Filter; }, [this](const std::wstring& V) { Filter = V; }});
}

// ---------------------------------------------------------------------------------------------
// Colour and font
// ---------------------------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {
  // Custom slots start white. The array is passed by pointer to ChooseColorW, so colours the user
  // defines carry over to later Execute calls on this component.
  std::fill(std::begin(CustomColors), std::end(CustomColors), RGB(255, 255, 255));
}

bool TColorDialog::Execute(HWND Parent) {
  CHOOSECOLORW C{};
  C.lStructSize = sizeof C;
  C.hwndOwner = Parent ? Parent : DialogParentWindow();
  C.rgbResult = ColorToRGB(Color);
  C.lpCustColors = CustomColors;
  // CC_RGBINIT preselects Color, which ColorToRGB first turns into a plain RGB value.
  C.Flags = CC_RGBINIT | CC_ANYCOLOR | (FullOpen ? CC_FULLOPEN : 0);
  if (!ChooseColorW(&C)) return false;
  Color = static_cast<TColor>(C.rgbResult);
  return true;
}

bool TFontDialog::Execute(HWND Parent) {
  // The height is rescaled to the screen's vertical DPI because ChooseFontW works in screen
  // pixels; for example, lfHeight -16 at 96 PPI becomes -24 at 144 PPI.
  const int PPI = GetDeviceCaps(TWindowDC(nullptr).get(), LOGPIXELSY);
  LOGFONTW LF = FFont.LogFont();
  if (FFont.PixelsPerInch() != PPI) LF.lfHeight = MulDiv(LF.lfHeight, PPI, FFont.PixelsPerInch());
  CHOOSEFONTW C{};
  C.lStructSize = sizeof C;
  C.hwndOwner = Parent ? Parent : DialogParentWindow();
  C.lpLogFont = &LF;
  C.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  C.rgbColors = ColorToRGB(FFont.Color());
  if (!ChooseFontW(&C)) return false;
  // The choice is stored at screen PPI and then scaled back to the font's own PPI, reversing the
  // conversion made before showing.
  int Own = FFont.PixelsPerInch();
  FFont.SetLogFont(LF, PPI);
  FFont.ScaleForPPI(Own);
  FFont.SetColor(static_cast<TColor>(C.rgbColors));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Folder picker
// ---------------------------------------------------------------------------------------------

namespace {
// When the browse dialog is ready, Data (the start directory's string, or 0) is selected; TRUE
// marks it as a path rather than an item ID list.
int CALLBACK BrowseCallback(HWND W, UINT Msg, LPARAM, LPARAM Data) {
  if (Msg == BFFM_INITIALIZED && Data) SendMessageW(W, BFFM_SETSELECTIONW, TRUE, Data);
  return 0;
}

// Available is set only once the item dialog exists and is in folder mode, so an earlier failure
// makes SelectDirectory fall back. A cancel, or a choice with no file-system path, returns false
// with Available true, and no second dialog appears.
bool PickWithShellDialog(const std::wstring& Caption, std::wstring& Directory, HWND Parent, bool& Available) {
  Available = false;
  TComPtr<IFileOpenDialog> D;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&D))) ||
      !D)
    return false;
  DWORD Opt = 0;
  if (FAILED(D->GetOptions(&Opt)) || FAILED(D->SetOptions(Opt | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) return false;
  Available = true;
  if (!Caption.empty()) D->SetTitle(Caption.c_str());
  if (!Directory.empty()) {
    TComPtr<IShellItem> Start;
    // A start directory that does not parse is ignored, and the dialog opens at its default
    // folder.
    if (SUCCEEDED(
            SHCreateItemFromParsingName(Directory.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&Start))))
      D->SetFolder(Start.get());
  }
  bool Ok = false;
  if (SUCCEEDED(D->Show(Parent))) {
    TComPtr<IShellItem> R;
    if (SUCCEEDED(D->GetResult(&R)) && R) {
      TCoTaskString Path;
      if (SUCCEEDED(R->GetDisplayName(SIGDN_FILESYSPATH, &Path)) && Path) {
        Directory = Path.get();
        Ok = true;
      }
    }
  }
  return Ok;
}
}  // namespace

bool SelectDirectory(const std::wstring& Caption, const std::wstring& Root, std::wstring& Directory, HWND Parent) {
  if (!Parent) Parent = DialogParentWindow();
  // It is uninitialised only when this call succeeded, which includes S_FALSE on an already
  // initialised thread, so the calls stay balanced.
  HRESULT Co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool Ok = false;
  bool Available = false;
  // A non-empty Root skips the item dialog, because only the browse dialog below takes a root.
  if (Root.empty()) Ok = PickWithShellDialog(Caption, Directory, Parent, Available);
  if (!Available) {
    // The older browse dialog: it knows a root folder and works where the shell dialog does not.
    BROWSEINFOW B{};
    wchar_t Name[MAX_PATH] = L"";
    B.hwndOwner = Parent;
    B.pszDisplayName = Name;
    B.lpszTitle = Caption.c_str();
    B.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    B.lpfn = BrowseCallback;
    // The pointer into Directory stays valid during SHBrowseForFolderW because Directory is
    // written only after it returns.
    B.lParam = Directory.empty() ? 0 : reinterpret_cast<LPARAM>(Directory.c_str());
    TAbsolutePIDL RootId;
    // If Root does not parse, pidlRoot stays null and browsing starts at the desktop.
    if (!Root.empty() && SUCCEEDED(SHParseDisplayName(Root.c_str(), nullptr, &RootId, 0, nullptr)))
      B.pidlRoot = RootId.get();
    // A cancel returns a null list and skips the block.
    if (TAbsolutePIDL Id{SHBrowseForFolderW(&B)}) {
      wchar_t Path[MAX_PATH] = L"";
      if (SHGetPathFromIDListW(Id.get(), Path)) {
        Directory = Path;
        Ok = true;
      }
    }
  }
  if (SUCCEEDED(Co)) CoUninitialize();
  return Ok;
}
