// The launcher bar's entries, their storage in "QZFavorites.ini", its buttons and launching.
#include "app/appbar/clsAppBar.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/libShellExecute.h"
#include "models/shellcmds/libShellLink.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

// ---------------------------------------------------------------------------------------------
// Texts

std::wstring AppBarHintToIni(const std::wstring& Text) {
  // Each CR LF pair becomes a single U+0001, so a multi-line hint fits one ini value; a lone CR or
  // LF is copied unchanged. Example: "a\r\nb" (4 characters) becomes "a", U+0001, "b" (3
  // characters).
  std::wstring R;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == L'\r' && i + 1 < Text.size() && Text[i + 1] == L'\n') {
      R += L'\x0001';
      ++i;
    } else {
      R += Text[i];
    }
  }
  return R;
}

// The reverse of AppBarHintToIni: each U+0001 becomes CR LF. A stored text that already held
// U+0001 also comes back with CR LF in its place.
std::wstring AppBarHintFromIni(const std::wstring& Text) {
  std::wstring R;
  for (wchar_t C : Text) {
    if (C == L'\x0001')
      R += L"\r\n";
    else
      R += C;
  }
  return R;
}

std::wstring AppBarHintText(const TRecAppBar& Rec, const std::wstring& DisplayName,
                            const std::function<std::wstring(const std::wstring&)>& Shorten) {
  // An entry with no hint of its own shows the display name that CreateHints passes in.
  std::wstring H = Rec.Hint.empty() ? DisplayName : Rec.Hint;
  if (!Rec.PersonalHint.empty()) H += L"\r\n" + Rec.PersonalHint;
  // rfind at position 0 tests whether Path starts with "::{". Such virtual items get no Path,
  // Params or Start folder lines.
  if (Rec.Path.rfind(L"::{", 0) != 0) {
    H += L"\r\n\r\n" + GetLangConstant(L"frmAppBarPath") + L" " + Shorten(Rec.Path) + L"\r\n" +
         GetLangConstant(L"frmAppBarParams") + L" " + Rec.Parameters + L"\r\n" + GetLangConstant(L"frmAppBarStartDir") +
         L" " + Shorten(Rec.StartDir);
  }
  if (Rec.RunAs) H += L"\r\n" + GetLangConstant(L"frmAppBarRunAs");
  return H;
}

std::wstring AppBarDropParameters(const std::wstring& Parameters, const std::vector<std::wstring>& Items) {
  // Parameters made only of blanks are dropped whole. In that case the result starts with the
  // blank before the first quoted item. Example: "-x" with {C:\a} gives -x "C:\a", while "  " with
  // {C:\a} gives "C:\a" after one leading blank.
  std::wstring R = Trim(Parameters).empty() ? std::wstring() : Parameters;
  for (const std::wstring& I : Items) R += L" \"" + I + L"\"";
  return R;
}

// RunAs overrides the entry's own FileOp verb.
std::wstring AppBarVerb(const TRecAppBar& Rec) { return Rec.RunAs ? std::wstring(L"Runas") : Rec.FileOp; }

// ---------------------------------------------------------------------------------------------
// The list

// Rebuilds the bar's hints after each language switch (they hold the "Path:", "Params:" and
// "Start folder:" texts of the language).
class TAppBarLanguageListener : public TDKLang_ControllerBase {
 public:
  // The listener registers itself on construction and unregisters in its destructor. It holds a
  // reference to the bar, so the bar's destructor resets it first.
  explicit TAppBarLanguageListener(TAppBar& Bar) : FBar(Bar) { RegisterLanguageController(this); }
  ~TAppBarLanguageListener() override { UnregisterLanguageController(this); }
  std::wstring ActualSectionName() const override { return L"AppBar"; }
  void DoLanguageChanging() override {}
  void ApplyTranslation(const TDKLang_CompTranslation*) override {}
  // Passing -1 rebuilds the hint of every button from the newly loaded language texts.
  void DoLanguageChanged() override { FBar.CreateHints(-1, nullptr); }

 private:
  TAppBar& FBar;
};

TAppBar::TAppBar(TSpTBXToolbar* TBXBar) : FTBXBar(TBXBar) {
  // A bar without a toolbar has no buttons, so no hints need rebuilding and no listener is made.
  if (FTBXBar) FLanguageListener = std::make_unique<TAppBarLanguageListener>(*this);
  // The small list takes the system's small-icon width, and the large list takes twice that (for
  // example, 16 gives 32).
  const int W = GetSystemMetrics(SM_CXSMICON);
  FImageList = std::make_unique<TCustomImageList>(nullptr);
  FImageList->SetName(L"AppBarSmallImagelist");
  FImageList->SetColorDepth(cd32Bit);
  FImageList->SetSize(W, W);
  FImageListLarge = std::make_unique<TCustomImageList>(nullptr);
  FImageListLarge->SetName(L"AppBarLargeImagelist");
  FImageListLarge->SetColorDepth(cd32Bit);
  FImageListLarge->SetSize(2 * W, 2 * W);
  // Index 0 of both is the system's generic icon: an entry without an icon of its own shows it.
  SysImageListSmall().CopyFromSysToImgList(0, FImageList.get());
  SysImageListLarge().CopyFromSysToImgList(0, FImageListLarge.get());
  if (FTBXBar) {
    FTBXBar->SetImages(FImageList.get());
    // The lambda reads OnContextPopup at call time, so the owner can assign that member after
    // construction.
    FTBXBar->OnContextPopup = [this](TObject* Sender, POINT P, bool& Handled) {
      if (OnContextPopup) OnContextPopup(Sender, P, Handled);
    };
  }
}

TAppBar::~TAppBar() {
  // The listener goes first, so a language switch cannot reach a bar that is half destroyed.
  FLanguageListener.reset();
  if (FTBXBar) {
    FTBXBar->OnContextPopup = nullptr;
    FTBXBar->Items()->Clear();
    // The toolbar's image list is cleared only when it is one of this bar's lists, which are
    // destroyed with the bar.
    if (FTBXBar->Images() == FImageList.get() || FTBXBar->Images() == FImageListLarge.get())
      FTBXBar->SetImages(nullptr);
  }
  FItems.clear();
}

// The record owns a clone of the PIDL, so the caller keeps its own. SimplePIDL points into that
// clone and is valid only while FullPidl lives. Failing to bind the parent folder leaves
// ShellFolder empty but still returns true; false comes only from a failed clone.
bool TAppBar::BindRecord(TRecAppBar& Rec, PItemIDList PIDL) {
  Rec.FullPidl.reset(ILClone(PIDL));
  if (!Rec.FullPidl) return false;
  TComPtr<IShellFolder> Folder;
  PItemIDList Last = nullptr;
  if (SUCCEEDED(BindToParentFolder(Rec.FullPidl.get(), nullptr, Folder, Last)) && Folder)
    Rec.ShellFolder = std::move(Folder);
  Rec.SimplePIDL = ILFindLastID(Rec.FullPidl.get());
  return true;
}

namespace {

// Returns the name the folder shows for the item, or empty when the folder or the item is null, or
// when either shell call fails.
std::wstring InFolderName(IShellFolder* Folder, PItemIDList Rel) {
  if (!Folder || !Rel) return {};
  STRRET S;
  wchar_t* Name = nullptr;
  if (FAILED(Folder->GetDisplayNameOf(Rel, SHGDN_INFOLDER, &S)) || FAILED(StrRetToStrW(&S, Rel, &Name))) return {};
  return TakeCoTaskString(Name);
}

void DestroyIconIf(HICON& Icon) {
  if (Icon) DestroyIcon(Icon);
  Icon = nullptr;
}

}  // namespace

// A small icon decides the entry's index; a failed add (a negative index) falls back to index 0,
// the generic icon. The large list gets exactly one icon for each small one, which keeps one index
// valid for both lists. Without a small icon the entry shows index 0 and any large icon is
// destroyed here.
void TAppBar::ApplyIcons(TRecAppBar& Rec, HICON Small, HICON Large) {
  if (Small) {
    const int I = FImageList->AddIcon(Small);
    Rec.LocalIconID = I < 0 ? 0 : I;
    // The lists grow together: a large icon that is missing takes the small one's place.
    FImageListLarge->AddIcon(Large ? Large : Small);
    ExtractAndSaveIcon(Rec, Small, Large);  // destroys both
  } else {
    Rec.LocalIconID = 0;
    if (Large) DestroyIcon(Large);
  }
}

// A null PIDL yields a separator record (empty FullPidl, ShowCmd -1). Otherwise the hint starts as
// the file's description, or else the in-folder name. A link's own data then replaces the start
// folder, hint and icon, and the shell's icon location is the fallback.
std::unique_ptr<TRecAppBar> TAppBar::NewRecordFromPIDL(PItemIDList PIDL) {
  auto Rec = std::make_unique<TRecAppBar>();
  if (!PIDL) {
    Rec->ShowCmd = -1;
    return Rec;
  }
  BindRecord(*Rec, PIDL);
  GetPIDLParsingName(Rec->FullPidl.get(), Rec->Path);
  if (!Rec->Path.empty() && FileExists(Rec->Path)) Rec->Hint = GetFileDescription(Rec->Path);
  if (Rec->Hint.empty()) Rec->Hint = InFolderName(Rec->ShellFolder.get(), Rec->SimplePIDL);
  HICON Small = nullptr, Large = nullptr;
  TShellLinkInfo Link;
  if (IsPIDLLink(Rec->FullPidl.get()) && ReadShellLinkInfo(Rec->Path, Link)) {
    Rec->StartDir = Link.WorkingDirectory;
    // The link's description replaces the hint even when it is empty. CreateHints then shows the
    // display name instead.
    Rec->Hint = Link.Description;
    Rec->SysIconID = Link.IconIndex;
    Rec->IconFilePath = ExpandEnvironmentPath(Link.IconLocation);
    if (!Rec->IconFilePath.empty()) ExtractIconExW(Rec->IconFilePath.c_str(), Rec->SysIconID, &Large, &Small, 1);
  }
  // When the link gave no small icon, any large icon from it is discarded and the shell's icon is
  // resolved. StartDir then becomes the folder of Path, which replaces a link's working directory
  // as well.
  if (!Small) {
    DestroyIconIf(Large);
    std::wstring IconPath;
    int IconIndex = 0;
    ResolveIconLocation(Rec->FullPidl.get(), Rec->ShellFolder.get(), IconPath, IconIndex, Small, Large);
    Rec->IconFilePath = ExpandEnvironmentPath(IconPath);
    Rec->SysIconID = IconIndex;
    Rec->StartDir = ExtractFilePath(Rec->Path);
  }
  // Every new entry is clickable, starts with show state 1 (normal) and has RunAs and IsExecutable
  // cleared; UpdateButtons recomputes IsExecutable.
  Rec->Clickable = true;
  Rec->ShowCmd = 1;
  Rec->RunAs = false;
  Rec->IsExecutable = false;
  ApplyIcons(*Rec, Small, Large);
  return Rec;
}

// Only an existing file or folder gives a real entry. An empty, missing or unparsable path yields
// a separator record.
std::unique_ptr<TRecAppBar> TAppBar::NewRecordFromPath(const std::wstring& Path) {
  if (!Path.empty() && (DirectoryExists(Path) || FileExists(Path))) {
    if (TPIDL P{PathToPIDL(nullptr, Path)}) return NewRecordFromPIDL(P.get());
  }
  return NewRecordFromPIDL(nullptr);
}

void TAppBar::AppendAppToBar(PItemIDList FullPidl, bool UpdateButtons) {
  // A separator is refused when the last entry is already a separator. An empty bar accepts one as
  // its first entry.
  if (!FullPidl && !FItems.empty() && FItems.back()->IsSeparator()) return;
  FItems.push_back(NewRecordFromPIDL(FullPidl));
  if (UpdateButtons) this->UpdateButtons();
}

void TAppBar::InsertIntoBar(PItemIDList FullPidl, int Index) {
  // Clamping makes any index past the end an append. Example: with 5 entries, -3 becomes 0 and 99
  // becomes 5.
  Index = std::clamp(Index, 0, Count());
  // Only the entry before Index is checked, so a separator is refused right after another one;
  // inserting at 0 is always allowed.
  if (!FullPidl && Index > 0 && FItems[Index - 1]->IsSeparator()) return;
  FItems.insert(FItems.begin() + Index, NewRecordFromPIDL(FullPidl));
  UpdateButtons();
}

// Separators (empty FullPidl) never match; the others are compared as whole id lists.
bool TAppBar::IsAlrearyInAppBar(PItemIDList FullPidl) const {
  if (!FullPidl) return false;
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto& R) { return R->FullPidl && ILIsEqual(R->FullPidl.get(), FullPidl); });
}

// A separator has no cache files. The button removed afterwards is the one at the same position,
// since UpdateButtons builds buttons in entry order.
void TAppBar::RemoveAppFromBar(int Index, bool ClearCache) {
  if (Index < 0 || Index >= Count()) return;
  if (ClearCache && !FItems[Index]->IsSeparator()) {
    const std::wstring Name = GetIconCacheName(*FItems[Index]) + L".ico";
    DeleteFileW((LargeCacheFolder() + Name).c_str());
    DeleteFileW((SmallCacheFolder() + Name).c_str());
  }
  DeleteRecord(Index);
  if (FTBXBar && Index < FTBXBar->Items()->Count()) {
    TTBCustomItem* It = FTBXBar->Items()->Items(Index);
    FTBXBar->Items()->Remove(It);
    delete It;
  }
}

void TAppBar::ClearAppBar(bool ClearCache) {
  // Removing from the end keeps the indexes of the entries still to be removed valid. The final
  // Clear drops any buttons beyond the entries.
  for (int i = Count() - 1; i >= 0; --i) RemoveAppFromBar(i, ClearCache);
  if (FTBXBar) FTBXBar->Items()->Clear();
  FItems.clear();
}

std::wstring TAppBar::GetAppDir(int Index) const {
  if (Index < 0 || Index >= Count()) return {};
  return ExtractFilePath(FItems[Index]->Path);
}

// Only the record goes; its toolbar button stays until the next UpdateButtons.
void TAppBar::DeleteRecord(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------------------------
// Storage

namespace {

// The names of the ".ico" files (hidden ones left out) in a cache folder, upper-cased.
void ListCacheFiles(const std::wstring& Folder, std::vector<std::wstring>& Names) {
  // The folder must end with a path delimiter, since the pattern is appended directly. Directories
  // are skipped along with hidden files.
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Folder + L"*.ico").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    if (Fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)) continue;
    Names.push_back(AnsiUpperCase(Fd.cFileName));
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
}

}  // namespace

// Every cache file in both folders starts as an orphan. The list is upper-cased, sorted and made
// unique so that each loaded entry can strike its own name by binary search. Whatever remains is
// deleted from both folders.
void TAppBar::LoadFromIni() {
  std::vector<std::wstring> Orphans;
  ListCacheFiles(SmallCacheFolder(), Orphans);
  ListCacheFiles(LargeCacheFolder(), Orphans);
  std::sort(Orphans.begin(), Orphans.end());
  Orphans.erase(std::unique(Orphans.begin(), Orphans.end()), Orphans.end());
  std::unique_ptr<TMemIniFile> Ini;
  try {
    Ini = std::make_unique<TMemIniFile>(IniPath);
  } catch (const Exception&) {
    // An unreadable file loads as an empty ini, which leads to the Send To defaults below.
    Ini = std::make_unique<TMemIniFile>();  // unreadable: an empty bar
  }
  ClearAppBar(false);
  const std::wstring& S = IniSection;
  // Entries are read from index 0 upward, and the first index with no PIDL text ends the load.
  // Entries after a gap are therefore not read.
  for (int i = 0;; ++i) {
    const std::wstring N = IntToStr(i);
    const std::wstring Text = ReadPIDLTextChunks(*Ini, S, L"PIDL" + N);
    if (Text.empty()) break;
    if (Text == L"#") {
      AppendAppToBar(nullptr, false);
      continue;
    }
    // A damaged entry costs only itself: the others load.
    TPIDL P(StringToPIDL(Text));
    // An unparsable PIDL skips only this index; the loop goes on to the next.
    if (!P) continue;
    auto Rec = std::make_unique<TRecAppBar>();
    BindRecord(*Rec, P.get());
    // BindRecord keeps its own clone, so the parsed PIDL is freed at once.
    P.reset();
    Rec->IconFilePath = ExpandEnvironmentPath(Ini->ReadString(S, L"IconFilePath" + N, L""));
    // Missing keys take these defaults: SysIconID -1, ShowCmd 1, Clickable true, and RunAs and
    // IsExecutable false.
    Rec->SysIconID = Ini->ReadInteger(S, L"SysIconID" + N, -1);
    Rec->ShowCmd = Ini->ReadInteger(S, L"ShowCmd" + N, 1);
    Rec->FileOp = Ini->ReadString(S, L"FileOp" + N, L"");
    Rec->Parameters = Ini->ReadString(S, L"Parameters" + N, L"");
    Rec->Hint = Ini->ReadString(S, L"Hint" + N, L"");
    Rec->StartDir = Ini->ReadString(S, L"StartDir" + N, L"");
    Rec->Path = Ini->ReadString(S, L"Path" + N, L"");
    Rec->PersonalHint = AppBarHintFromIni(Ini->ReadString(S, L"PersonalHint" + N, L""));
    Rec->Clickable = Ini->ReadBool(S, L"Clickable" + N, true);
    Rec->RunAs = Ini->ReadBool(S, L"RunAs" + N, false);
    Rec->IsExecutable = Ini->ReadBool(S, L"IsExecutable" + N, false);
    // Without a cached icon on disk, the entry shows the generic icon at index 0.
    if (!LoadIconFromDiskAndApply(*Rec)) Rec->LocalIconID = 0;
    const std::wstring Cache = AnsiUpperCase(GetIconCacheName(*Rec) + L".ico");
    auto It = std::lower_bound(Orphans.begin(), Orphans.end(), Cache);
    if (It != Orphans.end() && *It == Cache) Orphans.erase(It);
    FItems.push_back(std::move(Rec));
  }
  for (const std::wstring& Name : Orphans) {
    DeleteFileW((SmallCacheFolder() + Name).c_str());
    DeleteFileW((LargeCacheFolder() + Name).c_str());
  }
  // Any load that yields no entries, including a file whose entries were all unparsable, fills the
  // bar from the Send To folder.
  if (FItems.empty()) AddDefaultsFromSendTo();
  UpdateButtons();
}

// Each visible item of the folder becomes an entry, followed by one closing separator. An empty or
// unreadable folder adds nothing.
void TAppBar::AddDefaultsFromSendTo() {
  std::wstring Folder = SendToFolder;
  if (Folder.empty()) GetSpecialFolderParsingName(CSIDL_SENDTO, Folder);
  if (Folder.empty()) return;
  Folder = IncludeTrailingPathDelimiter(Folder);
  std::vector<std::wstring> Names;
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Folder + L"*.*").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring N = Fd.cFileName;
    // Subfolders are kept; only ".", ".." and hidden items are dropped.
    if (N == L"." || N == L".." || (Fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
    Names.push_back(N);
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
  if (Names.empty()) return;
  std::wstring Label;
  // The label prefix is a string resource of Shell32, loaded as a data file, with its ampersands
  // removed. When it is missing, the language's own text is used.
  if (HMODULE Shell = LoadLibraryExW(L"Shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    wchar_t Buf[261] = {};
    if (LoadStringW(Shell, 30312, Buf, 260) > 0) Label = Buf;
    FreeLibrary(Shell);
  }
  Label.erase(std::remove(Label.begin(), Label.end(), L'&'), Label.end());
  if (Label.empty()) Label = GetLangConstant(L"frmAppBarSendTo");
  for (const std::wstring& N : Names) {
    TPIDL P(PathToPIDL(nullptr, Folder + N));
    if (!P) continue;
    AppendAppToBar(P.get(), false);
    P.reset();
    TRecAppBar& R = *FItems.back();
    const std::wstring Ext = ExtractFileExt(N);
    // Only ".lnk" items stay clickable. Every other Send To item becomes a drop target that takes
    // the selection.
    R.Clickable = UpperCase(Ext) == L".LNK";
    R.Path = Folder + N;
    std::wstring Bare = N;
    // Every case-insensitive occurrence of the extension is removed, not only the last one.
    // Example: "Mail.lnk" becomes "Mail" and "a.lnk.lnk" becomes "a".
    if (!Ext.empty()) {
      const std::wstring U = AnsiUpperCase(Bare), UE = AnsiUpperCase(Ext);
      std::wstring Out;
      for (std::size_t i = 0; i < Bare.size();) {
        if (U.compare(i, UE.size(), UE) == 0) {
          i += UE.size();
        } else {
          Out += Bare[i++];
        }
      }
      Bare = Out;
    }
    R.Hint = Label + L" " + Bare;
    R.PersonalHint = GetLangConstant(L"frmAppBarSendToHint");
  }
  AppendAppToBar(nullptr, false);
}

// The section is erased and rewritten from index 0 without gaps, matching the numbering the load
// loop expects.
void TAppBar::SaveToIni() {
  try {
    TMemIniFile Ini(IniPath);  // read again: the favourites' section may have changed meanwhile
    const std::wstring& S = IniSection;
    Ini.EraseSection(S);
    for (int i = 0; i < Count(); ++i) {
      const TRecAppBar& R = *FItems[i];
      const std::wstring N = IntToStr(i);
      if (R.IsSeparator()) {
        // A separator stores only "#" and none of the other keys.
        Ini.WriteString(S, L"PIDL" + N + L"-1", L"#");
        continue;
      }
      std::wstring Text;
      PIDLToString(R.FullPidl.get(), Text);
      if (!Text.empty()) WritePIDLTextChunks(Ini, S, L"PIDL" + N, Text);
      Ini.WriteString(S, L"IconFilePath" + N, R.IconFilePath);
      Ini.WriteInteger(S, L"SysIconID" + N, R.SysIconID);
      Ini.WriteInteger(S, L"ShowCmd" + N, R.ShowCmd);
      Ini.WriteString(S, L"FileOp" + N, R.FileOp);
      Ini.WriteString(S, L"Parameters" + N, R.Parameters);
      Ini.WriteString(S, L"Hint" + N, R.Hint);
      Ini.WriteString(S, L"StartDir" + N, R.StartDir);
      Ini.WriteString(S, L"Path" + N, R.Path);
      Ini.WriteString(S, L"PersonalHint" + N, AppBarHintToIni(R.PersonalHint));
      Ini.WriteBool(S, L"Clickable" + N, R.Clickable);
      Ini.WriteBool(S, L"RunAs" + N, R.RunAs);
      Ini.WriteBool(S, L"IsExecutable" + N, R.IsExecutable);
    }
    Ini.UpdateFile();
  } catch (const std::exception&) {
    // Saving is silent; the atomic replace leaves the previous file whole.
  }
}

// ---------------------------------------------------------------------------------------------
// Buttons

int TAppBar::IndexOfItem(const TTBCustomItem* Item) const {
  // A button's position on the toolbar is its entry index. Positions past the last entry give -1.
  if (!FTBXBar || !Item) return -1;
  const int I = FTBXBar->Items()->IndexOf(Item);
  return I < Count() ? I : -1;
}

// The buttons are rebuilt from scratch, and the rebuild is skipped while FIsUpdating is set.
// IsExecutable is recomputed from the shell's executable type, and RunAs is cleared for every
// entry that is not executable. That includes a RunAs flag loaded from the ini.
void TAppBar::UpdateButtons() {
  if (FIsUpdating || !FTBXBar) return;
  TTBCustomItem* Root = FTBXBar->Items();
  Root->Clear();
  for (int i = 0; i < Count(); ++i) {
    TRecAppBar& R = *FItems[i];
    TTBCustomItem* It;
    if (R.IsSeparator()) {
      It = new TSpTBXSeparatorItem(FTBXBar);
    } else {
      It = new TSpTBXItem(FTBXBar);
      It->SetCaption(ExtractFileName(R.Path));
      // A negative icon index falls back to the generic icon.
      It->SetImageIndex(R.LocalIconID < 0 ? 0 : R.LocalIconID);
      It->OnClick = [this](TObject* Sender) { OnAppBarItemClick(Sender); };
      SHFILEINFOW Info{};
      R.IsExecutable = !R.Path.empty() && SHGetFileInfoW(R.Path.c_str(), 0, &Info, sizeof Info, SHGFI_EXETYPE) != 0;
      if (!R.IsExecutable) R.RunAs = false;
    }
    It->Tag = 1;
    Root->Add(It);
    if (!R.IsSeparator()) CreateHints(i, It);
    // PositionInBar records the button's position, which equals the entry's index.
    R.PositionInBar = static_cast<unsigned>(i);
  }
}

// With -1, the hints are rebuilt for every entry that has both a record and a button. Otherwise
// the index must be in range and Item non-null.
void TAppBar::CreateHints(int ItemIndex, TTBCustomItem* Item) {
  if (ItemIndex < 0) {
    if (!FTBXBar) return;
    for (int i = 0; i < Count() && i < FTBXBar->Items()->Count(); ++i)
      if (!FItems[i]->IsSeparator()) CreateHints(i, FTBXBar->Items()->Items(i));
    return;
  }
  if (ItemIndex >= Count() || !Item) return;
  const TRecAppBar& R = *FItems[ItemIndex];
  HDC DC = GetDC(nullptr);
  // Paths are shortened to 500 pixels as measured in the default GUI font. The screen DC's old
  // font is restored and the DC released afterwards.
  HGDIOBJ Old = SelectObject(DC, GetStockObject(DEFAULT_GUI_FONT));
  auto Shorten = [DC](const std::wstring& Text) {
    std::wstring Out;
    return MinimizeTextToWidth(DC, Text, 500, Out, false) ? Out : Text;
  };
  // The display name is looked up only when the entry has no hint of its own.
  const std::wstring Display = R.Hint.empty() ? InFolderName(R.ShellFolder.get(), R.SimplePIDL) : std::wstring();
  Item->SetHint(AppBarHintText(R, Display, Shorten));
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
}

// An item that is not a toolbar item, or is not found, gives -1, which ExecuteApp ignores.
void TAppBar::OnAppBarItemClick(TObject* Sender) { ExecuteApp(IndexOfItem(dynamic_cast<TTBCustomItem*>(Sender))); }

// For a file-system item with find data, the directory attribute decides. An item the shell marks
// as a folder but whose attributes lack the directory bit counts as a file. Without find data, an
// existing file is never a folder target.
bool TAppBar::IsFolderTarget(const TRecAppBar& R) const {
  if (!R.ShellFolder || !R.SimplePIDL) return false;
  WIN32_FIND_DATAW Fd{};
  PCUITEMID_CHILD Child = R.SimplePIDL;
  const bool HasData = SUCCEEDED(SHGetDataFromIDListW(R.ShellFolder.get(), Child, SHGDFIL_FINDDATA, &Fd, sizeof Fd));
  SFGAOF Attrs = SFGAO_FOLDER | SFGAO_FILESYSTEM;
  // Attrs is in/out: it asks for the two flags and receives them; on failure no flag counts.
  if (FAILED(R.ShellFolder->GetAttributesOf(1, &Child, &Attrs))) Attrs = 0;
  if (HasData) {
    if ((Attrs & SFGAO_FILESYSTEM) && Fd.dwFileAttributes != 0)
      return (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return (Attrs & SFGAO_FOLDER) != 0;
  }
  std::wstring Name;
  GetPIDLParsingName(R.FullPidl.get(), Name);
  if (!Name.empty() && FileExists(Name)) return false;
  return (Attrs & SFGAO_FOLDER) != 0;
}

namespace {

HWND AppWindow() { return Application.Handle(); }

void Explore(const std::wstring& Path) {
  const INT_PTR R =
      reinterpret_cast<INT_PTR>(ShellExecuteW(AppWindow(), L"explore", Path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a value above 32 on success; anything up to 32 is an error code.
  if (R <= 32) ReportShellExecuteError(AppWindow(), R);
}

// Starts an entry with its verb, its item as an id list, the given parameters, its folder and show
// state; a failure is reported with the shell's code.
void StartEntry(const TRecAppBar& R, const std::wstring& Parameters) {
  const std::wstring Verb = AppBarVerb(R);
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof Info;
  // SEE_MASK_INVOKEIDLIST makes the shell use lpIDList, so virtual items without a file path start
  // as well.
  Info.fMask = SEE_MASK_INVOKEIDLIST;
  Info.hwnd = AppWindow();
  Info.lpVerb = Verb.empty() ? nullptr : Verb.c_str();
  Info.lpIDList = R.FullPidl.get();
  Info.lpParameters = Parameters.empty() ? nullptr : Parameters.c_str();
  Info.lpDirectory = R.StartDir.empty() ? nullptr : R.StartDir.c_str();
  Info.nShow = R.ShowCmd;
  if (!ShellExecuteExW(&Info)) {
    INT_PTR Code = reinterpret_cast<INT_PTR>(Info.hInstApp);
    // A failure that still left hInstApp above 32 has no shell code, so the thread's last error is
    // reported instead.
    if (Code > 32) Code = static_cast<INT_PTR>(GetLastError());
    ReportShellExecuteError(AppWindow(), Code);
  }
}

// The files a drag source offers as CF_HDROP, in order.
std::vector<std::wstring> DroppedFileNames(IDataObject* Data) {
  std::vector<std::wstring> Names;
  if (!Data) return Names;
  // -1 asks for every index of the medium; only a global-memory HDROP is accepted.
  FORMATETC F{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  if (SUCCEEDED(Data->GetData(&F, &M))) {
    if (auto* Drop = static_cast<HDROP>(GlobalLock(M.hGlobal))) {
      // Index 0xFFFFFFFF makes DragQueryFileW return the number of files.
      const UINT N = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT I = 0; I < N; ++I) {
        // The +1 leaves room for the terminator. The resize then trims the string to the length
        // actually copied.
        std::wstring Name(DragQueryFileW(Drop, I, nullptr, 0) + 1, L'\0');
        Name.resize(DragQueryFileW(Drop, I, Name.data(), static_cast<UINT>(Name.size())));
        Names.push_back(Name);
      }
      GlobalUnlock(M.hGlobal);
    }
    ReleaseStgMedium(&M);
  }
  return Names;
}

}  // namespace

// A clickable entry opens folders (and links to folders) in a pane through OnFolderToBrowse, or in
// Explorer when that is unset. Any other clickable entry is started. A non-clickable entry is
// handed the caller's selection as if it had been dropped on it.
void TAppBar::ExecuteApp(int Index) {
  if (Index < 0 || Index >= Count() || FItems[Index]->IsSeparator()) return;
  TRecAppBar& R = *FItems[Index];
  if (R.Clickable) {
    if (IsFolderTarget(R)) {
      if (OnFolderToBrowse)
        OnFolderToBrowse(nullptr, R.FullPidl.get(), nullptr);
      else
        Explore(R.Path);
      return;
    }
    // A link whose target is a folder is browsed as that target rather than started.
    if (UpperCase(ExtractFileExt(R.Path)) == L".LNK") {
      TPIDL Target(GetShellLinkTargetPIDL(R.Path));
      if (Target && IsPIDLFolder(Target.get())) {
        if (OnFolderToBrowse)
          OnFolderToBrowse(nullptr, Target.get(), nullptr);
        else
          Explore(R.Path);
        return;
      }
      Target.reset();
    }
    StartEntry(R, R.Parameters);
    return;
  }
  // Without a provider of the selection, a non-clickable entry has nothing to act on and only
  // beeps.
  if (!OnAppBarNeedsSelectedFiles) {
    MessageBeep(0);
    return;
  }
  // One drag source is reused. It is cleared before and after each use, so no selected items
  // linger between clicks.
  if (!FDummyDragSource) FDummyDragSource = std::make_unique<TDropPIDLSource>();
  FDummyDragSource->Clear();
  FDummyDragSource->DragTypes = DROPEFFECT_COPY;
  TDropPIDLSource* Source = FDummyDragSource.get();
  // The pointer is passed by reference, so the handler may point Source at another drag source;
  // Source is read again afterwards.
  OnAppBarNeedsSelectedFiles(nullptr, Source);
  TComPtr<IDataObject> Data(Source->Count() > 0 ? Source->MakeDataObject() : nullptr);
  const std::vector<std::wstring> Names = DroppedFileNames(Data.get());
  if (Names.empty()) {
    MessageBeep(0);
  } else if (!IsFolderTarget(R)) {  // a folder takes a drop, not a click: nothing to start
    bool Taken = false;
    // A drop handler is tried only for an entry with no parameters and the normal show state.
    if (R.Parameters.empty() && R.ShowCmd == 1) {
      DWORD E = DROPEFFECT_COPY;
      Taken = DropOnFileDropHandler(Data.get(), R.ShellFolder.get(), R.SimplePIDL, E);
    }
    // No drop handler took the selection: the entry is started with the selected items as its
    // parameters, as a drop of them on it would.
    if (!Taken) StartEntry(R, AppBarDropParameters(R.Parameters, Names));
  }
  FDummyDragSource->Clear();
}

// Dropped items are dealt with here in one of three ways. A folder entry returns its own PIDL so
// the caller can copy or move the items there. Otherwise the entry's drop handler may take the
// data object. Failing that, the program starts with the items' parsing names quoted after its
// parameters.
PItemIDList TAppBar::ExecuteAppWithParams(int Index, const std::vector<PItemIDList>& PIDLs, int Effect,
                                          IDataObject* DataObject) {
  if (Index < 0 || Index >= Count() || FItems[Index]->IsSeparator()) return nullptr;
  TRecAppBar& R = *FItems[Index];
  // The returned PIDL belongs to the record and is valid only while the entry exists.
  if (IsFolderTarget(R)) return R.FullPidl.get();
  if (R.Parameters.empty() && R.ShowCmd == 1 && DataObject) {
    DWORD E = static_cast<DWORD>(Effect);
    if (DropOnFileDropHandler(DataObject, R.ShellFolder.get(), R.SimplePIDL, E)) return nullptr;
  }
  std::vector<std::wstring> Names;
  // Items whose parsing name cannot be read are still passed, as an empty quoted name.
  for (PItemIDList P : PIDLs) {
    std::wstring N;
    GetPIDLParsingName(P, N);
    Names.push_back(N);
  }
  StartEntry(R, AppBarDropParameters(R.Parameters, Names));
  return nullptr;
}
