#pragma once
// What the panel's navigation widgets (the folder tree, the drive bar) need of neighbours that
// the panel plugs in: the shell context menu of one location, and an OLE drop target that hands
// a drag's data and the dragged shell items to the widget. The context menu is provided by the
// panel's menu manager; the drop target is the drag-and-drop layer's, shaped for the widgets.
#include <windows.h>
#include <oleidl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/dragdrop/DropComboTarget.h"

// Commands a context menu returns besides those the shell runs itself.
constexpr int QZCtxMenuNone = -1;
constexpr int QZCtxMenuOwnFirst = 0x7000;  // the caller's own entries, in order
constexpr int QZCtxMenuRename = 0x7003;
constexpr int QZCtxMenuFind = 0x7004;

// The shell context menu of one PIDL, with up to three entries of the caller first.
class TNavContextMenu {
 public:
  virtual ~TNavContextMenu() = default;
  // Shows the menu at a screen position and returns the command chosen (QZCtxMenu*), or a
  // command the shell has already run (1..0x6FFF).
  virtual int Popup(HWND Owner, PItemIDList FullPIDL, const std::vector<std::wstring>& OwnCaptions,
                    POINT ScreenPos) = 0;
};

// The shell items of a drag (its "Shell IDList Array"): the absolute PIDLs of the items, the
// folder they come from. Empty when the data holds no shell items.
struct TDraggedItems {
  TPIDL Folder;
  TIDListArray Items;  // freed by Clear
  TDraggedItems() = default;
  TDraggedItems(const TDraggedItems&) = delete;
  TDraggedItems& operator=(const TDraggedItems&) = delete;
  ~TDraggedItems() { Clear(); }
  void Clear();
  void ReadFrom(IDataObject* Data);
  // The same from the entries of a "Shell IDList Array" already read (copied).
  void CopyFrom(const std::vector<LPITEMIDLIST>& ShellIDList);
  // The dragged PIDLs counted as the drop-effect rules count them: the folder and its items
  // (0 for data that holds no shell items).
  int PIDLCount() const { return Folder ? static_cast<int>(Items.size()) + 1 : 0; }

 private:
  void TakeFrom(std::vector<LPITEMIDLIST>&& ShellIDList);
};

// An OLE drop target registered on one window that calls the widget back with client coordinates
// of that window, the raw key state and the dragged shell items (read when the drag enters and
// again at the drop). Effects are DROPEFFECT_* values as the system offers them, none masked out;
// the handlers may change them. The program's one drop target does the OLE side.
class TNavDropTarget {
 public:
  TNavDropTarget();
  TNavDropTarget(const TNavDropTarget&) = delete;
  TNavDropTarget& operator=(const TNavDropTarget&) = delete;

  std::function<void(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt, DWORD& Effect)>
      OnDragOver;
  std::function<void()> OnDragLeave;
  std::function<void(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt, DWORD& Effect)>
      OnDrop;

  // Registers on Window (OLE must be initialised); false when the system refuses.
  bool Register(HWND Window) { return FTarget.Register(Window); }
  void Revoke() { FTarget.Unregister(); }
  HWND Window() const { return FTarget.Target(); }
  // The OLE side (what the system calls).
  IDropTarget* Target() { return &FTarget; }

 private:
  TDropComboTarget FTarget;
  TDraggedItems FItems;
};

// Starts a drag of one shell item (its parent folder's data object); returns the effect.
DWORD DragShellItem(IShellFolder* ParentFolder, PItemIDList RelPIDL, HWND Owner);
