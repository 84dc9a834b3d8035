// The archive locations the model makes (kept apart from the model's unit, whose control-layer
// names collide with the archive layer's).
//
// The 7-Zip location made here also deletes entries: on a worker with its own location, the
// archive is written anew without them into a temporary file beside it, which replaces the
// archive only once it is complete. The archive is never changed in place, and a failed or
// cancelled run leaves it as it was.
#include <windows.h>

#include <set>

#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/DKLang.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"

namespace {

class TArcSevenZipLocation : public TArcSevenZipNonWinFS {
 public:
  bool DeleteItems(const std::vector<PArcQZItem>& Items, const std::wstring&, TAction* ActionToEnd,
                   bool BackGround) override {
    FLastErrorMsg.clear();
    FLastOperationOnError = false;
    if (!CompareCapsToNonFSCaps(FNonFSCaps, nwcCanModify) || Items.empty()) return false;
    if (!NonFSProgressFactory) {
      FLastErrorMsg = GetLangConstant(L"QZUnexpectedError");
      return false;
    }
    // Files by their archive index (an archive may hold one path twice: only the row chosen
    // goes), folders by path with everything below them.
    TStringList Paths;
    auto Worker = std::make_unique<TArcSevenZipLocation>();
    const std::vector<std::int64_t> Indexes = ArchiveIndexesOf(Items);
    for (std::size_t K = 0; K < Items.size(); ++K) {
      if (!Items[K]->IsFolder && Indexes[K] >= 0)
        Worker->FGoneIndexes.insert(static_cast<std::uint32_t>(Indexes[K]));
      else
        Paths.Add(Items[K]->FullPath);
    }
    Worker->Password = Password;
    try {
      Worker->OpenNonWinFS(FLongNonFSPath);
    } catch (const Exception& E) {
      FLastErrorMsg = E.Message();
      return false;
    }
    std::function<void()> Action;
    if (ActionToEnd) Action = [ActionToEnd] { ActionToEnd->Execute(); };
    ++ThreadRunningCount;
    return StartNonFSWorker(*this, std::move(Worker), opDeleteItems, L"QZOpsTrdDelete", &Paths, FLongNonFSPath,
                            std::wstring(), std::wstring(), BackGround, true, std::move(Action));
  }

  void DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) override {
    if (!InArchive || !SrcFullPaths) throw Exception(GetLangConstant(L"QZUnexpectedError"));
    std::set<std::wstring> Gone;
    for (int i = 0; i < SrcFullPaths->Count(); ++i) Gone.insert(RemoveEndPathDelim((*SrcFullPaths)[i]));
    auto Deleted = [&Gone, this](const std::wstring& Path) {
      // The entry itself or anything below a folder that goes.
      for (std::wstring P = Path;;) {
        if (Gone.count(P)) return true;
        const size_t K = P.rfind(FDelimiter[0]);
        if (K == std::wstring::npos) return false;
        P.erase(K);
      }
    };
    const std::uint32_t N = InArchive->GetNumberOfItems();
    T7zBatchList Batch;
    std::int64_t Removed = 0;
    for (std::uint32_t i = 0; i < N; ++i) {
      PArcQZItem R = i < FByIndex.size() ? FByIndex[i] : nullptr;
      if (FGoneIndexes.count(i) || (R && Deleted(R->FullPath))) {
        ++Removed;
        continue;
      }
      auto Item = std::make_unique<T7zBatchItem>();
      Item->Modification = 4;  // kept: the old entry as it is
      Item->IndexBeforeDelete = i;
      Item->size = static_cast<std::uint64_t>(InArchive->GetItemSize(i));
      Batch.push_back(std::move(Item));
    }
    Sender.NbFilesToHandle = Removed;
    if (Removed == 0 || Sender.Cancelled()) return;
    const std::wstring Archive = FLongNonFSPath;
    const std::wstring Temp = GetUniqueTempFileName(ExtractFilePath(Archive), L"qz");
    try {
      auto Out = CreateOutArchiveFrom(Plugin, InArchive->GetUpdateHandler().Get());
      if (!Password.empty()) Out->SetPassword(Password);
      Out->DeleteItems(std::make_unique<TFileStream>(Temp, fmCreate), static_cast<std::uint32_t>(Batch.size()), Batch);
    } catch (...) {
      DeleteFileW(Temp.c_str());
      throw;
    }
    CloseNonWinFS();  // the archive file is replaced below
    if (Sender.Cancelled() ||
        !MoveFileExW(Temp.c_str(), Archive.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const std::wstring Why = SysErrorMessage(GetLastError());
      DeleteFileW(Temp.c_str());
      if (!Sender.Cancelled()) throw Exception(Archive + L"\r\n" + Why);
      return;
    }
    Sender.NbFilesDone = Removed;
    Sender.UpdateProgress(true);
  }

 private:
  std::set<std::uint32_t> FGoneIndexes;  // entries that go whatever their paths
};

}  // namespace

// Declared in frmLVNonFSParts.h, which cannot be included here.
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation();
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation() { return std::make_unique<TArcSevenZipLocation>(); }

void PreloadSevenZipLibrary();
void PreloadSevenZipLibrary() {
  // The binding's loader pins the library for the process's life; a library that does not load
  // is reported when an archive is opened, as without this.
  try {
    T7zPlugin Loaded(SevenZipLibraryPath());
  } catch (const Exception&) {
  }
}

void SetArchiveOpenStep(std::function<void(const wchar_t* Step)> Note);
void SetArchiveOpenStep(std::function<void(const wchar_t* Step)> Note) { ArchiveOpenStep = std::move(Note); }

void LocationOpenAndRoot(const std::wstring& Archive);
void LocationOpenAndRoot(const std::wstring& Archive) {
  TArcSevenZipNonWinFS Location;
  Location.OpenNonWinFS(Archive);
  Location.CloseNonWinFS();
  Location.SetPath(std::wstring());
}
