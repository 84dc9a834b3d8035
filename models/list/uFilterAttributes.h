#pragma once
// TFilterAttributes: a list or selection filter (a list of name masks, three date ranges,
// required attribute bits, and which of these rules apply). The filter dialog fills it, the list
// models apply it; it lives here so that the models do not depend on the dialog.
#include <windows.h>

#include <string>

struct TFilterAttributes {
  std::wstring CurFilterFN;  // ";"-separated masks (MatchesMaskList: "*", "?" and "[...]" sets)
  FILETIME CurFilterModDateFrom{}, CurFilterCreatDateFrom{}, CurFilterLastAccDateFrom{};
  FILETIME CurFilterModDateTo{}, CurFilterCreatDateTo{}, CurFilterLastAccDateTo{};
  int CurFilterAttributes = 0;  // required bits among read-only, hidden, system, archive, compressed
  bool bFilterOnFN = false;
  bool bFilterOnModDate = false;
  bool bFilterOnCreatDate = false;
  bool bFilterOnLastAccDate = false;
  bool bFilterOnAttr = false;
  bool bFilterOnFNIncFolder = false;  // the name mask applies to folders too
};
