// The launcher bar's context menu and its commands.
#include "app/appbar/uAppBarMenu.h"

#include "app/appbar/clsQZAppsFolder.h"
#include "app/appbar/frmAppBarParams.h"
#include "app/appbar/uResolveAUMIPaths.h"

#include "foundation/lang/DKLang.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"

// The menu and all its items are owned by Owner. Each click handler calls back into this object
// through a captured this, so this object has to stay alive as long as the menu can be clicked.
TAppBarMenu::TAppBarMenu(TComponent* Owner, TBasicAction* BigIcons) : FBigIcons(BigIcons) {
  PopupAppBar = new TSpTBXPopupMenu(Owner);
  PopupAppBar->SetName(L"PopupAppBar");
  // -1 means no entry under the mouse, so commands run before the first pop-up act on the bar as a
  // whole.
  PopupAppBar->Tag = -1;
  auto Add = [&](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, std::function<void()> Run) {
    auto* It = new TSpTBXItem(Owner);
    It->SetName(Name);
    It->SetCaption(Caption);
    It->SetHint(Hint);
    // An item built without a handler, like the big-icons one, gets no click handler here.
    if (Run) It->OnClick = [Run](TObject*) { Run(); };
    PopupAppBar->Items()->Add(It);
    return It;
  };
  auto Separator = [&] { PopupAppBar->Items()->Add(new TSpTBXSeparatorItem(Owner)); };
  AppBarLaunch = Add(L"AppBarLaunch", L"Run", L"Run the target item of this application shortcut",
                     [this] { AppBarLaunchClick(); });
  AppBarRunAs = Add(L"AppBarRunAs", L"Run As",
                    L"Run the target item of this application shortcut with a system prompt for other credentials",
                    [this] { AppBarRunAsClick(); });
  Separator();
  AppBarAddseparator = Add(L"AppBarAddseparator", L"Add separator", L"Add a button separator before this item",
                           [this] { AppBarAddseparatorClick(); });
  AppBarAddPrograms = Add(L"AppBarAddPrograms", L"Add Programs",
                          L"Open a dialog box allowing to choose an item to add as shortcut in the Application Bar",
                          [this] { AppBarAddProgramsClick(); });
  AppBarGotoAppDir =
      Add(L"AppBarGotoAppDir", L"Go to it",
          L"Open in the focused pane the path of the target of this application shortcut and focus the item",
          [this] { AppBarGotoAppDirClick(); });
  AppBarDeletebutton =
      Add(L"AppBarDeletebutton", L"Remove button", L"Remove the application shortcut from the Application Bar",
          [this] { AppBarDeletebuttonClick(); });
  AppBarDeleteAllbuttons =
      Add(L"AppBarDeleteAllbuttons", L"Remove all buttons",
          L"Remove all application shortcuts from the Application Bar", [this] { AppBarDeleteAllbuttonsClick(); });
  Separator();
  AppBarBigIcons = Add(L"AppBarBigIcons", L"Display big icons in AppBar", L"", nullptr);
  // When an action is given, it drives the big-icons item; without one the item does nothing when
  // clicked.
  if (BigIcons) AppBarBigIcons->SetAction(BigIcons);
  AppBarProperties = Add(L"AppBarProperties", L"Properties", L"Show the properties of the Application Bar",
                         [this] { AppBarPropertiesClick(); });
}

TAppBarMenu::~TAppBarMenu() {
  // The editor goes first because it uses the apps folder and link map that are freed next.
  FEditor.reset();
  // The apps folder and the Start menu's links serve only the chooser, which is gone now: their
  // shell objects are released while COM is still up.
  TQZAppsFolder::FreeInstance();
  FreeStartMenuLinkMap();
}

TformAppBarParams& TAppBarMenu::Editor() {
  // A null owner leaves the form's lifetime to FEditor alone, and it is kept for later openings.
  if (!FEditor) FEditor = std::make_unique<TformAppBarParams>(nullptr, FBigIcons);
  return *FEditor;
}

void TAppBarMenu::AppBarPropertiesClick() {
  if (!AppBarMngr) return;
  TformAppBarParams& E = Editor();
  E.AppBarMngr = AppBarMngr;
  // Over empty bar space (Tag -1) the first entry is preselected.
  E.PreSelectedItem = Tag() < 0 ? 0 : Tag();
  E.ShowModal();
}

void TAppBarMenu::AppBarAddProgramsClick() {
  if (!AppBarMngr) return;
  TformAppBarParams& E = Editor();
  E.AppBarMngr = AppBarMngr;
  // Runs the editor's chooser handler without showing the editor itself. The manager is set first
  // because that handler adds to it.
  E.AppBarAddProgramsClick();
}

int TAppBarMenu::Tag() const { return static_cast<int>(PopupAppBar->Tag); }

void TAppBarMenu::TBXBarContextPopup(TAppBar& Bar, POINT MousePos, bool& Handled) {
  // A toolbar that already has a pop-up menu keeps it.
  if (TSpTBXToolbar* T = Bar.Toolbar(); T && !T->PopupMenu()) T->SetPopupMenu(PopupAppBar);
  TTBCustomItem* Root = PopupAppBar->Items();
  // The branches below only hide items, so everything is shown again first. Otherwise items hidden
  // over a separator would stay hidden at the next pop-up over a program.
  for (int i = 0; i < Root->Count(); ++i) Root->Items(i)->SetVisible(true);
  const int Index = Bar.Toolbar() ? Bar.IndexOfItem(Bar.Toolbar()->ItemAtPos(MousePos.x, MousePos.y)) : -1;
  // Over a separator, only its removal (captioned to say so), Add Programs, Remove all, big icons
  // and Properties stay.
  if (Index >= 0 && Bar.Items(Index)->IsSeparator()) {
    AppBarAddseparator->SetVisible(false);
    AppBarGotoAppDir->SetVisible(false);
    AppBarLaunch->SetVisible(false);
    AppBarRunAs->SetVisible(false);
    AppBarDeletebutton->SetCaption(GetLangConstant(L"frmAppBarRemSeparator"));
    AppBarGotoAppDir->SetHint(L"");
  } else if (Index >= 0) {
    AppBarDeletebutton->SetCaption(GetLangConstant(L"frmAppBarRemButton"));
    AppBarGotoAppDir->SetHint(Bar.Items(Index)->Path);
    // Run As is offered only for entries marked as executable.
    AppBarRunAs->SetVisible(Bar.Items(Index)->IsExecutable);
  }
  // Over empty space, or with no toolbar, no single entry is targeted. Add separator then appends
  // at the end of the bar.
  if (Index < 0) {
    PopupAppBar->Tag = -1;
    AppBarGotoAppDir->SetVisible(false);
    AppBarLaunch->SetVisible(false);
    AppBarRunAs->SetVisible(false);
    AppBarDeletebutton->SetVisible(false);
  } else {
    PopupAppBar->Tag = Index;
  }
  // The first bar that pops up the menu becomes its manager, and later pop-ups do not replace it.
  if (!AppBarMngr) AppBarMngr = &Bar;
  Handled = false;
}

void TAppBarMenu::AppBarLaunchClick() {
  if (AppBarMngr && Tag() != -1) AppBarMngr->ExecuteApp(Tag());
}

void TAppBarMenu::AppBarRunAsClick() {
  if (!AppBarMngr || Tag() < 0 || Tag() >= AppBarMngr->Count()) return;
  TRecAppBar& R = *AppBarMngr->Items(Tag());
  const bool Was = R.RunAs;
  R.RunAs = true;
  // The destructor puts the entry's own setting back even if ExecuteApp throws. For example, with
  // Was false the flag is true only during this one launch, and false again afterwards.
  struct TRestore {
    TRecAppBar& R;
    bool Was;
    ~TRestore() { R.RunAs = Was; }
  } Restore{R, Was};
  AppBarMngr->ExecuteApp(Tag());
}

void TAppBarMenu::AppBarAddseparatorClick() {
  if (!AppBarMngr) return;
  // With an entry under the mouse, the separator goes in at its index, before it; otherwise it
  // goes at the end.
  if (Tag() >= 0)
    AppBarMngr->InsertIntoBar(nullptr, Tag());
  else
    AppBarMngr->AppendAppToBar(nullptr, true);
  // The bar is saved after every change, so it survives a restart.
  AppBarMngr->SaveToIni();
}

void TAppBarMenu::AppBarGotoAppDirClick() {
  if (!AppBarMngr || Tag() < 0 || Tag() >= AppBarMngr->Count() || !AppBarMngr->OnFolderToBrowse) return;
  TRecAppBar& R = *AppBarMngr->Items(Tag());
  if (!R.FullPidl) return;
  // The folder is opened together with the entry's own ID, so that pane can focus the entry.
  // Parent owns the new parent ID.
  TPIDL Parent(GetParentPIDL(R.FullPidl.get()));
  AppBarMngr->OnFolderToBrowse(nullptr, Parent.get(), R.FullPidl.get());
}

void TAppBarMenu::AppBarDeletebuttonClick() {
  if (!AppBarMngr || Tag() < 0) return;
  // The answer may be remembered under this key, and only an explicit No cancels.
  if (ShowTaskMessageRemembered(L"AppBar_ConfirmRemoveItem", GetLangConstant(L"QZConfirmRemoveItem"),
                                GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiQuestion) == IDNO)
    return;
  // Tag may also point at a separator, which is removed the same way.
  AppBarMngr->RemoveAppFromBar(Tag(), true);
  AppBarMngr->SaveToIni();
}

void TAppBarMenu::AppBarDeleteAllbuttonsClick() {
  if (!AppBarMngr) return;
  if (ShowTaskMessageBox(GetLangConstant(L"QZConfirmRemoveAllItems"), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) return;
  AppBarMngr->ClearAppBar(true);
  AppBarMngr->SaveToIni();
}
