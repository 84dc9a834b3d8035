// The writing side of the 7-Zip location: new archives from files and folders, and changes of an
// open archive (add, new folder, rename, delete).
//
// Nothing is ever written in place. A change writes the whole archive again through the
// library's update handler (unchanged items named by their index, no data handed for them) into a
// temporary file in the archive's folder; only when that run succeeded, and was not cancelled,
// does the file take the archive's name in one step (the old file is never deleted first, so a
// failed replace leaves the archive as it was). A new archive is written the same way beside its
// final name, so an existing file the user chose to overwrite is replaced only by a complete one.
#include <windows.h>

#include <algorithm>

#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"

using namespace lib7z;

namespace {

struct TUpdateContext {
  TArcSevenZipNonWinFS* Location;
  TNonFSRun* Run;
};

HRESULT UpdateProgressCb(void* sender, bool total, std::int64_t value) {
  auto* c = static_cast<TUpdateContext*>(sender);
  return c->Location->HandleUpdateProgress(*c->Run, total, value);
}

HRESULT SrcStreamCb(void* sender, const std::wstring& FileName, ISequentialInStream** inStream) {
  auto* c = static_cast<TUpdateContext*>(sender);
  return c->Location->GetSrcStream(*c->Run, FileName, inStream);
}

// A new file in Folder for the archive being written: the system's unique name with the prefix
// "QZ", or, when the system gives none, "QZ#", "QZ##" ... that does not exist yet.
std::wstring UpdateTempName(const std::wstring& Folder) {
  wchar_t Name[MAX_PATH + 2] = {};
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  if (Dir.size() < MAX_PATH - 14 && GetTempFileNameW(Dir.c_str(), L"QZ", 0, Name)) return Name;
  std::wstring N = Dir + L"QZ#";
  while (GetFileAttributesW(N.c_str()) != INVALID_FILE_ATTRIBUTES) N += L"#";
  return N;
}

// Temp takes Target's place in one step; the old Target stays until then.
bool ReplaceWith(const std::wstring& Temp, const std::wstring& Target, std::wstring& Why) {
  if (MoveFileExW(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  Why = SysErrorMessage(GetLastError());
  return false;
}

std::unique_ptr<T7zBatchItem> KeepEntry(std::uint32_t Index, std::uint64_t Size) {
  auto Item = std::make_unique<T7zBatchItem>();
  Item->Modification = 4;
  Item->IndexBeforeDelete = Index;
  Item->size = Size;
  return Item;
}

std::wstring LastSegment(const std::wstring& Path) {
  const std::size_t K = Path.find_last_of(L"\\/");
  return K == std::wstring::npos ? Path : Path.substr(K + 1);
}

bool StartsWithFolder(const std::wstring& Path, const std::wstring& Folder) {
  return Path.size() > Folder.size() + 1 && (Path[Folder.size()] == L'\\' || Path[Folder.size()] == L'/') &&
         CompareStringOrdinal(Path.data(), static_cast<int>(Folder.size()), Folder.data(),
                              static_cast<int>(Folder.size()), TRUE) == CSTR_EQUAL;
}

// The settings of the create-archive dialog as handler properties.
void ApplyCompressionProperties(I7zOutArchive& W, const TCompressionInfo& CI) {
  const bool Is7z = CI.ArcFormat == at7z;
  const std::wstring Coder = Is7z ? L"0" : L"";
  const bool PPMd = CI.optComprMthd == kPPMd || CI.optComprMthd == kPPMdZip;
  if (CI.optComprLvl != CompressionNotSet) SetCompressionLevel(W, CI.optComprLvl);
  if (CI.optComprMthd != CompressionNotSet && CI.optComprMthd <= kPosix) {
    if (Is7z)
      SetFirstCoderMethod(W, static_cast<NCompressMethodID>(CI.optComprMthd));
    else
      SetCompressionMethod(W, static_cast<NCompressMethodID>(CI.optComprMthd));
  }
  if (CI.optDictSize != CompressionNotSet)
    SetStringProperty(W, Coder + (PPMd ? L"mem" : L"d"), std::to_wstring(CI.optDictSize) + L"B");
  if (CI.optOrder != CompressionNotSet) SetCardinalProperty(W, Coder + (PPMd ? L"o" : L"fb"), CI.optOrder);
  // Only 7z has solid blocks; other handlers refuse the property.
  if (Is7z && CI.optSolidBlockSize == 0)
    SetOnOffProperty(W, L"S", false);
  else if (Is7z && CI.optSolidBlockSize != SolidBlockDefault)
    SetStringProperty(W, L"S", std::to_wstring(CI.optSolidBlockSize) + L"B");
  if (CI.optNbrThread != CompressionNotSet) SetThreadCount(W, CI.optNbrThread);
  if (CI.secEncrypt && !CI.secEncryptMode.empty()) SetStringProperty(W, L"em", CI.secEncryptMode);
  if (CI.secEncrypt) {
    W.SetPassword(CI.secPassWord);
    if (CI.secEncryptHeaderAllowed) SetOnOffProperty(W, L"HE", CI.secEncryptHeaderNames);
  } else if (CI.secEncryptHeaderAllowed) {
    SetOnOffProperty(W, L"HE", false);
  }
}

// An item of the file system into a new archive under its own name.
void AddOriginalItem(I7zOutArchive& W, const std::wstring& Item) {
  const std::wstring Bare = ExcludeTrailingPathDelimiter(Item);
  const std::wstring Name = ExtractFileName(Bare);
  const DWORD A = GetFileAttributesW(Bare.c_str());
  if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY))
    W.AddFiles(Bare, Name, L"*.*", true);
  else
    W.AddFile(Bare, Name);  // a source gone meanwhile adds nothing
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Main thread: starting the writers

std::unique_ptr<TArcSevenZipNonWinFS> TArcSevenZipNonWinFS::NewWorker() {
  FLastErrorMsg.clear();
  FLastOperationOnError = false;
  if (!CompareCapsToNonFSCaps(FNonFSCaps, nwcCanModify)) {
    FLastErrorMsg = GetLangConstant(L"QZErrNonFSReadOnly");
    return nullptr;
  }
  if (!NonFSProgressFactory) {
    FLastErrorMsg = GetLangConstant(L"QZUnexpectedError");
    return nullptr;
  }
  auto Worker = std::make_unique<TArcSevenZipNonWinFS>();
  Worker->Password = Password;
  try {
    Worker->OpenNonWinFS(FLongNonFSPath);
    Worker->SetPath(FPath);
  } catch (const Exception& E) {
    FLastErrorMsg = E.Message();
    return nullptr;
  }
  Worker->CurrentFileDealingWith = FLongNonFSPath;
  return Worker;
}

bool TArcSevenZipNonWinFS::StartWriter(std::unique_ptr<TArcSevenZipNonWinFS> Worker, TThreadOperation Operation,
                                       const wchar_t* TitleConstant, const TStringList& Items,
                                       const std::wstring& dstFullPath, TAction* ActionToEnd, bool BackGround) {
  std::function<void()> Action;
  if (ActionToEnd) Action = [ActionToEnd] { ActionToEnd->Execute(); };
  ++ThreadRunningCount;
  return StartNonFSWorker(*this, std::move(Worker), Operation, TitleConstant, &Items, FLongNonFSPath, dstFullPath,
                          FPath, BackGround, false, std::move(Action));
}

bool TArcSevenZipNonWinFS::PutFiles(const TStringList* srcFullPaths, const std::wstring&,
                                    const std::wstring& dstFullPath, const std::wstring&, TAction* ActionToEnd,
                                    bool BackGround) {
  if (!srcFullPaths || srcFullPaths->Count() == 0) return false;
  auto Worker = NewWorker();
  if (!Worker) return false;
  return StartWriter(std::move(Worker), opAddToExisting, L"QZOpsTrdArchive", *srcFullPaths,
                     ResolveDotSegments(dstFullPath), ActionToEnd, BackGround);
}

bool TArcSevenZipNonWinFS::RenameItem(PArcQZItem Item, const std::wstring& NewFullPath, TAction* ActionToEnd, bool) {
  if (!Item) return false;
  auto Worker = NewWorker();
  if (!Worker) return false;
  TStringList Items;
  Items.Add(Item->FullPath);
  return StartWriter(std::move(Worker), opRenameItems, L"QZOpsTrdRename", Items, NewFullPath, ActionToEnd, false);
}

bool TArcSevenZipNonWinFS::DeleteItems(const std::vector<PArcQZItem>& Items, const std::wstring&, TAction*, bool) {
  if (Items.empty()) return false;
  auto Worker = NewWorker();
  if (!Worker) return false;
  // Files by their archive index (an archive may hold one path twice: only the row chosen
  // goes), folders by path with everything below them.
  TStringList Paths;
  const std::vector<std::int64_t> Indexes = ArchiveIndexesOf(Items);
  for (std::size_t K = 0; K < Items.size(); ++K) {
    if (!Items[K]->IsFolder && Indexes[K] >= 0)
      Worker->FGoneIndexes.insert(static_cast<std::uint32_t>(Indexes[K]));
    else
      Paths.Add(Items[K]->FullPath);
  }
  return StartWriter(std::move(Worker), opDeleteItems, L"QZOpsTrdKill", Paths, std::wstring(), nullptr, false);
}

bool TArcSevenZipNonWinFS::CreateDir(const std::wstring& NewDirName, TAction* ActionToEnd, bool BackGround) {
  if (RemoveEndPathDelim(NewDirName).empty()) return false;
  auto Worker = NewWorker();
  if (!Worker) return false;
  TStringList Items;
  Items.Add(RemoveEndPathDelim(NewDirName));
  return StartWriter(std::move(Worker), opCreateDir, L"QZOpsTrdCreateDir", Items, std::wstring(), ActionToEnd,
                     BackGround);
}

// ---------------------------------------------------------------------------------------------
// Worker thread: callbacks

HRESULT TArcSevenZipNonWinFS::HandleUpdateProgress(TNonFSRun& Sender, bool Total, std::int64_t Value) {
  if (Value < 0) {
    // The library could not write an item: the run fails and the archive stays.
    Sender.LastOperOnError = true;
    if (FUpdateError.empty())
      FUpdateError = GetLangConstant(L"QZUnexpectedError") +
                     (Sender.CurFilenameFrom.empty() ? std::wstring() : L"\r\n" + Sender.CurFilenameFrom);
    return S_OK;
  }
  if (Sender.Cancelled()) return E_ABORT;
  if (Total)
    Sender.VolTotalToDo = Value;
  else if (Value != 0)
    Sender.VolTotalDone = Value;
  Sender.UpdateProgress();
  return S_OK;
}

HRESULT TArcSevenZipNonWinFS::GetSrcStream(TNonFSRun& Sender, const std::wstring& FileName,
                                           ISequentialInStream** inStream) {
  *inStream = nullptr;
  if (Sender.Cancelled()) return E_ABORT;
  if (FileName.empty()) return S_OK;  // a new folder entry
  const DWORD A = GetFileAttributesW(FileName.c_str());
  if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY)) return S_OK;
  if (A == INVALID_FILE_ATTRIBUTES) {
    // A source that went away since it was listed: the archive must not silently lack it.
    if (FUpdateError.empty()) FUpdateError = GetLangConstant(L"QZErrFileNotFound") + L"\r\n" + FileName;
    return E_ABORT;
  }
  TFileStream* File = nullptr;
  try {
    File = new TFileStream(FileName, fmOpenRead | fmShareDenyNone);
  } catch (const Exception& E) {
    if (FUpdateError.empty()) FUpdateError = E.Message();
    return E_ABORT;
  }
  Sender.CurFileVolToHandle = File->GetSize();
  Sender.CurFileVolDone = 0;
  Sender.CurFilenameFrom = FileName;
  ++Sender.NbFilesDone;
  auto* S = new T7zStream(File, FileName, false, nullptr, nullptr, soOwned);
  S->AddRef();
  *inStream = static_cast<IInStream*>(S);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Worker thread: the update and its commit

void TArcSevenZipNonWinFS::ReopenForUpdate() {
  if (InArchive) return;
  const std::wstring Folder = FPath;
  OpenNonWinFS(FLongNonFSPath);
  SetPath(Folder);
}

void TArcSevenZipNonWinFS::CompactBatch(T7zBatchList& Batch, const std::set<std::uint32_t>& Gone) {
  const std::uint32_t N = InArchive->GetNumberOfItems();
  T7zBatchList Out;
  Out.reserve(Batch.size());
  for (std::size_t i = 0; i < Batch.size(); ++i) {
    if (i < N && Gone.count(static_cast<std::uint32_t>(i))) continue;
    std::unique_ptr<T7zBatchItem>& S = Batch[i];
    if (i < N && !S) {
      PArcQZItem R = RecordOfIndex(static_cast<std::uint32_t>(i));
      S = KeepEntry(static_cast<std::uint32_t>(i), R ? static_cast<std::uint64_t>(UnpSizeOf(R)) : 0);
    } else if (i < N && !(S->Modification & 1)) {
      S->Modification |= 4;  // new properties of the item at its old index
      S->IndexBeforeDelete = static_cast<std::uint32_t>(i);
    }
    Out.push_back(std::move(S));
  }
  Batch = std::move(Out);
}

void TArcSevenZipNonWinFS::CommitUpdate(TNonFSRun& Sender, T7zBatchList& Batch) {
  const std::wstring Archive = FLongNonFSPath;
  const std::wstring Folder = FPath;
  FUpdateError.clear();
  std::int64_t Volume = 0;
  for (const auto& B : Batch)
    if (B && (B->Modification & 1)) Volume += static_cast<std::int64_t>(B->size);
  Sender.NbFilesToHandle = static_cast<std::int64_t>(Batch.size());
  Sender.NbFilesDone = 0;
  Sender.VolTotalToDo = Volume;
  Sender.VolTotalDone = 0;
  const std::wstring Temp = UpdateTempName(ExtractFilePath(Archive));
  Sender.CurFilenameTo = Temp;
  Sender.UpdateProgress(true);
  TUpdateContext Ctx{this, &Sender};
  auto Fail = [&](const std::wstring& Why) {
    DeleteFileW(Temp.c_str());
    Sender.LastOperOnError = true;
    FLastErrorMsg = Sender.Cancelled() ? GetPackerErrorText(21) : Why;
    throw Exception(FLastErrorMsg);
  };
  try {
    TComPtr<I7zOutArchive> Out = CreateOutArchiveFrom(Plugin, InArchive->GetUpdateHandler().get());
    Out->SetProgressCallback(&Ctx, UpdateProgressCb);
    Out->SetGetSrcStreamCallBack(&Ctx, SrcStreamCb);
    if (!Password.empty()) Out->SetPassword(Password);
    Out->AddItems(std::make_unique<TFileStream>(Temp, fmCreate), static_cast<std::uint32_t>(Batch.size()), Batch);
  } catch (const Exception& E) {
    Fail(FUpdateError.empty() ? E.Message() : FUpdateError);
  }
  if (Sender.Cancelled() || Sender.LastOperOnError || !FUpdateError.empty())
    Fail(FUpdateError.empty() ? GetLangConstant(L"QZUnexpectedError") : FUpdateError);
  // The reader lets the archive file go before the new one takes its name.
  CloseNonWinFS();
  FreeClosedArchive();
  std::wstring Why;
  if (!ReplaceWith(Temp, Archive, Why)) {
    DeleteFileW(Temp.c_str());
    Sender.LastOperOnError = true;
    FLastErrorMsg = Archive + L"\r\n" + Why;
    throw Exception(FLastErrorMsg);
  }
  Sender.NbFilesDone = Sender.NbFilesToHandle;
  Sender.VolTotalDone = Sender.VolTotalToDo;
  Sender.UpdateProgress(true);
  // The worker's location shows the archive as it is now, at the same folder when it is left.
  OpenNonWinFS(Archive);
  try {
    SetPath(Folder);
  } catch (const Exception&) {
    SetPath(std::wstring());
  }
}

void TArcSevenZipNonWinFS::DoAddItems(TNonFSRun& Sender, const TStringList* SrcFullPaths, bool CreateFolders) {
  if (!SrcFullPaths || SrcFullPaths->Count() == 0) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  ReopenForUpdate();
  const std::uint32_t N = InArchive->GetNumberOfItems();
  T7zBatchList Batch(N);
  TComPtr<I7zOutArchive> Lister = CreateOutArchiveFrom(Plugin, InArchive->GetUpdateHandler().get());
  // The folder inside the archive the items go to.
  std::wstring Dest;
  if (!CreateFolders) {
    Dest = IncludeTrailingPathDelimiter(Sender.adstFullPath);
    const std::wstring Container = IncludeTrailingPathDelimiter(Sender.aContainerPath);
    if (!Sender.aContainerPath.empty())
      for (std::size_t K; (K = Dest.find(Container)) != std::wstring::npos;) Dest.erase(K, Container.size());
    Dest = RemoveEndPathDelim(Dest);
    while (!Dest.empty() && (Dest[0] == L'\\' || Dest[0] == L'/')) Dest.erase(0, 1);
    if (!Dest.empty()) Dest = AddEndPathDelim(Dest);
  }
  for (int i = 0; i < SrcFullPaths->Count(); ++i) {
    const std::wstring S = RemoveEndPathDelim((*SrcFullPaths)[i]);
    if (CreateFolders) {
      Lister->CreateFolderTree(S, S, Batch);
      Batch.back()->FileName.clear();  // no file behind it: no data is read for it
      continue;
    }
    const std::wstring Target = Dest + LastSegment(S);
    const DWORD A = GetFileAttributesW(S.c_str());
    if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY))
      Lister->AddFilesToCustomBatchList(S, Target, L"*.*", true, Batch);
    else
      Lister->AddFileToCustomBatchList(S, Target, Batch);
  }
  // New entries that meet an item of the archive: asked about from the last one back.
  bool Cancelled = false;
  TDlgMessModalResult ForAll = dmmrNone;
  for (std::size_t k = Batch.size(); k-- > N && !Cancelled;) {
    T7zBatchItem* E = Batch[k].get();
    if (E->IsFolder) {
      if (PathExists(E->PackedPath)) {
        if (CreateFolders) {
          Sender.dmAnyMessage = GetLangConstant(L"QZOpsTrdConfirmDirExists") + L"\r\n" + E->PackedPath;
          Sender.DisplayMessage(msgSimpleMessageOK, E->PackedPath, std::wstring());
        }
        Batch.erase(Batch.begin() + static_cast<std::ptrdiff_t>(k));
      }
      continue;
    }
    for (;;) {
      if (!PathExists(E->PackedPath)) break;
      PArcQZItem Existing = lItemsListSorted.Find(E->PackedPath);
      const std::int64_t Index = Existing ? ArchiveIndexOf(Existing) : -1;
      TDlgMessModalResult Answer = ForAll;
      std::wstring RenameTo;
      if (Answer == dmmrNone && Sender.ActOnExistingDestination != aqSilent) {
        const TFileOpAnswer A = Sender.DisplayMessage(
            msgExistingDestination, IncludeTrailingPathDelimiter(FLongNonFSPath) + E->PackedPath, std::wstring());
        Answer = A.Result;
        RenameTo = A.RenamePath;
      }
      if (Answer == dmmrCancel) {
        Cancelled = true;
        Sender.Cancel();
        break;
      }
      if (Answer == dmmrNoToAll || Answer == dmmrYesToAll) ForAll = Answer;
      if (Answer == dmmrRename && !RenameTo.empty()) {
        const std::size_t K = E->PackedPath.rfind(L'\\');
        E->PackedPath =
            (K == std::wstring::npos ? std::wstring() : E->PackedPath.substr(0, K + 1)) + ExtractFileName(RenameTo);
        continue;  // the new name is examined again
      }
      const bool Replace = (Answer == dmmrYes || Answer == dmmrYesToAll) && Index >= 0 && !Existing->IsFolder;
      if (Replace) Batch[static_cast<std::size_t>(Index)] = std::move(Batch[k]);
      Batch.erase(Batch.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  if (Cancelled) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = GetPackerErrorText(21);
    throw Exception(FLastErrorMsg);
  }
  const bool AnyNew = std::any_of(Batch.begin(), Batch.end(), [](const auto& B) { return B && (B->Modification & 1); });
  if (!AnyNew) return;  // all declined: the archive stays as it is
  if (!CompareCapsToNonFSCaps(FNonFSCaps, nwcCanPutMultiple) &&
      (CreateFolders || Batch.size() > 1 || (Batch.size() == 1 && Batch[0] && Batch[0]->IsFolder))) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = GetLangConstant(L"QZErrArcOnlyOneFile");
    throw Exception(FLastErrorMsg);
  }
  CommitUpdate(Sender, Batch);
}

void TArcSevenZipNonWinFS::DoRenameItem(TNonFSRun& Sender, const std::wstring& ItemPath,
                                        const std::wstring& NewFullPath) {
  const std::wstring From = RemoveEndPathDelim(ItemPath), To = RemoveEndPathDelim(NewFullPath);
  if (From.empty() || To.empty() || SameText(From, To)) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  ReopenForUpdate();
  const std::uint32_t N = InArchive->GetNumberOfItems();
  // What stands under the new name already.
  std::set<std::uint32_t> Gone;
  PArcQZItem Clash = nullptr;
  for (PArcQZItem R : FullArcQZNonWinFSList)
    if (SameText(R->FullPath, To) && (!Clash || R->IsFolder)) Clash = R;
  if (Clash && Clash->IsFolder) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = GetLangConstantFmt(L"QZOpsTrdErrCreateFileCollision", {To});
    throw Exception(FLastErrorMsg);
  }
  if (Clash) {
    Sender.dmAnyMessage = GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {To});
    if (Sender.DisplayMessage(msgConfirmation, To, FLongNonFSPath).Result != dmmrYes) {
      Sender.LastOperOnError = true;
      return;
    }
    // The file that stood there goes in the same run that renames: never one without the other.
    for (std::uint32_t i = 0; i < N; ++i)
      if (PArcQZItem R = RecordOfIndex(i); R && !R->IsFolder && SameText(R->FullPath, To)) Gone.insert(i);
  }
  bool SourceIsFolder = true;
  for (PArcQZItem R : FullArcQZNonWinFSList)
    if (SameText(R->FullPath, From)) {
      SourceIsFolder = R->IsFolder;
      break;
    }
  T7zBatchList Batch(N);
  bool Any = false;
  for (std::uint32_t i = 0; i < N; ++i) {
    PArcQZItem R = RecordOfIndex(i);
    if (!R || Gone.count(i)) continue;
    std::wstring NewPath;
    if (SameText(R->FullPath, From))
      NewPath = To;
    else if (SourceIsFolder && StartsWithFolder(R->FullPath, From))
      NewPath = To + R->FullPath.substr(From.size());
    else
      continue;
    auto E = std::make_unique<T7zBatchItem>();
    E->SourceMode = smStream;
    E->Attributes = R->FileData.dwFileAttributes;
    E->CreationTime = E->LastWriteTime = FileTimeOf(R);
    E->IsFolder = R->IsFolder;
    E->size = R->IsFolder ? 0 : static_cast<std::uint64_t>(UnpSizeOf(R));
    E->PackedPath = NewPath;
    E->Modification = 2;
    Batch[i] = std::move(E);
    Any = true;
    if (!SourceIsFolder) break;
  }
  if (!Any) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  if (!Gone.empty()) CompactBatch(Batch, Gone);
  CommitUpdate(Sender, Batch);
}

void TArcSevenZipNonWinFS::DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) {
  if ((!SrcFullPaths || SrcFullPaths->Count() == 0) && FGoneIndexes.empty()) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  ReopenForUpdate();
  std::vector<std::wstring> Folders;
  if (SrcFullPaths)
    for (int i = 0; i < SrcFullPaths->Count(); ++i) Folders.push_back(RemoveEndPathDelim((*SrcFullPaths)[i]));
  auto Deleted = [&Folders](const std::wstring& Path) {
    for (const std::wstring& F : Folders)
      if (Path == F || (Path.size() > F.size() + 1 && Path.compare(0, F.size(), F) == 0 && Path[F.size()] == L'\\'))
        return true;
    return false;
  };
  const std::uint32_t N = InArchive->GetNumberOfItems();
  std::set<std::uint32_t> Gone;
  for (std::uint32_t i = 0; i < N; ++i) {
    PArcQZItem R = RecordOfIndex(i);
    if (FGoneIndexes.count(i) || (R && Deleted(R->FullPath))) Gone.insert(i);
  }
  if (Gone.empty() || Sender.Cancelled()) return;  // nothing to remove: nothing written
  T7zBatchList Batch(N);
  CompactBatch(Batch, Gone);
  CommitUpdate(Sender, Batch);
  Sender.NbFilesDone = static_cast<std::int64_t>(Gone.size());
}

// ---------------------------------------------------------------------------------------------
// Worker thread: new archives

void TArcSevenZipNonWinFS::DoPutFiles(TNonFSRun& Sender, const TStringList*, const std::wstring&, const std::wstring&) {
  const TCompressionInfo& CI = Sender.CompressionInfos;
  if (CI.OriginalItems.empty()) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  std::vector<std::wstring> Items = CI.OriginalItems;
  std::vector<std::wstring> Tars;  // the TAR files made on the way, removed in every case
  std::vector<std::wstring> Made;  // the archives written
  TUpdateContext Ctx{this, &Sender};
  auto NewWriter = [&](TArchiveType Type) {
    SetClassIDForType(Type);
    TComPtr<I7zOutArchive> W = CreateOutArchive(Plugin, &ClassID);
    W->SetProgressCallback(&Ctx, UpdateProgressCb);
    W->SetGetSrcStreamCallBack(&Ctx, SrcStreamCb);
    return W;
  };
  // Writes W's batch to Name (asking about an existing file) through a temporary file beside it.
  auto Save = [&](I7zOutArchive& W, std::wstring Name, bool Intermediate) {
    FUpdateError.clear();
    Sender.NbFilesToHandle = W.GetBatchCount();
    Sender.NbFilesDone = 0;
    Sender.VolTotalToDo = W.VolumeFileInBatch();
    Sender.VolTotalDone = 0;
    if (!Intermediate && !MayWriteExisting(Sender, Name)) {
      if (Sender.Cancelled()) throw Exception(GetPackerErrorText(21));
      return;  // the user kept the existing file
    }
    Sender.CurFilenameTo = Name;
    ForceDirectories(ExtractFilePath(Name));
    const std::wstring Temp = UpdateTempName(ExtractFilePath(Name));
    if (Intermediate) Tars.push_back(Temp);
    try {
      TFileStream Out(Temp, fmCreate);
      W.SaveToStream(&Out);
    } catch (const Exception& E) {
      DeleteFileW(Temp.c_str());
      throw Exception(Sender.Cancelled() ? GetPackerErrorText(21) : FUpdateError.empty() ? E.Message() : FUpdateError);
    }
    if (Sender.Cancelled() || Sender.LastOperOnError || !FUpdateError.empty()) {
      DeleteFileW(Temp.c_str());
      throw Exception(Sender.Cancelled()     ? GetPackerErrorText(21)
                      : FUpdateError.empty() ? GetLangConstant(L"QZUnexpectedError")
                                             : FUpdateError);
    }
    if (Intermediate) return;  // read from its temporary name, then removed
    std::wstring Why;
    if (!ReplaceWith(Temp, Name, Why)) {
      DeleteFileW(Temp.c_str());
      throw Exception(Name + L"\r\n" + Why);
    }
    Made.push_back(Name);
  };
  try {
    if (CI.ArcPrecedeByTar && CI.ArcFormat != atTar) {
      TComPtr<I7zOutArchive> W = NewWriter(atTar);
      if (CI.OneArcByItem) {
        for (std::wstring& Item : Items) {
          AddOriginalItem(*W.get(), Item);
          Save(*W.get(), std::wstring(), true);
          W->ClearBatch();
          Item = Tars.back();
        }
      } else {
        for (const std::wstring& Item : Items) AddOriginalItem(*W.get(), Item);
        Save(*W.get(), std::wstring(), true);
        Items.assign(1, Tars.back());
      }
    }
    TComPtr<I7zOutArchive> W = NewWriter(static_cast<TArchiveType>(CI.ArcFormat));
    ApplyCompressionProperties(*W.get(), CI);
    // Names come from the items the user chose, also when a TAR stands between.
    auto NameFor = [&](std::size_t K) {
      std::wstring Name = ApplyRenameMask(CI.OriginalItems[K], CI.DestMask);
      if (!Tars.empty()) {
        // The TAR inside is named after the archive, without the compressor's extension.
        W->ClearBatch();
        std::wstring Inner = ChangeFileExt(ExtractFileName(Name), L"");
        if (LowerCase(ExtractFileExt(Inner)) != L".tar") Inner += L".tar";
        W->AddFile(Items[K], Inner);
      }
      return Name;
    };
    if (CI.OneArcByItem) {
      for (std::size_t K = 0; K < Items.size() && !Sender.Cancelled(); ++K) {
        if (Tars.empty()) AddOriginalItem(*W.get(), Items[K]);
        Save(*W.get(), NameFor(K), false);
        W->ClearBatch();
      }
    } else {
      if (Tars.empty())
        for (const std::wstring& Item : Items) AddOriginalItem(*W.get(), Item);
      Save(*W.get(), NameFor(0), false);
    }
  } catch (const Exception& E) {
    for (const std::wstring& T : Tars) DeleteFileW(T.c_str());
    Sender.LastOperOnError = true;
    FLastErrorMsg = E.Message();
    throw;
  }
  for (const std::wstring& T : Tars) DeleteFileW(T.c_str());
  if (Sender.Cancelled()) {
    Sender.LastOperOnError = true;
    throw Exception(GetPackerErrorText(21));
  }
}
