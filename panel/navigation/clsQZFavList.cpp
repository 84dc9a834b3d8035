// The favourites list: adding, naming, sorting and the "Favorites" section of QZFavorites.ini.
#include "panel/navigation/clsQZFavList.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One sort order for every list, as the sort comparison reads it.
TSortOrder GFavSortOrder = soAscending;

// Known-folder ids handed to GetKnownFolderPIDL by AddDefaults when LibrariesPIDL is set.
const GUID kDocumentsLibrary = {0x7B0DB17D, 0x9CD2, 0x4A93, {0x97, 0x33, 0x46, 0xCC, 0x89, 0x02, 0x2E, 0x7C}};
const GUID kPicturesLibrary = {0xA990AE9F, 0xA03B, 0x4E80, {0x94, 0xBC, 0x99, 0x12, 0xD7, 0x50, 0x41, 0x04}};
const GUID kMusicLibrary = {0x2112AB0A, 0xC86A, 0x4FFE, {0xA3, 0x68, 0x0D, 0xE9, 0x6E, 0x47, 0x01, 0x2E}};
const GUID kVideosLibrary = {0x491E922F, 0x5643, 0x4AF4, {0xA7, 0xEB, 0x4E, 0x7A, 0x13, 0x8D, 0x81, 0x74}};

// Only an IDYES answer returns true, which makes AddFav replace the existing entry.
bool AskAliasCollision(const std::wstring& Alias) {
  return ShowTaskMessageRemembered(L"Fav_CreateCollision", GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {Alias}),
                                   GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, 2) == IDYES;
}

}  // namespace

TQZFavList::TQZFavList() : OnAliasCollision(AskAliasCollision) {}

TQZFavList::~TQZFavList() {
  while (!FItems.empty()) FItems.pop_back();
}

// The sort comparison reads the file-level copy, so setting the order on one list changes how
// every list sorts next.
void TQZFavList::SetSortOrder(TSortOrder Value) {
  FSortOrder = Value;
  GFavSortOrder = Value;
}

// Stores its own clone of FullPidl, so the caller keeps ownership of what it passed; SimplePIDL
// points into that clone and is valid only while the item lives. A failed clone adds nothing, a
// failed bind leaves ParentFolder empty, and a blank alias becomes the display name.
void TQZFavList::Append(PItemIDList FullPidl, const std::wstring& Comment, const std::wstring& Alias) {
  auto Item = std::make_unique<TFavItem>();
  Item->FullPIDL.reset(ILClone(FullPidl));
  if (!Item->FullPIDL) return;
  PItemIDList Full = Item->FullPIDL.get();
  Item->SimplePIDL = ILFindLastID(Full);
  PItemIDList Last = nullptr;
  TComPtr<IShellFolder> Parent;
  if (SUCCEEDED(BindToParentFolder(Full, nullptr, Parent, Last)) && Parent) Item->ParentFolder = std::move(Parent);
  Item->Alias = Trim(Alias);
  if (Item->Alias.empty()) GetPIDLDisplayName(Full, Item->Alias);
  Item->Comment = Comment;
  GetPIDLParsingName(Full, Item->Path);
  GetPIDLDisplayName(Full, Item->DisplayName);
  FItems.push_back(std::move(Item));
}

// Unlike Append, refuses a null PIDL and looks for an alias equal to the new one ignoring case; on
// a collision the new entry is added only if OnAliasCollision exists and returns true, and then
// the old entry is deleted first.
void TQZFavList::AddFav(PItemIDList FullPidl, const std::wstring& Comment, const std::wstring& Alias) {
  if (!FullPidl) return;
  std::wstring Name = Trim(Alias);
  if (Name.empty()) GetPIDLDisplayName(FullPidl, Name);
  for (int i = 0; i < Count(); ++i) {
    if (!AnsiSameText(FItems[i]->Alias, Name)) continue;
    if (!OnAliasCollision || !OnAliasCollision(Name)) return;
    DeleteFavItem(i);
    // Only the first entry with that alias is replaced.
    break;
  }
  Append(FullPidl, Comment, Name);
}

// An empty alias is ignored, keeping the current one.
void TQZFavList::SetAlias(int Index, const std::wstring& Alias) {
  if (ValidIndex(Index) && !Alias.empty()) FItems[Index]->Alias = Alias;
}

void TQZFavList::SetComment(int Index, const std::wstring& Comment) {
  if (ValidIndex(Index)) FItems[Index]->Comment = Comment;
}

std::wstring TQZFavList::GetAlias(int Index) const { return ValidIndex(Index) ? FItems[Index]->Alias : std::wstring(); }
std::wstring TQZFavList::GetComment(int Index) const {
  return ValidIndex(Index) ? FItems[Index]->Comment : std::wstring();
}
std::wstring TQZFavList::GetDisplayName(int Index) const {
  return ValidIndex(Index) ? FItems[Index]->DisplayName : std::wstring();
}
std::wstring TQZFavList::GetPath(int Index) const { return ValidIndex(Index) ? FItems[Index]->Path : std::wstring(); }

// Returns a fresh clone that the caller must free; an invalid index gives null.
PItemIDList TQZFavList::GetPIDL(int Index) const {
  return ValidIndex(Index) ? ILClone(FItems[Index]->FullPIDL.get()) : nullptr;
}

std::wstring TQZFavList::GetHint(int Index) const {
  if (!ValidIndex(Index)) return std::wstring();
  const TFavItem& F = *FItems[Index];
  // File-system items show their parsing path in the hint, others their display name; without a
  // parent folder the display name is used.
  const bool FileSystem = F.ParentFolder && IsChildFileSystem(F.ParentFolder.get(), F.SimplePIDL);
  return F.Alias + L" - " + F.Comment + L" (" + (FileSystem ? F.Path : F.DisplayName) + L")";
}

void TQZFavList::DeleteFavItem(int Index) {
  if (ValidIndex(Index)) FItems.erase(FItems.begin() + Index);
}

void TQZFavList::DeleteFavItem(PItemIDList FullPidl) {
  if (!FullPidl) return;
  for (int i = 0; i < Count(); ++i)
    if (ILIsEqual(FItems[i]->FullPIDL.get(), FullPidl)) {
      DeleteFavItem(i);
      return;
    }
}

// The path is turned into a PIDL and matched by ILIsEqual, so only the first item with an equal
// full PIDL goes.
void TQZFavList::DeleteFavItem(const std::wstring& Path) {
  TPIDL P(PathToPIDL(nullptr, Path));
  if (!P) return;
  DeleteFavItem(P.get());
}

void TQZFavList::SortList() {
  // stable_sort keeps items with equal aliases in their current order.
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& A, const auto& B) {
    const int c = AnsiCompareText(A->Alias, B->Alias);
    return GFavSortOrder == soDescending ? c > 0 : c < 0;
  });
}

// Append clones each PIDL, so the temporary PIDLs of the library or special folders are freed by
// their TPIDL after being added; a null PIDL is skipped.
void TQZFavList::AddDefaults() {
  auto AddOwned = [this](PItemIDList P) {
    if (P) Append(P, std::wstring(), std::wstring());
  };
  AddOwned(DesktopPIDL);
  if (LibrariesPIDL) {
    AddOwned(LibrariesPIDL);
    for (const GUID* G : {&kDocumentsLibrary, &kPicturesLibrary, &kMusicLibrary, &kVideosLibrary}) {
      PItemIDList P = nullptr;
      GetKnownFolderPIDL(P, *G);
      TPIDL Owned(P);
      AddOwned(P);
    }
  } else {
    for (int Csidl : {CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_MYMUSIC, CSIDL_MYVIDEO}) {
      PItemIDList P = nullptr;
      GetSpecialFolderPIDL(P, Csidl);
      TPIDL Owned(P);
      AddOwned(P);
    }
  }
}

void TQZFavList::LoadFromIni(const std::wstring& IniPath, const std::wstring& IniSection) {
  TMemIniFile Ini(IniPath);
  Visible = Ini.ReadBool(IniSection, L"Visible", true);
  FItems.clear();
  // Entries are read as PIDL0, PIDL1 and so on until the first missing or empty one, so a gap ends
  // the list even if later numbers exist.
  for (int i = 0;; ++i) {
    const std::wstring Prefix = L"PIDL" + IntToStr(i);
    const std::wstring Text = ReadPIDLTextChunks(Ini, IniSection, Prefix);
    if (Text.empty()) break;
    // Start-up asks nothing: stored entries are taken as they are, duplicates included, and a
    // damaged PIDL text costs only its own entry.
    TPIDL P(StringToPIDL(Text));
    if (!P) continue;
    Append(P.get(), Ini.ReadString(IniSection, L"Comment" + IntToStr(i), std::wstring()),
           Ini.ReadString(IniSection, L"Alias" + IntToStr(i), std::wstring()));
  }
  // Defaults are added only when nothing was loaded and the file does not exist, so a saved empty
  // list stays empty.
  if (FItems.empty() && !FileExists(IniPath)) AddDefaults();
}

void TQZFavList::SaveToIni(const std::wstring& IniPath, const std::wstring& IniSection) {
  try {
    TMemIniFile Ini(IniPath);
    // The section is erased first so that entries beyond the new count do not survive from a
    // longer earlier list.
    Ini.EraseSection(IniSection);
    Ini.WriteBool(IniSection, L"Visible", Visible);
    for (int i = 0; i < Count(); ++i) {
      std::wstring Text;
      PIDLToString(FItems[i]->FullPIDL.get(), Text);
      if (!Text.empty()) WritePIDLTextChunks(Ini, IniSection, L"PIDL" + IntToStr(i), Text);
      Ini.WriteString(IniSection, L"Comment" + IntToStr(i), FItems[i]->Comment);
      Ini.WriteString(IniSection, L"Alias" + IntToStr(i), FItems[i]->Alias);
    }
    Ini.UpdateFile();
  } catch (const std::exception&) {
    // Saving is best effort: the file keeps its previous content.
  }
}
