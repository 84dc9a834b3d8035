#pragma once
// A panel (TFrame2) as the tool launchers see it.
#include <functional>

#include "app/launch/uToolLaunchers.h"

class TFrame2;

class TFrameLaunchPane : public ILaunchPane {
 public:
  explicit TFrameLaunchPane(TFrame2* Frame) : FFrame(Frame) {}
  std::vector<TLaunchItem> SelectedItems() override;
  TLaunchItem FocusedItem() override;
  int FocusedIndex() override;
  void SetFocusedIndex(int Index) override;
  bool SetFocusedByFileName(const std::wstring& FileName) override;
  void SetIgnoreKeyboardPressWhenFocusChanges(bool Value) override;
  std::vector<std::wstring> ForceFSItemToReal(PFSItem Item) override;
  std::vector<std::wstring> ForceSelectionToReal(bool AllowPartial, bool FocusedFileOnly) override;
  bool IsVirtualShellFolder() override;
  bool IsArchiveOrFTP() override;
  bool ExtractListTo(const std::wstring& Folder) override;
  std::wstring Path() override;
  std::wstring FolderPath() override;
  bool FocusedIsEditableFile() override;

  // Extracts the given rows of an archive or FTP pane into a folder (the archive model's own
  // extraction, silent and in the foreground); without it such a pane gives no folder to compare.
  std::function<bool(TFrame2* Frame, const std::vector<std::wstring>& Items, const std::wstring& Folder)> ExtractItems;

 private:
  TFrame2* FFrame;
};
