/*
 * Wraps the shell's context menu for a set of items that share one parent folder. Init binds that
 * folder and keeps each item's last id; GetMenu asks the folder for the menu and upgrades it to
 * version 2 or 3; Popup or ExecuteCommand then runs it. The control's hidden window owns the menu
 * while it is tracked, and WndProc forwards the owner-draw and submenu messages to the menu's
 * version-2 or version-3 interface through ICM3, which is set only during tracking.
 * ExecuteShellVerbOnItems splits the items by parent folder and runs one menu per group;
 * InvokeShellVerbInFolder does the same for children that are already under a folder.
 */
#include "models/shellcmds/ContextMenu.h"

#include <memory>

#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/ui/Forms.h"

// A replaceable tracker: TPM_RETURNCMD makes TrackPopupMenu return the chosen id, or 0 when
// nothing is chosen, instead of posting WM_COMMAND.
TContextMenuTracker ContextMenuTrack = [](HMENU Menu, int X, int Y, HWND Owner) -> UINT {
  return static_cast<UINT>(TrackPopupMenu(Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, Owner, nullptr));
};

// Falls back to the application window while the main form is missing or has no handle.
HWND MainFormWindow() {
  if (TCustomForm* F = Application.MainForm(); F && F->HandleAllocated()) return F->HandleValue();
  return Application.Handle();
}

namespace {

// The site given to menus that want one: the window that owns the shell's user interface, and
// every service asked of it answered as QueryInterface.
// Its maker holds the first reference.
class TSite : public TComObject<IOleWindow, IServiceProvider> {
 public:
  explicit TSite(HWND Wnd) : FWnd(Wnd) {}
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* Wnd) override {
    if (!Wnd) return E_POINTER;
    *Wnd = FWnd;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // Every service is answered by QueryInterface of this object, whatever service id is asked for.
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID, REFIID Iid, void** Obj) override { return QueryInterface(Iid, Obj); }

 private:
  HWND FWnd;
};

// The best menu interface of a plain one: version 3, 2 or 1. Takes the reference of Menu.
IContextMenu* BestMenu(IContextMenu* Menu, int& Version) {
  // Plain adopts Menu's reference: it is released at return when a better interface is found, and
  // handed back otherwise.
  TComPtr<IContextMenu> Plain(Menu);
  TComPtr<IContextMenu> Better;
  if (SUCCEEDED(Plain->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&Better))) && Better) {
    Version = 3;
  } else if (SUCCEEDED(Plain->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&Better))) && Better) {
    Version = 2;
  } else {
    Version = 1;
    return Plain.release();
  }
  return Better.release();
}

HRESULT InvokeVerb(IContextMenu* Menu, HWND Wnd, const std::string& Verb) {
  CMINVOKECOMMANDINFO Info{};
  Info.cbSize = sizeof(Info);
  Info.hwnd = Wnd;
  Info.lpVerb = Verb.c_str();
  Info.nShow = SW_SHOWNORMAL;
  return Menu->InvokeCommand(&Info);
}

std::string Narrow(const std::wstring& S) {
  std::string R;
  // Non-ASCII characters become '?', because verbs are passed as ANSI; for example, "open" stays
  // "open".
  for (wchar_t C : S) R.push_back(C < 128 ? static_cast<char>(C) : '?');
  return R;
}

}  // namespace

TShellContextMenu::TShellContextMenu(TComponent* AOwner, HWND ParentWindow)
    : TWinControl(AOwner), FParentWindow(ParentWindow) {
  FVisible = false;
}

TShellContextMenu::~TShellContextMenu() {
  Reset();
  DestroyHandle();
}

void TShellContextMenu::CreateParams(TCreateParams& P) {
  P.WinClassName.clear();
  P.OwnClass = true;
  // A hidden window that only receives the menu's messages: a child of the given window, or a
  // hidden top-level window when there is none.
  P.WndParent = FParentWindow && IsWindow(FParentWindow) ? FParentWindow : nullptr;
  P.Style = P.WndParent ? WS_CHILD : WS_POPUP;
}

void TShellContextMenu::Reset() {
  // Clears everything Init sets, so a failed Init leaves no items, and QueryItemsMenu and GetMenu
  // return nullptr.
  ToDesktopPIDL.reset();
  PidlListArray.clear();
  FParentRep.reset();
  FParentPath.clear();
  FMixedParents = false;
  ItemStringToAdd0.clear();
  ItemStringToAdd1.clear();
  ItemStringToAdd2.clear();
}

bool TShellContextMenu::Init(PItemIDList FullPIDL) {
  TIDListArray One{FullPIDL};
  // The array is built first either way, but a null PIDL is refused by the && before the array
  // version sees it.
  return FullPIDL && Init(One);
}

bool TShellContextMenu::Init(const TIDListArray& pidlList) {
  Reset();
  if (pidlList.empty() || !pidlList[0]) return false;
  // Every item must lie in the first item's folder: the menu asks one folder for all of them.
  TAbsolutePIDL FirstParent(GetParentPIDL(pidlList[0]));
  for (PItemIDList P : pidlList) {
    TAbsolutePIDL Parent(P ? GetParentPIDL(P) : nullptr);
    if (!P || !Parent || !FirstParent || !ILIsEqual(Parent.get(), FirstParent.get())) {
      // Set only when the failing item is non-null, so a null item leaves FMixedParents false.
      FMixedParents = P != nullptr;
      return false;
    }
  }
  ToDesktopPIDL.reset(ILClone(pidlList[0]));
  PItemIDList Last = nullptr;
  // Binds the folder that holds the first item; since every item shares that parent, the folder
  // answers for each child id kept below.
  const HRESULT Hr = BindToParentFolder(pidlList[0], nullptr, FParentRep, Last);
  if (FAILED(Hr) || !FParentRep) return false;
  // Each item keeps only a clone of its last id, which is relative to FParentRep, the form
  // GetUIObjectOf takes.
  for (PItemIDList P : pidlList) PidlListArray.emplace_back(ILClone(ILFindLastID(P)));
  return !PidlListArray.empty() && PidlListArray[0];
}

bool TShellContextMenu::Init(const std::wstring& NomFichier) {
  TPIDL P(PathToPIDL(Application.Handle(), NomFichier));
  if (!P) return false;
  bool R = Init(P.get());
  // The temporary PIDL is freed right after Init, which keeps its own clones.
  P.reset();
  size_t Slash = NomFichier.find_last_of(L'\\');
  // FParentPath is the text before the last backslash; for example, "C:\a\b.txt" gives "C:\a", and
  // a name without a backslash gives an empty path.
  if (R) FParentPath = Slash == std::wstring::npos ? std::wstring() : NomFichier.substr(0, Slash);
  return R;
}

IContextMenu* TShellContextMenu::QueryItemsMenu() {
  if (!FParentRep || PidlListArray.empty()) return nullptr;
  IContextMenu* Menu = nullptr;
  std::vector<PCUITEMID_CHILD> Children;
  for (const TPIDL& P : PidlListArray) Children.push_back(P.get());
  // Only S_OK counts; any other result, including other success codes, gives no menu.
  if (FParentRep->GetUIObjectOf(Handle(), static_cast<UINT>(Children.size()), Children.data(), IID_IContextMenu,
                                nullptr, reinterpret_cast<void**>(&Menu)) != S_OK)
    return nullptr;
  return Menu;
}

IContextMenu* TShellContextMenu::GetMenu() {
  IContextMenu* Menu = QueryItemsMenu();
  // BestMenu records the interface version in FIContextMenuVersion, which WndProc reads to choose
  // how to forward menu messages.
  return Menu ? BestMenu(Menu, FIContextMenuVersion) : nullptr;
}

int TShellContextMenu::Popup(int X, int Y, bool NoRename) {
  int Result = cmNothing;
  TComPtr<IContextMenu> Menu(GetMenu());
  if (!Menu) return Result;
  HMENU PopupMenu = CreatePopupMenu();
  UINT Index = 0;
  const std::wstring* Captions[3] = {&ItemStringToAdd0, &ItemStringToAdd1, &ItemStringToAdd2};
  // Up to three captions come first, each with its fixed id cmStringToAdd0 + i; Index counts them
  // so that the shell's items are inserted after them.
  for (int i = 0; i < 3; ++i)
    if (!Captions[i]->empty())
      AppendMenuW(PopupMenu, MF_STRING, static_cast<UINT_PTR>(cmStringToAdd0 + i), Captions[i]->c_str()), ++Index;
  // The separator follows only when a caption was added; for example, two captions give an Index
  // of 3, where the shell's items start.
  if (Index > 0) AppendMenuW(PopupMenu, MF_SEPARATOR, 0, nullptr), ++Index;
  UINT Flags = CMF_EXPLORE | (NoRename ? 0 : CMF_CANRENAME);
  // Released before the menu, its site taken back first.
  TComPtr<IObjectWithSite> WithSite;
  if (SUCCEEDED(Menu->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&WithSite))) && WithSite) {
    // The local reference to the site is released at the end of this block, once SetSite has been
    // given the site.
    TComPtr<TSite> Site(new TSite(MainFormWindow()));
    WithSite->SetSite(static_cast<IServiceProvider*>(Site.get()));
  }
  try {
    Menu->QueryContextMenu(PopupMenu, Index, cmFirstShellId, cmLastShellId, Flags);
    // ICM3 is set only while the menu is tracked, so WndProc forwards menu messages only then.
    ICM3 = Menu.get();
    UINT Id = ContextMenuTrack(PopupMenu, X, Y, Handle());
    ICM3 = nullptr;
    if (Id >= cmStringToAdd0 && Id <= cmStringToAdd2) {
      Result = static_cast<int>(Id);
    } else if (Id >= cmFirstShellId && Id <= cmLastShellId) {
      char Verb[256]{};
      // A failed lookup leaves an empty verb, which matches none of the handled verbs, so the
      // shell runs the command below.
      if (FAILED(Menu->GetCommandString(Id - 1, GCS_VERBA, nullptr, Verb, 255))) Verb[0] = 0;
      static const struct {
        const char* Verb;
        int Command;
      } Handed[] = {{"rename", cmRename}, {"find", cmFind}, {"delete", cmDelete}, {"opencontaining", cmOpenContaining}};
      for (const auto& H : Handed)
        if (lstrcmpiA(Verb, H.Verb) == 0) Result = H.Command;
      if (Result == cmNothing) {
        CMINVOKECOMMANDINFO Info{};
        Info.cbSize = sizeof(Info);
        Info.hwnd = Handle();
        Info.lpVerb = MAKEINTRESOURCEA(Id - 1);
        Info.nShow = SW_SHOWNORMAL;
        Menu->InvokeCommand(&Info);
        // Any other shell command is run here, and its menu id is returned.
        Result = static_cast<int>(Id);
      }
    }
  } catch (...) {
    // An exception gets the same clean-up as the normal path and is then rethrown.
    ICM3 = nullptr;
    DestroyMenu(PopupMenu);
    if (WithSite) WithSite->SetSite(nullptr);
    throw;
  }
  DestroyMenu(PopupMenu);
  if (WithSite) WithSite->SetSite(nullptr);
  return Result;
}

bool TShellContextMenu::ExecuteCommand(const std::wstring& Command) {
  TComPtr<IContextMenu> Menu(GetMenu());
  if (!Menu) return false;
  HMENU Temp = CreatePopupMenu();
  // QueryContextMenu is called before the verb is invoked, on a throwaway menu that is destroyed
  // afterwards.
  Menu->QueryContextMenu(Temp, 0, cmFirstShellId, cmLastShellId, CMF_EXPLORE | CMF_CANRENAME);
  HRESULT Hr = InvokeVerb(Menu.get(), Handle(), Narrow(Command));
  DestroyMenu(Temp);
  Menu.reset();
  // Only S_OK counts as success here.
  return Hr == S_OK;
}

bool TShellContextMenu::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Only these four owner-draw and submenu messages are forwarded, and only while a menu is being
  // tracked.
  if (ICM3 && (Msg == WM_INITMENUPOPUP || Msg == WM_MEASUREITEM || Msg == WM_DRAWITEM || Msg == WM_MENUCHAR)) {
    if (FIContextMenuVersion == 3) {
      LRESULT R = 0;
      if (SUCCEEDED(static_cast<IContextMenu3*>(ICM3)->HandleMenuMsg2(Msg, W, L, &R))) {
        // WM_INITMENUPOPUP answers 0 whatever the menu returned; the other messages pass the
        // menu's result on.
        Result = Msg == WM_INITMENUPOPUP ? 0 : R;
        return true;
      }
    } else if (FIContextMenuVersion == 2) {
      if (SUCCEEDED(static_cast<IContextMenu2*>(ICM3)->HandleMenuMsg(Msg, W, L))) {
        Result = 0;
        return true;
      }
    }
  }
  // WM_MENUSELECT is answered here with 0 and never reaches the base procedure.
  if (Msg == WM_MENUSELECT) {
    Result = 0;
    return true;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------

bool ExecuteShellVerbOnItems(TComponent* Owner, HWND ParentWindow, const std::wstring& Verb,
                             const TIDListArray& Items) {
  if (Items.empty()) return false;
  // Groups of items sharing a folder, in the order their folders first appear.
  std::vector<TIDListArray> Groups;
  {
    std::vector<TAbsolutePIDL> GroupParents;
    for (PItemIDList P : Items) {
      // A null item fails the whole call before any verb runs.
      if (!P) return false;
      TAbsolutePIDL Parent(GetParentPIDL(P));
      size_t G = 0;
      // A linear search over the groups found so far; a null parent matches no group, so each item
      // without a parent gets a group of its own, whose Init then fails.
      while (G < GroupParents.size() && !(Parent && GroupParents[G] && ILIsEqual(Parent.get(), GroupParents[G].get())))
        ++G;
      if (G == GroupParents.size()) {
        GroupParents.push_back(std::move(Parent));
        Groups.emplace_back();
      }
      Groups[G].push_back(P);
    }
  }
  bool Ok = true;
  for (const TIDListArray& Group : Groups) {
    TShellContextMenu Menu(Owner, ParentWindow);
    // Ok sits on the right of &&, so every group is still tried after one fails; the result is
    // true only when all of them succeed.
    Ok = Menu.Init(Group) && Menu.ExecuteCommand(Verb) && Ok;
  }
  return Ok;
}

bool ExecuteShellVerbOnItem(TComponent* Owner, HWND ParentWindow, const std::wstring& Verb, PItemIDList Item) {
  return Item && ExecuteShellVerbOnItems(Owner, ParentWindow, Verb, TIDListArray{Item});
}

bool InvokeShellVerbInFolder(const std::string& Verb, IShellFolder* Folder, const TIDListArray& Children) {
  if (Children.empty() || !Folder) return false;
  // The entries are taken as child ids relative to Folder.
  std::vector<PCUITEMID_CHILD> Ids(Children.begin(), Children.end());
  TComPtr<IContextMenu> Menu;
  const HWND Wnd = MainFormWindow();
  if (Folder->GetUIObjectOf(Wnd, static_cast<UINT>(Ids.size()), Ids.data(), IID_IContextMenu, nullptr,
                            reinterpret_cast<void**>(&Menu)) != S_OK ||
      !Menu)
    return false;
  int Version = 0;
  // BestMenu takes Menu's reference and returns the best interface, which Menu adopts again.
  Menu.reset(BestMenu(Menu.release(), Version));
  HRESULT Hr = InvokeVerb(Menu.get(), Wnd, Verb);
  Menu.reset();
  // Any success code counts here, unlike ExecuteCommand, which requires S_OK.
  return SUCCEEDED(Hr);
}
