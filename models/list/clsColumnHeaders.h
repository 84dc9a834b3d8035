#pragma once
// TQZColumnHeader: the column set of a panel's report tree. A list shows either the eight
// default columns of a file list (name, cloud status, size, type and three dates, attributes;
// some shown only by settings), or the columns a shell folder declares for itself (the recycle
// bin, the Control Panel, network folders ...), or the columns an archive, FTP or search model
// declares with AddColumn. The default widths and the user's order of the default columns
// survive changes of folder; the order is saved as eight digits (display position -> column).
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "models/list/clsQZShellItem.h"
#include "platform/rtl/Classes.h"
#include "platform/vtree/VirtualTrees.h"

struct TColumnItem {
  std::wstring Name;  // the title
  int Width = 0;      // pixels
  TAlignment Alignment = taLeftJustify;
  int Index = 0;      // the shell's column number, or the position for default and model columns
  unsigned Flag = 0;  // shell columns: SHCOLSTATE_ bits; default columns: 1 text, 2 number, 3 date
};
using PColumnItem = TColumnItem*;

constexpr int DefaultColumnCount = 8;

class TQZColumnHeader {
 public:
  explicit TQZColumnHeader(TVirtualDrawTree& aListView);
  ~TQZColumnHeader();
  TQZColumnHeader(const TQZColumnHeader&) = delete;
  TQZColumnHeader& operator=(const TQZColumnHeader&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  PColumnItem ColumnItem(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  void ClearList();
  void AddColumn(const std::wstring& aName, int aWidth, TAlignment aAlignment, int aIndex, unsigned aFlag);

  // Refills the eight default titles in the current language; the next InsertDefaultColumnHeaders
  // rebuilds the header.
  void SetDefaultColumnsTitles();
  bool IsOnlineStorageFolder() const { return FIsOnlineStorageFolder; }
  void SetIsOnlineStorageFolder(bool Value);

  // Shows the default columns (left as they are when already shown and the titles are unchanged).
  void InsertDefaultColumnHeaders();
  // Shows one column per record, in list order (a record flagged SHCOLSTATE_HIDDEN is hidden).
  void ApplyColumnTitles(bool VirtualFolder);
  // Reads a shell folder's own columns into the records: their count, or -1 when it has none.
  int GetColumnsTitles(IShellFolder* ParentFolder, PItemIDList aPIDL);
  // Fills the item's VirtColDetails, one text per record: 0 when the details could be read, else -1.
  int GetColumnDetails(IShellFolder* ParentFolder, PItemIDList aPidl, PItemIDList aFullPIDL, PFSItem FSItem);
  IShellFolder2* GetShellFolder2();
  IShellDetails* GetShellDetails();

  // The order of the default columns as eight digits ("01234567" when unchanged).
  std::wstring GetColumnsArrayAsString();
  // Takes an order saved by GetColumnsArrayAsString (a shorter one lists the first positions;
  // the columns it leaves out follow in their own order; anything else is ignored) and shows it
  // when the default columns are shown.
  void SetColumnsArrayFromString(const std::wstring& Order);

  TVirtualDrawTree* myLV;
  bool IsDefaultColumns = false;
  bool IsDefaultColumnChanged = false;
  PItemIDList ParentPIDL = nullptr;  // the folder whose columns were read (the caller's PIDL)
  std::unique_ptr<TStringList> ColDefaultTitleText;
  int ColDefaultTitleSizes[DefaultColumnCount];
  int ColOrdering[DefaultColumnCount];  // display position -> default column

 private:
  void ReleaseInterfaces();
  void GetDetailInterface();
  void ReadOrderFromTree();
  void ApplyOrderToTree();
  std::vector<std::unique_ptr<TColumnItem>> FItems;
  bool FIsOnlineStorageFolder = false;
  bool FDetailInterfaceSearched = false;
  IShellDetails* FIShellDetails = nullptr;
  IUnknown* FDetailInterface = nullptr;  // not a reference of its own: one of the two below
  IShellFolder2* FIShellFolder2 = nullptr;
  IShellFolder* FIShellFolder = nullptr;
};
