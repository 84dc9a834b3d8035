/*
 * Builds and runs the dialog that makes a new file, folder, shortcut or shell-new file type in a
 * pane's folder. The constructor lays out every control in code and fills the type list;
 * cbItemTypeClick keeps the name field and the after-creation actions in step with the chosen row;
 * btnOKClick creates the item through the pane's controller and checks that it exists.
 * QueryShellNew reuses the one dialog from CreateItemDialog, points it at a frame's controller,
 * and after OK opens the item and refreshes the opposite pane.
 */
#include "app/launch/formCreateItem.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "app/launch/uToolLaunchers.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/controller/frmLVControler.h"
#include "models/shellcmds/libShellNew.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TextExtent.h"

namespace {
// The fixed rows ahead of the shell-new file types, which start at row 3.
constexpr int ComboFile = 0, ComboFolder = 1, ComboShortcut = 2;
}

TformCreateItem::TformCreateItem(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formCreateItem");
  SetCaption(L"Create file or folder");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(430, 236);

  imglShellNew = new TImageList(this);
  imglShellNew->SetName(L"imglShellNew");
  // Sized like the system's small icon list, which FillNewItemComboBox receives together with it.
  imglShellNew->SetSize(SysImageListSmall().Width(), SysImageListSmall().Height());

  cbItemType = new TComboBox(this);
  cbItemType->SetName(L"cbItemType");
  cbItemType->SetParent(this);
  cbItemType->SetStyle(csOwnerDrawFixed);
  cbItemType->SetDropDownCount(20);
  // Room for the text (with ascenders and descenders) and for the small icons.
  cbItemType->SetItemHeight(
      std::max<int>(ScreenTextExtent(cbItemType->Font(), L"Ayjg").cy + 4, SysImageListSmall().Height() + 2));
  cbItemType->SetBounds(12, 12, 406, 24);
  cbItemType->OnDrawItem = [this](TWinControl*, int Index, RECT R, UINT State) { DrawItem(Index, R, State); };
  cbItemType->OnSelect = [this](TObject*) { cbItemTypeClick(); };

  lblEditName = new TLabel(this);
  lblEditName->SetName(L"lblEditName");
  lblEditName->SetParent(this);
  lblEditName->SetAutoSize(false);
  lblEditName->SetWordWrap(true);
  lblEditName->SetCaption(
      L"Type the &name of the item (extension will be added automatically for predefined file types)");
  lblEditName->SetBounds(12, 46, 406, 30);

  edItemName = new TEdit(this);
  edItemName->SetName(L"edItemName");
  edItemName->SetParent(this);
  edItemName->SetBounds(12, 78, 406, 22);
  // The label's & accelerator moves the focus to the name field.
  lblEditName->FocusControl = edItemName;

  rgActionAfterCreation = new TGroupBox(this);
  rgActionAfterCreation->SetName(L"rgActionAfterCreation");
  rgActionAfterCreation->SetParent(this);
  rgActionAfterCreation->SetCaption(L"Action to do after creation");
  rgActionAfterCreation->SetBounds(12, 108, 406, 84);
  const wchar_t* Items[3] = {L"Don't do &anything", L"Open with Quazelbrook's &editor (same as pressing F4)",
                             L"Open with associated &program (same as double click)"};
  for (int i = 0; i < 3; ++i) {
    rbActions[i] = new TRadioButton(this);
    rbActions[i]->SetName(L"rbAction" + std::to_wstring(i));
    rbActions[i]->SetParent(rgActionAfterCreation);
    rbActions[i]->SetCaption(Items[i]);
    rbActions[i]->SetBounds(10, 18 + i * 21, 386, 20);
  }
  // Set only here; the dialog is kept between uses, so a later choice of action stays until it is
  // changed.
  rbActions[0]->SetChecked(true);

  pnlButtons = new TPanel(this);
  pnlButtons->SetName(L"pnlButtons");
  pnlButtons->SetParent(this);
  pnlButtons->SetBevelOuter(bvNone);
  pnlButtons->SetHeight(40);
  pnlButtons->SetAlign(alBottom);
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int Result, int X) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(pnlButtons);
    B->SetCaption(Caption);
    // OK and Cancel close the modal dialog through their ModalResult; Help has none and stays
    // hidden.
    B->ModalResult = Result;
    B->SetBounds(X, 7, 86, 26);
    return B;
  };
  btnOK = Button(L"btnOK", L"&OK", mrOk, 240);
  btnOK->SetDefault(true);
  btnCancel = Button(L"btnCancel", L"&Cancel", mrCancel, 332);
  btnCancel->SetCancel(true);
  btnHelp = Button(L"btnHelp", L"&Help", mrNone, 12);
  btnHelp->SetVisible(false);
  btnOK->OnClick = [this](TObject*) { btnOKClick(); };

  FillNewItemComboBox(cbItemType, SysImageListSmall(), imglShellNew);
  // Folder is preselected, and the handler is called directly so the name field and actions match
  // it from the start.
  cbItemType->SetItemIndex(ComboFolder);
  cbItemTypeClick();

  // The layout is made for a 9-point font; at 96 dpi a main font of another size scales it.
  const int Size = Application.MainForm() ? Application.MainForm()->Font().Size() : 9;
  // Every control scales with the client area (edges, not sizes, so that neighbours keep their
  // gaps): a window scaled alone cuts off what lies at its right and bottom when it shrinks.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    // MulDiv rounds to nearest: at 12 points an edge at 12 becomes 16 and one at 418 becomes 557,
    // so a control at 12 with width 406 ends at 16 with width 541.
    auto S = [Size](int V) { return MulDiv(V, Size, 9); };
    std::function<void(TWinControl*)> ScaleChildren = [&](TWinControl* Parent) {
      for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* C = Parent->Controls(i);
        if (C->Align() == alNone) {
          const int L = S(C->Left()), T = S(C->Top()), R = S(C->Left() + C->Width()), B = S(C->Top() + C->Height());
          C->SetBounds(L, T, R - L, B - T);
        } else if (C->Align() == alBottom || C->Align() == alTop) {
          // For top- and bottom-aligned children only the height is scaled; the alignment places
          // them.
          C->SetHeight(S(C->Height()));
        }
        // Nested controls, such as the radio buttons in the group box and the buttons in the
        // panel, are scaled within their parent.
        if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleChildren(W);
      }
    };
    SetClientSize(S(ClientWidth()), S(ClientHeight()));
    ScaleChildren(this);
  }
  OnShow = [this](TObject*) { FormShow(); };
  // A replaceable hook; btnOKClick reports its errors through it.
  ShowMessage = [](const std::wstring& Text, UINT Flags) { ShowTaskMessageBox(Text, Flags); };
}

bool TformCreateItem::AllowCreation() const { return FControlerToUse && FControlerToUse->CanCreateDir(); }

int TformCreateItem::ActionAfterCreation() const {
  for (int i = 0; i < 3; ++i)
    if (rbActions[i]->Checked()) return i;
  return 0;
}

// Out-of-range indexes are clamped: 5 checks the third action, -1 the first.
void TformCreateItem::SetActionAfterCreation(int Index) { rbActions[std::clamp(Index, 0, 2)]->SetChecked(true); }

bool TformCreateItem::ActionAfterCreationEnabled() const { return rgActionAfterCreation->Enabled(); }

void TformCreateItem::DrawItem(int Index, RECT R, UINT State) {
  TCanvas& C = cbItemType->Canvas();
  C.FillRect(R);
  if (Index < 0 || Index >= cbItemType->Items().Count()) return;
  // The row's object slot holds its icon index; a negative one draws no icon, but the text keeps
  // the icon's indent.
  const int Icon = static_cast<int>(reinterpret_cast<std::intptr_t>(cbItemType->Items().Objects(Index)));
  const int IconH = imglShellNew->Height();
  if (Icon >= 0)
    imglShellNew->Draw(C, R.left + 2, R.top + (R.bottom - R.top - IconH) / 2, Icon, !(State & ODS_DISABLED));
  RECT T = R;
  T.left += imglShellNew->Width() + 6;
  C.DrawText(cbItemType->Items()[Index], T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TformCreateItem::cbItemTypeClick() {
  const int Index = cbItemType->ItemIndex();
  // Row 3 and later give shell-new tags 0, 1, ...; rows 0 to 2 give negative tags. Example: row 5
  // gives tag 2.
  FItemToCreateTag = Index - 3;
  if (Index == ComboShortcut) {
    lblEditName->SetEnabled(false);
    edItemName->SetEnabled(false);
    edItemName->SetText(L"");
  } else {
    lblEditName->SetEnabled(true);
    edItemName->SetEnabled(true);
    std::wstring Type = Index >= 0 ? cbItemType->Items()[Index] : std::wstring();
    // Drops the extension suffix from the type text, so "Text Document [.txt]" becomes "Text
    // Document" in the QZNewSmthg default name.
    if (size_t P = Type.find(L" [."); P != std::wstring::npos) Type.resize(P);
    edItemName->SetText(GetLangConstantFmt(L"QZNewSmthg", {Type}));
  }
  // Editing or opening makes sense for files made in the file system only.
  bool Enable = Index != ComboFolder && Index != ComboShortcut;
  // The actions are off without a controller, or when its model in use is not its model for this
  // file system.
  if (!FControlerToUse || FControlerToUse->ModelInUse() != FControlerToUse->ModelInUseForThisFS()) Enable = false;
  rgActionAfterCreation->SetEnabled(Enable);
  for (auto* R : rbActions) R->SetEnabled(Enable);
}

void TformCreateItem::FormShow() {
  if (edItemName->CanFocus())
    edItemName->SetFocus();
  else if (cbItemType->CanFocus())
    cbItemType->SetFocus();
  // Called again so the name field shows the current type's default when the dialog opens;
  // SelectAll then lets typing replace it.
  cbItemTypeClick();
  edItemName->SelectAll();
  ApplyThemeToControls(this);
}

void TformCreateItem::btnOKClick() {
  // Raises before any state is changed when no controller was set.
  if (!FControlerToUse) throw Exception(GetLangConstant(L"QZErrDestPathNotSet"));
  FCreatedItem = edItemName->Text();
  FCreationFailed = false;
  std::wstring Folder, Name = FCreatedItem;
  // An absolute name is split at its last backslash: "C:\x\New.txt" gives folder "C:\x\" and name
  // "New.txt"; otherwise Folder stays empty and the check below joins the result to the
  // controller's path.
  if (IsAbsolutePath(FCreatedItem)) {
    const size_t Slash = FCreatedItem.find_last_of(L'\\');
    Folder = FCreatedItem.substr(0, Slash + 1);
    Name = FCreatedItem.substr(Slash + 1);
  }
  Hide();
  try {
    // The controller returns the item it made, which replaces the typed text in FCreatedItem.
    FCreatedItem = FControlerToUse->CreateShortCut(FItemToCreateTag, Folder, Name);
  } catch (const Exception& E) {
    FCreationFailed = true;
    ShowMessage(E.Message(), MB_ICONERROR);
    return;
  }
  // Folders report their own failures, and a shortcut is made by the system's wizard. A file
  // whose name the file system refuses is not made, and nothing else says so.
  if (FItemToCreateTag == ShellNewTagFolder || FItemToCreateTag == ShellNewTagShortcut) return;
  std::wstring Made = FCreatedItem;
  if (!Made.empty() && !IsAbsolutePath(Made))
    Made = IncludeTrailingPathDelimiter(Folder.empty() ? FControlerToUse->Path() : Folder) + Made;
  // An empty result, or a path that is neither file nor folder, counts as a failure and sets
  // FCreationFailed.
  if (Made.empty() || (!FileExists(Made) && !DirectoryExists(Made))) {
    FCreationFailed = true;
    ShowMessage(GetLangConstant(L"QZArcErrECreate") + L"\r\n" + (Made.empty() ? Name : Made), MB_ICONERROR);
  }
}

TformCreateItem* CreateItemDialog() {
  static TformCreateItem* Dialog = nullptr;
  // Created once and owned by Application; every call reuses it, so its choices carry over between
  // uses.
  if (!Dialog) Dialog = new TformCreateItem(&Application);
  return Dialog;
}

void QueryShellNew(TFrame2* Frame, int ShellNewItemIndex, TFrame2* Opposite, TToolLaunchers& Launchers) {
  if (!Frame) return;
  TformCreateItem* D = CreateItemDialog();
  D->FControlerToUse = Frame->MyFrmLVControler;
  if (!D->AllowCreation()) {
    Launchers.Message(GetLangConstant(L"frmMainShellNewInVirtual"), MB_ICONERROR);
  } else {
    // The shell-new index maps to the rows past the three fixed ones; the handler is then called
    // directly so the fields follow the new row.
    D->cbItemType->SetItemIndex(ShellNewItemIndex + 3);
    D->cbItemTypeClick();
    if (D->ShowModal() == mrOk) {
      // A creation that failed made nothing to open.
      if (D->ActionAfterCreationEnabled() && !D->FCreationFailed && !D->FCreatedItem.empty()) {
        // Action 1 opens the item in the editor with the frame's path, action 2 through its
        // associated program; 0 does nothing.
        if (D->ActionAfterCreation() == 1)
          Launchers.OpenWithEditor(D->FCreatedItem, Frame->FPath);
        else if (D->ActionAfterCreation() == 2)
          ShellExecuteReporting(Launchers.MainWnd, D->FCreatedItem, L"", SW_SHOWNORMAL);
      }
      // After OK the opposite pane is refreshed whether or not the creation succeeded.
      if (Opposite) Opposite->RefreshListIfChangeInFolder();
    }
  }
  // Focus goes back to the frame's current list in every outcome, including when creation was not
  // allowed.
  if (TWinControl* List = Frame->frmLVSyncsManager1->CurrentListView(); List && List->CanFocus()) List->SetFocus();
}
