/*
 * Gets a file's metadata from the shared stay-open ExifTool and turns its group lines into the
 * pane's lines. Group headers become "Name=-" and records become indented "Description=Value".
 * GetMetadataList fills in the tool's path and groups only when they are unset.
 */
#include "viewer/metadata/uQZMetadataMM.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "viewer/metadata/ExifTool.h"

const TETGroupCategoriesArray& DefaultMetadataGroups() {
  static const TETGroupCategoriesArray G = {CatOther,    CatAuthor,   CatImage,  CatAudio, CatVideo,
                                            CatLocation, CatDocument, CatCamera, CatTime};
  return G;
}

std::vector<std::wstring> MetadataLinesFromGroups(const std::vector<std::wstring>& Lines) {
  std::vector<std::wstring> Out;
  for (const std::wstring& L : Lines) {
    if (L.find(L'=') == std::wstring::npos) {
      // A line without "=" is a group header, and "Other" in any case is shown as "General". The
      // "-" value is what MetadataCopyText treats as a header.
      Out.push_back((_wcsicmp(L.c_str(), L"Other") == 0 ? std::wstring(L"General") : L) + L"=-");
      continue;
    }
    TDescValNum R = ParseExifRecordLine(L);
    if (_wcsicmp(R.InternalName.c_str(), L"Directory") == 0) std::replace(R.Value.begin(), R.Value.end(), L'/', L'\\');
    Out.push_back(L"   " + R.Description + L"=" + R.Value);
  }
  return Out;
}

std::wstring DefaultExifToolPath(const std::wstring& Folder) {
  std::wstring Own = Folder + L"Resources\\ExifTool\\ExifTool.exe";
  if (GetFileAttributesW(Own.c_str()) != INVALID_FILE_ATTRIBUTES) return Own;
  // Under Wine, a system exiftool is used when present. Otherwise the bundled path is returned
  // even when that file is missing.
  if (!WineUnixFileName(L"C:\\").empty() && GetFileAttributesW(L"Z:\\usr\\bin\\exiftool") != INVALID_FILE_ATTRIBUTES)
    return L"Z:\\usr\\bin\\exiftool";
  return Own;
}

bool GetMetadataList(const std::wstring& FileName, std::vector<std::wstring>& List, HANDLE Job) {
  TExifToolStayOpen& ET = GetExifToolStayOpen();
  // Only an empty path is replaced, so a path set earlier is kept.
  if (ET.ExifToolPath().empty()) {
    InitSettingsPaths();
    ET.SetExifToolPath(DefaultExifToolPath(ProgramFolder));
  }
  if (ET.SelectedGroups().empty()) ET.SetSelectedGroups(DefaultMetadataGroups());
  ET.SetParentJobHandle(Job);
  List.clear();
  if (!ET.GetExifInfo(FileName)) {
    // The list was cleared first, so on failure it holds only this one error line.
    List.push_back(GetLangConstant(L"QZUnexpectedError") + L"=" + GetLangConstant(L"QZArcErrERead"));
    return false;
  }
  List = MetadataLinesFromGroups(ET.TagsSelectedGroups());
  return true;
}
