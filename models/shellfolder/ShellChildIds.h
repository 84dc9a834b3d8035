#pragma once
// Rows of a file-system folder made cheaply from find data: the shell's ids of the entries (made
// from the find data, without looking each name up on the disk) and the names and attributes the
// shell shows for them (asked once per kind of entry). The folder listing and the search results
// make their rows with them.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"

namespace qzshell {

inline SFGAOF ChildAttributes(IShellFolder* Folder, PItemIDList RelPIDL, SFGAOF Asked) {
  SFGAOF A = Asked;
  PCUITEMID_CHILD Child = RelPIDL;
  if (!Folder || FAILED(Folder->GetAttributesOf(1, &Child, &A))) return 0;
  return A & Asked;
}

// The child ids of a folder by upper-case name, from one pass of its enumerator (hidden ones too).
class FolderChildIds {
 public:
  explicit FolderChildIds(IShellFolder* Folder) {
    TComPtr<IEnumIDList> Enum;
    const SHCONTF Flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | 0x10000;  // + super-hidden
    if (Folder->EnumObjects(nullptr, Flags, &Enum) != S_OK || !Enum) return;
    TAbsolutePIDL Child;
    ULONG Fetched = 0;
    std::wstring Name;
    while (Enum->Next(1, &Child, &Fetched) == S_OK && Child) {
      GetDisplayNameOfChild(Folder, Child.get(), SHGDN_INFOLDER | SHGDN_FORPARSING, Name);
      // A child without a name or with a name seen before is freed when the next one comes.
      if (!Name.empty()) FIds.try_emplace(Key(Name), std::move(Child));
    }
  }
  // The id of Name, handed over to the caller; nullptr when the enumerator did not give it.
  PItemIDList Take(const std::wstring& Name) {
    auto It = FIds.find(Key(Name));
    if (It == FIds.end()) return nullptr;
    PItemIDList Id = It->second.release();
    FIds.erase(It);
    return Id;
  }

 private:
  static std::wstring Key(std::wstring S) {
    CharUpperBuffW(S.data(), static_cast<DWORD>(S.size()));
    return S;
  }
  std::unordered_map<std::wstring, TAbsolutePIDL> FIds;
};

// The names and attributes the shell gives the items of a file-system folder. Whether it shows a
// name with or without its extension depends on the user's setting and on the item's class, so it
// is the same for every item of one extension: the shell is asked for the first item of each
// extension (files and folders apart) and its answer applied to the others, which spares the
// registry reads the shell makes for every name. So is whether files of an extension are links.
// Customised folders (read-only or system, what their desktop.ini needs) may carry names of their
// own: they are asked one by one.
class TShownNames {
 public:
  // Without Names only the attributes are asked; the name given back is the file name.
  TShownNames(IShellFolder* Folder, bool Names) : FFolder(Folder), FNames(Names) {}
  // Another file-system folder's entries: what was learnt of each kind holds there too (it is the
  // user's setting and the kind's class, not the folder's); only the folder asked changes.
  void SetFolder(IShellFolder* Folder) { FFolder = Folder; }
  // The name the shell shows for Child, whose find data is FD, and its attributes among
  // SFGAO_FILESYSTEM, SFGAO_FOLDER, SFGAO_SHARE and SFGAO_LINK.
  void Describe(PItemIDList Child, const WIN32_FIND_DATAW& FD, std::wstring& Name, SFGAOF& Attrs) {
    const bool Dir = (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const wchar_t* N = FD.cFileName;
    const size_t Len = wcsnlen(N, MAX_PATH);
    const wchar_t* DotP = wcsrchr(N, L'.');
    const size_t Dot = DotP ? static_cast<size_t>(DotP - N) : Len;
    Attrs = SFGAO_FILESYSTEM | (Dir ? SFGAO_FOLDER : 0);
    // Only folders can be shared; their few calls are asked each.
    if (Dir) Attrs |= ChildAttributes(FFolder, Child, SFGAO_SHARE | SFGAO_LINK);
    if (!FNames) Name.assign(N, Len);
    if (FNames && Dir && (FD.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))) {
      GetDisplayNameOfChild(FFolder, Child, SHGDN_INFOLDER, Name);
      return;
    }
    // Most entries are of the kind the entry before was (a folder holds runs of one extension):
    // that kind is known without making its key.
    const std::wstring_view Ext(N + Dot, Len - Dot);
    TKind* Kind = FLast && FLastDir == Dir && FLastAllExt == (Dot == 0) && FLastExt == Ext ? FLast : nullptr;
    if (!Kind) {
      // A name that is all extension (".profile") is a kind of its own: the shell may treat it apart.
      std::wstring Key = Dir ? L"\\" : L"";
      if (Dot == 0) Key += L'|';
      Key.append(Ext);
      CharUpperBuffW(Key.data(), static_cast<DWORD>(Key.size()));
      auto It = FKinds.find(Key);
      if (It == FKinds.end()) {
        TKind K;
        if (FNames) GetDisplayNameOfChild(FFolder, Child, SHGDN_INFOLDER, Name);
        if (Name == std::wstring_view(N, Len))
          K.Rule = TRule::AsIs;
        else if (Dot < Len && Name == std::wstring_view(N, Dot))
          K.Rule = TRule::WithoutExt;
        else
          K.Rule = TRule::AskEach;
        K.Link = !Dir && ChildAttributes(FFolder, Child, SFGAO_LINK) != 0;
        Remember(&FKinds.emplace(std::move(Key), K).first->second, Dir, Dot == 0, Ext);
        if (K.Link) Attrs |= SFGAO_LINK;
        return;
      }
      Kind = &It->second;
      Remember(Kind, Dir, Dot == 0, Ext);
    }
    if (Kind->Link) Attrs |= SFGAO_LINK;
    if (!FNames) return;
    switch (Kind->Rule) {
      case TRule::AsIs: Name.assign(N, Len); break;
      case TRule::WithoutExt: Name.assign(N, Dot); break;
      case TRule::AskEach: GetDisplayNameOfChild(FFolder, Child, SHGDN_INFOLDER, Name); break;
    }
  }

 private:
  enum class TRule : std::uint8_t { AsIs, WithoutExt, AskEach };
  struct TKind {
    TRule Rule = TRule::AskEach;
    bool Link = false;
  };
  void Remember(TKind* Kind, bool Dir, bool AllExt, std::wstring_view Ext) {
    FLast = Kind;
    FLastDir = Dir;
    FLastAllExt = AllExt;
    FLastExt.assign(Ext);
  }
  IShellFolder* FFolder;
  bool FNames;
  std::unordered_map<std::wstring, TKind> FKinds;  // its elements stay where they are
  // The kind of the entry described last, and that entry's extension as written.
  TKind* FLast = nullptr;
  bool FLastDir = false;
  bool FLastAllExt = false;
  std::wstring FLastExt;
};

// The shell's ids of a file-system folder's children, made from their find data: a bind context
// that carries the find data under "File System Bind Data" lets the shell make the id without
// looking the name up on the disk (what parsing a bare name costs, a hundred times the
// enumeration in a big folder). Where the shell does not take the find data, the ids come from
// one pass of the folder's own enumerator, matched by name, and a name it did not give is parsed.
class TChildIds {
 public:
  explicit TChildIds(IShellFolder* Folder) : FFolder(Folder) {
    if (FAILED(CreateBindCtx(0, &FContext)))
      FContext.reset();
    else if (FAILED(FContext->RegisterObjectParam(const_cast<LPOLESTR>(STR_FILE_SYS_BIND_DATA), &FData)))
      FContext.reset();
  }
  TChildIds(const TChildIds&) = delete;
  TChildIds& operator=(const TChildIds&) = delete;
  // The child id of the entry FD, owned by the caller; nullptr when the shell has none.
  PItemIDList Make(const WIN32_FIND_DATAW& FD) {
    wchar_t Name[MAX_PATH];
    wcsncpy(Name, FD.cFileName, MAX_PATH - 1);
    Name[MAX_PATH - 1] = 0;
    PItemIDList Rel = nullptr;
    ULONG Eaten = 0;
    if (FContext) {
      FData.SetFindData(&FD);
      TAbsolutePIDL Parsed;
      if (SUCCEEDED(FFolder->ParseDisplayName(nullptr, FContext.get(), Name, &Eaten, &Parsed, nullptr)) && Parsed &&
          OneLevel(Parsed.get()))
        return Parsed.release();
    }
    if (!FEnumerated) FEnumerated = std::make_unique<FolderChildIds>(FFolder);
    Rel = FEnumerated->Take(FD.cFileName);
    if (!Rel && FAILED(FFolder->ParseDisplayName(nullptr, nullptr, Name, &Eaten, &Rel, nullptr))) Rel = nullptr;
    return Rel;
  }

 private:
  // Lives as long as its owner: the bind context's references do not decide its life.
  class TFindData : public TComMember<IFileSystemBindData> {
   public:
    HRESULT STDMETHODCALLTYPE SetFindData(const WIN32_FIND_DATAW* FD) override {
      if (!FD) return E_POINTER;
      FFD = *FD;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFindData(WIN32_FIND_DATAW* FD) override {
      if (!FD) return E_POINTER;
      *FD = FFD;
      return S_OK;
    }

   private:
    WIN32_FIND_DATAW FFD{};
  };
  static bool OneLevel(PItemIDList P) { return P->mkid.cb != 0 && ILGetNext(P) && ILGetNext(P)->mkid.cb == 0; }
  IShellFolder* FFolder;
  TFindData FData;
  TComPtr<IBindCtx> FContext;  // after FData: released (with its reference to FData) before FData goes
  std::unique_ptr<FolderChildIds> FEnumerated;
};

}  // namespace qzshell
