/*
 * Dialog that edits the application bar's entries on a private copy. FormShow clones the bar's
 * records and builds a radio-button toolbar that mirrors them, and selecting a button loads that
 * record into the edit fields. Field edits reach the copy only through StoreEdits, which replaces
 * the record with one the bar manager builds from the path; moves, adds and removes change the
 * copy, and Rebuild redraws it. Apply rebuilds the real bar from the copy, saves it and clones
 * again. TmpPRecAppBar is a non-owning pointer into the copy, and PreSelectedItem is its index.
 * bSuspendPRecUpdate silences change handling while the code sets fields itself.
 */
#include "app/appbar/frmAppBarParams.h"

#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/appbar/frmChooseApplication.h"
#include "app/appbar/uAppBarFormParts.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/FormSpComboList.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Position of an entry that the bar has never held (an added one).
constexpr unsigned NotInBar = UINT_MAX;

// Ignores surrounding blanks and letter case, so " C:\X " matches "c:\x" and IsCurrentModified
// sees no change.
bool SameTrimmed(const std::wstring& A, const std::wstring& B) { return AnsiSameText(Trim(A), Trim(B)); }

// True for any existing file or directory; an empty path is false without asking the file system.
bool IsFileOrFolder(const std::wstring& Path) {
  return !Path.empty() && GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Accepts files only and rejects directories. OpenFile uses it to walk up from a file to its
// folder.
bool IsExistingFile(const std::wstring& Path) {
  const DWORD A = Path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// What the bar stores of an entry beside its item.
void CopyEntrySettings(const TRecAppBar& From, TRecAppBar& To) {
  // Identity fields (PIDLs, shell folder, local icon index, bar position) are left out; callers
  // set those themselves.
  To.IconFilePath = From.IconFilePath;
  To.SysIconID = From.SysIconID;
  To.FileOp = From.FileOp;
  To.Parameters = From.Parameters;
  To.StartDir = From.StartDir;
  To.ShowCmd = From.ShowCmd;
  To.Path = From.Path;
  To.Hint = From.Hint;
  To.PersonalHint = From.PersonalHint;
  To.Clickable = From.Clickable;
  To.RunAs = From.RunAs;
  To.IsExecutable = From.IsExecutable;
}

// Hints can span lines, so list entries show only the text before the first CRLF:
// "Notepad\r\nC:\..." gives "Notepad".
std::wstring FirstLine(const std::wstring& Text) {
  const size_t P = Text.find(L"\r\n");
  return P == std::wstring::npos ? Text : Text.substr(0, P);
}

// Scales the edges (so neighbours keep their gaps) of every control below Parent.
void ScaleEdges(TWinControl* Parent, int Num, int Den) {
  // Right and bottom edges are scaled rather than widths, so rounding opens no gaps. With Left 8,
  // Width 544 and 12/9, the left edge becomes 11, the right edge MulDiv(552,12,9)=736 and the
  // width 725. Child coordinates are relative, so each level recurses.
  auto S = [Num, Den](int V) { return MulDiv(V, Num, Den); };
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* C = Parent->Controls(i);
    const int L = S(C->Left()), T = S(C->Top());
    C->SetBounds(L, T, S(C->Left() + C->Width()) - L, S(C->Top() + C->Height()) - T);
    if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleEdges(W, Num, Den);
  }
}

}  // namespace

// Builds every control in code at fixed coordinates for a 9-point font and wires the events. It
// also installs the message and file-picking functions that the rest of the form calls through.
// FBigIcons is executed when the big-icons box disagrees with the bar.
TformAppBarParams::TformAppBarParams(TComponent* AOwner, TBasicAction* BigIcons) : TForm(AOwner), FBigIcons(BigIcons) {
  SetName(L"formAppBarParams");
  SetCaption(L"Applications parameters");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(560, 470);

  // The toolbar sits in a dock inside this panel; ScrollItemIntoView slides the dock sideways to
  // scroll.
  pnlToolbar = NewChild<TPanel>(this, this, L"pnlToolbar", 8, 8, 544, 52);
  TSpTBXDock* Dock = new TSpTBXDock(this);
  Dock->SetParent(pnlToolbar);
  Dock->SetPosition(dpTop);
  tbAppToolbar = new TSpTBXToolbar(this);
  tbAppToolbar->SetName(L"tbAppToolbar");
  tbAppToolbar->SetParent(Dock);

  chkBigIcons = NewChild<TCheckBox>(this, this, L"chkBigIcons", 8, 68, 250, 22);
  chkBigIcons->SetCaption(L"Display big icons in AppBar");
  auto Small = [this](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, int X, int Y, int W) {
    return NewButton(this, this, Name, Caption, Hint, X, Y, W, 24);
  };
  btnMoveLeft = Small(L"btnMoveLeft", L"<", L"Select previous application shortcut", 432, 66, 28);
  btnMoveRight = Small(L"btnMoveRight", L">", L"Select next application shortcut", 462, 66, 28);
  btnAddApp = Small(L"btnAddApp", L"+", L"Add a new Application shortcut", 494, 66, 28);
  btnRemoveApp = Small(L"btnRemoveApp", L"-", L"Remove selected application shortcut", 524, 66, 28);

  auto Header = [this](const wchar_t* Name, const wchar_t* Caption, int Y) {
    auto* L = NewChild<TLabel>(this, this, Name, 8, Y, 200, 18);
    L->SetCaption(Caption);
    return L;
  };
  auto Caption = [this](const wchar_t* Text, int Y, TWinControl* Focus) {
    auto* L = NewChild<TLabel>(this, this, nullptr, 16, Y + 3, 150, 18);
    L->SetCaption(Text);
    L->FocusControl = Focus;
  };
  auto Edit = [this](const wchar_t* Name, int Y, int W) { return NewChild<TEdit>(this, this, Name, 170, Y, W, 22); };
  lblCommand = Header(L"lblCommand", L"Command", 100);
  btnedPath = Edit(L"btnedPath", 122, 322);
  Caption(L"Application &Path", 122, btnedPath);
  btnBrowsePath = Small(L"btnBrowsePath", L"...", L"", 494, 121, 28);
  btnPathList = Small(L"btnPathList", L"v", L"", 524, 121, 28);
  edParams = Edit(L"edParams", 150, 270);
  Caption(L"Para&meters", 150, edParams);
  chkRunAs = NewChild<TCheckBox>(this, this, L"chkRunAs", 448, 150, 104, 22);
  chkRunAs->SetCaption(L"&Run As");
  edStartDir = Edit(L"edStartDir", 178, 352);
  Caption(L"&Start Folder", 178, edStartDir);
  btnBrowseStartDir = Small(L"btnBrowseStartDir", L"...", L"", 524, 177, 28);
  cbWindowMode = NewChild<TComboBox>(this, this, L"cbWindowMode", 170, 206, 200, 24);
  cbWindowMode->SetStyle(csDropDownList);
  Caption(L"&Window Mode", 206, cbWindowMode);
  lblDisplay = Header(L"lblDisplay", L"Display", 240);
  edIconPath = Edit(L"edIconPath", 262, 352);
  Caption(L"Ico&n Path (ico, dll, exe, ...)", 262, edIconPath);
  btnBrowseIcon = Small(L"btnBrowseIcon", L"...", L"", 524, 261, 28);
  FileIconList = new TImageList(this);
  FileIconList->SetSize(16, 16);
  cbImgIndex = NewChild<TComboBox>(this, this, L"cbImgIndex", 170, 290, 120, 26);
  cbImgIndex->SetStyle(csOwnerDrawFixed);
  cbImgIndex->SetItemHeight(20);
  cbImgIndex->SetDropDownCount(12);
  Caption(L"&Icon", 292, cbImgIndex);
  memoPersonalHint = NewChild<TMemo>(this, this, L"memoPersonalHint", 170, 324, 382, 90);
  memoPersonalHint->SetScrollBars(ssVertical);
  Caption(L"Info&tip", 324, memoPersonalHint);
  for (TLabel* L : {lblCommand, lblDisplay}) L->Font().SetStyle(L->Font().Style() | fsBold);

  btnApply =
      Small(L"btnApply", L"&Apply",
            L"Apply the changes made into Quazelbrook's Application Bar and keep this window open", 284, 430, 86);
  btnOk = Small(L"btnOk", L"&OK", L"Apply the settings and close this dialog box", 374, 430, 86);
  // Enter triggers OK, which goes through FormCloseQuery's questions.
  btnOk->SetDefault(true);
  btnCancel =
      Small(L"btnCancel", L"&Cancel", L"Cancel action, discard settings and close this dialog box", 466, 430, 86);
  // Esc closes like OK (with the questions), so Cancel is not the cancel button.
  btnHelp = Small(L"btnHelp", L"&Help", L"", 8, 430, 86);
  btnHelp->SetVisible(false);

  // Drop-down list of all entries; picking one selects that entry like a toolbar click.
  FormEditPathList = new TMyFormSpComboList(this);
  FormEditPathList->OnSelectItem = [this](TObject*) { cbEditPathSelect(); };

  // Laid out for a 9-point main font; another size at 96 pixels per inch scales the layout, the
  // file-icon list and the icon box's lines by size / 9 (other densities scale the form already).
  const int Size = Application.MainForm() ? Application.MainForm()->Font().Size() : 9;
  // With a 12-point font, controls scale by 12/9 and icons grow from 16 to MulDiv(16,12,9)=21.
  // Icon-box lines become max(MulDiv(20,12,9)=27, 23)=27.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    const int W = ClientWidth(), H = ClientHeight();
    ScaleEdges(this, Size, 9);
    SetClientSize(MulDiv(W, Size, 9), MulDiv(H, Size, 9));
    const int Icon = MulDiv(16, Size, 9);
    FileIconList->SetSize(Icon, Icon);
    cbImgIndex->SetItemHeight(std::max(MulDiv(20, Size, 9), Icon + 2));
  }

  // Events
  OnShow = [this](TObject*) { FormShow(); };
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = FormCloseQuery(); };
  // Key is zeroed so the focused control never also handles Esc.
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
      Key = 0;
      btnOkClick();
    }
  };
  btnMoveLeft->OnClick = [this](TObject*) { btnMoveLeftClick(); };
  btnMoveRight->OnClick = [this](TObject*) { btnMoveRightClick(); };
  btnAddApp->OnClick = [this](TObject*) { btnAddAppClick(); };
  btnRemoveApp->OnClick = [this](TObject*) { btnRemoveAppClick(); };
  btnApply->OnClick = [this](TObject*) { btnApplyClick(); };
  btnOk->OnClick = [this](TObject*) { btnOkClick(); };
  btnCancel->OnClick = [this](TObject*) { btnCancelClick(); };
  btnBrowsePath->OnClick = [this](TObject*) { sebtnBrowseFileClick(); };
  btnBrowseStartDir->OnClick = [this](TObject*) { BrowseStartDirClick(); };
  btnBrowseIcon->OnClick = [this](TObject*) { BrowseIconClick(); };
  // Opens the entry list right under the path edit, at its width, with the current entry
  // preselected.
  btnPathList->OnClick = [this](TObject*) {
    FormEditPathList->SetWidth(btnedPath->Width());
    FormEditPathList->SetItemIndex(PreSelectedItem);
    POINT P = btnedPath->ClientToScreen(POINT{0, btnedPath->Height()});
    FormEditPathList->SetBounds(P.x, P.y, FormEditPathList->Width(), FormEditPathList->Height());
    FormEditPathList->Show();
  };
  edIconPath->OnChange = [this](TObject*) { edIconPathChange(); };
  cbImgIndex->OnSelect = [this](TObject*) { cbImgIndexChange(); };
  // An entry whose index lies beyond FileIconList has no icon drawn; this is the extra negative
  // number that FillIconIndexList appends. Its text still shows after the icon column.
  cbImgIndex->OnDrawItem = [this](TWinControl*, int Index, RECT R, UINT State) {
    TCanvas& C = cbImgIndex->Canvas();
    C.FillRect(R);
    if (Index < 0 || Index >= cbImgIndex->Items().Count()) return;
    const int H = FileIconList->Height();
    if (Index < FileIconList->Count())
      FileIconList->Draw(C, R.left + 4, R.top + (R.bottom - R.top - H) / 2, Index, !(State & ODS_DISABLED));
    RECT T = R;
    T.left += FileIconList->Width() + 8;
    C.DrawText(cbImgIndex->Items()[Index], T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  };
  // Execute runs only when the box and the bar's current image list disagree. FormShow sets the
  // box while suspended, so showing the state triggers nothing.
  chkBigIcons->OnClick = [this](TObject*) {
    if (bSuspendPRecUpdate || !AppBarMngr || !AppBarMngr->Toolbar() || !FBigIcons) return;
    const bool Big = AppBarMngr->Toolbar()->Images() == AppBarMngr->ImageListLarge();
    if (Big != chkBigIcons->Checked()) FBigIcons->Execute();
  };

  ShowMessage = [](const std::wstring& Text, UINT Flags) { return ShowTaskMessageBox(Text, Flags); };
  // Starts in the folder of Start: while Dir names an existing file it is cut to its folder, so
  // "C:\Tools\app.exe" opens in "C:\Tools". Cancel returns false and leaves File untouched.
  auto OpenFile = [this](const std::wstring& Filter, const std::wstring& Start, std::wstring& File) {
    TOpenDialog D(this);
    D.Filter = Filter;
    D.Title = GetLangConstant(L"QZDialogOpenSelectFile");
    std::wstring Dir = Start;
    while (IsExistingFile(Dir)) Dir = ExcludeTrailingPathDelimiter(ExtractFilePath(Dir));
    D.InitialDir = Dir;
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(Handle())) return false;
    File = D.FileName;
    return true;
  };
  PickPathFile = [OpenFile](const std::wstring& Start, std::wstring& File) {
    return OpenFile(GetLangConstant(L"QZDialogFiltersAllFiles") + L" (*.*)|*", Start, File);
  };
  PickIconFile = [OpenFile](const std::wstring& Start, std::wstring& File) {
    return OpenFile(GetLangConstant(L"QZDialogFiltersIcon") + L" (icl,dll,exe,ico)|*.icl;*.dll;*.exe;*.ico|" +
                        GetLangConstant(L"QZDialogFiltersAllFiles") + L" (*.*)|*",
                    Start, File);
  };
  // Folder is seeded with Start before BrowseForFolder, which decides the result.
  PickFolder = [](const std::wstring& Start, std::wstring& Folder) {
    Folder = Start;
    return BrowseForFolder(GetLangConstant(L"QZDialogOpenSelectDir"), Folder, false);
  };
}

// Autocomplete is removed only from edits that own a window handle, matching FormShow's setup.
TformAppBarParams::~TformAppBarParams() {
  for (TEdit* E : {edIconPath, edStartDir, btnedPath})
    if (E->HandleAllocated()) RemovePathAutoComplete(E->Handle());
  FreeCopy();
}

// The pointer is cleared first because it points into the list being freed.
void TformAppBarParams::FreeCopy() {
  TmpPRecAppBar = nullptr;
  ClonedAppBarList.clear();
  CurrentItemPIDL.reset();
}

// Deep copy of the bar's records. Each PIDL is cloned, and SimplePIDL points at the last ID inside
// the clone's own PIDL, never into the bar's memory. The shell folder is shared, with AddRef
// giving the clone its own reference. A null bar yields an empty list. The toolbar takes the bar's
// large image list, so LocalIconID indexes it.
std::vector<std::unique_ptr<TRecAppBar>> TformAppBarParams::CloneAppBarList(TAppBar* Bar) {
  std::vector<std::unique_ptr<TRecAppBar>> L;
  if (!Bar) return L;
  for (int i = 0; i < Bar->Count(); ++i) {
    const TRecAppBar& S = *Bar->Items(i);
    auto R = std::make_unique<TRecAppBar>();
    R->PositionInBar = S.PositionInBar;
    if (S.FullPidl) {
      R->FullPidl.reset(ILClone(S.FullPidl.get()));
      R->SimplePIDL = R->FullPidl ? ILFindLastID(R->FullPidl.get()) : nullptr;
    }
    if (S.ShellFolder) {
      S.ShellFolder->AddRef();
      R->ShellFolder.reset(S.ShellFolder.get());
    }
    R->LocalIconID = S.LocalIconID;
    CopyEntrySettings(S, *R);
    L.push_back(std::move(R));
  }
  if (Bar->ImageListLarge()) tbAppToolbar->SetImages(Bar->ImageListLarge());
  return L;
}

// An out-of-range index does nothing. TmpPRecAppBar is cleared when it points at the record being
// erased, since the erase frees that record.
void TformAppBarParams::DeleteClone(int Index) {
  if (Index < 0 || Index >= static_cast<int>(ClonedAppBarList.size())) return;
  if (TmpPRecAppBar == ClonedAppBarList[Index].get()) TmpPRecAppBar = nullptr;
  ClonedAppBarList.erase(ClonedAppBarList.begin() + Index);
}

// Rebuild also calls this with bSuspendPRecUpdate set; the copy is then kept and only the toolbar
// and selection are redrawn. A real show clones the bar again and resets FCopyChanged.
void TformAppBarParams::FormShow() {
  if (btnOk->CanFocus()) btnOk->SetFocus();
  if (!FAutoComplete && HandleAllocated()) {
    FAutoComplete = true;
    for (TEdit* E : {edIconPath, edStartDir, btnedPath}) SetPathAutoComplete(E->Handle(), false, L"c:\\");
  }
  {
    // The old value is restored rather than false, so a call from Rebuild stays suspended
    // afterwards.
    const bool Was = bSuspendPRecUpdate;
    bSuspendPRecUpdate = true;  // showing the state runs no action
    chkBigIcons->SetChecked(AppBarMngr && AppBarMngr->Toolbar() &&
                            AppBarMngr->Toolbar()->Images() == AppBarMngr->ImageListLarge());
    bSuspendPRecUpdate = Was;
  }
  CancelChangesDone = false;
  if (!bSuspendPRecUpdate) {
    TmpPRecAppBar = nullptr;
    ClonedAppBarList = CloneAppBarList(AppBarMngr);
    FCopyChanged = false;
  }
  cbWindowMode->Items().Clear();
  // The order must match ShowCmd values 0 to 4, because LoadFields and StoreEdits use the item
  // index as ShowCmd.
  for (const wchar_t* K : {L"frmAppBarWinModeHidden", L"frmAppBarWinModeNormal", L"frmAppBarWinModeMinimized",
                           L"frmAppBarWinModeMaximized", L"frmAppBarWinModeNotActive"})
    cbWindowMode->Items().Add(GetLangConstant(K));
  BuildEditorToolbar();
  // Reselects PreSelectedItem, which BuildEditorToolbar has just clamped into range.
  if (!ClonedAppBarList.empty()) AppButtonClick(PreSelectedItem);
  ApplyThemeToControls(this);
}

// One radio button and one drop-down entry per record; the click lambda captures its index. The
// path field's text is put back after the rebuild, so an unstored typed path survives.
// PreSelectedItem is clamped: with 3 records, 5 becomes 2; with none, it is 0.
void TformAppBarParams::BuildEditorToolbar() {
  const std::wstring PathText = btnedPath->Text();
  TTBCustomItem* Root = tbAppToolbar->Items();
  Root->Clear();
  FormEditPathList->Clear();
  if (AppBarMngr) FormEditPathList->SetImages(AppBarMngr->ImageList());
  for (size_t i = 0; i < ClonedAppBarList.size(); ++i) {
    const TRecAppBar& R = *ClonedAppBarList[i];
    auto* It = new TSpTBXItem(tbAppToolbar);
    if (R.IsSeparator()) {
      It->SetCaption(L"|");
      It->SetHint(L"[" + GetLangConstant(L"frmAppBarSeparator") + L"]");
    } else {
      // A negative LocalIconID falls back to image 0.
      It->SetImageIndex(R.LocalIconID < 0 ? 0 : R.LocalIconID);
      std::wstring Display = R.Hint;
      if (Display.empty()) GetPIDLDisplayName(R.FullPidl.get(), Display);
      It->SetHint(AppBarHintText(R, Display, [](const std::wstring& S) { return S; }));
    }
    It->SetGroupIndex(1);
    It->SetRadioItem(true);
    It->Tag = static_cast<intptr_t>(i);
    It->OnClick = [this, i](TObject*) { AppButtonClick(static_cast<int>(i)); };
    Root->Add(It);
    FormEditPathList->AddItem(FirstLine(It->Hint()), R.IsSeparator() ? -1 : It->ImageIndex(), nullptr);
  }
  btnedPath->SetText(PathText);
  PreSelectedItem = std::clamp(PreSelectedItem, 0, std::max(0, static_cast<int>(ClonedAppBarList.size()) - 1));
}

// Out-of-range indexes count as not marked.
bool TformAppBarParams::IsItemMarked(int Index) const {
  TTBCustomItem* Root = tbAppToolbar->Items();
  return Index >= 0 && Index < Root->Count() && Root->Items(Index)->Checked();
}

// Pos is the scroll offset, the negated left edge of the dock. An item left of the view gets 20
// pixels of margin (not below 0); one past the right edge is brought 20 pixels inside. With 544
// visible, Pos 0 and item right 600, Pos becomes 76. ItemRect needs a window handle.
void TformAppBarParams::ScrollItemIntoView(int Index) {
  TTBCustomItem* Root = tbAppToolbar->Items();
  if (Index < 0 || Index >= Root->Count() || !tbAppToolbar->HandleAllocated()) return;
  const RECT R = tbAppToolbar->ItemRect(Root->Items(Index));
  const int Visible = pnlToolbar->ClientWidth();
  // The toolbar slides inside its panel: its left edge is the scroll position.
  int Pos = -tbAppToolbar->Parent()->Left();
  if (R.left < Pos)
    Pos = std::max(0, static_cast<int>(R.left) - 20);
  else if (R.right > Pos + Visible)
    Pos = static_cast<int>(R.right) + 20 - Visible;
  tbAppToolbar->Parent()->SetLeft(-Pos);
}

// Unstored edits of the current record are stored before switching. On failure, the old button is
// checked again, because the radio click has already moved the check. On success, Rebuild redraws
// the replaced record. IsCurrentModified is false while suspended, so the nested call from Rebuild
// stores nothing twice.
void TformAppBarParams::AppButtonClick(int Index) {
  if (Index < 0 || Index >= static_cast<int>(ClonedAppBarList.size())) return;
  if (IsCurrentModified()) {
    if (!StoreEdits(PreSelectedItem)) {
      // The selection stays where the faulty field is.
      TTBCustomItem* Root = tbAppToolbar->Items();
      if (PreSelectedItem < Root->Count()) Root->Items(PreSelectedItem)->SetChecked(true);
      return;
    }
    PreSelectedItem = Index;
    Rebuild();
  }
  TTBCustomItem* Root = tbAppToolbar->Items();
  for (int i = 0; i < Root->Count(); ++i) Root->Items(i)->SetChecked(i == Index);
  PreSelectedItem = Index;
  TmpPRecAppBar = ClonedAppBarList[Index].get();
  ScrollItemIntoView(Index);
  // Skipped during Rebuild, so fields the user is editing stay as they are.
  if (!bSuspendPRecUpdate) LoadFields();
  // For a separator only the path stays editable; StoreEdits then builds a record from a typed
  // path.
  const bool Button = !TmpPRecAppBar->IsSeparator();
  btnedPath->SetEnabled(true);
  btnBrowsePath->SetEnabled(true);
  for (TWinControl* C :
       std::initializer_list<TWinControl*>{edParams, chkRunAs, edStartDir, btnBrowseStartDir, cbWindowMode, edIconPath,
                                           btnBrowseIcon, cbImgIndex, memoPersonalHint})
    C->SetEnabled(Button);
  btnMoveLeft->SetEnabled(Index > 0);
  btnMoveRight->SetEnabled(Index < static_cast<int>(ClonedAppBarList.size()) - 1);
}

// Redraws from the copy without cloning again or reloading fields, and leaves suspension off
// afterwards.
void TformAppBarParams::Rebuild() {
  bSuspendPRecUpdate = true;
  FormShow();
  bSuspendPRecUpdate = false;
}

// Fields are set while suspended, so the icon edit's change handler does not refill the icon box;
// FillIconIndexList then runs once. A ShowCmd outside 0 to 4, such as the -1 of an added entry,
// selects no window mode.
void TformAppBarParams::LoadFields() {
  if (!TmpPRecAppBar) return;
  CurrentItemPIDL.reset(TmpPRecAppBar->FullPidl ? ILClone(TmpPRecAppBar->FullPidl.get()) : nullptr);
  const bool Was = bSuspendPRecUpdate;
  bSuspendPRecUpdate = true;
  btnedPath->SetText(TmpPRecAppBar->Path);
  edParams->SetText(TmpPRecAppBar->Parameters);
  edStartDir->SetText(TmpPRecAppBar->StartDir);
  cbWindowMode->SetItemIndex(TmpPRecAppBar->ShowCmd >= 0 && TmpPRecAppBar->ShowCmd < 5 ? TmpPRecAppBar->ShowCmd : -1);
  chkRunAs->SetChecked(TmpPRecAppBar->RunAs);
  edIconPath->SetText(Trim(TmpPRecAppBar->IconFilePath));
  bSuspendPRecUpdate = Was;
  FillIconIndexList();
  memoPersonalHint->SetText(TmpPRecAppBar->PersonalHint);
}

// Empties the controls only; the current record and the copy are untouched.
void TformAppBarParams::ClearFields() {
  const bool Was = bSuspendPRecUpdate;
  bSuspendPRecUpdate = true;
  for (TEdit* E : {btnedPath, edParams, edStartDir, edIconPath}) E->SetText(L"");
  cbWindowMode->SetItemIndex(-1);
  chkRunAs->SetChecked(false);
  cbImgIndex->Items().Clear();
  FileIconList->Clear();
  memoPersonalHint->SetText(L"");
  bSuspendPRecUpdate = Was;
}

// The box lists icon numbers "0" to "n-1" of the icon file; it stays empty when that file doesn't
// exist, and Shell32.dll's icons stand in when the file yields none. A negative SysIconID is
// appended and selected, and one past the end selects 0. With 5 icons, 7 selects "0" and -3
// selects the appended "-3".
void TformAppBarParams::FillIconIndexList() {
  cbImgIndex->Items().Clear();
  FileIconList->Clear();
  const std::wstring File = ExpandEnvironmentPath(Trim(edIconPath->Text()));
  if (!IsExistingFile(File)) return;
  SysImageListSmall().ExtractAllIconsFromFile(File, FileIconList);
  if (FileIconList->Count() == 0) SysImageListSmall().ExtractAllIconsFromFile(L"Shell32.dll", FileIconList);
  for (int i = 0; i < FileIconList->Count(); ++i) cbImgIndex->Items().Add(std::to_wstring(i));
  int Sel = 0;
  const int Id = TmpPRecAppBar ? TmpPRecAppBar->SysIconID : 0;
  if (Id < 0) {
    cbImgIndex->Items().Add(std::to_wstring(Id));
    Sel = cbImgIndex->Items().Count() - 1;
  } else if (Id < cbImgIndex->Items().Count()) {
    Sel = Id;
  }
  if (cbImgIndex->Items().Count() > 0) cbImgIndex->SetItemIndex(Sel);
}

// Parses the selected text rather than using the index, so the appended negative entry gives its
// own number; no selection or unparsable text gives 0.
int TformAppBarParams::SelectedIconNumber() const {
  const int I = cbImgIndex->ItemIndex();
  if (I < 0 || I >= cbImgIndex->Items().Count()) return 0;
  return StrToIntDef(cbImgIndex->Items()[I], 0);
}

void TformAppBarParams::edIconPathChange() {
  if (!bSuspendPRecUpdate) FillIconIndexList();
}

// The chosen icon goes straight into the bar's own image lists, even before Apply. If the large
// list refuses it, the small copy is removed, and LocalIconID changes only when both lists took
// it. The toolbar button then shows the new image.
void TformAppBarParams::cbImgIndexChange() {
  if (!TmpPRecAppBar || !AppBarMngr || !AppBarMngr->ImageList() || !AppBarMngr->ImageListLarge()) return;
  const std::wstring File = ExpandEnvironmentPath(Trim(edIconPath->Text()));
  HICON Large = nullptr, SmallIcon = nullptr;
  if (ExtractIconExW(File.c_str(), SelectedIconNumber(), &Large, &SmallIcon, 1) == 0 || (!Large && !SmallIcon)) return;
  // Both lists of the bar take the icon, so that one index serves both.
  const int I = AppBarMngr->ImageList()->AddIcon(SmallIcon ? SmallIcon : Large);
  if (I >= 0 && AppBarMngr->ImageListLarge()->AddIcon(Large ? Large : SmallIcon) < 0)
    AppBarMngr->ImageList()->Delete(I);
  else if (I >= 0)
    TmpPRecAppBar->LocalIconID = I;
  if (Large) DestroyIcon(Large);
  if (SmallIcon) DestroyIcon(SmallIcon);
  TTBCustomItem* Root = tbAppToolbar->Items();
  if (I >= 0 && PreSelectedItem < Root->Count()) Root->Items(PreSelectedItem)->SetImageIndex(I);
}

// Swaps with the previous record, and the selection follows the moved record; the first record
// cannot move left.
void TformAppBarParams::btnMoveLeftClick() {
  const int I = PreSelectedItem;
  if (I <= 0 || I >= static_cast<int>(ClonedAppBarList.size())) return;
  std::swap(ClonedAppBarList[I], ClonedAppBarList[I - 1]);
  PreSelectedItem = I - 1;
  TmpPRecAppBar = ClonedAppBarList[I - 1].get();
  FCopyChanged = true;
  Rebuild();
}

void TformAppBarParams::btnMoveRightClick() {
  const int I = PreSelectedItem;
  if (I < 0 || I + 1 >= static_cast<int>(ClonedAppBarList.size())) return;
  std::swap(ClonedAppBarList[I], ClonedAppBarList[I + 1]);
  PreSelectedItem = I + 1;
  TmpPRecAppBar = ClonedAppBarList[I + 1].get();
  FCopyChanged = true;
  Rebuild();
}

// Inserts a blank record before the selection, or at 0 when the list is empty. NotInBar matches no
// index, so IsOrderChanged reports it. Rebuild selects it without loading, and ClearFields empties
// the controls.
void TformAppBarParams::btnAddAppClick() {
  const int N = static_cast<int>(ClonedAppBarList.size());
  if (PreSelectedItem < 0 || PreSelectedItem >= N) PreSelectedItem = std::max(0, N - 1);
  auto R = std::make_unique<TRecAppBar>();
  R->ShowCmd = -1;
  R->PositionInBar = NotInBar;
  ClonedAppBarList.insert(ClonedAppBarList.begin() + PreSelectedItem, std::move(R));
  TmpPRecAppBar = ClonedAppBarList[PreSelectedItem].get();
  FCopyChanged = true;
  Rebuild();
  ClearFields();
}

// The selection is clamped to the new last index: removing index 2 of 3 selects 1. When nothing is
// left, selection goes to 0 and the empty toolbar is drawn.
void TformAppBarParams::btnRemoveAppClick() {
  if (PreSelectedItem < 0 || ClonedAppBarList.empty()) return;
  DeleteClone(PreSelectedItem);
  FCopyChanged = true;
  PreSelectedItem = std::min(PreSelectedItem, static_cast<int>(ClonedAppBarList.size()) - 1);
  if (PreSelectedItem >= 0) {
    // The fields still hold the removed entry: nothing is current, so selecting stores nothing.
    TmpPRecAppBar = nullptr;
    bSuspendPRecUpdate = true;
    BuildEditorToolbar();
    bSuspendPRecUpdate = false;
    // Not suspended here, so the new selection's fields load.
    AppButtonClick(PreSelectedItem);
  } else {
    PreSelectedItem = 0;
    Rebuild();
    ClearFields();
  }
}

// Compares each field with the current record the same way LoadFields filled it. The icon number
// counts only when the icon box has entries. Nothing current or suspension gives false.
bool TformAppBarParams::IsCurrentModified() {
  if (!TmpPRecAppBar || bSuspendPRecUpdate) return false;
  const TRecAppBar& R = *TmpPRecAppBar;
  if (!SameTrimmed(btnedPath->Text(), R.Path) || !SameTrimmed(edParams->Text(), R.Parameters) ||
      !SameTrimmed(edStartDir->Text(), R.StartDir))
    return true;
  const int Mode = cbWindowMode->ItemIndex();
  if (Mode != (R.ShowCmd >= 0 && R.ShowCmd < 5 ? R.ShowCmd : -1)) return true;
  if (!SameTrimmed(edIconPath->Text(), R.IconFilePath)) return true;
  if (cbImgIndex->Items().Count() > 0 && SelectedIconNumber() != R.SysIconID) return true;
  if (!SameTrimmed(memoPersonalHint->Text(), R.PersonalHint)) return true;
  return chkRunAs->Checked() != R.RunAs;
}

// A non-empty path that neither exists on disk nor parses to a shell item is refused, and so is an
// icon path that isn't an existing file. Either refusal leaves the copy unchanged. Otherwise the
// record at Index is replaced by one the manager builds: from the path when it is empty or on
// disk, else from the parsed PIDL. The old bar position is kept.
bool TformAppBarParams::StoreEdits(int Index) {
  if (!AppBarMngr) return false;
  const std::wstring Path = ExpandEnvironmentPath(Trim(btnedPath->Text()));
  TPIDL P(Path.empty() ? nullptr : PathToPIDL(Handle(), Path));
  const bool Exists = IsFileOrFolder(Path);
  if (!Path.empty() && !Exists && !P) {
    ShowMessage(GetLangConstant(L"frmAppBarNoPathItem"), MB_OK | MB_ICONERROR);
    if (btnedPath->CanFocus()) btnedPath->SetFocus();
    return false;
  }
  const std::wstring IconPath = ExpandEnvironmentPath(Trim(edIconPath->Text()));
  if (!IconPath.empty() && !IsExistingFile(IconPath)) {
    P.reset();
    ShowMessage(GetLangConstant(L"frmAppBarNoPathIcon"), MB_OK | MB_ICONERROR);
    if (edIconPath->CanFocus()) edIconPath->SetFocus();
    return false;
  }
  const int IconNumber = SelectedIconNumber();
  // Read before DeleteClone erases the record.
  const unsigned Position = Index >= 0 && Index < static_cast<int>(ClonedAppBarList.size())
                                ? ClonedAppBarList[Index]->PositionInBar
                                : NotInBar;
  DeleteClone(Index);
  std::unique_ptr<TRecAppBar> R =
      Path.empty() || Exists ? AppBarMngr->NewRecordFromPath(Path) : AppBarMngr->NewRecordFromPIDL(P.get());
  P.reset();
  R->PositionInBar = Position;
  R->IconFilePath = IconPath;
  R->SysIconID = IconNumber;
  R->Parameters = Trim(edParams->Text());
  R->StartDir = Trim(edStartDir->Text());
  R->PersonalHint = Trim(memoPersonalHint->Text());
  R->ShowCmd = cbWindowMode->ItemIndex();
  R->RunAs = chkRunAs->Checked();
  TmpPRecAppBar = R.get();
  // An Index past the end appends, and a negative one inserts at the front.
  Index = std::clamp(Index, 0, static_cast<int>(ClonedAppBarList.size()));
  ClonedAppBarList.insert(ClonedAppBarList.begin() + Index, std::move(R));
  FCopyChanged = true;
  return true;
}

// Besides FCopyChanged, a different count or any record whose bar position differs from its index
// counts as a change. After swapping the first two records, positions read 1 and 0 and no longer
// match.
bool TformAppBarParams::IsOrderChanged() const {
  // Edits stored into the copy, added and removed entries count as well: a close without the
  // question would drop them.
  if (FCopyChanged) return true;
  if (AppBarMngr && static_cast<int>(ClonedAppBarList.size()) != AppBarMngr->Count()) return true;
  for (size_t i = 0; i < ClonedAppBarList.size(); ++i)
    if (ClonedAppBarList[i]->PositionInBar != i) return true;
  return false;
}

// Pending field edits are stored first. The bar is cleared and refilled from the copy's PIDLs,
// each new bar record taking the copy's settings and reloading its icon from disk. The copy is
// then cloned again, so bar positions match indexes, and the same index is reloaded before saving.
void TformAppBarParams::btnApplyClick() {
  if (!AppBarMngr) return;
  AppBarMngr->FIsUpdating = true;
  btnApply->SetEnabled(false);
  if (IsCurrentModified() && !StoreEdits(PreSelectedItem)) {
    // A faulty field keeps the copy (and the user's other edits); the bar stays as it was.
    AppBarMngr->FIsUpdating = false;
    btnApply->SetEnabled(true);
    return;
  }
  HCURSOR Old = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  AppBarMngr->ClearAppBar(false);
  for (auto& C : ClonedAppBarList) {
    const int Before = AppBarMngr->Count();
    AppBarMngr->AppendAppToBar(C->FullPidl.get(), false);
    // A separator right after a separator adds nothing.
    if (AppBarMngr->Count() == Before) continue;
    TRecAppBar& B = *AppBarMngr->Items(AppBarMngr->Count() - 1);
    CopyEntrySettings(*C, B);
    if (!B.IsSeparator()) AppBarMngr->LoadIconFromDiskAndApply(B);
  }
  AppBarMngr->FIsUpdating = false;
  AppBarMngr->UpdateButtons();
  TmpPRecAppBar = nullptr;
  ClonedAppBarList = CloneAppBarList(AppBarMngr);
  FCopyChanged = false;
  Rebuild();
  if (PreSelectedItem < static_cast<int>(ClonedAppBarList.size())) {
    TmpPRecAppBar = ClonedAppBarList[PreSelectedItem].get();
    LoadFields();
  }
  btnApply->SetEnabled(true);
  ::SetCursor(Old);
  AppBarMngr->SaveToIni();
}

// Cancel skips the questions and drops the copy. Pending edits are stored first, and a faulty
// field keeps the dialog open. Yes applies and No closes without applying; a hidden form closes
// without asking.
bool TformAppBarParams::FormCloseQuery() {
  if (!CancelChangesDone && Visible()) {
    // One question for all changes: a No to the edits of the current entry drops the others too.
    const bool Edited = IsCurrentModified();
    if (Edited && !StoreEdits(PreSelectedItem)) return false;
    if (Edited || IsOrderChanged()) {
      const int A = ShowMessage(GetLangConstant(L"QZConfirmApplyChanges"), MB_YESNOCANCEL | MB_ICONQUESTION);
      if (A == IDCANCEL) return false;
      if (A == IDYES) btnApplyClick();
    }
  }
  FreeCopy();
  CancelChangesDone = false;
  return true;
}

// Closing runs FormCloseQuery, which asks about unapplied changes.
void TformAppBarParams::btnOkClick() { SetModalResult(mrOk); }

void TformAppBarParams::btnCancelClick() {
  CancelChangesDone = true;
  SetModalResult(mrCancel);
}

// The list is hidden first. AppButtonClick then stores any pending edits before switching.
void TformAppBarParams::cbEditPathSelect() {
  const int I = FormEditPathList->ItemIndex();
  FormEditPathList->Hide();
  if (I >= 0 && I < static_cast<int>(ClonedAppBarList.size())) AppButtonClick(I);
}

// The picked file replaces the current record with a new one from the manager, keeping only its
// personal hint and bar position. With an empty list, the record is appended. LoadFields runs
// after Rebuild, because Rebuild doesn't load fields.
void TformAppBarParams::sebtnBrowseFileClick() {
  if (!AppBarMngr || !PickPathFile) return;
  std::wstring File;
  if (!PickPathFile(TmpPRecAppBar ? TmpPRecAppBar->Path : std::wstring(), File)) return;
  btnedPath->SetText(File);
  std::unique_ptr<TRecAppBar> R = AppBarMngr->NewRecordFromPath(File);
  const int Index = std::clamp(PreSelectedItem, 0, static_cast<int>(ClonedAppBarList.size()));
  if (Index < static_cast<int>(ClonedAppBarList.size())) {
    R->PersonalHint = ClonedAppBarList[Index]->PersonalHint;
    R->PositionInBar = ClonedAppBarList[Index]->PositionInBar;
    DeleteClone(Index);
  }
  TmpPRecAppBar = R.get();
  ClonedAppBarList.insert(ClonedAppBarList.begin() + Index, std::move(R));
  PreSelectedItem = Index;
  FCopyChanged = true;
  tbAppToolbar->SetImages(AppBarMngr->ImageListLarge());
  Rebuild();
  LoadFields();
}

void TformAppBarParams::BrowseStartDirClick() {
  std::wstring Folder;
  if (PickFolder && PickFolder(Trim(edStartDir->Text()), Folder)) edStartDir->SetText(Folder);
}

// An empty box after refilling means the picked file gave no usable icons, not even through the
// Shell32.dll fallback. The previous path and its icon list are then put back, and the selected
// icon is applied to the bar and button either way.
void TformAppBarParams::BrowseIconClick() {
  std::wstring File;
  if (!PickIconFile || !PickIconFile(TmpPRecAppBar ? TmpPRecAppBar->Path : std::wstring(), File)) return;
  const std::wstring Previous = edIconPath->Text();
  edIconPath->SetText(File);
  FillIconIndexList();
  if (cbImgIndex->Items().Count() == 0) {
    ShowTaskMessageDlg(GetLangConstant(L"frmAppBarErrorIcon"), GetLangConstant(L"frmAppBarErrorIconTitle"), cbOK,
                       tiError);
    edIconPath->SetText(Previous);
    FillIconIndexList();
  }
  cbImgIndexChange();
}

// The chooser is created once and reused. After OK, a visible dialog clones the bar again so the
// chooser's additions appear in the copy.
void TformAppBarParams::AppBarAddProgramsClick() {
  if (!FChooser) FChooser = std::make_unique<TfrmChooseApp>(nullptr);
  FChooser->AppBarMngr = AppBarMngr;
  if (FChooser->ShowModal() != mrOk) return;
  if (Visible()) {
    bSuspendPRecUpdate = false;
    FormShow();
  }
  if (AppBarMngr) AppBarMngr->SaveToIni();
}
