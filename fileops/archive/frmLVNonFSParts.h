#pragma once
// The pieces of the archive list model that live in units of their own, because the control
// layer's names and the archive layer's collide (alignments).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/list/uNonWinFSModels.h"

class TBaseNonWinFS;
class IFileOpProgress;

struct TArchiveColumn {
  std::wstring Caption;
  int Width = 0;
  int Alignment = 0;  // 0 left, 1 right, 2 centre
};
// The columns in the view's header, in order.
void ApplyArchiveColumns(TListModelView* View, const std::vector<TArchiveColumn>& Columns);
// The location of the built-in 7-Zip handler.
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation();
// The location of a packer plug-in DLL.
std::unique_ptr<TBaseNonWinFS> MakePackerLocation(const std::wstring& PluginPath);
// A 7-Zip location opens Archive, closes the file and shows the root, then is freed (what the
// model asks of a location when an archive is entered; for measurements).
void LocationOpenAndRoot(const std::wstring& Archive);
// Loads the 7-Zip library ahead of the first archive a process opens (any thread); it stays
// loaded, as it does once an archive was opened.
void PreloadSevenZipLibrary();
// Sets (or, with nullptr, clears) ArchiveOpenStep of uNonWinFS.h: the steps of opening an
// archive, for a benchmark's phase log.
void SetArchiveOpenStep(std::function<void(const wchar_t* Step)> Note);
// A new archive list model (what the controllers' archive-model factory returns).
std::unique_ptr<TNonFSFolderList> MakeArchiveListModel();
// Where the archive workers get their progress window (the program: the progress form).
void SetArchiveProgressFactory(std::function<std::shared_ptr<IFileOpProgress>()> Factory);
