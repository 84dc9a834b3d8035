#pragma once
// TDropComboTarget: an OLE drop target registered on one window that reads what a drag carries
// in every form the program takes: shell items ("Shell IDList Array": entry 0 the absolute PIDL of
// the folder the items come from, entries 1 and following the items relative to it), file names
// (CF_HDROP), text, a URL and named data streams (FileGroupDescriptorW). The owner decides the
// effect in OnDragOver and does the work in OnDrop; points are client coordinates of the window
// the target is registered on, and the key state comes as the control layer's shift state.
//
// The data is read once when a drag enters (and again at the drop) and stays readable for the
// events; the same reading serves the clipboard (CanPasteFromClipboard, ReadFromClipboard).
//
//   TDropComboTarget T;  T.OnDrop = [](TDropComboTarget* S, TShiftState, POINT, int& E) {...};
//   T.Register(Window);  ...  T.Unregister();
#include <windows.h>
#include <oleidl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/ui/Controls.h"

// The clipboard formats a drop reads, registered once.
CLIPFORMAT CF_ShellIDList();
CLIPFORMAT CF_FileGroupDescriptorW();
CLIPFORMAT CF_URLW();
CLIPFORMAT CF_PreferredDropEffect();

// The entries of a "Shell IDList Array" block: [0] the folder (absolute), then the items (relative
// to it); clones in the shell allocator that the caller frees (ILFree). Offsets that point outside
// the block end the reading: the data comes from another program.
std::vector<LPITEMIDLIST> ReadShellIDList(IDataObject* Data);
// The file names of a CF_HDROP, in order.
std::vector<std::wstring> ReadDropFiles(IDataObject* Data);

// The one effect a drop takes among those allowed (DROPEFFECT_* bits), as the keys held ask:
// Ctrl+Shift or Alt link, Ctrl copy, Shift move; without keys a move within one volume and a copy
// between volumes. A key asking for an effect that is not allowed falls back to the others in the
// order copy, move, link. 0 when nothing is allowed.
int ResolveDropEffect(int Allowed, TShiftState Shift, bool SameVolume);

// Owned by its control (a member or held by it): the system's references never delete it.
class TDropComboTarget : public TComMember<IDropTarget> {
 public:
  using TDropEvent = std::function<void(TDropComboTarget* Sender, TShiftState ShiftState, POINT Point, int& Effect)>;
  TDropComboTarget() = default;
  virtual ~TDropComboTarget();
  TDropComboTarget(const TDropComboTarget&) = delete;
  TDropComboTarget& operator=(const TDropComboTarget&) = delete;

  // Registers on Window (OLE must be initialised); a registration elsewhere is dropped first.
  // False when the system refuses.
  bool Register(HWND Window);
  void Unregister();
  HWND Target() const { return FWindow; }

  // The effects accepted (DROPEFFECT_COPY | MOVE | LINK by default); others are masked out.
  DWORD DragTypes = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  std::function<void(TDropComboTarget* Sender)> OnEnter;  // the data of a new drag was read
  TDropEvent OnDragOver;                                  // also for the entry of a drag
  std::function<void(TDropComboTarget* Sender)> OnLeave;
  TDropEvent OnDrop;

  // What the drag (or the clipboard) carries; valid during the events.
  IDataObject* DataObject() const { return FData.get(); }
  // The raw key state (MK_*) of the last event.
  DWORD KeyState() const { return FKeyState; }
  const std::vector<LPITEMIDLIST>& PIDLs() const { return FPIDLs.List; }
  int PIDLCount() const { return static_cast<int>(FPIDLs.List.size()); }
  // The absolute PIDL of item i (1-based as in PIDLs), a new one the caller frees; nullptr when
  // there is none.
  LPITEMIDLIST AbsolutePIDL(int Index) const;
  const std::vector<std::wstring>& Files() const { return FFiles; }
  const std::wstring& Text() const { return FText; }
  const std::wstring& URL() const { return FURL; }
  bool HasFileStreams() const { return FHasStreams; }
  // Reads Data as a drag's data (nullptr clears).
  void ReadData(IDataObject* Data);
  void ClearData() { ReadData(nullptr); }

  // Whether the clipboard holds something this target could take (shell items, files, streams,
  // a URL).
  static bool CanPasteFromClipboard();

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;

 private:
  POINT ToClient(POINTL Pt) const;
  void FreePIDLs();
  HWND FWindow = nullptr;
  DWORD FKeyState = 0;
  TComPtr<IDataObject> FData;
  TPIDLListOwner<TCoTaskMemFreePIDL> FPIDLs;
  std::vector<std::wstring> FFiles;
  std::wstring FText, FURL;
  bool FHasStreams = false;
};
