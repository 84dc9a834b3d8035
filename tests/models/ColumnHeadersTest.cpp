// The column set of the report tree: the default columns and their order string, columns
// declared by a model, and the columns a real shell folder declares for itself.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/TempDir.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/clsColumnHeaders.h"

namespace {

const int DesignWidths[8] = {250, 26, 80, 120, 140, 141, 142, 90};

// A report tree as the panel designs it: eight columns with their widths.
struct Fixture {
  TVirtualDrawTree Tree{nullptr};
  std::unique_ptr<TQZColumnHeader> Columns;
  bool Saved[3];
  Fixture(bool LastAcc = false, bool Creation = true, bool Attrs = false) {
    using namespace GlobalSettings::General;
    Saved[0] = ShowColumnLastAccDate, Saved[1] = ShowColumnCreationDate, Saved[2] = ShowColumnAttributes;
    ShowColumnLastAccDate = LastAcc, ShowColumnCreationDate = Creation, ShowColumnAttributes = Attrs;
    for (int W : DesignWidths) Tree.Header().Add()->SetWidth(W);
    Columns = std::make_unique<TQZColumnHeader>(Tree);
  }
  ~Fixture() {
    using namespace GlobalSettings::General;
    ShowColumnLastAccDate = Saved[0], ShowColumnCreationDate = Saved[1], ShowColumnAttributes = Saved[2];
  }
  TVirtualTreeColumn* Col(int I) { return Tree.Header().Columns(I); }
};

}  // namespace

TEST(ColumnHeaders, DefaultColumns) {
  Fixture F;
  F.Columns->InsertDefaultColumnHeaders();
  ASSERT_EQ(F.Tree.Header().Count(), 8);
  ASSERT_EQ(F.Columns->Count(), 8);
  EXPECT_TRUE(F.Columns->IsDefaultColumns);
  const wchar_t* Titles[8] = {
      L"Name", L"", L"Size", L"Type", L"Modification date", L"Last accessed date", L"Creation date", L"Attributes"};
  const unsigned Flags[8] = {1, 2, 2, 1, 3, 3, 3, 1};
  const bool Visible[8] = {true, false, true, true, true, false, true, false};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(F.Col(i)->Text(), Titles[i]);
    EXPECT_EQ(F.Col(i)->Visible(), Visible[i]);
    EXPECT_EQ(F.Col(i)->Tag, i);
    EXPECT_TRUE(F.Col(i)->Options() & coOwnerDraw);
    EXPECT_EQ(F.Col(i)->Width(), DesignWidths[i]);
    EXPECT_EQ(F.Columns->ColumnItem(i)->Flag, Flags[i]);
    EXPECT_EQ(F.Columns->ColumnItem(i)->Index, i);
    EXPECT_EQ(F.Columns->ColumnItem(i)->Name, Titles[i]);
  }
  EXPECT_EQ(F.Col(2)->Alignment(), taRightJustify);
  EXPECT_FALSE(F.Col(1)->Options() & coResizable);
  EXPECT_EQ(F.Col(1)->MaxWidth(), 26);
  EXPECT_GT(F.Columns->ColumnItem(4)->Width, F.Columns->ColumnItem(0)->Width);  // text widths of the titles

  F.Columns->SetIsOnlineStorageFolder(true);
  EXPECT_TRUE(F.Col(1)->Visible());
  F.Columns->SetIsOnlineStorageFolder(false);
  EXPECT_FALSE(F.Col(1)->Visible());
}

TEST(ColumnHeaders, RebuiltOnlyWhenTheTitlesChanged) {
  Fixture F;
  F.Columns->InsertDefaultColumnHeaders();
  F.Col(0)->SetWidth(333);  // the user resized it
  GlobalSettings::General::ShowColumnAttributes = true;
  F.Columns->InsertDefaultColumnHeaders();
  EXPECT_EQ(F.Col(0)->Width(), 333);
  EXPECT_FALSE(F.Col(7)->Visible());
  EXPECT_EQ(F.Columns->Count(), 0);  // the records are not rebuilt either

  // A language change: rebuilt, with the settings as they are now and the remembered widths.
  F.Columns->SetDefaultColumnsTitles();
  F.Columns->InsertDefaultColumnHeaders();
  EXPECT_TRUE(F.Col(7)->Visible());
  EXPECT_EQ(F.Col(0)->Width(), 250);
  EXPECT_EQ(F.Columns->Count(), 8);
}

TEST(ColumnHeaders, OrderStringRoundTrips) {
  Fixture F;
  F.Columns->InsertDefaultColumnHeaders();
  EXPECT_EQ(F.Columns->GetColumnsArrayAsString(), L"01234567");
  F.Col(3)->SetPosition(2);  // "Type" dragged before "Size"
  const std::wstring Saved = F.Columns->GetColumnsArrayAsString();
  EXPECT_EQ(Saved, L"01324567");

  // The order survives a folder with other columns and comes back with the default ones.
  F.Columns->ClearList();
  F.Columns->AddColumn(L"Original location", 200, taLeftJustify, 1, 0);
  F.Columns->ApplyColumnTitles(false);
  F.Columns->InsertDefaultColumnHeaders();
  EXPECT_EQ(F.Col(3)->Position(), 2);
  EXPECT_EQ(F.Columns->GetColumnsArrayAsString(), Saved);

  // A new panel reading the saved order.
  struct Case {
    const wchar_t* Stored;
    const wchar_t* Shown;
  };
  const Case Cases[] = {
      {L"01324567", L"01324567"}, {L"0123456", L"01234567"},  // the settings' default, seven digits
      {L"7654", L"76540123"},                                 // the columns left out follow in their order
      {L"0012", L"01234567"},                                 // not an order: ignored
      {L"01a2", L"01234567"},     {L"012345678", L"01234567"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Stored, C.Stored + wcslen(C.Stored)));
    Fixture G;
    G.Columns->SetColumnsArrayFromString(C.Stored);
    G.Columns->InsertDefaultColumnHeaders();
    EXPECT_EQ(G.Columns->GetColumnsArrayAsString(), C.Shown);
    EXPECT_EQ(G.Col(C.Shown[0] - L'0')->Position(), 0);
  }
}

TEST(ColumnHeaders, ColumnsDeclaredByAModel) {
  Fixture F;
  F.Columns->InsertDefaultColumnHeaders();
  F.Columns->ClearList();
  F.Columns->AddColumn(L"Name", 300, taLeftJustify, 0, 0);
  F.Columns->AddColumn(L"Hidden", 50, taLeftJustify, 1, SHCOLSTATE_HIDDEN);
  F.Columns->AddColumn(L"Packed size", 90, taRightJustify, 2, 0);
  F.Columns->ApplyColumnTitles(false);
  EXPECT_FALSE(F.Columns->IsDefaultColumns);
  ASSERT_EQ(F.Tree.Header().Count(), 3);
  EXPECT_EQ(F.Col(0)->Text(), L"Name");
  EXPECT_EQ(F.Col(0)->Width(), 300);
  EXPECT_FALSE(F.Col(1)->Visible());
  EXPECT_EQ(F.Col(2)->Alignment(), taRightJustify);
  EXPECT_EQ(F.Col(2)->Tag, 2);
}

TEST(ColumnHeaders, ShellColumnsOfARealFolder) {
  qztest::TempDir Dir;
  HANDLE H = CreateFileW((Dir / L"a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  DWORD W;
  WriteFile(H, "12345", 5, &W, nullptr);
  CloseHandle(H);

  IShellFolder* Desktop = nullptr;
  ASSERT_HRESULT_SUCCEEDED(SHGetDesktopFolder(&Desktop));
  PItemIDList PIDL = ILCreateFromPathW(Dir.Path().c_str());
  ASSERT_NE(PIDL, nullptr);
  IShellFolder* Folder = nullptr;
  ASSERT_HRESULT_SUCCEEDED(Desktop->BindToObject(PIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder)));

  Fixture F;
  const int N = F.Columns->GetColumnsTitles(Folder, PIDL);
  ASSERT_GE(N, 4);
  ASSERT_EQ(F.Columns->Count(), N);
  std::wstring Names;
  for (int i = 0; i < N; ++i) Names += F.Columns->ColumnItem(i)->Name + L"|";
  SCOPED_TRACE(std::string(Names.begin(), Names.end()));
  EXPECT_NE(F.Columns->GetShellFolder2(), nullptr);
  // The first records take the default widths (name, then size, type ... past the status column);
  // the last keeps the shell's own.
  EXPECT_EQ(F.Columns->ColumnItem(0)->Width, 250);
  EXPECT_EQ(F.Columns->ColumnItem(1)->Width, 80);
  EXPECT_EQ(F.Columns->ColumnItem(2)->Width, 120);
  SHELLDETAILS SD{};
  ASSERT_HRESULT_SUCCEEDED(
      F.Columns->GetShellFolder2()->GetDetailsOf(nullptr, F.Columns->ColumnItem(N - 1)->Index, &SD));
  if (SD.str.uType == STRRET_WSTR) CoTaskMemFree(SD.str.pOleStr);
  EXPECT_EQ(F.Columns->ColumnItem(N - 1)->Width, SD.cxChar * 6);
  for (int i = 0; i < N; ++i) EXPECT_TRUE(F.Columns->ColumnItem(i)->Flag & SHCOLSTATE_ONBYDEFAULT);

  F.Columns->ApplyColumnTitles(true);
  EXPECT_EQ(F.Tree.Header().Count(), N);

  // The details of one item, one text per column: its name first.
  PItemIDList Child = nullptr;
  ASSERT_HRESULT_SUCCEEDED(
      Folder->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(L"a.txt"), nullptr, &Child, nullptr));
  TFSItem Item;
  EXPECT_EQ(F.Columns->GetColumnDetails(Folder, Child, nullptr, &Item), 0);
  ASSERT_EQ(Item.VirtColDetails().size(), static_cast<size_t>(N));
  EXPECT_EQ(Item.VirtColDetails()[0].substr(0, 1), L"a");
  ILFree(Child);

  Folder->Release();
  Desktop->Release();
  ILFree(PIDL);
}

// The name column is left-aligned in every folder, also where the shell declares it otherwise
// (My Computer under Wine declares all its columns right-aligned); the other columns keep the
// shell's alignment.
TEST(ColumnHeaders, TheNameColumnIsLeftAlignedInMyComputer) {
  IShellFolder* Desktop = nullptr;
  ASSERT_HRESULT_SUCCEEDED(SHGetDesktopFolder(&Desktop));
  PItemIDList PIDL = nullptr;
  ASSERT_HRESULT_SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &PIDL));
  IShellFolder* Folder = nullptr;
  ASSERT_HRESULT_SUCCEEDED(Desktop->BindToObject(PIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder)));

  Fixture F;
  const int N = F.Columns->GetColumnsTitles(Folder, PIDL);
  ASSERT_GE(N, 2);
  SHELLDETAILS SD{};
  ASSERT_HRESULT_SUCCEEDED(F.Columns->GetShellFolder2()->GetDetailsOf(nullptr, F.Columns->ColumnItem(0)->Index, &SD));
  if (SD.str.uType == STRRET_WSTR) CoTaskMemFree(SD.str.pOleStr);
  std::printf("My Computer's first column as the shell declares it: format %d\n", SD.fmt);
  EXPECT_EQ(F.Columns->ColumnItem(0)->Alignment, taLeftJustify);
  F.Columns->ApplyColumnTitles(true);
  ASSERT_EQ(F.Tree.Header().Count(), N);
  EXPECT_EQ(F.Col(0)->Alignment(), taLeftJustify);
  for (int i = 1; i < N; ++i) {
    SHELLDETAILS Other{};
    ASSERT_HRESULT_SUCCEEDED(
        F.Columns->GetShellFolder2()->GetDetailsOf(nullptr, F.Columns->ColumnItem(i)->Index, &Other));
    if (Other.str.uType == STRRET_WSTR) CoTaskMemFree(Other.str.pOleStr);
    EXPECT_EQ(F.Col(i)->Alignment(), (Other.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? taRightJustify
                                     : (Other.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? taCenter
                                                                                         : taLeftJustify)
        << "column " << i;
  }

  Folder->Release();
  Desktop->Release();
  CoTaskMemFree(PIDL);
}
