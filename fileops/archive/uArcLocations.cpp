// The archive locations the model can make (kept apart: the 7-Zip binding declares its own FTP
// settings, which the model's interface declares too).
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"

// Declared in frmLVNonFSParts.h, which cannot be included here.
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation();
std::unique_ptr<TBaseNonWinFS> MakeSevenZipLocation() { return std::make_unique<TArcSevenZipNonWinFS>(); }

void LocationOpenAndRoot(const std::wstring& Archive);
void LocationOpenAndRoot(const std::wstring& Archive) {
  TArcSevenZipNonWinFS Location;
  Location.OpenNonWinFS(Archive);
  Location.CloseNonWinFS();
  Location.SetPath(std::wstring());
}
