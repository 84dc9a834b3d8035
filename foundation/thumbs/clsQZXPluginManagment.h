#pragma once
// Thumbnail plug-ins: DLLs that draw thumbnails of file types that neither the shell nor our own
// decoders read. The settings list each plug-in file (in the "Plugins\" folder next to the
// program) with the extensions it serves ([PluginsQZX], QZXPluginList). The main window makes
// the one PluginManager and registers every configured plug-in (RegisterFromSettings); from
// then on GetItemThumbnail asks the plug-ins before any other source. Without a manager (the
// viewer, compare and hash processes) no plug-in is asked.
//
// A plug-in exports, by name:
//   "IsPluginForQZ"             ()                       -> Boolean in the low byte; must be True
//   "PluginName"                stdcall (var Name)       -> stores its display name: the
//                               argument is the address of a string variable, nil on entry; we
//                               read the UTF-16 text it points at and never free it
//   "DoYouGiveViewForThumbnail" ()                       -> Boolean: asked before every thumbnail
//   "ViewForThumbnail"          stdcall (Path: PWideChar; DC: HDC) -> Boolean: True when it drew
//                               the thumbnail into the DC (a 24-bit bitmap of the box's size)
// Exports are looked up at every call.
//
// A faulty plug-in must not take the program down: each call runs guarded (a vectored
// exception handler turns a hardware fault inside the call back into a failed call on the same
// thread); a plug-in that faults is reported once through OnPluginFault and not called again
// in this run.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"

class TQZPlugin {
 public:
  // Loads and checks the DLL.
  explicit TQZPlugin(const std::wstring& QZXFullPath);
  ~TQZPlugin();
  TQZPlugin(const TQZPlugin&) = delete;
  TQZPlugin& operator=(const TQZPlugin&) = delete;

  // Asks the plug-in for the thumbnail of aFilePath, drawn into Thumb (a 24-bit DIB section
  // selected into DC by the caller). False when it declines, lacks an export or faults.
  bool HandleThumb(const std::wstring& aFilePath, HDC DC);
  // GetProcAddress of Name, loading the library from Path when Handle holds none.
  static void* GetPluginProc(const std::wstring& Path, TModule& Handle, const char* Name);

  TModule QZPIHandle;
  std::wstring QZPIName;  // "<file name> : <name the plug-in reports>"
  std::wstring QZPIPath;
  bool IsValidQZXPlugin = false;
  bool Faulted = false;                     // faulted once: never called again
  DWORD FaultCode = 0;                      // the exception code of that fault
  std::unique_ptr<TStringList> Extensions;  // with the dot, sorted, case-insensitive
};

class TQZPluginManagment {
 public:
  TQZPluginManagment() = default;
  ~TQZPluginManagment() = default;
  // Registers the plug-in at QZXFullPath for ExtLst; false (and nothing kept) when it is not one.
  bool TestAndHandleQZX(const std::wstring& QZXFullPath, const TStringList& ExtLst);
  // Registers every plug-in of QZXPluginList from AProgramFolder + "Plugins\"; the count kept.
  int RegisterFromSettings(const std::wstring& AProgramFolder);
  // The first plug-in that lists the file's extension draws into Thumb (a 24-bit bitmap of the
  // box's size, made by the caller); later ones are not asked.
  bool GiveMeThumbForThisFile(const std::wstring& FilePath, HBITMAP Thumb);

  std::vector<std::unique_ptr<TQZPlugin>> QZPlugins;  // in the order of registration
  // Told once per faulty plug-in (its display name and the fault code); may run on the request
  // worker, so it must not touch windows.
  std::function<void(const std::wstring& PluginName, DWORD Code)> OnPluginFault;
};

// The program-wide manager; nullptr until the main window makes it.
extern std::unique_ptr<TQZPluginManagment> PluginManager;

// Runs Call guarded against hardware faults (access violations, illegal instructions, division
// by zero ...) raised on this thread while it runs. True when it returned; false with the
// exception code in FaultCode when it faulted.
bool RunGuarded(const std::function<void()>& Call, DWORD& FaultCode);
