// The viewer frame's text tools (status bar, edit commands, go-to, code pages, lexers, save and
// export) and its search bar, over the text view and the source view.
#include <windows.h>

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "viewer/frame/QZViewerSearch.h"
#include "viewer/frame/ViewerTextRules.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/textview/QZATViewer.h"

// Builds and runs the viewer frame's text tools: the File and Edit menus, the toolbar toggles, a
// two-line status bar with lexer and code-page menus, the go-to dialog, save and HTML export, and
// the search bar. Most commands first ask ShownSourceText whether the source view is visible, then
// TextViewShowing whether the text view holds a file in a text-like mode, and act on the first
// that answers. Caret and selection changes from either view pass through SaveHexPosition or
// SourceTextChanged into FSavSelStart, FSavSelLength and FSavPos, and then into UpdateStatusBar.
// CreateTextTools must run first: UpdateStatusBar, UpdateMenuStates and RefreshTextTools return
// early while the panels and menus it creates are null, and the find handlers use FPnlSearch and
// FCbFindValue without checking them. PutClipboardText places text as CF_UNICODETEXT and returns
// false for empty text or a clipboard that will not open; it frees the memory only when the
// clipboard refused it.
bool PutClipboardText(HWND Owner, const std::wstring& Text) {
  if (Text.empty() || !OpenClipboard(Owner)) return false;
  EmptyClipboard();
  // The size counts the terminating null: "abc" is 3 characters plus 1, which is 8 bytes with
  // Windows' 2-byte wchar_t.
  const size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  bool Ok = false;
  if (HGLOBAL G = GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    memcpy(GlobalLock(G), Text.c_str(), Bytes);
    GlobalUnlock(G);
    // Once SetClipboardData succeeds the clipboard owns G, so G is freed here only when that call
    // fails.
    Ok = SetClipboardData(CF_UNICODETEXT, G) != nullptr;
    if (!Ok) GlobalFree(G);
  }
  CloseClipboard();
  return Ok;
}

namespace {

// Only the first "%s" is replaced, and a pattern without one comes back unchanged: "Value %s is
// bad" with "12" gives "Value 12 is bad".
std::wstring Replace1(std::wstring Pattern, const std::wstring& Value) {
  const size_t P = Pattern.find(L"%s");
  if (P != std::wstring::npos) Pattern.replace(P, 2, Value);
  return Pattern;
}

void ShowError(const std::wstring& Text, const std::wstring& Title) { ShowTaskMessageDlg(Text, Title, cbOK, tiError); }

// The edit commands, by name: caption, shortcut text, handler.
struct TEditCommand {
  // Name is the item's component name; BuildEditItems adds "P" to it for the popup copy, and
  // UpdateEditMenu removes that "P" before matching against these names.
  const wchar_t* Name;
  const wchar_t* Caption;
  const wchar_t* Shortcut;
  void (TFrmViewer::*Click)(TObject*);
};
// This one table builds both the Edit menu and the text popup, and UpdateEditMenu picks its enable
// rules by these names, so a renamed entry has to be renamed there as well.
const TEditCommand EditCommands[] = {
    {L"SpTBXPopSelectLine", L"Select &line", nullptr, &TFrmViewer::SpTBXPopSelectLineClick},
    {L"SpTBXpopSelectAll", L"Select &all", L"Ctrl+A", &TFrmViewer::SpTBXpopSelectAllClick},
    {L"SpTBXpopSaveSelection", L"Save &selection to file...", nullptr, &TFrmViewer::SpTBXMenuSaveSelectionAsClick},
    {L"SpTBXpopCopy", L"&Copy", L"Ctrl+C", &TFrmViewer::SpTBXpopCopyClick},
    {L"SpTBXpopCopyHexVal", L"Copy &hexa values", nullptr, &TFrmViewer::SpTBXpopCopyHexValClick},
    {L"SpTBXpopCopyHexaView", L"Copy hexa &view", nullptr, &TFrmViewer::SpTBXpopCopyHexaViewClick},
    {L"SpTBXpopFind", L"&Find...", L"Ctrl+F", &TFrmViewer::SpTBXpopFindClick},
    {L"SpTBXpopFindNext", L"Find &Next", L"F3", &TFrmViewer::SpTBXpopFindNextClick},
    {L"SpTBXpopFindPrev", L"Find &previous", L"Shift+F3", &TFrmViewer::SpTBXpopFindPrevClick},
    {L"SpTBXpopGoto", L"&Go to", L"Ctrl+G", &TFrmViewer::SpTBXpopGotoClick},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

void TFrmViewer::CreateTextTools() {
  // Every keyboard shortcut of the text tools is an action on this list, which lets the keys work
  // while the focus is anywhere in the frame.
  FTextActions = new TActionList(this);
  // Menus: "&File" and "&Edit" on a menu bar of their own above the mode buttons.
  FTbMenu = new TSpTBXToolbar(this);
  FTbMenu->SetName(L"TBXTbVwMenu");
  FTbMenu->SetCaption(L"Menu");
  FTbMenu->SetShowCaptions(true);
  FTbMenu->SetMenuBar(true);
  FTbMenu->SetParent(FDock);
  // Giving the menu bar row 0 and the main toolbar row 1 is what puts the menus above the mode
  // buttons.
  FTbMenu->SetDockRow(0);
  FTbMain->SetDockRow(1);
  FMenuFile = new TSpTBXSubmenuItem(this);
  FMenuFile->SetName(L"SpTBXMenuFile");
  FMenuFile->SetCaption(L"&File");
  FTbMenu->Items()->Add(FMenuFile);
  // An item with a shortcut is linked to a new action in FTextActions, so the key and the click
  // share one handler; an item without a shortcut gets the handler directly as OnClick.
  auto AddItem = [this](TTBCustomItem* Parent, const wchar_t* Name, const wchar_t* Caption, const wchar_t* Shortcut,
                        TNotifyEvent Click) {
    auto* It = new TSpTBXItem(this);
    It->SetName(Name);
    It->SetCaption(Caption);
    if (Shortcut) {
      TAction* A = FTextActions->AddAction(Caption, Click, TextToShortCut(Shortcut));
      It->SetAction(A);
    } else {
      It->OnClick = Click;
    }
    Parent->Add(It);
    return It;
  };
  AddItem(FMenuFile, L"SpTBXMenuOpen", L"&Open...", L"Ctrl+O", [this](TObject* S) { SpTBXMenuOpenClick(S); });
  // The programs registered for the shown file's type, asked for when the submenu drops down.
  auto* OpenWith = new TSpTBXSubmenuItem(this);
  OpenWith->SetName(L"SpTBXMenuOpenWith");
  OpenWith->SetCaption(L"Open &with\u2026");
  // The submenu is filled again at each drop-down, so it always lists programs for the file shown
  // at that moment.
  OpenWith->OnPopup = [this, OpenWith](TTBCustomItem*, bool) { FillOpenWithMenu(OpenWith, false); };
  FMenuFile->Add(OpenWith);
  // Save as and Export to HTML start out on the text popup and are moved from there to the File
  // menu.
  FTextPopup->Items()->Remove(FMenuSaveAs);
  FTextPopup->Items()->Remove(FMenuExportHTML);
  FMenuSaveAs->SetCaption(L"&Save as...");
  FMenuSaveAs->SetAction(FTextActions->AddAction(
      L"&Save as...", [this](TObject* S) { SpTBXMenuSaveAsClick(S); }, TextToShortCut(L"Ctrl+S")));
  FMenuFile->Add(FMenuSaveAs);
  AddItem(FMenuFile, L"SpTBXMenuSaveSelectionAs", L"Save selection to &file...", nullptr,
          [this](TObject* S) { SpTBXMenuSaveSelectionAsClick(S); });
  FMenuExportHTML->SetCaption(L"E&xport to HTML...");
  FMenuExportHTML->OnClick = [this](TObject* S) { SpTBXMenuExportHTMLClick(S); };
  // The item starts disabled; UpdateMenuStates enables it only while the source view is shown and
  // FFileDoesntExistButKeepIt is false.
  FMenuExportHTML->SetEnabled(false);
  FMenuFile->Add(FMenuExportHTML);
  FMenuEdit = new TSpTBXSubmenuItem(this);
  FMenuEdit->SetName(L"SpTBXMenuEdit");
  FMenuEdit->SetCaption(L"&Edit");
  // A null target lets UpdateEditMenu choose the view itself, so the Edit menu follows whichever
  // view is showing when it drops down.
  FMenuEdit->OnPopup = [this](TTBCustomItem*, bool) { UpdateEditMenu(nullptr); };
  FTbMenu->Items()->Add(FMenuEdit);
  BuildEditItems(FMenuEdit, false);
  // The popup's items get the same commands with names ending in "P", which keeps them apart from
  // the Edit menu's items.
  BuildEditItems(FTextPopup->Items(), true);
  // PopupComponent is the control that was right-clicked, so the popup's states describe that
  // control rather than the default view.
  FTextPopup->OnPopup = [this](TObject*) { UpdateEditMenu(dynamic_cast<TControl*>(FTextPopup->PopupComponent())); };
  FATViewer->SetPopupMenu(FTextPopup);
  // The hex control inside FATViewer is given the same popup, so right-clicking either part opens
  // it.
  FATViewer->BinHex()->SetPopupMenu(FTextPopup);

  // Toolbar toggles.
  FTbMain->Items()->Add(new TSpTBXSeparatorItem(this));
  // The toggle handlers read the item's Checked state, which AutoCheck keeps in step with clicks;
  // the shortcut action calls It->Click, so a key press flips the check and runs the handler
  // exactly as a button click does.
  auto Toggle = [this](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, const wchar_t* Shortcut,
                       TNotifyEvent Click) {
    auto* It = new TSpTBXItem(this);
    It->SetName(Name);
    It->SetCaption(Caption);
    It->SetHint(Hint);
    It->AutoCheck = true;
    if (Shortcut)
      FTextActions->AddAction(
          Caption, [It](TObject*) { It->Click(); }, TextToShortCut(Shortcut));
    It->OnClick = Click;
    FTbMain->Items()->Add(It);
    return It;
  };
  FItNonVisible = Toggle(L"TBXItNonVisibleChar", L"\u00B6", L"Toggle display of non printable characters", L"Alt+V",
                         [this](TObject* S) { TBXItNonVisibleCharClick(S); });
  FItWordWrap = Toggle(L"TBXItWordWrap", L"Word wrap", L"Toggle wrapping of text not fitting the window", L"Alt+W",
                       [this](TObject* S) { TBXItWordWrapClick(S); });
  FItMinimap = Toggle(L"TBXItShowMinimapOnCode", L"Minimap", L"Show/hide document minimap", nullptr,
                      [this](TObject* S) { TBXItShowMinimapOnCodeClick(S); });
  // The minimap starts checked; TBXItShowMinimapOnCodeClick stores its state and applies it.
  FItMinimap->SetChecked(true);

  // The status bar: the place on the first line, the lexer and code-page menus on the second.
  FPnlStatusBars = new TPanel(this);
  FPnlStatusBars->SetName(L"pnlStatusBars");
  FPnlStatusBars->SetParent(this);
  FPnlStatusBars->SetAlign(alBottom);
  FPnlStatusBars->SetBevelOuter(bvNone);
  FPnlStatusBars->SetCaption(L"");
  FPnlStatusBars->SetHeight(46);
  // The panel stays hidden until UpdateStatusBar finds a view to report on.
  FPnlStatusBars->SetVisible(false);
  auto* Line1 = new TPanel(this);
  Line1->SetParent(FPnlStatusBars);
  Line1->SetAlign(alTop);
  Line1->SetBevelOuter(bvNone);
  Line1->SetCaption(L"");
  Line1->SetHeight(20);
  // The labels are indexed 0 to 4 for row, column, offset, selection length and file size, the
  // order UpdateStatusBar fills them in.
  for (int i = 4; i >= 0; --i) {
    auto* L = new TLabel(this);
    L->SetParent(Line1);
    L->SetAlign(alLeft);
    L->SetLayout(tlCenter);
    L->SetCaption(L" ");
    FStatusLabels[static_cast<size_t>(i)] = L;
  }
  // Laid out left to right: alLeft puts a later label at the left of the earlier ones' run end,
  // so they are given their places in order.
  for (int i = 0; i < 5; ++i) FStatusLabels[static_cast<size_t>(i)]->SetLeft(i * 1000);
  FStatusDock = new TSpTBXDock(this);
  FStatusDock->SetName(L"SpTBXDockStatus");
  FStatusDock->SetParent(FPnlStatusBars);
  FStatusDock->SetPosition(dpTop);
  auto* Tb = new TSpTBXToolbar(this);
  Tb->SetName(L"SpTBXTbStatus");
  Tb->SetCaption(L"Status");
  Tb->SetShowCaptions(true);
  Tb->SetParent(FStatusDock);
  FSpTBXLexers = new TSpTBXSubmenuItem(this);
  FSpTBXLexers->SetName(L"SpTBXLexers");
  FSpTBXLexers->SetCaption(L"Lexer");
  auto* NoLexer = new TSpTBXItem(this);
  NoLexer->SetName(L"SpTBXNoLexer");
  NoLexer->SetCaption(L"No syntax highlighting");
  // "null" is the name ForceLexer reads as no highlighting: the view goes back to Text or Unicode
  // mode, chosen by the encoding.
  NoLexer->OnClick = [this](TObject*) { ForceLexer(L"null"); };
  FSpTBXLexers->Add(NoLexer);
  FLexersForFile = new TSpTBXSubmenuItem(this);
  FLexersForFile->SetName(L"SpTBXLexersForFile");
  FLexersForFile->SetCaption(L"Lexer(s) for this file");
  FSpTBXLexers->Add(FLexersForFile);
  FAllLexers = new TSpTBXSubmenuItem(this);
  FAllLexers->SetName(L"SpTBXAllLexers");
  FAllLexers->SetCaption(L"All available lexers");
  FSpTBXLexers->Add(FAllLexers);
  Tb->Items()->Add(FSpTBXLexers);
  FSpTBXCodepage = new TSpTBXSubmenuItem(this);
  FSpTBXCodepage->SetName(L"SpTBXCodepage");
  FSpTBXCodepage->SetCaption(L"Code Page Type:");
  // The check marks are set again at each drop-down from the text view's current encoding.
  FSpTBXCodepage->OnPopup = [this](TTBCustomItem*, bool) { SpTBXCodepagePopup(); };
  Tb->Items()->Add(FSpTBXCodepage);
  FStb1lbCodePage = new TLabel(this);
  FStb1lbCodePage->SetName(L"stb1lbCodePage");
  FStb1lbCodePage->SetParent(FPnlStatusBars);
  // This label takes the code-page menu's place while the source view is shown, because there the
  // encoding is only displayed and cannot be chosen.
  FStb1lbCodePage->SetAlign(alRight);
  FStb1lbCodePage->SetLayout(tlCenter);
  FStb1lbCodePage->SetCaption(L"");
  FStb1lbCodePage->SetVisible(false);
  BuildCodepageMenu();

  // Caret moves in the hex control and selection changes in the text view both store the position
  // and refresh the status bar.
  FATViewer->QZBinHex()->OnPositionChanged = [this](TObject*) { SaveHexPosition(); };
  FATViewer->OnSelectionChange = [this](TObject*) { SaveHexPosition(); };
  CreateSearchBar();
}

// Called once with the Edit menu and once with the popup, each time creating one item per
// EditCommands entry.
void TFrmViewer::BuildEditItems(TTBCustomItem* Parent, bool Popup) {
  for (const TEditCommand& C : EditCommands) {
    auto* It = new TSpTBXItem(this);
    It->SetName(Popup ? std::wstring(C.Name) + L"P" : std::wstring(C.Name));
    It->SetCaption(C.Caption);
    auto Click = C.Click;
    // Ctrl+A and Ctrl+C stay with the focused control (the find box has its own); the others
    // work wherever the focus is.
    const bool Global = C.Shortcut && wcscmp(C.Shortcut, L"Ctrl+A") != 0 && wcscmp(C.Shortcut, L"Ctrl+C") != 0;
    // The popup copy shows the key but gets no action of its own, so each global key is bound
    // once, through the Edit menu's action; keys kept by the focused control get no action in
    // either menu.
    if (Global && !Popup) {
      It->SetAction(FTextActions->AddAction(
          C.Caption, [this, Click](TObject* S) { (this->*Click)(S); }, TextToShortCut(C.Shortcut)));
    } else {
      if (C.Shortcut) It->SetShortCut(TextToShortCut(C.Shortcut));
      It->OnClick = [this, Click](TObject* S) { (this->*Click)(S); };
    }
    Parent->Add(It);
  }
}

// Tags -1 and -2 stand for the two UTF-16 byte orders (SpTBXCodepageChosen sets big endian for
// -2), and tags from 0 up are indexes into ATEncodings. FCodepageTags maps each item to its tag so
// SpTBXCodepagePopup can set the check marks.
void TFrmViewer::BuildCodepageMenu() {
  auto AddChoice = [this](TTBCustomItem* Parent, const std::wstring& Caption, int Tag, bool Enabled) {
    auto* It = new TSpTBXItem(this);
    It->SetCaption(Caption);
    It->SetRadioItem(true);
    It->SetGroupIndex(1);
    It->SetEnabled(Enabled);
    FCodepageTags[It] = Tag;
    It->OnClick = [this, Tag](TObject*) { SpTBXCodepageChosen(Tag); };
    Parent->Add(It);
  };
  // All items share radio group 1, and an encoding that is not installed appears disabled.
  AddChoice(FSpTBXCodepage, ATUnicodeName(false), -1, true);
  AddChoice(FSpTBXCodepage, ATUnicodeName(true), -2, true);
  const auto& Table = ATEncodings();
  TSpTBXSubmenuItem* Group = nullptr;
  std::wstring GroupName;
  for (size_t i = 0; i < Table.size(); ++i) {
    const std::wstring G = Table[i].Group ? Table[i].Group : L"";
    TTBCustomItem* Parent = FSpTBXCodepage;
    if (!G.empty()) {
      // A new submenu starts whenever the group differs from the previous entry's: groups A, A, B,
      // A give three submenus, A, B and A again.
      if (!Group || G != GroupName) {
        Group = new TSpTBXSubmenuItem(this);
        Group->SetCaption(G);
        FSpTBXCodepage->Add(Group);
        GroupName = G;
      }
      Parent = Group;
    }
    AddChoice(Parent, Table[i].Name, static_cast<int>(i), ATEncodingAvailable(static_cast<int>(i)));
  }
}

// ---------------------------------------------------------------------------------------------
// What shows, the status bar, the menus
// ---------------------------------------------------------------------------------------------

IViewerSourceText* TFrmViewer::ShownSourceText() const {
  // Returns null when there is no source display, when it has no control, or when its control is
  // hidden; a loaded but hidden source view does not count.
  IViewerDisplay* D = Display(vdkSourceView);
  if (!D || !D->Control() || !D->Control()->Visible()) return nullptr;
  return D->SourceText();
}

bool TFrmViewer::TextViewShowing() const {
  // An empty file name means the text view has nothing loaded, whatever its mode.
  if (!FATViewer->Visible() || FATViewer->FileName().empty()) return false;
  switch (FATViewer->Mode()) {
    case vmodeText:
    case vmodeBinary:
    case vmodeHex:
    case vmodeUnicode:
    case vmodeRTF: return true;
    default: return false;
  }
}

// An index outside 0 to 4 returns an empty string.
std::wstring TFrmViewer::StatusText(int Index) const {
  return Index >= 0 && Index < 5 ? FStatusLabels[static_cast<size_t>(Index)]->Caption() : std::wstring();
}

// Only the top-level items of the File and Edit menus are searched, not the popup and not any
// submenu.
TTBCustomItem* TFrmViewer::MenuItem(const std::wstring& Name) const {
  for (TTBCustomItem* Menu : {static_cast<TTBCustomItem*>(FMenuFile), static_cast<TTBCustomItem*>(FMenuEdit)})
    for (int i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Name() == Name) return Menu->Items(i);
  return nullptr;
}

void TFrmViewer::SaveHexPosition() {
  if (!FATViewer->Visible()) return;
  // Negative values from the control are clamped to 0; nothing is stored while the text view is
  // hidden.
  FSavSelStart = std::max<std::int64_t>(FATViewer->SelStart(), 0);
  FSavSelLength = std::max<std::int64_t>(FATViewer->SelLength(), 0);
  FSavPos = std::max<std::int64_t>(FATViewer->PosOffset(), 0);
  UpdateStatusBar();
}

void TFrmViewer::SourceTextChanged() {
  if (IViewerSourceText* S = ShownSourceText()) {
    // The length is end minus start in source positions, also clamped at 0.
    FSavSelStart = std::max<std::intptr_t>(S->Send(scimsg::GetSelectionStart), 0);
    FSavSelLength = std::max<std::intptr_t>(S->Send(scimsg::GetSelectionEnd) - S->Send(scimsg::GetSelectionStart), 0);
    // The first character shown: the next mode opens the file at the same place.
    FSavPos = std::max<std::intptr_t>(S->Send(scimsg::PositionFromPoint, 0, 0), 0);
  }
  UpdateStatusBar();
}

// Fills the status bar from the shown source view if there is one, otherwise from the text view,
// and hides the panel when neither applies.
void TFrmViewer::UpdateStatusBar() {
  if (!FPnlStatusBars) return;
  std::wstring CpCaption = GetLangConstant(L"QZViewCodepage");
  std::int64_t P = 0, Row = 0, Column = 0, Sel = 0;
  if (IViewerSourceText* S = ShownSourceText()) {
    CpCaption += S->EncodingCaption();
    const auto Caret = S->Send(scimsg::GetCurrentPos);
    // The source view's positions count from 0, so 1 is added to offset, row and column for
    // display.
    P = Caret + 1;
    Row = S->Send(scimsg::LineFromPosition, static_cast<std::uintptr_t>(Caret)) + 1;
    Column = S->Send(scimsg::GetColumn, static_cast<std::uintptr_t>(Caret)) + 1;
    Sel = S->Send(scimsg::GetSelectionEnd) - S->Send(scimsg::GetSelectionStart);
    FStb1lbCodePage->SetCaption(CpCaption + L" ");
    FStb1lbCodePage->SetVisible(true);
    FSpTBXCodepage->SetVisible(false);
  } else if (TextViewShowing()) {
    TQZATBinHex* B = FATViewer->QZBinHex();
    P = B->CaretPositionOffset();
    Row = B->CaretRowNumber();
    Column = B->CaretColumnNumber();
    Sel = FATViewer->SelLength();
    // In Unicode mode the control counts bytes, so values are halved to characters: byte offset 10
    // becomes character 6, column 8 becomes 5, and a 7-byte selection becomes 3.
    if (FATViewer->Mode() == vmodeUnicode) {
      P = P / 2 + 1;
      Column = Column / 2 + 1;
      Sel /= 2;
    }
    // RTF mode has no code page to choose, so the menu is hidden there.
    FSpTBXCodepage->SetVisible(FATViewer->Mode() != vmodeRTF);
    FStb1lbCodePage->SetVisible(false);
    const std::wstring Name =
        FATViewer->Mode() == vmodeUnicode ? ATUnicodeName(B->UnicodeBigEndian()) : FATViewer->TextEncodingName();
    CpCaption += L" - " + Name;
  } else {
    // Returning here keeps the labels and the code-page caption from being changed while the bar
    // is hidden.
    FPnlStatusBars->SetVisible(false);
    return;
  }
  FSpTBXCodepage->SetCaption(CpCaption);
  const TViewerStatusTexts T = ViewerStatusTexts(Row, Column, P, Sel, FFileSize);
  const std::wstring* Texts[] = {&T.Row, &T.Column, &T.Offset, &T.SelLength, &T.FileSize};
  for (size_t i = 0; i < 5; ++i) FStatusLabels[i]->SetCaption(L"  " + *Texts[i] + L"  ");
  FPnlStatusBars->SetVisible(true);
}

void TFrmViewer::UpdateMenuStates() {
  if (!FMenuEdit) return;
  const bool Src = ShownSourceText() != nullptr;
  const bool Text = Src || TextViewShowing();
  if (TTBCustomItem* It = MenuItem(L"SpTBXMenuSaveSelectionAs")) It->SetEnabled(Text);
  FMenuEdit->SetEnabled(Text);
  FItNonVisible->SetEnabled(Text);
  FItWordWrap->SetEnabled(Text);
  FMenuExportHTML->SetEnabled(Src && !FFileDoesntExistButKeepIt);
  FItMinimap->SetEnabled(Src);
}

// Target is the control the popup opened on; null means the Edit menu, and the showing view is
// chosen instead.
void TFrmViewer::UpdateEditMenu(TControl* Target) {
  IViewerSourceText* Src = ShownSourceText();
  const bool Hex = TextViewShowing();
  // When both views could serve, the text view takes priority over the source view.
  if (!Target) Target = Hex ? static_cast<TControl*>(FATViewer) : Src ? Display(vdkSourceView)->Control() : nullptr;
  // Text-view states are used only when the target is the text view or its hex control and that
  // view is showing; otherwise the source view's states are used if it is shown.
  const bool OnText = Target && (Target == FATViewer || Target == FATViewer->BinHex()) && Hex;
  const bool OnSource = Src && !OnText;
  const bool HexMode = OnText && FATViewer->Mode() == vmodeHex;
  const bool Wide = OnText && FATViewer->Mode() == vmodeUnicode;
  std::int64_t Size = 0, SelStart = 0, SelLength = 0;
  if (OnText) {
    Size = FATViewer->FileSize();
    SelStart = FATViewer->SelStart();
    SelLength = FATViewer->SelLength();
  } else if (OnSource) {
    Size = Src->Send(scimsg::GetLength);
    SelStart = Src->Send(scimsg::GetSelectionStart);
    SelLength = Src->Send(scimsg::GetSelectionEnd) - SelStart;
  }
  const int CharSize = Wide ? 2 : 1;
  const bool N = Size >= CharSize;
  // In Unicode mode only whole characters count: in a 5-byte file a selection of 4 bytes from 0
  // already counts as all, so Select all is disabled; a 1-byte file has no character at all, so N
  // is false.
  const bool A = N && SelStart == 0 && SelLength >= Size / CharSize * CharSize;
  const bool S = SelLength > 0;
  for (TTBCustomItem* Menu :
       {static_cast<TTBCustomItem*>(FMenuEdit), static_cast<TTBCustomItem*>(FTextPopup->Items())}) {
    for (int i = 0; i < Menu->Count(); ++i) {
      TTBCustomItem* It = Menu->Items(i);
      std::wstring Name = It->Name();
      // Only popup names lose their trailing "P", so the same comparisons work for both menus.
      if (Menu != FMenuEdit && !Name.empty() && Name.back() == L'P') Name.pop_back();
      if (Name == L"SpTBXpopSelectAll")
        It->SetEnabled(N && !A);
      else if (Name == L"SpTBXpopCopy")
        It->SetEnabled(N && S);
      else if (Name == L"SpTBXpopCopyHexVal" || Name == L"SpTBXpopCopyHexaView") {
        // The two hex copies appear only in the text view's Hex or Unicode modes, and work only
        // with a selection.
        It->SetVisible(HexMode || Wide);
        It->SetEnabled(N && S);
      } else if (Name == L"SpTBXpopGoto") {
        It->SetVisible(N);
        It->SetEnabled(N);
      } else {
        It->SetEnabled(N);
      }
    }
  }
}

// Uses the source display's text object even when the view is hidden, so the lexer menu also
// appears while the text view shows the file.
void TFrmViewer::BuildFileLexersMenu() {
  if (!FLexersForFile) return;
  FLexersForFile->Clear();
  IViewerDisplay* D = Display(vdkSourceView);
  IViewerSourceText* S = D ? D->SourceText() : nullptr;
  if (!S) {
    FSpTBXLexers->SetVisible(false);
    return;
  }
  FSpTBXLexers->SetCaption(GetLangConstant(L"QZViewLexer") + L" - " + S->CurrentLanguage());
  // The lexer menu is shown while either view is showing; the caption still names the source
  // text's current language.
  FSpTBXLexers->SetVisible(ShownSourceText() != nullptr || TextViewShowing());
  const std::vector<std::wstring> Names = S->FileLexers();
  for (const std::wstring& Name : Names) {
    auto* It = new TSpTBXItem(this);
    It->SetCaption(Name);
    It->SetRadioItem(true);
    // A lexer is checked only while the source view is actually shown and the name matches its
    // current language.
    It->SetChecked(ShownSourceText() && Name == S->CurrentLanguage());
    It->OnClick = [this, Name](TObject*) { ForceLexer(Name); };
    FLexersForFile->Add(It);
  }
  // With no lexer for this file, a single "None" item is added; it selects no highlighting.
  if (Names.empty()) {
    auto* It = new TSpTBXItem(this);
    It->SetCaption(GetLangConstant(L"QZNone"));
    It->OnClick = [this](TObject*) { ForceLexer(L"null"); };
    FLexersForFile->Add(It);
  }
  // The full list is built once and tried again on later calls only as long as it is still empty.
  if (!FAllLexersBuilt) BuildAllLexersMenu();
}

// Groups consecutive names under their first letter in upper case; a letter that comes back after
// a different one gets a second submenu, and empty names are skipped.
void TFrmViewer::BuildAllLexersMenu() {
  IViewerDisplay* D = Display(vdkSourceView);
  IViewerSourceText* S = D ? D->SourceText() : nullptr;
  if (!S) return;
  FAllLexers->Clear();
  TSpTBXSubmenuItem* Group = nullptr;
  wchar_t Letter = 0;
  for (const std::wstring& Name : S->AllLexers()) {
    if (Name.empty()) continue;
    const wchar_t First = static_cast<wchar_t>(towupper(Name[0]));
    if (!Group || First != Letter) {
      Group = new TSpTBXSubmenuItem(this);
      Group->SetCaption(std::wstring(1, First));
      FAllLexers->Add(Group);
      Letter = First;
    }
    auto* It = new TSpTBXItem(this);
    It->SetCaption(Name);
    It->OnClick = [this, Name](TObject*) { ForceLexer(Name); };
    Group->Add(It);
  }
  // The menu counts as built only when at least one group was added, so a source text with no
  // lexers leaves it to be tried again.
  FAllLexersBuilt = FAllLexers->Count() > 0;
}

// Hooks a source text object only while its OnUpdateUI is empty, so each object gets the handler
// and the popup once, even across many refreshes.
void TFrmViewer::RefreshTextTools() {
  if (!FPnlStatusBars) return;
  if (IViewerDisplay* D = Display(vdkSourceView)) {
    if (IViewerSourceText* S = D->SourceText(); S && !S->OnUpdateUI) {
      S->OnUpdateUI = [this] { SourceTextChanged(); };
      if (auto* C = dynamic_cast<TWinControl*>(D->Control())) C->SetPopupMenu(FTextPopup);
    }
  }
  BuildFileLexersMenu();
  UpdateStatusBar();
  UpdateMenuStates();
}

// ---------------------------------------------------------------------------------------------
// Edit commands
// ---------------------------------------------------------------------------------------------

void TFrmViewer::SpTBXpopCopyClick(TObject*) {
  if (IViewerSourceText* S = ShownSourceText())
    S->Send(scimsg::Copy);
  else if (TextViewShowing())
    FATViewer->CopyToClipboard(false);
}

// In the source view this is an ordinary copy; only the text view copies hex values, through
// CopyToClipboard(true).
void TFrmViewer::SpTBXpopCopyHexValClick(TObject*) {
  if (IViewerSourceText* S = ShownSourceText())
    S->Send(scimsg::Copy);
  else if (TextViewShowing())
    FATViewer->CopyToClipboard(true);
}

// Copies the hex dump of the selection; it does nothing unless the hex control is in Hex or
// Unicode-hex mode and the selection is not empty.
void TFrmViewer::SpTBXpopCopyHexaViewClick(TObject*) {
  if (!TextViewShowing()) return;
  TATBinHex* B = FATViewer->BinHex();
  const bool Wide = B->Mode() == vbmodeUHex;
  if (B->Mode() != vbmodeHex && !Wide) return;
  if (FATViewer->SelLength() <= 0) return;
  const std::string Bytes = B->SelBytes(FATViewer->SelLength());
  const std::wstring Dump = HexViewDump(Bytes, FATViewer->SelStart(), Wide, B->UnicodeBigEndian(),
                                        ATEncodingCodePage(FATViewer->TextEncoding()));
  PutClipboardText(Handle(), Dump);
}

void TFrmViewer::SpTBXpopSelectAllClick(TObject*) {
  if (IViewerSourceText* S = ShownSourceText())
    S->Send(scimsg::SelectAll);
  else if (TextViewShowing())
    FATViewer->SelectAll();
  UpdateStatusBar();
}

// In the source view the selection runs from the start of the caret's line to the start of the
// next line, or to the end of the text on the last line: with 3 lines and the caret on the last
// one, it ends at GetLength.
void TFrmViewer::SpTBXPopSelectLineClick(TObject*) {
  if (IViewerSourceText* S = ShownSourceText()) {
    const auto Line = S->Send(scimsg::LineFromPosition, static_cast<std::uintptr_t>(S->Send(scimsg::GetCurrentPos)));
    S->Send(scimsg::SetSel,
            static_cast<std::uintptr_t>(S->Send(scimsg::PositionFromLine, static_cast<std::uintptr_t>(Line))),
            S->Send(scimsg::PositionFromLine, static_cast<std::uintptr_t>(Line + 1)) >= 0 &&
                    Line + 1 < S->Send(scimsg::GetLineCount)
                ? S->Send(scimsg::PositionFromLine, static_cast<std::uintptr_t>(Line + 1))
                : S->Send(scimsg::GetLength));
  } else if (TextViewShowing()) {
    FATViewer->QZBinHex()->SelectLine();
  }
  UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Go to
// ---------------------------------------------------------------------------------------------

bool TFrmViewer::GotoValue(int Mode, const std::wstring& Text) {
  // Modes 0 to 3 map directly to TGotoMode; any other value is treated as a line number.
  const TGotoMode M = Mode >= 0 && Mode <= 3 ? static_cast<TGotoMode>(Mode) : gmLine;
  std::int64_t V = 0;
  if (!ParseGotoValue(M, Text, V)) {
    if (M == gmHexOffset)
      ShowError(Replace1(GetLangConstant(L"QZListFindErrHexaCaption"), Text),
                GetLangConstant(L"QZListFindErrHexaTitle"));
    else
      ShowError(Replace1(GetLangConstant(L"QZErrNumericValueCaption"), Text),
                GetLangConstant(L"QZErrNumericValueTitle"));
    return false;
  }
  IViewerSourceText* S = ShownSourceText();
  const bool Unicode = !S && FATViewer->Mode() == vmodeUnicode;
  std::int64_t Size = 0;
  // Ranges are counted in lines for line mode and in characters otherwise; in Unicode mode a
  // 10-byte file gives offsets 1 to 5.
  if (S)
    Size = M == gmLine ? S->Send(scimsg::GetLineCount) : S->Send(scimsg::GetLength);
  else if (M == gmLine)
    Size = FATViewer->FileSize() + 1;  // no file has more lines than bytes + 1
  else
    Size = Unicode ? FATViewer->FileSize() / 2 : FATViewer->FileSize();
  if (!GotoValueInRange(M, V, Size)) {
    // An empty file still reports "1 and 1", because Size is raised to at least 1 for the message.
    const std::wstring Range =
        M == gmPercent ? L"0 and 100" : L"1 and " + std::to_wstring(std::max<std::int64_t>(Size, 1));
    ShowError(Text + L" is out of range: the value must lie between " + Range + L".",
              GetLangConstant(L"QZErrNumericValueTitle"));
    return false;
  }
  // The text view's lines are not counted ahead (a file may be GBs): a line past the last one
  // is found out by looking for it.
  if (!S && M == gmLine && !FATViewer->LineExists(V)) {
    ShowError(Text + L" is out of range: the file has fewer lines.", GetLangConstant(L"QZErrNumericValueTitle"));
    return false;
  }
  if (S) {
    switch (M) {
      case gmLine: S->Send(scimsg::GotoLine, static_cast<std::uintptr_t>(V - 1)); break;
      case gmPercent:
        // GotoLine counts from 0: 50% of 200 lines goes to index 100, and 100% would give 200, one
        // past the end, so 1 is taken off to reach the last line, index 199.
        S->Send(scimsg::GotoLine, static_cast<std::uintptr_t>(S->Send(scimsg::GetLineCount) * V / 100 -
                                                              (V == 100 && S->Send(scimsg::GetLineCount) > 0 ? 1 : 0)));
        break;
      // Offsets typed by the user count from 1, and the source view's positions count from 0.
      default: S->Send(scimsg::GotoPos, static_cast<std::uintptr_t>(V - 1)); break;
    }
  } else {
    switch (M) {
      case gmLine: FATViewer->SetPosLine(V); break;
      case gmPercent: FATViewer->SetPosPercent(static_cast<int>(V)); break;
      // The control counts from 1: 1 puts the caret before the first byte.
      default: FATViewer->SetPosOffset(GotoTextViewOffset(V, Unicode) + 1); break;
    }
  }
  // The mode is remembered only after a successful move, so the next dialog opens on it.
  if (TFrmViewerIni* I = ViewerIni()) I->ViGotoMode = M;
  UpdateStatusBar();
  return true;
}

namespace {

// "Go to": the mode, the value, OK and Cancel; OK closes only when Accept takes the value.
bool ShowGotoForm(HWND Owner, int& Mode, std::wstring& Text,
                  const std::function<bool(int, const std::wstring&)>& Accept) {
  // The form lives on the stack, and its controls are owned by it; Mode and Text are written back
  // only when OK is accepted.
  TForm F(nullptr);
  F.SetName(L"QZFrmGoto");
  F.SetCaption(L"Go to");
  F.SetBorderStyle(bsDialog);
  F.SetPosition(poOwnerFormCenter);
  F.SetClientWidth(260);
  F.SetClientHeight(96);
  (void)Owner;
  auto* Cb = new TComboBox(&F);
  Cb->SetName(L"cbGotoMode");
  Cb->SetParent(&F);
  Cb->SetStyle(csDropDownList);
  Cb->SetBounds(8, 8, 244, 24);
  for (const wchar_t* S : {L"Line", L"Percent", L"Offset", L"Hexadecimal Offset"}) Cb->Items().Add(S);
  // The list order Line, Percent, Offset, Hexadecimal Offset must match TGotoMode's values 0 to 3,
  // because the index is handed to GotoValue as the mode.
  Cb->SetItemIndex(Mode);
  auto* Ed = new TEdit(&F);
  Ed->SetName(L"edGotoValue");
  Ed->SetParent(&F);
  Ed->SetBounds(8, 36, 244, 22);
  Ed->SetText(Text);
  auto* Ok = new TButton(&F);
  Ok->SetParent(&F);
  Ok->SetCaption(L"&OK");
  Ok->SetDefault(true);
  Ok->SetBounds(96, 64, 75, 25);
  // Accept has already shown its error when it refuses, so focus returns to the value box and the
  // dialog stays open.
  Ok->OnClick = [&](TObject*) {
    if (Accept(Cb->ItemIndex(), Ed->Text())) {
      Mode = Cb->ItemIndex();
      Text = Ed->Text();
      F.SetModalResult(mrOk);
    } else {
      Ed->SetFocus();
    }
  };
  auto* Cancel = new TButton(&F);
  Cancel->SetParent(&F);
  Cancel->SetCaption(L"&Cancel");
  Cancel->SetCancel(true);
  Cancel->ModalResult = mrCancel;
  Cancel->SetBounds(177, 64, 75, 25);
  F.OnShow = [Cb](TObject*) {
    if (Cb->CanFocus()) Cb->SetFocus();
  };
  // Laid out for the 9-point interface font: another size grows or shrinks it with its text.
  ApplyInterfaceFont(&F, GlobalSettings::General::GUIFontUseSystem, GUIFontName, 0);
  // Scales by the font size over 9 at 96 dpi only: a 12-point font makes the form 12/9, a third
  // larger.
  if (GUIFontSize > 0 && GUIFontSize != 9 && Screen.PixelsPerInch() == 96) F.ScaleBy(GUIFontSize, 9);
  ApplyThemeToControls(&F);
  return F.ShowModal() == mrOk;
}

}  // namespace

// With neither view showing there is nothing to go to, so it only beeps.
void TFrmViewer::SpTBXpopGotoClick(TObject*) {
  if (!ShownSourceText() && !TextViewShowing()) {
    TaskMessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  // A stored mode outside 0 to 3 falls back to line mode, and the value box always starts at "1".
  int Mode = ViewerIni() ? ViewerIni()->ViGotoMode : 0;
  if (Mode > 3 || Mode < 0) Mode = 0;
  std::wstring Text = L"1";
  auto Accept = [this](int M, const std::wstring& T) { return GotoValue(M, T); };
  // When OnGotoDialog is set it replaces the built-in form but uses the same Accept, so the same
  // checks and moves apply.
  if (OnGotoDialog)
    OnGotoDialog(Mode, Text, Accept);
  else
    ShowGotoForm(HandleAllocated() ? Handle() : nullptr, Mode, Text, Accept);
}

// ---------------------------------------------------------------------------------------------
// Code pages and lexers
// ---------------------------------------------------------------------------------------------

void TFrmViewer::SpTBXCodepagePopup() {
  // In Unicode mode only the two UTF-16 choices are visible; otherwise they are hidden and the
  // code pages and group submenus show.
  const bool Wide = FATViewer->Mode() == vmodeUnicode;
  const int Current = FATViewer->TextEncoding();
  const std::wstring Name =
      Wide ? ATUnicodeName(FATViewer->BinHex()->UnicodeBigEndian()) : FATViewer->TextEncodingName();
  for (int i = 0; i < FSpTBXCodepage->Count(); ++i) {
    TTBCustomItem* It = FSpTBXCodepage->Items(i);
    // Submenus are tested first, so the tag map is never read for them.
    const bool Utf16 = !It->IsSubmenu() && FCodepageTags[It] < 0;
    It->SetVisible(Wide == Utf16);
    if (It->IsSubmenu()) {
      // Inside groups the check goes by tag against the current encoding; at top level it goes by
      // caption against the shown encoding's name.
      for (int j = 0; j < It->Count(); ++j) It->Items(j)->SetChecked(FCodepageTags[It->Items(j)] == Current);
    } else {
      It->SetChecked(It->Caption() == Name);
    }
  }
}

void TFrmViewer::SpTBXCodepageChosen(int Tag) {
  // The two UTF-16 tags change only the byte order; the code page is left as it is.
  if (Tag == -1 || Tag == -2) {
    FATViewer->BinHex()->SetUnicodeBigEndian(Tag == -2);
  } else {
    // A tag outside the table is ignored without a message.
    if (Tag < 0 || Tag >= static_cast<int>(ATEncodings().size())) return;
    if (!ATEncodingAvailable(Tag)) {
      ShowError(L"The code page " + std::wstring(ATEncodings()[static_cast<size_t>(Tag)].Name) +
                    L" is not installed on this system: the text is shown as before.",
                GetLangConstant(L"QZViewCodepage"));
      return;
    }
    FATViewer->SetTextEncoding(Tag);
  }
  // Repaints with the new encoding and refreshes the frame's state.
  FATViewer->Invalidate();
  RefreshViewerState();
}

// The forced name lives in FForceLexer and FForceLexerName only during the mode switch below.
void TFrmViewer::ForceLexer(const std::wstring& Name) {
  FForceLexer = true;
  FForceLexerName = Name;
  // The destructor clears the forced name and refreshes the frame when this function returns, on
  // every return path and also when an exception is thrown.
  struct TReset {
    TFrmViewer* F;
    ~TReset() {
      F->FForceLexer = false;
      F->FForceLexerName.clear();
      F->RefreshViewerState();
    }
  } Reset{this};
  IViewerSourceText* S = ShownSourceText();
  // A real lexer name, or no shown source view, goes through Text mode; "null" or an empty name
  // with the source view shown picks Unicode mode for UTF-16 text and Text mode for the rest.
  if ((Name != L"null" && !Name.empty()) || !S)
    TBXItModeTextClick(nullptr);
  else if (S->EncodingIsUTF16())
    TBXItModeUnicodeClick(nullptr);
  else
    TBXItModeTextClick(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Open, save, export
// ---------------------------------------------------------------------------------------------

void TFrmViewer::SpTBXMenuOpenClick(TObject*) {
  // OnOpenDialog, when set, replaces the file dialog and returning false cancels.
  std::vector<std::wstring> Files;
  if (OnOpenDialog) {
    if (!OnOpenDialog(Files)) return;
  } else {
    TOpenDialog D(nullptr);
    D.InitialDir = ExtractFilePath(FLongFilePath);
    D.FileName = ExtractFileName(FLongFilePath);
    D.Filter = GetLangConstant(L"QZDialogFiltersAllFiles") + L"|*.*";
    D.Options |= ofAllowMultiSelect;
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(HandleAllocated() ? Handle() : nullptr)) return;
    Files = D.Files;
    // If the dialog's list comes back empty, the single FileName is used instead.
    if (Files.empty()) Files.push_back(D.FileName);
  }
  auto* L = new TStringList();
  for (const auto& F : Files) L->Add(F);
  OpenFileList(L, false, true);
}

namespace {

// Seam, when set, replaces the dialog. FileName is both the suggestion, giving the folder and
// name, and the result.
bool AskFileName(TFrmViewer& F, const std::function<bool(std::wstring&, bool)>& Seam, std::wstring& FileName, bool Html,
                 const std::wstring& Filter, int FilterIndex) {
  if (Seam) return Seam(FileName, Html);
  TSaveDialog D(nullptr);
  // The question about an existing file is asked on the name really written.
  D.Options &= ~static_cast<TOpenOptions>(ofOverwritePrompt);
  D.InitialDir = ExtractFilePath(FileName);
  D.FileName = ExtractFileName(FileName);
  D.Filter = Filter;
  D.FilterIndex = FilterIndex;
  if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
  if (!D.Execute(F.HandleAllocated() ? F.Handle() : nullptr)) return false;
  FileName = D.FileName;
  return true;
}

bool MayReplace(const std::wstring& Target) {
  // A name that does not exist yet passes without a question.
  return !FileExists(Target) || ShowTaskMessageBox(Target + L"\r\nThis file already exists. Do you want to replace it?",
                                                   MB_YESNO | MB_ICONWARNING) == IDYES;
}

void SaveFailed(const std::wstring& Target) {
  // The message is built from GetLastError, so callers must leave the failing call's error code in
  // place until this runs.
  ShowError(L"The file could not be written:\r\n" + Target + L"\r\n" + GetSystemErrorText(GetLastError()),
            GetLangConstant(L"QZUnexpectedError"));
}

}  // namespace

void TFrmViewer::SpTBXMenuSaveAsClick(TObject*) {
  // A file that is kept in view but no longer exists on disk cannot be copied, so nothing happens.
  if (FLongFilePath.empty() || FFileDoesntExistButKeepIt) return;
  std::wstring Filter = GetLangConstant(L"QZDialogFiltersAllFiles") + L"|*.*";
  // Filter index 1, all files, stays selected; the language's own filter is added as a second
  // choice when a lexer is active.
  if (IViewerSourceText* S = ShownSourceText(); S && S->CurrentLanguage() != L"null")
    Filter += L"|" + S->CurrentLanguage() + L" (" + S->LanguageExtensions() + L")|" + S->LanguageExtensions();
  std::wstring Name = FLongFilePath;
  if (!AskFileName(*this, OnSaveDialog, Name, false, Filter, 1)) return;
  SaveFileAs(Name);
}

// Saves by copying the file on disk, not the view's content. Returns true, without copying, when
// the target already is that file.
bool TFrmViewer::SaveFileAs(std::wstring FileName) {
  if (FileName.empty() || FLongFilePath.empty()) return false;
  // A name typed without an extension takes the source's extension: "copy" for "a.txt" becomes
  // "copy.txt".
  if (ExtractFileExt(FileName).empty() && !ExtractFileExt(FLongFilePath).empty())
    FileName += ExtractFileExt(FLongFilePath);
  // Names are compared after expansion and without regard to case.
  if (_wcsicmp(ExpandFileName(FileName).c_str(), ExpandFileName(FLongFilePath).c_str()) == 0)
    return true;  // already there
  if (!MayReplace(FileName)) return false;
  // Copied beside the target under a temporary name that takes the target's only once whole.
  const std::wstring Source = FLongFilePath;
  const std::wstring Part = FileName + L".qzpart";
  // FALSE lets the copy overwrite a leftover part file; the move then replaces the target only
  // once the copy is whole, and writes through before returning.
  if (!CopyFileW(Source.c_str(), Part.c_str(), FALSE) ||
      !MoveFileExW(Part.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD E = GetLastError();
    // The part file is removed, and the copy's or move's error code is restored, so SaveFailed
    // reports the first error rather than the delete's.
    DeleteFileW(Part.c_str());
    SetLastError(E);
    SaveFailed(FileName);
    return false;
  }
  return true;
}

void TFrmViewer::SpTBXMenuSaveSelectionAsClick(TObject*) {
  if (!ShownSourceText() && !TextViewShowing()) {
    ShowTaskMessageBox(GetLangConstant(L"QZViewErrUnsupportedFormat"), MB_ICONERROR);
    return;
  }
  std::wstring Name = FLongFilePath;
  if (!AskFileName(*this, OnSaveDialog, Name, false, GetLangConstant(L"QZDialogFiltersAllFiles") + L"|*.*", 1)) return;
  SaveSelectionTo(Name);
}

// Writes the current selection's bytes, not the file: the source view's selected bytes, with a
// byte order mark when the text is UTF-8.
bool TFrmViewer::SaveSelectionTo(const std::wstring& FileName) {
  std::string Bytes;
  if (IViewerSourceText* S = ShownSourceText()) {
    Bytes = S->SelectedBytes();
    if (S->EncodingIsUTF8()) Bytes = WithByteOrderMark(Bytes, "\xEF\xBB\xBF");
  } else if (TextViewShowing()) {
    TATBinHex* B = FATViewer->BinHex();
    const std::int64_t Len = FATViewer->SelLength();
    // Unicode mode writes the selection as wide characters, 2 bytes each, with a byte order mark;
    // RTF mode also gets a mark, and the other modes write raw bytes.
    if (FATViewer->Mode() == vmodeUnicode) {
      const std::wstring W = B->SelText(Len);
      Bytes.assign(reinterpret_cast<const char*>(W.data()), W.size() * sizeof(wchar_t));
      Bytes = WithByteOrderMark(Bytes, "\xFF\xFE");
    } else {
      Bytes = B->SelBytes(Len);
      if (FATViewer->Mode() == vmodeRTF) Bytes = WithByteOrderMark(Bytes, "\xEF\xBB\xBF");
    }
  } else {
    ShowTaskMessageBox(GetLangConstant(L"QZViewErrUnsupportedFormat"), MB_ICONERROR);
    return false;
  }
  if (!MayReplace(FileName)) return false;
  if (!WriteFileReplacing(FileName, Bytes)) {
    SaveFailed(FileName);
    return false;
  }
  return true;
}

void TFrmViewer::SpTBXMenuExportHTMLClick(TObject*) {
  if (!ShownSourceText()) return;
  // The suggested name adds ".html" to the full name, so "a.cpp" becomes "a.cpp.html"; filter
  // index 2 selects HTML files.
  std::wstring Name = FLongFilePath + L".html";
  const std::wstring Filter = GetLangConstant(L"QZDialogFiltersAllFiles") + L"|*.*|" +
                              GetLangConstant(L"QZDialogFiltersHTMLFiles") + L" (*.html)|*.html";
  if (!AskFileName(*this, OnSaveDialog, Name, true, Filter, 2)) return;
  ExportHTMLTo(Name);
}

bool TFrmViewer::ExportHTMLTo(const std::wstring& FileName) {
  IViewerSourceText* S = ShownSourceText();
  if (!S) return false;
  if (!MayReplace(FileName)) return false;
  // The export is given the source file's name without its folder.
  if (!S->ExportHTML(FileName, ExtractFileName(FLongFilePath))) {
    SaveFailed(FileName);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Toolbar toggles
// ---------------------------------------------------------------------------------------------

void TFrmViewer::TBXItNonVisibleCharClick(TObject*) {
  // Stores the setting and applies it to the source text even while that view is hidden, so it is
  // already in effect when the view is shown.
  if (TFrmViewerIni* I = ViewerIni()) I->ViTextPrintNonVisible = FItNonVisible->Checked();
  if (IViewerDisplay* D = Display(vdkSourceView))
    if (IViewerSourceText* S = D->SourceText()) S->SetShowNonPrintable(FItNonVisible->Checked());
  UpdateViewerSettings();
}

void TFrmViewer::TBXItWordWrapClick(TObject*) {
  if (TFrmViewerIni* I = ViewerIni()) I->ViTextWrap = FItWordWrap->Checked();
  if (IViewerDisplay* D = Display(vdkSourceView))
    if (IViewerSourceText* S = D->SourceText()) S->SetWrap(FItWordWrap->Checked());
  UpdateViewerSettings();
}

void TFrmViewer::TBXItShowMinimapOnCodeClick(TObject*) {
  if (TFrmViewerIni* I = ViewerIni()) I->ViShowMinimapOnCodeView = FItMinimap->Checked();
  // Unlike the other two toggles, the minimap is applied only to a shown source view.
  if (IViewerSourceText* S = ShownSourceText()) S->SetMinimapVisible(FItMinimap->Checked());
}

// ---------------------------------------------------------------------------------------------
// The search bar
// ---------------------------------------------------------------------------------------------

void TFrmViewer::CreateSearchBar() {
  // The find box sits on the bar's toolbar beside the buttons, so that the bar is one row as
  // high as its tallest part at any scale and skin (a box beside a dock that takes the top of a
  // fixed-height panel got what the dock left: nothing).
  FPnlSearch = new TPanel(this);
  FPnlSearch->SetName(L"pnlSearch");
  FPnlSearch->SetParent(this);
  FPnlSearch->SetAlign(alBottom);
  FPnlSearch->SetBevelOuter(bvNone);
  FPnlSearch->SetCaption(L"");
  // The starting height is replaced by the dock's own once it is laid out, in OnResize and when
  // the bar opens.
  FPnlSearch->SetHeight(28);
  FPnlSearch->SetVisible(false);
  FSearchDock = new TSpTBXDock(this);
  FSearchDock->SetName(L"SpTBXDockSearch");
  FSearchDock->SetParent(FPnlSearch);
  FSearchDock->SetPosition(dpTop);
  FSearchDock->AllowDrag = false;
  auto* Tb = new TSpTBXToolbar(this);
  Tb->SetName(L"SpTBXTbSearch");
  Tb->SetCaption(L"Search");
  Tb->SetShowCaptions(true);
  Tb->SetShowGrip(false);
  Tb->SetParent(FSearchDock);
  FCbFindValue = new TComboBox(this);
  FCbFindValue->SetName(L"cbFindValue");
  FCbFindValue->SetWidth(260);
  FCbFindValue->SetHint(L"Write the expression you want to search");
  FCbFindValue->SetDropDownCount(20);
  FCbFindValue->OnChange = [this](TObject*) {
    // FSettingFindBox is raised while the code itself sets the box's text, so those changes do not
    // reach the search as typed input.
    if (FSettingFindBox) return;
    LastSearchContent = FCbFindValue->Text();
    ViewerSearch().SetSearchValue(LastSearchContent);
  };
  FCbFindValue->OnKeyPress = [this](TObject*, wchar_t& Key) {
    // Enter searches forward and Escape closes the bar; the key is cleared so the box does not
    // handle it as well.
    if (Key == 13 || Key == 10) {
      Key = 0;
      FindBoxKey(true);
    } else if (Key == 27) {
      Key = 0;
      FindBoxKey(false);
    }
  };
  auto* BoxItem = new TTBControlItem(this);
  BoxItem->SetName(L"tbiFindValue");
  BoxItem->SetControl(FCbFindValue);
  Tb->Items()->Add(BoxItem);
  auto Button = [this, Tb](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, TNotifyEvent Click) {
    auto* It = new TSpTBXItem(this);
    It->SetName(Name);
    It->SetCaption(Caption);
    It->SetHint(Hint);
    It->OnClick = Click;
    Tb->Items()->Add(It);
    return It;
  };
  Button(L"btnFindPrev", L"", L"Find previous occurence", [this](TObject* S) { SpTBXpopFindPrevClick(S); })->Glyph =
      sgArrowUp;
  Button(L"btnFindNext", L"", L"Find next occurence", [this](TObject* S) { SpTBXpopFindNextClick(S); })->Glyph =
      sgArrowDown;
  static const wchar_t* const Options[4][2] = {{L"btnFindHexa", L"Hexadecimal"},
                                               {L"btnFindHighlightAll", L"Highlight all"},
                                               {L"btnFindMatchCase", L"Match case"},
                                               {L"btnFindWholeWord", L"Whole word"}};
  // FFindOptions indexes 0 to 3 are hexadecimal, highlight all, match case and whole word, the
  // same order as FindOptionClick's cases and the check marks in SpTBXpopFindClick.
  for (int i = 0; i < 4; ++i) {
    FFindOptions[static_cast<size_t>(i)] =
        Button(Options[i][0], Options[i][1], Options[i][1], [this, i](TObject*) { FindOptionClick(i); });
  }
  Button(L"btnFindDone", L"", L"Close the search pane", [this](TObject* S) { btnFindDoneClick(S); })->Glyph = sgClose;
  // The bar is as high as its toolbar row, whatever the scale and the skin's item heights.
  FSearchDock->OnResize = [this](TObject*) {
    if (FSearchDock->Height() > 0 && FPnlSearch->Height() != FSearchDock->Height())
      FPnlSearch->SetHeight(FSearchDock->Height());
  };
  // Enter in the text view or the source view's editor steps to the next match while the bar is open.
  FTextActions->AddAction(
      L"ActFindNextOnKeyEnter",
      [this](TObject*) {
        if (FPnlSearch->Visible() && !Trim(FCbFindValue->Text()).empty()) FindBoxKey(true);
      },
      0);
}

// Opens the bar on whichever view is showing and searches once; it does nothing when neither view
// shows.
void TFrmViewer::SpTBXpopFindClick(TObject* Sender) {
  TQZViewerSearch& Search = ViewerSearch();
  if (IViewerSourceText* S = ShownSourceText())
    Search.SetViewerObject(S);
  else if (TextViewShowing())
    Search.SetViewerObject(FATViewer);
  else
    return;
  if (FSearchDock->Height() > 0) FPnlSearch->SetHeight(FSearchDock->Height());
  FPnlSearch->SetVisible(true);
  if (FCbFindValue->CanFocus()) FCbFindValue->SetFocus();
  // Opened from a menu or key, with a Sender, the search starts empty; opened by code with a null
  // Sender, the last search text is reused.
  Search.OnFindResultFeedback = nullptr;  // the options below restart quietly
  // The options are set on a search that is not yet initialised: no step runs before Init.
  Search.SetSearchValue(Sender ? std::wstring() : LastSearchContent);
  Search.SetCaseSensitive(LastSearchCaseSensitive);
  Search.SetWholeWordOnly(LastSearchWholeWord);
  // Hexadecimal mode stays on only when the value, or the last text if the value is empty, is a
  // valid hex expression.
  LastSearchHexa =
      LastSearchHexa && IsValidHexExpression(Search.SearchValue().empty() ? LastSearchContent : Search.SearchValue());
  Search.SetValueIsHexa(LastSearchHexa);
  Search.SetHighlightAll(LastSearchHighlightAll && HighlightAllAllowed(FFileSize));
  // When the accent colour is the system highlight colour, matches get a fixed colour instead, so
  // they differ from the selection.
  Search.HighlightColor = ColorAccent == clHighlight ? TColor(0x00FFFF) : ColorAccent;
  Search.Init();
  // The box is filled while FSettingFindBox is raised, so OnChange does not send the value back to
  // the search.
  FSettingFindBox = true;
  FCbFindValue->SetText(Search.SearchValue());
  FSettingFindBox = false;
  LastSearchContent = Search.SearchValue();
  FFindOptions[0]->SetChecked(Search.ValueIsHexa());
  FFindOptions[1]->SetChecked(Search.HighlightAll());
  FFindOptions[2]->SetChecked(Search.CaseSensitive());
  FFindOptions[3]->SetChecked(Search.WholeWordOnly());
  Search.OnFindResultFeedback = [this](bool Found, bool Wrapped) { FindResultFeedback(Found, Wrapped); };
  // The bar is now visible, so this step searches instead of reopening the bar.
  SpTBXpopFindNextClick(nullptr);
}

void TFrmViewer::SpTBXpopFindNextClick(TObject*) {
  // With the bar closed, find-next opens it and keeps the last search text; SpTBXpopFindClick then
  // runs this step itself.
  if (!FPnlSearch->Visible()) {
    SpTBXpopFindClick(nullptr);
    return;
  }
  TQZViewerSearch& Search = ViewerSearch();
  if (!Search.HasViewerObject()) return;
  // The source view gives its caret; the text view's offset counts from 1, so 1 is taken off and
  // the result is clamped at 0.
  if (IViewerSourceText* S = Search.SourceViewer())
    Search.ViewerObjectCurrentPosition = S->Send(scimsg::GetCurrentPos);
  else
    Search.ViewerObjectCurrentPosition = std::max<std::int64_t>(FATViewer->PosOffset() - 1, 0);  // the caret
  Search.SearchNext();
  // The history list is updated and the box reset only for a value that is not blank.
  if (!Trim(Search.SearchValue()).empty()) {
    TStringList History;
    AddContentSearchString(FCbFindValue->Text(), &History);
    FSettingFindBox = true;
    FCbFindValue->Items().Assign(History);
    FCbFindValue->SetText(Search.SearchValue());
    FSettingFindBox = false;
  }
  UpdateStatusBar();
}

void TFrmViewer::SpTBXpopFindPrevClick(TObject*) {
  TQZViewerSearch& Search = ViewerSearch();
  if (!Search.HasViewerObject()) return;
  if (IViewerSourceText* S = Search.SourceViewer())
    Search.ViewerObjectCurrentPosition = S->Send(scimsg::GetCurrentPos);
  else
    Search.ViewerObjectCurrentPosition = std::max<std::int64_t>(FATViewer->PosOffset() - 1, 0);
  Search.SearchPrev();
  UpdateStatusBar();
}

void TFrmViewer::FindOptionClick(int Which) {
  TTBCustomItem* It = FFindOptions[static_cast<size_t>(Which)];
  // The option buttons are not AutoCheck, so the check is flipped here and the new state goes to
  // both the search and the remembered option.
  const bool On = !It->Checked();
  It->SetChecked(On);
  TQZViewerSearch& Search = ViewerSearch();
  switch (Which) {
    case 0:
      LastSearchHexa = On;
      Search.SetValueIsHexa(On);
      break;
    case 1:
      LastSearchHighlightAll = On;
      Search.SetHighlightAll(On);
      break;
    case 2:
      LastSearchCaseSensitive = On;
      Search.SetCaseSensitive(On);
      break;
    default:
      LastSearchWholeWord = On;
      Search.SetWholeWordOnly(On);
      break;
  }
  UpdateStatusBar();
}

void TFrmViewer::FindBoxKey(bool Enter) {
  // The focus may be in the combo box's inner edit control, whose parent window is the combo box
  // itself.
  const bool BoxFocused = FCbFindValue->Focused() || (GetFocus() && GetParent(GetFocus()) == FCbFindValue->Handle());
  if (Enter)
    SpTBXpopFindNextClick(nullptr);
  else
    btnFindDoneClick(nullptr);
  // After Enter in the find box, the focus moves to the view that shows the match; Enter pressed
  // elsewhere leaves the focus where it was.
  if (Enter && BoxFocused) {
    if (IViewerSourceText* S = ShownSourceText())
      ::SetFocus(S->EditorWindow());
    else if (FATViewer->BinHex()->CanFocus())
      FATViewer->BinHex()->SetFocus();
  }
}

// Stores the options in the ini, then clears the value and the highlights before hiding the bar
// and closing the search, and gives the focus back to the showing view.
void TFrmViewer::btnFindDoneClick(TObject*) {
  if (!FPnlSearch || !FPnlSearch->Visible()) return;
  TQZViewerSearch& Search = ViewerSearch();
  LastSearchContent = Search.SearchValue();
  if (TFrmViewerIni* I = ViewerIni()) {
    I->ViFindCaseSensitive = LastSearchCaseSensitive;
    I->ViFindWholeWord = LastSearchWholeWord;
    I->ViFindHexa = LastSearchHexa;
    I->ViFindHighlightAll = LastSearchHighlightAll;
  }
  Search.OnFindResultFeedback = nullptr;
  Search.SetSearchValue(std::wstring());
  Search.SetHighlightAll(false);
  FPnlSearch->SetVisible(false);
  Search.CloseSearch();
  if (IViewerSourceText* S = ShownSourceText())
    ::SetFocus(S->EditorWindow());
  else if (FATViewer->Visible() && FATViewer->BinHex()->CanFocus())
    FATViewer->BinHex()->SetFocus();
}

// A wrap or a miss flashes the caption, through OnFlashCaption if it is set; a miss also colours
// the find box, and a hit restores its normal colours.
void TFrmViewer::FindResultFeedback(bool Found, bool Wrapped) {
  if (Wrapped || !Found) {
    if (OnFlashCaption)
      OnFlashCaption();
    else if (HandleAllocated())
      FlashWindowCaption(GetAncestor(Handle(), GA_ROOT), 2);
  }
  if (Found) {
    FCbFindValue->SetColor(ColorBackGround);
    FCbFindValue->Font().SetColor(ColorForeGround);
  } else {
    // Without an ini the built-in fail colour is used, and the text colour is derived from
    // whichever fail colour applies.
    const TColor Fail = ViewerIni() ? ViewerIni()->ViFindFailColor : TColor(0x00FF9999);
    FCbFindValue->SetColor(Fail);
    FCbFindValue->Font().SetColor(FindFailTextColor(Fail));
  }
}
