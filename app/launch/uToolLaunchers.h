#pragma once
// The tool process launchers of the main window: the compare window (or an external compare
// tool), the hash tool, the duplicate finder, a new main window, the editor and the command
// prompt. They build command lines from the state of the two panes and start the processes.
// The panes are reached through ILaunchPane, so that the rules can be driven without windows.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/list/clsQZShellItem.h"

class ILaunchPane;

// One item taken from a pane: its full path, its list record (null when the pane gave none) and,
// in a compare pair, the pane it came from.
struct TLaunchItem {
  std::wstring Path;
  PFSItem Item = nullptr;
  ILaunchPane* Pane = nullptr;
};

// What the launchers ask of a pane.
class ILaunchPane {
 public:
  virtual ~ILaunchPane() = default;
  // The selected items, ".." skipped, in list order, each with its record.
  virtual std::vector<TLaunchItem> SelectedItems() = 0;
  // The focused item (empty path when there is none).
  virtual TLaunchItem FocusedItem() = 0;
  virtual int FocusedIndex() = 0;
  virtual void SetFocusedIndex(int Index) = 0;
  // Focuses the item of that file name; false when the list has none.
  virtual bool SetFocusedByFileName(const std::wstring& FileName) = 0;
  virtual void SetIgnoreKeyboardPressWhenFocusChanges(bool Value) = 0;
  // Archive and FTP items made real files; the paths that came back.
  virtual std::vector<std::wstring> ForceFSItemToReal(PFSItem Item) = 0;
  virtual std::vector<std::wstring> ForceSelectionToReal(bool AllowPartial, bool FocusedFileOnly) = 0;
  // The pane shows a virtual shell folder (Control Panel, Printers ...).
  virtual bool IsVirtualShellFolder() = 0;
  // The pane shows an archive or FTP site; ExtractListTo copies every row but ".." into Folder.
  virtual bool IsArchiveOrFTP() = 0;
  virtual bool ExtractListTo(const std::wstring& Folder) = 0;
  // The controller's path, and the frame's folder (FPath).
  virtual std::wstring Path() = 0;
  virtual std::wstring FolderPath() = 0;
  // The focused item can be edited: the list has items, and the focused one is a file of the
  // file system.
  virtual bool FocusedIsEditableFile() = 0;
};

// The two panes as the main window sees them at the time of an action.
struct TLaunchPanes {
  ILaunchPane* Focused = nullptr;   // the focused frame; the launchers do nothing without one
  ILaunchPane* Opposite = nullptr;  // the other pane
  bool FocusedIsRight = false;      // the focused frame lies in the right pane
};

// Starting a process: (window, file, parameters) -> the shell's result code. The default is
// ShellExecuteReporting with SW_SHOWNORMAL; tests record instead.
using TProcessStarter = std::function<INT_PTR(HWND Wnd, const std::wstring& File, const std::wstring& Params)>;
// A message for the user (text, message-box flags); the default is ShowTaskMessageBox.
using TLaunchMessage = std::function<void(const std::wstring& Text, UINT Flags)>;

struct TToolLaunchers {
  HWND MainWnd = nullptr;
  HWND AppWnd = nullptr;
  std::wstring Exe;  // the running executable
  TProcessStarter Start;
  // ShellExecuteW with a verb and working folder (new instance, editor, command prompt).
  std::function<INT_PTR(HWND Wnd, const std::wstring& Verb, const std::wstring& File, const std::wstring& Params,
                        const std::wstring& Folder)>
      StartVerb;
  TLaunchMessage Message;
  // Where the hash list goes (default: "QZHash.lst" in the program's temporary folder).
  std::wstring HashListFile;

  // Starting a process whose end is awaited (comparisons of folders extracted from an archive or
  // FTP site): the process handle, or null when it did not start (the failure is reported).
  std::function<HANDLE(HWND Wnd, const std::wstring& File, const std::wstring& Params)> StartWatched;

  TToolLaunchers();
  // Removes the temporary folders of comparisons that are still running.
  ~TToolLaunchers();
  TToolLaunchers(const TToolLaunchers&) = delete;
  TToolLaunchers& operator=(const TToolLaunchers&) = delete;

  void actDiff(const TLaunchPanes& Panes);
  void actDiffPaths(const TLaunchPanes& Panes);
  void actHash(const TLaunchPanes& Panes);
  void actDupFinder(const TLaunchPanes& Panes);
  void actNewInstance(bool Admin);
  // F4 (Shift+F4: the default editor, read from the key state by the editor table).
  void ActEdit(const TLaunchPanes& Panes);
  // Opens a file in the configured editor (also used after creating an item).
  void OpenWithEditor(const std::wstring& FilePath, const std::wstring& WorkFolder);
  void ActCmdLine(const TLaunchPanes& Panes, bool Admin);

  // Starts the comparison of two paths (internal window or external tool). TempFolders, made for
  // this comparison, are removed when the started process ends, or when the program ends.
  void LaunchComparison(const std::wstring& First, const std::wstring& Second,
                        const std::vector<std::wstring>& TempFolders = {});
  // The temporary folders of comparisons still running.
  std::vector<std::wstring> PendingTempFolders() const;

 private:
  struct TTempFolders;
  std::shared_ptr<TTempFolders> FTemp;
};

// The pair of items that "compare" takes from the panes; an empty path when one is missing.
// Whenever the two come from different panes the left pane's item is first.
void PickDiffPair(const TLaunchPanes& Panes, TLaunchItem& First, TLaunchItem& Second);
// The external tool's parameters: "%1" and "%2" replaced by the quoted paths, or the quoted paths
// appended when the placeholder is missing.
std::wstring ExternalDiffParams(const std::wstring& Params, const std::wstring& First, const std::wstring& Second);
// Writes the hash tool's list file: one path per line, CR LF, UTF-16 LE with its byte-order mark.
void SaveHashList(const std::vector<std::wstring>& Paths, const std::wstring& FileName);
// The folder a command prompt opens in: D, or its nearest existing parent; empty when none.
std::wstring CmdLineFolder(std::wstring D, const std::function<bool(const std::wstring&)>& DirExists);
// A path in double quotes (no escaping: a path cannot hold a quote).
inline std::wstring QuotedPath(const std::wstring& Path) { return L"\"" + Path + L"\""; }
