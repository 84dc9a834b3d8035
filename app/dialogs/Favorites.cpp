/*
 * Builds the Favorites Manager dialog: a virtual report list of two groups, System places and the
 * user's favorites, over a skinned header. TFavoritesRows holds the flat row list; a group row is
 * followed by its child rows while open, and collapsing removes them again. Child rows carry a
 * negative StateIndex (-2 for a place, -(i+3) for favorite i) and group rows don't, which is how
 * collapse finds where a group ends. The dialog edits TQZFavList through the add, edit and remove
 * buttons and then rebuilds the user group and reloads the list. TFavoritesHeader is a header
 * control with owner-drawn skinned sections whose widths drive the list's columns.
 */
#include "app/dialogs/Favorites.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/clsQZKnownFoldersManager.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "panel/navigation/clsQZFavList.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"

// ---- The System group's places ---------------------------------------------------------------

std::vector<TQZFavItem> UniqueSortedPlaces(std::vector<TQZFavItem> Places) {
  std::vector<TQZFavItem> Out;
  for (TQZFavItem& P : Places) {
    const std::wstring Path = ExcludeTrailingPathDelimiter(P.Path);
    const bool Seen =
        std::any_of(Out.begin(), Out.end(), [&](const TQZFavItem& O) { return AnsiSameText(O.Path, Path); });
    if (!P.PIDL || P.DisplayName.empty() || Path.empty() || Seen) continue;  // its PIDL freed with Places
    P.Path = Path;
    Out.push_back(std::move(P));
  }
  // Stable, so places with equal display names keep their collection order.
  std::stable_sort(Out.begin(), Out.end(), [](const TQZFavItem& A, const TQZFavItem& B) {
    return AnsiCompareText(A.DisplayName, B.DisplayName) < 0;
  });
  return Out;
}

std::vector<TQZFavItem> CollectSystemPlaces() {
  std::vector<TQZFavItem> L;
  // Enumerating known folders can take a while, so the wait cursor shows until the list is built,
  // and the old cursor is put back afterwards.
  HCURSOR Old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  for (const TQZKnownFolder& K : TQZKnownFoldersManager::Instance().GetAllKnownFolders(true))
    if (K.PIDL) L.push_back({K.DisplayName, K.Path, TPIDL(ILClone(K.PIDL))});
  if (L.empty()) {
    // No known-folder manager: the special folders.
    for (int Csidl = 0; Csidl <= 61; ++Csidl) {
      PItemIDList P = nullptr;
      if (FAILED(SHGetSpecialFolderLocation(nullptr, Csidl, &P)) || !P) continue;
      TQZFavItem It;
      GetPIDLParsingName(P, It.Path);
      GetPIDLDisplayName(P, It.DisplayName);
      It.PIDL.reset(P);
      L.push_back(std::move(It));
    }
  }
  const std::wstring Temp = GetTempFolder();
  // The temp folder is added to whichever list was collected; when it duplicates a known folder,
  // UniqueSortedPlaces drops the later copy.
  if (!Temp.empty())
    if (PItemIDList P = PathToPIDL(nullptr, Temp)) {
      TQZFavItem It;
      It.Path = Temp;
      GetPIDLDisplayName(P, It.DisplayName);
      It.PIDL.reset(P);
      L.push_back(std::move(It));
    }
  SetCursor(Old);
  return UniqueSortedPlaces(std::move(L));
}

// ---- Rows ------------------------------------------------------------------------------------

TFavoritesRows::TFavoritesRows(TQZFavList& Favorites, std::function<std::vector<TQZFavItem>()> Places)
    : FFavorites(Favorites), FPlaces(std::move(Places)) {
  // The list always starts with two group rows: System at row 0 and User after it.
  TRow System, User;
  System.Group = System.SystemGroup = true;
  System.Caption = GetLangConstant(L"QZFavSystem");
  User.Group = true;
  User.Caption = GetLangConstant(L"QZFavUser");
  FRows.push_back(std::move(System));
  FRows.push_back(std::move(User));
}

int TFavoritesRows::UserRow() const {
  // The user group is the first group row after row 0; row 0's open or closed state only shifts
  // its index.
  for (int i = 1; i < Count(); ++i)
    if (FRows[static_cast<size_t>(i)].Group) return i;
  return -1;
}

void TFavoritesRows::CollapseGroup(int Row) {
  if (!Valid(Row) || !FRows[static_cast<size_t>(Row)].Group) return;
  FRows[static_cast<size_t>(Row)].StateIndex = 1;
  // Child rows have a negative StateIndex and group rows don't, so the erase stops at the next
  // group or at the end.
  auto First = FRows.begin() + Row + 1, Last = First;
  while (Last != FRows.end() && Last->StateIndex < 0) ++Last;
  FRows.erase(First, Last);
}

void TFavoritesRows::ExpandGroup(int Row) {
  if (!Valid(Row) || !FRows[static_cast<size_t>(Row)].Group) return;
  // Expanding an open group lists its rows anew, never twice.
  CollapseGroup(Row);
  FRows[static_cast<size_t>(Row)].StateIndex = 0;
  std::vector<TRow> Add;
  if (FRows[static_cast<size_t>(Row)].SystemGroup) {
    // The places are collected anew on each expand; a missing Places function gives an empty
    // group.
    for (TQZFavItem& P : FPlaces ? FPlaces() : std::vector<TQZFavItem>()) {
      TRow R;
      R.StateIndex = -2;
      R.Caption = P.DisplayName;
      R.Path = P.Path;
      R.PIDL = std::move(P.PIDL);
      Add.push_back(std::move(R));
    }
  } else {
    for (int i = 0; i < FFavorites.Count(); ++i) {
      TRow R;
      // Favorite i gets -(i+3), so favorite 0 is -3, below the -2 used for places and still
      // negative, which marks it as a child row.
      R.StateIndex = -(i + 3);
      R.Caption = FFavorites.GetAlias(i);
      R.Path = FFavorites.GetPath(i);
      R.PIDL.reset(FFavorites.GetPIDL(i));
      Add.push_back(std::move(R));
    }
  }
  // Children go right after the group row, so the group's own index doesn't change.
  FRows.insert(FRows.begin() + Row + 1, std::make_move_iterator(Add.begin()), std::make_move_iterator(Add.end()));
}

void TFavoritesRows::ToggleGroup(int Row) {
  if (!Valid(Row) || !FRows[static_cast<size_t>(Row)].Group) return;
  // Any state other than 0 (open) counts as closed.
  if (FRows[static_cast<size_t>(Row)].StateIndex != 0)
    ExpandGroup(Row);
  else
    CollapseGroup(Row);
}

void TFavoritesRows::RefreshUserGroup() {
  // Rebuilds the user group from the current favorite list, for example after an add, edit or
  // removal.
  CollapseGroup(UserRow());
  ExpandGroup(UserRow());
}

bool TFavoritesRows::EditFavorite(int Index, std::wstring Alias, std::wstring Comment,
                                  const std::function<bool(const std::wstring& Alias)>& ConfirmCollision) {
  if (Index < 0 || Index >= FFavorites.Count()) return false;
  Alias = Trim(Alias);
  if (Alias.empty()) Alias = ExtractFileName(ExcludeTrailingPathDelimiter(FFavorites.GetPath(Index)));
  Comment = Trim(Comment);
  // Aliases must be unique regardless of case; a clash with another favorite must be confirmed,
  // and that other favorite is then removed.
  for (int j = 0; j < FFavorites.Count(); ++j) {
    if (j == Index || !AnsiSameText(FFavorites.GetAlias(j), Alias)) continue;
    // Without a confirmation callback, or when it refuses, nothing changes and false is returned.
    if (!ConfirmCollision || !ConfirmCollision(Alias)) return false;
    FFavorites.DeleteFavItem(j);
    // Removing an earlier entry shifts the edited one down: with Index 3 and a clash at 1, the
    // edited favorite is then at 2.
    if (j < Index) --Index;
    break;  // the first clash only
  }
  FFavorites.SetAlias(Index, Alias);
  FFavorites.SetComment(Index, Comment);
  return true;
}

// ---- The header -------------------------------------------------------------------------------

TFavoritesHeader::TFavoritesHeader(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 300;
  FHeight = 22;
}

void TFavoritesHeader::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // Uses the system's header window class rather than a class registered by the control.
  P.OwnClass = false;
  P.WinClassName = WC_HEADERW;
  P.Style |= HDS_HORZ | HDS_FULLDRAG;
}

void TFavoritesHeader::InitWnd() {
  TWinControl::InitWnd();
  // Sections set before the window existed are only stored, so they are written to the header
  // here.
  SetSections(FSections);
}

void TFavoritesHeader::SetSections(const std::vector<std::pair<std::wstring, int>>& Sections) {
  FSections = Sections;
  if (!HandleAllocated()) return;
  while (Header_GetItemCount(Handle()) > 0) Header_DeleteItem(Handle(), 0);
  for (size_t I = 0; I < FSections.size(); ++I) {
    HDITEMW It{};
    It.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT;
    It.fmt = HDF_OWNERDRAW | HDF_LEFT;
    It.cxy = FSections[I].second;
    It.pszText = const_cast<wchar_t*>(FSections[I].first.c_str());
    SendMessageW(Handle(), HDM_INSERTITEMW, I, reinterpret_cast<LPARAM>(&It));
  }
}

int TFavoritesHeader::SectionWidth(int Index) const {
  if (Index < 0 || Index >= SectionCount()) return 0;
  // Once the window exists its width is the live one, which a drag may have changed.
  if (HandleAllocated()) {
    HDITEMW It{};
    It.mask = HDI_WIDTH;
    if (SendMessageW(HandleValue(), HDM_GETITEMW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&It)))
      return It.cxy;
  }
  return FSections[static_cast<size_t>(Index)].second;
}

void TFavoritesHeader::ResizeSection(int Index, int Width) {
  if (Index < 0 || Index >= SectionCount()) return;
  FSections[static_cast<size_t>(Index)].second = Width;
  if (HandleAllocated()) {
    HDITEMW It{};
    It.mask = HDI_WIDTH;
    It.cxy = Width;
    // The header tells its change as a drag would (HDN_ITEMCHANGED), which raises the event.
    SendMessageW(Handle(), HDM_SETITEMW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&It));
    return;
  }
  // Without a window no notification will come, so the event is raised here instead; with one it
  // is raised once, from CNNotify.
  if (OnSectionResize) OnSectionResize(Index, Width);
}

bool TFavoritesHeader::CNNotify(NMHDR* Header, LRESULT& Result) {
  // Both character-set forms of the notification are handled the same way, using only the item
  // index and width.
  if (Header->code == HDN_ITEMCHANGEDW || Header->code == HDN_ITEMCHANGEDA) {
    auto* N = reinterpret_cast<NMHEADERW*>(Header);
    if (N->pitem && (N->pitem->mask & HDI_WIDTH) && N->iItem >= 0 && N->iItem < SectionCount()) {
      // Keeps the stored width in step with the window so SectionWidth and a later SetSections see
      // it.
      FSections[static_cast<size_t>(N->iItem)].second = N->pitem->cxy;
      if (OnSectionResize) OnSectionResize(N->iItem, N->pitem->cxy);
    }
    Result = 0;
    return true;
  }
  return TWinControl::CNNotify(Header, Result);
}

bool TFavoritesHeader::CNDrawItem(DRAWITEMSTRUCT* DIS) {
  const int Index = static_cast<int>(DIS->itemID);
  TCanvas C;
  // The canvas borrows the header's drawing DC and is detached again before it goes out of scope.
  C.SetHandle(DIS->hDC);
  const bool Pressed = (DIS->itemState & ODS_SELECTED) != 0;
  const TSpTBXSkinStatesType S = Pressed ? sknsPushed : sknsNormal;
  // When the skin can't draw the header background, a solid fill in the skin's body color is used,
  // with button face as the fallback.
  if (!SpDrawSkinBackground(C, DIS->rcItem, skncHeader, S)) {
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(SkinBodyColor(skncHeader, S, clBtnFace));
    C.FillRect(DIS->rcItem);
    // The system look without a skin: a line at the right edge of each section.
    C.Pen().SetColor(clBtnShadow);
    C.MoveTo(DIS->rcItem.right - 1, DIS->rcItem.top + 2);
    C.LineTo(DIS->rcItem.right - 1, DIS->rcItem.bottom - 2);
  }
  // The text is only drawn for a known section; the background is drawn for any item.
  if (Index >= 0 && Index < SectionCount()) {
    C.Brush().SetStyle(bsClear);
    C.Font().Assign(Font());
    C.Font().SetColor(SkinTextColor(skncHeader, S));
    RECT R = DIS->rcItem;
    R.left += ScaleValue(6);
    R.top += ScaleValue(4);
    const std::wstring T = FSections[static_cast<size_t>(Index)].first;
    DrawTextW(C.Handle(), T.c_str(), static_cast<int>(T.size()), &R,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  C.SetHandle(nullptr);
  return true;
}

// ---- The dialog ------------------------------------------------------------------------------

TfrmFavorites::TfrmFavorites(TComponent* AOwner, TQZFavList& Favorites) : TForm(AOwner), FFavorites(Favorites) {
  SetName(L"frmFavorites");
  SetCaption(L"Favorites Manager");
  SetPosition(poScreenCenter);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(600, 400);
  SetKeyPreview(true);
  // Places and BrowseFolder can be replaced by the owner; the rows read Places at each expand
  // through the lambda given to FRows below, so a later replacement is used.
  Places = [] { return CollectSystemPlaces(); };
  BrowseFolder = [](const std::wstring& Title, std::wstring& Path, PItemIDList& PIDL) {
    return BrowseForFolderPIDL(Title, Path, PIDL, false);
  };

  pnlButtons = new TPanel(this);
  pnlButtons->SetName(L"pnlButtons");
  pnlButtons->SetParent(this);
  pnlButtons->SetBevelOuter(bvNone);
  pnlButtons->SetHeight(40);
  pnlButtons->SetAlign(alBottom);
  lblComment = new TLabel(this);
  lblComment->SetName(L"lblComment");
  lblComment->SetParent(this);
  lblComment->SetAutoSize(false);
  lblComment->SetHeight(22);
  lblComment->SetAlign(alBottom);
  lblComment->SetCaption(L"");
  ListView1 = new TListView(this);
  ListView1->SetName(L"ListView1");
  ListView1->SetParent(this);
  ListView1->SetAlign(alClient);
  ListView1->SetViewStyle(vsReport);
  ListView1->SetRowSelect(true);
  ListView1->SetHideSelection(false);
  ListView1->SetDoubleBuffered(true);
  ListView1->AddColumn(L"Alias", 235);
  ListView1->AddColumn(L"Path", 310);
  // The list's own header is hidden: the skinned header above it stands for it.
  ListView1->SetShowColumnHeaders(false);
  HeaderControl1 = new TFavoritesHeader(this);
  HeaderControl1->SetName(L"HeaderControl1");
  HeaderControl1->SetParent(this);
  HeaderControl1->SetHeight(ScaleValue(22));
  HeaderControl1->SetAlign(alTop);
  // The third section is very wide so the header fills the row; only sections 0 and 1 map to list
  // columns.
  HeaderControl1->SetSections({{ListView1->Column(0).Caption, 235}, {ListView1->Column(1).Caption, 310}, {L"", 2000}});
  HeaderControl1->OnSectionResize = [this](int Index, int Width) {
    if (Index < 2) ListView1->SetColumnWidth(Index, Width);
  };
  // The system's small icons, shared (never destroyed here).
  auto* SysSmall = new TImageList(this);
  SysSmall->ShareImages = true;
  SysSmall->SetHandle(SysImageListSmall().Handle());
  ListView1->SetSmallImages(SysSmall);
  // The list is virtual: this fills each visible row from FRows on demand.
  ListView1->OnData = [this](TListView*, TListItem& It) {
    if (!FRows || It.Index < 0 || It.Index >= FRows->Count()) return;
    const TFavoritesRows::TRow& R = FRows->Row(It.Index);
    // Groups show whether they are open the way a tree does.
    It.Caption = R.Group ? std::wstring(R.StateIndex == 0 ? L"[-] " : L"[+] ") + R.Caption : L"      " + R.Caption;
    It.SubItems = {R.Path};
    // Rows with a PIDL show the shell icon; group rows show the icons found below; other rows get
    // no image.
    if (R.PIDL)
      It.ImageIndex = GetIconIndexOfPIDL(R.PIDL.get());
    else if (R.Group)
      It.ImageIndex = R.SystemGroup ? FSystemIcon : FUserIcon;
  };
  ListView1->OnSelectItem = [this](TListView*, int, bool) { ListView1SelectItem(); };
  ListView1->OnDblClick = [this](TObject*) {
    const int Row = SelectedRow();
    if (Row < 0) return;
    if (FRows->Row(Row).Group) {
      FRows->ToggleGroup(Row);
      Reload();
      // The group row keeps its index after a toggle, since its children sit below it, so the same
      // row is selected again.
      SelectRow(Row);
    } else {
      bbOpenClick();
    }
  };
  ListView1->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
    // Left closes the selected group and Right opens it; keys on other rows do nothing.
    if (Key == VK_LEFT)
      ToggleSelectedGroup(false);
    else if (Key == VK_RIGHT)
      ToggleSelectedGroup(true);
  };

  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, int X) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(pnlButtons);
    B->SetCaption(Caption);
    B->SetHint(Hint);
    B->SetShowHint(true);
    // Buttons are 86 wide and sit 92 apart, anchored right so they follow the dialog's right edge.
    B->SetBounds(X, 7, 86, 26);
    B->SetAnchors(akRight | akTop);
    return B;
  };
  bbAdd = Button(L"bbAdd", L"&Add New", L"Open a wizard to add a new favorite folder", 138);
  bbDeleteItem = Button(L"bbDeleteItem", L"&Remove", L"Remove the focused favorite from the collection", 230);
  bbEditItem = Button(L"bbEditItem", L"&Edit", L"Edit properties of the favorite", 322);
  bbOpen = Button(L"bbOpen", L"&Open", L"Navigate to the favorite's path in the focused exploration pane", 414);
  bbCancel = Button(L"bbCancel", L"&Close", L"Close this dialog box", 506);
  bbCancel->ModalResult = mrCancel;
  bbCancel->SetCancel(true);
  bbAdd->OnClick = [this](TObject*) { bbAddClick(); };
  bbDeleteItem->OnClick = [this](TObject*) { bbDeleteItemClick(); };
  bbEditItem->OnClick = [this](TObject*) { bbEditItemClick(); };
  bbOpen->OnClick = [this](TObject*) { bbOpenClick(); };

  // The groups' icons: the drive of the user's Favorites folder (the Windows folder when there is
  // none) for System, that folder itself for User.
  {
    std::wstring Fav;
    GetSpecialFolderParsingName(CSIDL_FAVORITES, Fav);
    if (Fav.empty() || !DirectoryExists(Fav)) GetSpecialFolderParsingName(CSIDL_WINDOWS, Fav);
    // The System icon comes from the drive root of that folder, e.g. C:\, and the User icon from
    // the folder itself; each PIDL is freed after its icon is looked up.
    for (auto [Path, Icon] : {std::pair{ExtractFileDrive(Fav) + L"\\", &FSystemIcon}, std::pair{Fav, &FUserIcon}})
      if (TPIDL P{PathToPIDL(nullptr, Path)}) *Icon = GetIconIndexOfPIDL(P.get());
  }
  FRows =
      std::make_unique<TFavoritesRows>(FFavorites, [this] { return Places ? Places() : std::vector<TQZFavItem>(); });
  // Only the user group opens at first; System places are collected when that group is opened.
  FRows->ExpandGroup(FRows->UserRow());
  Reload();
  ListView1SelectItem();
  OnShow = [this](TObject*) { FormShow(); };
}

TfrmFavorites::~TfrmFavorites() = default;

void TfrmFavorites::FormShow() {
  // Favorites may have changed while the dialog was hidden, so each show rebuilds the user group.
  FRows->RefreshUserGroup();
  Reload();
  ListView1SelectItem();
  ApplyThemeToControls(this);
}

void TfrmFavorites::Reload() {
  ListView1->SetItemsCount(FRows->Count());
  // Keeps the upper bound at 0 or more.
  ListView1->UpdateItems(0, std::max(0, FRows->Count() - 1));
}

int TfrmFavorites::SelectedRow() const {
  // The first selected row, or -1 when nothing is selected.
  for (int i = 0; i < FRows->Count(); ++i)
    if (ListView1->Selected(i)) return i;
  return -1;
}

void TfrmFavorites::SelectRow(int Row) {
  ListView1->ClearSelection();
  if (Row >= 0 && Row < FRows->Count()) {
    ListView1->SetSelected(Row, true);
    ListView1->SetItemFocused(Row);
  }
  ListView1SelectItem();
}

void TfrmFavorites::ToggleSelectedGroup(bool Expand) {
  const int Row = SelectedRow();
  if (Row < 0 || !FRows->Row(Row).Group) return;
  const bool Open = FRows->Row(Row).StateIndex == 0;
  if (Open == Expand) return;
  FRows->ToggleGroup(Row);
  Reload();
  SelectRow(Row);
}

void TfrmFavorites::ListView1SelectItem() {
  const int Row = SelectedRow();
  bbOpen->SetEnabled(FRows->CanOpen(Row));
  bbDeleteItem->SetEnabled(FRows->CanEditOrRemove(Row));
  bbEditItem->SetEnabled(FRows->CanEditOrRemove(Row));
  const int Fav = FRows->FavoriteIndex(Row);
  // Only a favorite row changes the comment line; other rows leave the last comment showing.
  if (Fav >= 0)
    lblComment->SetCaption(L"  " + (Fav < FFavorites.Count() ? FFavorites.GetComment(Fav) : std::wstring()));
}

void TfrmFavorites::bbOpenClick() {
  const int Row = SelectedRow();
  if (!FRows->CanOpen(Row)) return;
  const TFavoritesRows::TRow& R = FRows->Row(Row);
  if (CallingFrame) {
    // A PIDL opens the folder directly; the path is used only for rows without one.
    if (R.PIDL)
      CallingFrame->ChangePath(R.PIDL.get(), nullptr);
    else
      CallingFrame->ChangePath(R.Path);
  }
  // Closes the dialog with mrOk even when no calling frame was set.
  SetModalResult(mrOk);
}

void TfrmFavorites::UpdateFavoritesBar() {
  if (TbFavTabsUpdate) TbFavTabsUpdate(false);
}

bool TfrmFavorites::ConfirmSummary(const std::wstring& Path, const std::wstring& Alias, const std::wstring& Comment) {
  const std::wstring Text = GetLangConstant(L"QZFavWizFinal") + L"\r\n\r\n" +
                            AnsiUpperCase(GetLangConstant(L"QZFavWiz3PathCaption")) + L" = " + Path + L"\r\n" +
                            AnsiUpperCase(GetLangConstant(L"QZFavWiz2AliasCaption")) + L" = " + Alias + L"\r\n" +
                            AnsiUpperCase(GetLangConstant(L"QZFavWiz2CommentCaption")) + L" = " + Comment;
  return ShowTaskMessageBox(Text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void TfrmFavorites::bbAddClick() {
  std::wstring Path;
  PItemIDList Chosen = nullptr;
  const bool Browsed = BrowseFolder && BrowseFolder(GetLangConstant(L"QZFavWiz1Dir"), Path, Chosen);
  // Taking the browsed PIDL into TPIDL frees it on every return path.
  TPIDL PIDL(Chosen);
  if (!Browsed || !PIDL) return;
  std::wstring Alias, Comment;
  GetPIDLDisplayName(PIDL.get(), Alias);
  // Each step stops the chain when cancelled: alias, then comment, then the summary; the alias
  // starts as the folder's display name.
  bool Go =
      ShowTaskInputQuery(GetLangConstant(L"QZFavWiz2AliasCaption"),
                         GetLangConstant(L"QZFavWiz2Alias") + L"\r\n" + GetLangConstant(L"QZFavWiz2AliasExample"),
                         Alias, 0) &&
      ShowTaskInputQuery(GetLangConstant(L"QZFavWiz2CommentCaption"),
                         GetLangConstant(L"QZFavWiz3Comment") + L"\r\n" + GetLangConstant(L"QZFavWiz3CommentExample"),
                         Comment, 0) &&
      ConfirmSummary(Path, Alias, Comment);
  if (Go) FFavorites.AddFav(PIDL.get(), Comment, Alias);
  // The browsed PIDL is released here whether or not a favorite was added.
  PIDL.reset();
  if (!Go) return;
  UpdateFavoritesBar();
  FRows->RefreshUserGroup();
  Reload();
  ListView1SelectItem();
}

void TfrmFavorites::bbEditItemClick() {
  const int Row = SelectedRow();
  if (Row < 0) {
    ShowTaskMessageBox(GetLangConstant(L"QZErrNoItemSelected"), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const int i = FRows->FavoriteIndex(Row);
  // A group or place row has no favorite index, so nothing happens there.
  if (i < 0) return;
  std::wstring Path = FFavorites.GetPath(i), Alias = FFavorites.GetAlias(i), Comment = FFavorites.GetComment(i);
  if (!ShowTaskInputQuery(GetLangConstant(L"QZFavWiz2AliasCaption"), GetLangConstant(L"QZFavWiz2Alias"), Alias, 0))
    return;
  Alias = Trim(Alias);
  // An empty alias becomes the folder's name, the same rule EditFavorite applies.
  if (Alias.empty()) Alias = ExtractFileName(ExcludeTrailingPathDelimiter(Path));
  if (!ShowTaskInputQuery(GetLangConstant(L"QZFavWiz2CommentCaption"), GetLangConstant(L"QZFavWiz3Comment"), Comment,
                          0))
    return;
  Comment = Trim(Comment);
  if (!ConfirmSummary(Path, Alias, Comment)) return;
  // An alias clash asks for confirmation, with a remembered choice; declining stops the edit with
  // nothing changed.
  const bool Done = FRows->EditFavorite(i, Alias, Comment, [](const std::wstring& A) {
    return ShowTaskMessageRemembered(L"Fav_CreateCollision", GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {A}),
                                     GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiWarning) == IDYES;
  });
  if (!Done) return;
  // The new comment shows at once, before the rows are rebuilt.
  lblComment->SetCaption(L"  " + Comment);
  UpdateFavoritesBar();
  FRows->RefreshUserGroup();
  Reload();
  ListView1SelectItem();
}

void TfrmFavorites::bbDeleteItemClick() {
  const int Row = SelectedRow();
  // Rows that aren't favorites give -1, and the click does nothing.
  const int i = FRows->FavoriteIndex(Row);
  if (i < 0) return;
  // The remembered answer can skip this prompt; only Cancel stops the removal.
  if (ShowTaskMessageRemembered(L"Fav_ConfirmRemoveItem", GetLangConstant(L"QZConfirmRemoveItem"),
                                GetLangConstant(L"QZMsgRememberChoice"), cbOK | cbCancel, tiQuestion) == IDCANCEL)
    return;
  FFavorites.DeleteFavItem(i);
  if (TbFavTabsUpdate) TbFavTabsUpdate(true);
  FRows->RefreshUserGroup();
  Reload();
  // Keeps the selection at the same position, or on the last row when the last row was removed:
  // deleting row 5 of 6 selects row 4.
  SelectRow(std::min(Row, FRows->Count() - 1));
}
