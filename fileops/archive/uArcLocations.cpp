// The archive locations the model makes (kept apart: the 7-Zip binding declares its own FTP
// settings, which the model's interface declares too).
//
// The 7-Zip location made here also deletes entries: on a worker with its own location, the
// archive is written anew without them into a temporary file beside it, which replaces the
// archive only once it is complete. The archive is never changed in place, and a failed or
// cancelled run leaves it as it was.
#include <windows.h>

#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uArcWCXNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"

// Declared in frmLVNonFSParts.h, which cannot be included here.
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation();
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation() { return std::make_unique<TArcSevenZipNonWinFS>(); }
std::unique_ptr<TBaseNonWinFS> MakePackerLocation(const std::wstring& PluginPath) {
  return std::make_unique<TArcWCXNonWinFS>(PluginPath);
}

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
