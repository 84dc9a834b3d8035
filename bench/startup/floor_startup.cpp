// The floor of the start-up benchmark: the least program that does what the start-up is timed
// for, run under the same Wine. One top-level window with two owner-data report lists, the left
// one over the folder given and the right one over the Computer folder, both listed through the
// shell's folder objects (the program lists through them too) before the window shows; each list
// has a status line naming its item count the way the program's status bars do
// ("<n> items (0 selected)"), so the timing harness sees both the same way. Rows are drawn on
// demand with their names and system icons.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/startup/floor_startup.h"

namespace {

struct TFloorList {
  IShellFolder* Folder = nullptr;
  std::vector<LPITEMIDLIST> Items;
  HWND List = nullptr;
  HWND Status = nullptr;
};

TFloorList Lists[2];

void ListFolder(TFloorList& L, LPITEMIDLIST Abs) {
  IShellFolder* Desktop = nullptr;
  SHGetDesktopFolder(&Desktop);
  if (Abs && Abs->mkid.cb)
    Desktop->BindToObject(Abs, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&L.Folder));
  else
    L.Folder = Desktop, Desktop->AddRef();
  Desktop->Release();
  if (!L.Folder) return;
  IEnumIDList* E = nullptr;
  if (L.Folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &E) != S_OK || !E)
    return;
  LPITEMIDLIST Item = nullptr;
  ULONG Got = 0;
  while (E->Next(1, &Item, &Got) == S_OK && Got == 1) L.Items.push_back(Item);
  E->Release();
}

LRESULT CALLBACK FloorProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
  switch (Msg) {
    case WM_NOTIFY: {
      auto* H = reinterpret_cast<NMHDR*>(LP);
      if (H->code != LVN_GETDISPINFOW) break;
      auto* D = reinterpret_cast<NMLVDISPINFOW*>(LP);
      for (TFloorList& L : Lists) {
        if (H->hwndFrom != L.List || D->item.iItem < 0 || D->item.iItem >= static_cast<int>(L.Items.size())) continue;
        LPITEMIDLIST Item = L.Items[static_cast<size_t>(D->item.iItem)];
        if (D->item.mask & LVIF_TEXT) {
          STRRET S{};
          if (L.Folder->GetDisplayNameOf(Item, SHGDN_INFOLDER, &S) == S_OK)
            StrRetToBufW(&S, Item, D->item.pszText, static_cast<UINT>(D->item.cchTextMax));
        }
        if (D->item.mask & LVIF_IMAGE) D->item.iImage = SHMapPIDLToSystemImageListIndex(L.Folder, Item, nullptr);
      }
      return 0;
    }
    case WM_SIZE: {
      const int Wd = LOWORD(LP), Ht = HIWORD(LP), Half = Wd / 2, StatusH = 20;
      for (int I = 0; I < 2; ++I) {
        MoveWindow(Lists[I].List, I * Half, 0, Half, Ht - StatusH, TRUE);
        MoveWindow(Lists[I].Status, I * Half, Ht - StatusH, Half, StatusH, TRUE);
      }
      return 0;
    }
    case WM_CLOSE: DestroyWindow(W); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(W, Msg, WP, LP);
}

}  // namespace

int RunStartupFloor(const wchar_t* LeftFolder) {
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX IC{sizeof(IC), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&IC);
  HINSTANCE Inst = GetModuleHandleW(nullptr);
  WNDCLASSW C{};
  C.lpfnWndProc = FloorProc;
  C.hInstance = Inst;
  C.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  C.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  C.lpszClassName = L"QZStartupFloor";
  RegisterClassW(&C);
  HWND Main = CreateWindowExW(0, C.lpszClassName, L"Floor", WS_OVERLAPPEDWINDOW, 40, 40, 1000, 700, nullptr, nullptr,
                              Inst, nullptr);
  HIMAGELIST Large = nullptr, Small = nullptr;
  Shell_GetImageLists(&Large, &Small);
  LPITEMIDLIST Left = nullptr, Drives = nullptr;
  SHParseDisplayName(LeftFolder, nullptr, &Left, 0, nullptr);
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &Drives);
  LPITEMIDLIST Where[2] = {Left, Drives};
  for (int I = 0; I < 2; ++I) {
    TFloorList& L = Lists[I];
    L.List = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 10, 10,
                             Main, nullptr, Inst, nullptr);
    L.Status = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, Main, nullptr, Inst, nullptr);
    ListView_SetImageList(L.List, Small, LVSIL_SMALL);
    LVCOLUMNW Col{};
    Col.mask = LVCF_TEXT | LVCF_WIDTH;
    Col.cx = 300;
    Col.pszText = const_cast<wchar_t*>(L"Name");
    ListView_InsertColumn(L.List, 0, &Col);
    if (Where[I]) ListFolder(L, Where[I]);
    ListView_SetItemCountEx(L.List, static_cast<int>(L.Items.size()), LVSICF_NOINVALIDATEALL);
    wchar_t Text[64];
    std::swprintf(Text, 64, L"%zu items (0 selected)", L.Items.size());
    SetWindowTextW(L.Status, Text);
  }
  ShowWindow(Main, SW_SHOW);
  UpdateWindow(Main);
  MSG M;
  while (GetMessageW(&M, nullptr, 0, 0) > 0) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
  for (TFloorList& L : Lists) {
    for (LPITEMIDLIST P : L.Items) CoTaskMemFree(P);
    if (L.Folder) L.Folder->Release();
  }
  CoTaskMemFree(Left);
  CoTaskMemFree(Drives);
  OleUninitialize();
  return 0;
}
