/*
 * Builds the list view's column header in one of two modes: a fixed set of default columns, or the
 * columns a shell folder declares. In default mode, ColOrdering maps each header position to a
 * default column index; it is read from the tree, written back to it, and saved as a string of
 * digits. For shell folders, GetColumnsTitles fills FItems from IShellFolder2 or IShellDetails,
 * and ApplyColumnTitles turns those records into tree columns. GetColumnDetails then asks the same
 * interface for each item's text. The interfaces are looked up once per folder and released when a
 * new folder is read or the header is destroyed.
 */
#include "models/list/clsColumnHeaders.h"

#include <shlwapi.h>

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Flag 3 marks a date column, which InsertDefaultColumnHeaders widens to fit a full date. Every
// flag is also stored in that column's record.
struct TDefaultColumn {
  const wchar_t* Constant;  // nullptr: the cloud-status column, which has no title
  unsigned Flag;
};
const TDefaultColumn DefaultColumns[DefaultColumnCount] = {
    {L"QZListColName", 1},    {nullptr, 2},
    {L"QZListColSize", 2},    {L"QZListColType", 1},
    {L"QZListColModifDT", 3}, {L"QZListColLastDT", 3},
    {L"QZListColCreatDT", 3}, {L"QZListColAttrs", 1},
};
constexpr int StatusColumnWidth = 26;  // at 96 dpi
constexpr int DefaultWidth = 100;

// The narrowest date column that shows a whole date and time in the list's font (DC): the widest
// digits of the locale's format, with the cell's margins and the sort arrow beside it.
int DateColumnMinWidth(HDC DC) {
  const std::wstring Sample = DateTimeToStr(EncodeDate(2028, 12, 28) + EncodeTime(20, 58, 58, 0));
  SIZE S{};
  GetTextExtentPoint32W(DC, Sample.c_str(), static_cast<int>(Sample.size()), &S);
  // The extent is measured in DC's pixels, so the minimum width follows whatever font the caller
  // selected.
  return S.cx + 24;
}

// StrRetToStrW releases any string the STRRET owns, so calling this also frees a STRRET whose text
// is not needed. On failure it returns an empty string.
std::wstring StrRetText(STRRET& S, PCUITEMID_CHILD PIDL) {
  LPWSTR Text = nullptr;
  if (FAILED(StrRetToStrW(&S, PIDL, &Text))) return std::wstring();
  return TakeCoTaskString(Text);
}

TAlignment AlignmentOfFormat(int Fmt) {
  // Masking drops the other LVCFMT bits, so only the justification decides the result; any value
  // other than right or center gives left.
  switch (Fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return taRightJustify;
    case LVCFMT_CENTER: return taCenter;
    default: return taLeftJustify;
  }
}

// Nulling the pointer makes a second release a no-op, as when the destructor follows an earlier
// ReleaseInterfaces.
template <class T>
void ReleaseAndClear(T*& P) {
  if (P) P->Release();
  P = nullptr;
}

// Shell folders list their columns until GetDetailsOf fails; a folder that never fails is cut off.
constexpr UINT MaxShellColumns = 512;

}  // namespace

TQZColumnHeader::TQZColumnHeader(TVirtualDrawTree& aListView)
    : myLV(&aListView), ColDefaultTitleText(std::make_unique<TStringList>()) {
  SetDefaultColumnsTitles();
  TVTHeader& H = myLV->Header();
  for (int i = 0; i < DefaultColumnCount; ++i) {
    // Widths come from the tree's existing columns where they exist, otherwise from the defaults.
    // For example, a tree with two columns gives widths for indices 0 and 1, and every later
    // column gets 100. The ordering starts as identity.
    ColDefaultTitleSizes[i] = i < H.Count() ? H.Columns(i)->Width() : (i == 1 ? StatusColumnWidth : DefaultWidth);
    ColOrdering[i] = i;
  }
}

TQZColumnHeader::~TQZColumnHeader() {
  ClearList();
  ReleaseInterfaces();
}

void TQZColumnHeader::ClearList() { FItems.clear(); }

void TQZColumnHeader::AddColumn(const std::wstring& aName, int aWidth, TAlignment aAlignment, int aIndex,
                                unsigned aFlag) {
  FItems.push_back(std::make_unique<TColumnItem>(TColumnItem{aName, aWidth, aAlignment, aIndex, aFlag}));
}

void TQZColumnHeader::SetDefaultColumnsTitles() {
  ColDefaultTitleText->Clear();
  for (const TDefaultColumn& C : DefaultColumns)
    ColDefaultTitleText->Add(C.Constant ? GetLangConstant(C.Constant) : std::wstring(L"Status"));
  // This forces the next InsertDefaultColumnHeaders to rebuild the columns even when default
  // columns are already shown.
  IsDefaultColumnChanged = true;
}

void TQZColumnHeader::SetIsOnlineStorageFolder(bool Value) {
  if (Value == FIsOnlineStorageFolder) return;
  FIsOnlineStorageFolder = Value;
  // Visibility is only changed here while default columns are shown; otherwise
  // InsertDefaultColumnHeaders applies the flag when it builds column 1.
  if (IsDefaultColumns && myLV->Header().Count() > 1) myLV->Header().Columns(1)->SetVisible(Value);
}

void TQZColumnHeader::ReadOrderFromTree() {
  TVTHeader& H = myLV->Header();
  for (int i = 0; i < DefaultColumnCount && i < H.Count(); ++i) {
    int Pos = H.Columns(i)->Position();
    // ColOrdering[position] receives the column index. For example, if column 2 was dragged to the
    // front, ColOrdering[0] becomes 2. Positions outside the default range are ignored.
    if (Pos >= 0 && Pos < DefaultColumnCount) ColOrdering[Pos] = i;
  }
}

void TQZColumnHeader::ApplyOrderToTree() {
  TVTHeader& H = myLV->Header();
  // The order is applied only when every default column exists, so ColOrdering never indexes a
  // missing column.
  if (H.Count() < DefaultColumnCount) return;
  for (int Pos = 0; Pos < DefaultColumnCount; ++Pos) H.Columns(ColOrdering[Pos])->SetPosition(Pos);
}

void TQZColumnHeader::InsertDefaultColumnHeaders() {
  ClearList();
  if (IsDefaultColumns) {
    ReadOrderFromTree();
    // When default columns are already shown and unchanged, the tree's columns are kept as they
    // are and only the user's order is read back.
    if (!IsDefaultColumnChanged) return;
  }
  TVTHeader& H = myLV->Header();
  // The screen DC holds the list's font, so caption and date widths are measured as the list will
  // draw them.
  TWindowDC ScreenDC(nullptr);
  const HDC DC = ScreenDC.get();
  TSelectObject Font(DC, myLV->Font().Handle());
  myLV->BeginUpdate();
  H.BeginUpdate();
  // The catch restores the update counts before rethrowing, so an exception cannot leave the tree
  // or header locked in update mode.
  try {
    H.ClearColumns();
    for (int i = 0; i < DefaultColumnCount; ++i) {
      TVirtualTreeColumn* Col = H.Add();
      if (i == 1) {
        // The status width scales with the DPI, for example 26 × 144 / 96 = 39 at 144 PPI. Equal
        // minimum, maximum and width, plus the removed resizable option, keep the column fixed.
        const int W = MulDiv(StatusColumnWidth, myLV->CurrentPPI(), 96);
        Col->SetMaxWidth(W);
        Col->SetMinWidth(W);
        Col->SetWidth(W);
        Col->SetOptions((Col->Options() & ~coResizable) | coOwnerDraw);
      } else {
        Col->SetText(ColDefaultTitleText->Strings(i));
        const bool Date = DefaultColumns[i].Flag == 3;
        Col->SetWidth(Date ? std::max(ColDefaultTitleSizes[i], DateColumnMinWidth(DC)) : ColDefaultTitleSizes[i]);
        Col->SetOptions(Col->Options() | coOwnerDraw);
      }
      Col->Tag = i;
      if (i == 2) Col->SetAlignment(taRightJustify);
      SIZE Extent{};
      const std::wstring& Caption = Col->Text();
      GetTextExtentPoint32W(DC, Caption.c_str(), static_cast<int>(Caption.size()), &Extent);
      // The record holds the caption's text width, not the column's width; the untitled status
      // column gives an empty caption and a width of 0.
      AddColumn(Caption, Extent.cx, Col->Alignment(), i, DefaultColumns[i].Flag);
    }
    // These indices refer to columns added in the loop just above, so they exist at this point.
    H.Columns(1)->SetVisible(FIsOnlineStorageFolder);
    H.Columns(5)->SetVisible(GlobalSettings::General::ShowColumnLastAccDate);
    H.Columns(6)->SetVisible(GlobalSettings::General::ShowColumnCreationDate);
    H.Columns(7)->SetVisible(GlobalSettings::General::ShowColumnAttributes);
    // The user's order of the default columns comes back with them.
    ApplyOrderToTree();
  } catch (...) {
    H.SetMainColumn(0);
    H.EndUpdate();
    myLV->EndUpdate();
    throw;
  }
  H.SetMainColumn(0);
  H.EndUpdate();
  myLV->EndUpdate();
  IsDefaultColumns = true;
  IsDefaultColumnChanged = false;
}

void TQZColumnHeader::ApplyColumnTitles(bool /*VirtualFolder*/) {
  IsDefaultColumns = false;
  TVTHeader& H = myLV->Header();
  myLV->BeginUpdate();
  H.BeginUpdate();
  H.ClearColumns();
  for (int i = 0; i < Count(); ++i) {
    const TColumnItem& R = *FItems[static_cast<size_t>(i)];
    TVirtualTreeColumn* Col = H.Add();
    Col->SetText(R.Name);
    Col->SetAlignment(R.Alignment);
    Col->SetWidth(R.Width);
    // Each column's position follows its record order; records flagged SHCOLSTATE_HIDDEN still get
    // a column but start hidden.
    Col->SetPosition(i);
    Col->SetOptions(Col->Options() | coOwnerDraw);
    Col->Tag = i;
    if (R.Flag & SHCOLSTATE_HIDDEN) Col->SetVisible(false);
  }
  H.SetMainColumn(0);
  H.EndUpdate();
  myLV->EndUpdate();
}

void TQZColumnHeader::ReleaseInterfaces() {
  ReleaseAndClear(FIShellDetails);
  ReleaseAndClear(FIShellFolder2);
  ReleaseAndClear(FIShellFolder);
  // FDetailInterface only aliases one of the released pointers, so it is cleared without a
  // Release. Resetting the searched flag lets the next folder be searched again.
  FDetailInterface = nullptr;
  FDetailInterfaceSearched = false;
}

void TQZColumnHeader::GetDetailInterface() {
  if (FDetailInterfaceSearched || !FIShellFolder) return;
  // The flag is set before the search, so a folder that offers neither interface is not asked
  // again.
  FDetailInterfaceSearched = true;
  void* P = nullptr;
  if (SUCCEEDED(FIShellFolder->QueryInterface(IID_IShellDetails, &P)) ||
      SUCCEEDED(FIShellFolder->GetUIObjectOf(nullptr, 0, nullptr, IID_IShellDetails, nullptr, &P)) ||
      SUCCEEDED(FIShellFolder->CreateViewObject(nullptr, IID_IShellDetails, &P)))
    FIShellDetails = static_cast<IShellDetails*>(P);
  else if (ParentPIDL && DesktopFolder &&
           SUCCEEDED(DesktopFolder->BindToObject(ParentPIDL, nullptr, IID_IShellDetails, &P)))
    FIShellDetails = static_cast<IShellDetails*>(P);
  P = nullptr;
  // IShellFolder2 is only queried when no IShellDetails was found, so at most one of the two is
  // held after a search.
  if (!FIShellDetails && SUCCEEDED(FIShellFolder->QueryInterface(IID_IShellFolder2, &P)))
    FIShellFolder2 = static_cast<IShellFolder2*>(P);
  FDetailInterface = FIShellFolder2 ? static_cast<IUnknown*>(FIShellFolder2) : static_cast<IUnknown*>(FIShellDetails);
}

IShellFolder2* TQZColumnHeader::GetShellFolder2() {
  GetDetailInterface();
  return FIShellFolder2;
}

IShellDetails* TQZColumnHeader::GetShellDetails() {
  GetDetailInterface();
  return FIShellDetails;
}

int TQZColumnHeader::GetColumnsTitles(IShellFolder* ParentFolder, PItemIDList aPIDL) {
  ParentPIDL = aPIDL;
  ClearList();
  ReleaseInterfaces();
  if (!ParentFolder) return -1;
  FIShellFolder = ParentFolder;
  // The header keeps its own reference to the folder, which ReleaseInterfaces later drops.
  FIShellFolder->AddRef();

  // The first record is the name column, left-aligned whatever the folder declares: some shell
  // folders declare every column right-aligned (My Computer under Wine does).
  auto AddShellColumn = [this](SHELLDETAILS& SD, UINT Column, unsigned Flag) {
    // Count() is zero only for the first record. The width is the shell's character count times 6;
    // for example, cxChar 20 gives 120.
    const TAlignment Alignment = Count() == 0 ? taLeftJustify : AlignmentOfFormat(SD.fmt);
    AddColumn(StrRetText(SD.str, nullptr), SD.cxChar * 6, Alignment, static_cast<int>(Column), Flag);
  };
  if (IShellFolder2* SF2 = GetShellFolder2()) {
    try {
      // Only columns on by default are recorded, but each record keeps the shell's column number,
      // so GetColumnDetails can ask by that number.
      for (UINT Column = 0; Column < MaxShellColumns; ++Column) {
        SHELLDETAILS SD{};
        if (FAILED(SF2->GetDetailsOf(nullptr, Column, &SD))) break;
        SHCOLSTATEF State = 0;
        if (SUCCEEDED(SF2->GetDefaultColumnState(Column, &State)) && (State & SHCOLSTATE_ONBYDEFAULT))
          AddShellColumn(SD, Column, State);
        else
          StrRetText(SD.str, nullptr);  // frees the text
      }
    } catch (...) {
      // a shell folder that fails while listing its columns keeps the columns listed so far
    }
  } else {
    IShellDetails* Details = FIShellDetails;
    if (!Details) {
      TComPtr<IShellFolder> Bound;
      void* P = nullptr;
      // ParentFolder is AddRef'd here so that Bound's release balances the reference in either
      // case.
      if (!aPIDL || FAILED(ParentFolder->BindToObject(aPIDL, nullptr, IID_IShellFolder, &P)) || !P) {
        ParentFolder->AddRef();
        Bound.reset(ParentFolder);
      } else {
        Bound.reset(static_cast<IShellFolder*>(P));
      }
      P = nullptr;
      if (SUCCEEDED(Bound->QueryInterface(IID_IShellDetails, &P)) ||
          SUCCEEDED(Bound->CreateViewObject(nullptr, IID_IShellDetails, &P)))
        FIShellDetails = static_cast<IShellDetails*>(P);
      Bound.reset();
      Details = FIShellDetails;
      FDetailInterface = Details;
    }
    if (Details) {
      for (UINT Column = 0; Column < MaxShellColumns; ++Column) {
        SHELLDETAILS SD{};
        if (FAILED(Details->GetDetailsOf(nullptr, Column, &SD))) break;
        // On this path every column is recorded in shell order with flag 0, so a record's position
        // equals its shell column number.
        AddShellColumn(SD, Column, 0);
      }
    }
  }
  // The shell has no status column: record k takes the width of default column k + 1.
  for (int k = 0; k + 1 < Count(); ++k) {
    // For example, with records name, size and type, record 0 keeps the name width and record 1
    // takes default column 2's width. The last record is never reached by the loop and keeps its
    // shell width.
    if (k == 0)
      FItems[0]->Width = ColDefaultTitleSizes[0];
    else if (k + 1 < DefaultColumnCount)
      FItems[static_cast<size_t>(k)]->Width = ColDefaultTitleSizes[k + 1];
  }
  // A folder that yields no columns gives -1, just as a null folder does.
  return Count() > 0 ? Count() : -1;
}

int TQZColumnHeader::GetColumnDetails(IShellFolder* ParentFolder, PItemIDList aPidl, PItemIDList /*aFullPIDL*/,
                                      PFSItem FSItem) {
  if (!FSItem) return -1;
  FSItem->Ext().VirtColDetails.assign(static_cast<size_t>(Count()), std::wstring());
  int Result = -1;
  if (IShellFolder2* SF2 = GetShellFolder2()) {
    for (int k = 0; k < Count(); ++k) {
      SHELLDETAILS SD{};
      // The record's Index is used, not k, because some shell columns were skipped. The result is
      // 0 if any column gave text.
      if (SUCCEEDED(SF2->GetDetailsOf(aPidl, static_cast<UINT>(FItems[static_cast<size_t>(k)]->Index), &SD))) {
        FSItem->Ext().VirtColDetails[static_cast<size_t>(k)] = StrRetText(SD.str, aPidl);
        Result = 0;
      }
    }
    return Result;
  }
  IShellDetails* Details = FIShellDetails;
  TComPtr<IShellDetails> Asked;  // asked here when the header holds none, released when done
  void* P = nullptr;
  if (!Details && ParentFolder &&
      (SUCCEEDED(ParentFolder->QueryInterface(IID_IShellDetails, &P)) ||
       SUCCEEDED(ParentFolder->CreateViewObject(nullptr, IID_IShellDetails, &P)))) {
    Asked.reset(static_cast<IShellDetails*>(P));
    Details = Asked.get();
  }
  // This path returns 0 even when every GetDetailsOf fails; columns that fail keep their empty
  // strings.
  if (!Details) return -1;
  for (int k = 0; k < Count(); ++k) {
    SHELLDETAILS SD{};
    if (SUCCEEDED(Details->GetDetailsOf(aPidl, static_cast<UINT>(k), &SD)))
      FSItem->Ext().VirtColDetails[static_cast<size_t>(k)] = StrRetText(SD.str, aPidl);
  }
  return 0;
}

std::wstring TQZColumnHeader::GetColumnsArrayAsString() {
  if (IsDefaultColumns) ReadOrderFromTree();
  std::wstring R;
  // Each index is written as one decimal digit, with no separators, in position order.
  for (int V : ColOrdering) R += std::to_wstring(V);
  return R;
}

void TQZColumnHeader::SetColumnsArrayFromString(const std::wstring& Order) {
  if (Order.size() > DefaultColumnCount) return;
  int New[DefaultColumnCount];
  bool Used[DefaultColumnCount] = {};
  int N = 0;
  for (wchar_t C : Order) {
    int V = C - L'0';
    // A non-digit, an out-of-range digit or a repeated digit rejects the whole string and leaves
    // the current order unchanged.
    if (V < 0 || V >= DefaultColumnCount || Used[V]) return;
    Used[V] = true;
    New[N++] = V;
  }
  for (int V = 0; V < DefaultColumnCount; ++V)
    if (!Used[V]) New[N++] = V;
  std::copy(New, New + DefaultColumnCount, ColOrdering);
  if (IsDefaultColumns) ApplyOrderToTree();
}
