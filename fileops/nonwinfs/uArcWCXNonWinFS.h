#pragma once
// The archive location that reads archives through a packer plug-in: a DLL with the ANSI packer
// exports "OpenArchive", "ReadHeader", "ProcessFile", "CloseArchive", "GetPackerCaps" (required)
// and "SetProcessDataProc", "CanYouHandleThisFile" (optional), listed in the settings' handler
// table. It lists and extracts; writing is refused. The plug-in's progress callback carries no
// context, so only one plug-in extraction runs at a time in the whole program.
//
// A plug-in is outside code reading outside data: every entry name goes through the safe-path
// rule (no "..", roots, drives, devices or streams) and names holding control characters are
// refused; a file the plug-in failed to fill is removed (it was made at its full size first).
#include <windows.h>

#include "fileops/nonwinfs/uNonWinFS.h"

class TArcWCXNonWinFS : public TArcBaseNonWinFS {
 public:
  TArcWCXNonWinFS();
  explicit TArcWCXNonWinFS(const std::wstring& PluginPath) : TArcWCXNonWinFS() { FNonFSPIPath = PluginPath; }
  ~TArcWCXNonWinFS() override;

  void OpenNonWinFS(const std::wstring& NonWinFSPath) override;
  void CloseNonWinFS() override;
  bool CanYouHandleThis(const std::wstring& FilePath) override;
  bool GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                const std::wstring& NonFSRootDir, const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround,
                bool NoConfirmCollision) override;
  void DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                  const std::wstring& dstFullPath, const std::wstring& NonFSRootDir) override;
  void OperationThreadTerminate(TNonFSRun& Sender) override;
  bool IsOperationThreadRunning() override;
  // Resolves the required exports and reads the capabilities; false (type nwtNone) when one is
  // missing or the DLL does not load.
  bool LoadPlugin();

  // The plug-in's ANSI records.
  struct tOpenArchiveData {
    char* ArcName;
    int OpenMode;
    int OpenResult;
    char* CmtBuf;
    int CmtBufSize, CmtSize, CmtState;
  };
  struct tHeaderData {
    char ArcName[260];
    char FileName[260];
    int Flags, PackSize, UnpSize, HostOS, FileCRC, FileTime, UnpVer, Method, FileAttr;
    char* CmtBuf;
    int CmtBufSize, CmtSize, CmtState;
  };
  using TProcessDataProc = int(__stdcall*)(char* FileName, int Size);

 private:
  void* GetPluginProc(const char* ProcName);
  void Unload();
  HANDLE OpenForMode(int Mode);
  using TOpenArchive = HANDLE(__stdcall*)(tOpenArchiveData*);
  using TReadHeader = int(__stdcall*)(HANDLE, tHeaderData*);
  using TCloseArchive = int(__stdcall*)(HANDLE);
  using TProcessFile = int(__stdcall*)(HANDLE, int, char*, char*);
  using TSetProcessDataProc = void(__stdcall*)(HANDLE, TProcessDataProc);
  using TGetPackerCaps = int(__stdcall*)();
  using TCanYouHandleThisFile = BOOL(__stdcall*)(char*);
  TOpenArchive OpenArchive = nullptr;
  TReadHeader ReadHeader = nullptr;
  TCloseArchive CloseArchive = nullptr;
  TProcessFile ProcessFile = nullptr;
  TSetProcessDataProc SetProcessDataProc = nullptr;
  TGetPackerCaps GetPackerCaps = nullptr;
  TCanYouHandleThisFile CanYouHandleThisFile = nullptr;
  HMODULE WCXHandle = nullptr;
  HANDLE hArcData = nullptr;
  bool FRunning = false;  // this location started the extraction that runs
};
