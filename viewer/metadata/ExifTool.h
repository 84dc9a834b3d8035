#pragma once
// The ExifTool client: one ExifTool per process, started in its stay-open mode and asked one file
// at a time; the answers are JSON grouped by tag category (ExifToolAnswer.h reads them).
//
// The channel is a loopback socket, not a pair of pipes: under Wine a Unix ExifTool (Debian's) is
// started without process handles and anonymous pipes are not handed to it; it connects back to
// a port we listen on, and the end of the process shows as end of file. A Windows ExifTool gets
// one end of a socket pair as its standard input and output. Each request
// carries a sequence number ("-execute<n>", answered by "{ready<n>}"), so a late answer of an
// earlier request is dropped instead of being shown for the next file. A request that gets no
// whole answer within TimeoutMs ends that ExifTool (its channel is closed; a Unix one is ended by
// its process number, which its start-up line reports) and the next request starts a new one.
// The end of a Unix ExifTool is seen as the end of the channel and, should that not come, in its
// process state.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "viewer/metadata/ExifToolAnswer.h"

class TExifToolStayOpen {
 public:
  TExifToolStayOpen();
  ~TExifToolStayOpen();
  TExifToolStayOpen(const TExifToolStayOpen&) = delete;
  TExifToolStayOpen& operator=(const TExifToolStayOpen&) = delete;

  bool StartupET(bool ManagePipes = true);
  void CloseExifTool();
  // One request: true when the answer had more than one line.
  bool GetExifInfo(const std::wstring& FileName);
  TDescValNum GetExifInfoRecord(const std::wstring& GroupName, const std::wstring& Key) const;

  // That category's lines from the last answer; null when the answer had no such group.
  const std::vector<std::wstring>* Tags(TETGroupCategories Cat) const;
  const std::vector<std::wstring>* TagsLocation() const { return Tags(CatLocation); }
  const std::vector<std::wstring>& TagsAll();
  const std::vector<std::wstring>& TagsSelectedGroups();

  const std::wstring& Language() const { return FLanguage; }
  void SetLanguage(const std::wstring& L) { FLanguage = L; }
  const std::wstring& ExifToolPath() const { return FExifToolPath; }
  // Set once: a later write is ignored while a path is set.
  void SetExifToolPath(const std::wstring& P) {
    if (FExifToolPath.empty()) FExifToolPath = P;
  }
  const TETGroupCategoriesArray& SelectedGroups() const { return FSelectedGroups; }
  void SetSelectedGroups(const TETGroupCategoriesArray& G) {
    FSelectedGroups = G;
    FTagSelectedGroupList.reset();
  }
  const std::wstring& CurrentFilename() const { return FCurrentFileName; }
  bool IsStarted() const { return FETIsStarted; }
  // The process number of a Unix ExifTool in use (0 when none or not known).
  unsigned long UnixProcessId() const { return FUnixPid; }
  HANDLE ParentJobHandle() const { return FParentJobHandle; }
  void SetParentJobHandle(HANDLE J) { FParentJobHandle = J; }
  // The longest a request waits for its whole answer. A freshly started ExifTool has
  // StartTimeoutMs more for its first one, as it loads its modules before it reads a request (on a
  // busy machine that takes seconds; counted in the answer's time, a slow start would end every
  // new ExifTool before its first answer); a Unix one has as long to connect back.
  unsigned TimeoutMs = 8000;
  unsigned StartTimeoutMs = 15000;
  // The lines of the last answer.
  const std::vector<std::wstring>& ETout() const { return FETout; }

 private:
  bool StartWindowsExifTool();
  bool StartUnixExifTool();
  bool SendText(const std::string& Bytes);
  // Reads until answer Seq is complete; false on end of file or time-out.
  bool ReadAnswer(unsigned Seq, std::string& Answer, unsigned WaitMs);
  void DrainStale();
  // A Unix ExifTool still runs (always true for one whose process number is unknown).
  bool Alive() const;
  void DropChannel(bool EndProcess);
  std::string FileArgument(const std::wstring& FileName) const;

  bool FETIsStarted = false;
  std::wstring FLanguage = L"en";
  std::wstring FExifToolPath;
  std::unique_ptr<std::vector<std::wstring>> FTagAllList, FTagSelectedGroupList;
  std::wstring FCurrentFileName;
  TETGroupCategoriesArray FSelectedGroups;
  HANDLE FParentJobHandle = nullptr;
  bool FFirstAnswer = false;          // no answer has been read from the ExifTool in use yet
  UINT_PTR FChannel = ~UINT_PTR(0);   // a SOCKET (INVALID_SOCKET when none): no <winsock2.h> here
  UINT_PTR FWatchdog = ~UINT_PTR(0);  // the Unix ExifTool's watchdog connection: closed, it ends ExifTool
  bool FUnixProgram = false;
  unsigned long FUnixPid = 0;  // a Unix ExifTool's process number, 0 when unknown
  unsigned FSeq = 0;
  TETGroupLists FGroups;
  std::vector<std::wstring> FETout;
};

// The process-wide client (made on first use, closed when the program ends).
TExifToolStayOpen& GetExifToolStayOpen();

// Whether Unix process Pid runs under Wine (a zombie does not): its state in /proc.
bool UnixProcessAlive(unsigned long Pid);

// The Unix path of a Windows path under Wine ("" on Windows or when it has none).
std::string WineUnixFileName(const std::wstring& Path);
