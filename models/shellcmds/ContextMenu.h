#pragma once
// The Windows shell's own context menu for a set of items, with up to three entries of the
// program on top, and the running of a shell verb on items without showing anything.
//
// A few shell verbs (rename, find, delete, open containing folder) are not run by the shell: the
// menu hands them back as their own command numbers, and the caller does them its own way. Every
// other shell command is run by the shell before Popup returns.
//
// A shell menu belongs to one folder: every item is asked of that folder by its last id. Items of
// different folders (search results) therefore never share one menu: Init refuses them, and the
// verb helpers run the verb once per folder, each item in its own.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/Controls.h"

// Command results of Popup (and of the context-menu manager's LastResult).
constexpr int cmNothing = -1;      // nothing chosen, or no menu
constexpr int cmFirstShellId = 1;  // 1 .. cmLastShellId: a shell command, already run
constexpr int cmLastShellId = 0x6FFF;
constexpr int cmStringToAdd0 = 0x7000;  // the caller's captions 0, 1, 2
constexpr int cmStringToAdd1 = 0x7001;
constexpr int cmStringToAdd2 = 0x7002;
constexpr int cmRename = 0x7003;  // shell verbs handed back, not run
constexpr int cmFind = 0x7004;
constexpr int cmDelete = 0x7005;
constexpr int cmOpenContaining = 0x7006;

// Shows a built menu and returns the chosen id (0 for none). The default is TrackPopupMenu with
// TPM_RETURNCMD | TPM_RIGHTBUTTON; tests choose an entry here.
using TContextMenuTracker = std::function<UINT(HMENU Menu, int X, int Y, HWND Owner)>;
extern TContextMenuTracker ContextMenuTrack;

// The window that owns the shell's user interface: the main form, else the application window.
HWND MainFormWindow();

class TShellContextMenu : public TWinControl {
 public:
  TShellContextMenu(TComponent* AOwner, HWND ParentWindow);
  ~TShellContextMenu() override;
  std::wstring ClassName() const override { return L"TShellContextMenu"; }

  // One item by its absolute PIDL (cloned).
  bool Init(PItemIDList FullPIDL);
  // Several items of one folder (cloned). False when the list is empty, a folder cannot be bound,
  // or the items do not all lie in the same folder (MixedParents() then tells).
  bool Init(const TIDListArray& pidlList);
  // A file path.
  bool Init(const std::wstring& NomFichier);
  bool MixedParents() const { return FMixedParents; }

  // Shows the menu at the screen position; a result of the table above.
  int Popup(int X, int Y, bool NoRename);
  // Runs the verb on the items without showing anything; True when the shell reports success.
  bool ExecuteCommand(const std::wstring& Command);

  IShellFolder* ParentDirISF() const { return FParentRep.get(); }
  const std::wstring& ParentDirPath() const { return FParentPath; }
  int ContextMenuVersion() const { return FIContextMenuVersion; }
  std::wstring ItemStringToAdd0, ItemStringToAdd1, ItemStringToAdd2;  // empty: absent

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // The items' menu as their folder gives it (a reference), or nullptr.
  virtual IContextMenu* QueryItemsMenu();

 private:
  void Reset();
  IContextMenu* GetMenu();  // the best interface of the items' menu (a reference), or nullptr
  HWND FParentWindow;
  int FIContextMenuVersion = 0;
  IContextMenu* ICM3 = nullptr;  // valid while a menu is up
  TPIDL ToDesktopPIDL;
  std::vector<TPIDL> PidlListArray;  // clones of the last ids
  TComPtr<IShellFolder> FParentRep;
  std::wstring FParentPath;
  bool FMixedParents = false;
};

// Runs Verb on the items, each in its own folder (items are grouped by folder, one shell call per
// group, in the order the folders first appear). False for an empty list or when any group fails.
bool ExecuteShellVerbOnItems(TComponent* Owner, HWND ParentWindow, const std::wstring& Verb, const TIDListArray& Items);
bool ExecuteShellVerbOnItem(TComponent* Owner, HWND ParentWindow, const std::wstring& Verb, PItemIDList Item);
// Runs Verb on children of Folder (relative PIDLs) without building a menu first.
bool InvokeShellVerbInFolder(const std::string& Verb, IShellFolder* Folder, const TIDListArray& Children);
