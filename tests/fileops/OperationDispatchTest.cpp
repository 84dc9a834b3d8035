// The pane-to-pane routes over fake panes: which pane operations run, with which flags, what is
// asked, and that the temporary folder is gone after every route, whatever ended it.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/panedispatch/uOperationBetweenFrames.h"
#include "common/TempDir.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring PathOfPIDL(PItemIDList P) {
  wchar_t buf[MAX_PATH] = {};
  if (!P || !SHGetPathFromIDListW(P, buf)) return L"?";
  return buf;
}

void WriteFile1(const std::wstring& Path, DWORD Attr = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, Attr, nullptr);
  DWORD w = 0;
  WriteFile(h, "x", 1, &w, nullptr);
  CloseHandle(h);
}

std::string Narrow(const std::wstring& S) { return std::string(S.begin(), S.end()); }

// Calls are written to one shared log, so that the order across both panes shows.
struct FakePane : IOperationPane {
  FakePane(const char* Name, bool FS, std::vector<std::string>& Log) : FName(Name), FFS(FS), FLog(Log) {
    FPIDL = PathToPIDL(nullptr, L"C:\\");
    All().push_back(this);
  }
  ~FakePane() override {
    FreePIDL(FPIDL);
    std::erase(All(), this);
  }
  static std::vector<FakePane*>& All() {
    static std::vector<FakePane*> V;
    return V;
  }

  bool IsWindowsFS() override { return FFS; }
  std::wstring PathText() override { return FS_Path; }
  PItemIDList FullPIDL() override { return FPIDL; }
  bool ShowSystemAndHidden() override { return Hidden; }
  bool CanCreateDir() override { return CanDir; }
  bool IsItemRenamable(unsigned) override { return Renamable; }
  unsigned NbrOfFiles() override { return Files; }

  // A pane's own location by its name, anything else is the temporary folder.
  static std::string Target(PItemIDList P) {
    for (FakePane* F : All())
      if (F->FPIDL == P) return F->FName + ".pidl";
    return "TMP";
  }
  static bool IsPane(PItemIDList P) { return Target(P) != "TMP"; }
  std::string Flags(bool BG, bool PS) { return std::string(BG ? " bg" : " fg") + (PS ? " serie" : ""); }
  static const char* OpName(TOperationBetweenFrames Op) {
    static const char* N[] = {"none", "copy", "move", "recycle", "kill", "link", "archive", "unarchive"};
    return N[Op];
  }
  bool QueryFileOpToPane(IOperationPane& T, TOperationBetweenFrames Op, bool BG, bool PS, bool Par) override {
    FLog.push_back(FName + " " + OpName(Op) + " to " + static_cast<FakePane&>(T).FName + Flags(BG, PS) +
                   (Par ? " parent" : ""));
    return Result;
  }
  bool QueryFileOpToPIDL(PItemIDList T, TOperationBetweenFrames Op, bool BG, bool PS, bool Par) override {
    FLog.push_back(FName + " " + OpName(Op) + " to " + Target(T) + Flags(BG, PS) + (Par ? " parent" : ""));
    if (Throw) throw std::runtime_error("extraction broke");
    // An extraction writes the selection into the folder.
    if (!IsPane(T))
      for (const std::wstring& N : Extracts)
        WriteFile1(IncludeTrailingPathDelimiter(PathOfPIDL(T)) + N,
                   N == L"hid.txt" ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
    if (!IsPane(T)) TempSeen = PathOfPIDL(T);
    return ExtractResult;
  }
  bool DoArchiveSelected(PItemIDList T, bool BG, bool PS, bool Par) override {
    FLog.push_back(FName + " archive-sel to " + Target(T) + Flags(BG, PS) + (Par ? " parent" : ""));
    if (!IsPane(T)) {
      TempSeen = PathOfPIDL(T);
      if (MakeArchive) WriteFile1(IncludeTrailingPathDelimiter(TempSeen) + L"new.zip");
    }
    return Result;
  }
  std::string Items(const TStringList& L) {
    std::string s;
    for (int i = 0; i < L.Count(); ++i) s += (i ? "," : "") + Narrow(ExtractFileName(L[i]));
    return s;
  }
  bool DoArchiveItems(PItemIDList T, const TStringList& L, bool BG, bool PS) override {
    FLog.push_back(FName + " archive[" + Items(L) + "] to " + Target(T) + Flags(BG, PS));
    if (!IsPane(T)) WriteFile1(IncludeTrailingPathDelimiter(ExtractFilePath(L[0])) + L"new.zip");
    return Result;
  }
  bool UnArchiveSelected(PItemIDList T, bool BG, bool PS) override {
    FLog.push_back(FName + " unarchive-sel to " + Target(T) + Flags(BG, PS));
    if (!IsPane(T)) {
      TempSeen = PathOfPIDL(T);
      for (const std::wstring& N : Extracts) WriteFile1(IncludeTrailingPathDelimiter(TempSeen) + N);
    }
    return Result;
  }
  bool UnArchiveItems(PItemIDList T, const TStringList& L, bool BG, bool PS) override {
    FLog.push_back(FName + " unarchive[" + Items(L) + "] to " + Target(T) + Flags(BG, PS));
    if (!IsPane(T)) WriteFile1(IncludeTrailingPathDelimiter(ExtractFilePath(L[0])) + L"out.txt");
    return Result;
  }
  void RefreshListIfChangeInFolder() override { FLog.push_back(FName + " refresh"); }
  bool LastTransferComplete() override { return Complete; }
  std::vector<std::wstring> LastTransferredItems() override { return Transferred; }
  bool KillItems(const std::vector<std::wstring>& Items, bool BG) override {
    std::string s;
    for (const std::wstring& I : Items) s += (s.empty() ? "" : ",") + Narrow(I);
    FLog.push_back(FName + " kill[" + s + "]" + Flags(BG, false));
    return true;
  }

  std::string FName;
  bool FFS;
  std::vector<std::string>& FLog;
  PItemIDList FPIDL = nullptr;
  std::wstring FS_Path = L"C:\\Target";
  bool Hidden = false, CanDir = true, Renamable = false, Result = true, ExtractResult = true, Throw = false;
  bool MakeArchive = true, Complete = true;
  unsigned Files = 0;
  std::vector<std::wstring> Extracts{L"a.txt"};
  std::vector<std::wstring> Transferred;
  std::wstring TempSeen;
};

struct Harness {
  qztest::TempDir Dir;
  std::vector<std::string> Log;
  std::vector<std::pair<std::wstring, UINT>> Asked;
  int Answer = IDYES;
  int Made = 0;
  std::vector<std::wstring> Temps;
  bool FailTemp = false;
  TOperationDispatchServices S;
  Harness() {
    InitPIDLGlobals();
    S.Message = [this](const std::wstring& T, UINT F) {
      Asked.emplace_back(T, F);
      Log.push_back("ask " + std::to_string(F));
      return Answer;
    };
    S.Beep = [this] { Log.push_back("beep"); };
    S.FocusMainWindow = [this] { Log.push_back("focus"); };
    S.CreateTempFolder = [this]() -> std::wstring {
      if (FailTemp) return {};
      std::wstring P = Dir / (L"Tmp" + std::to_wstring(Made++));
      CreateDirectoryW(P.c_str(), nullptr);
      Temps.push_back(P);
      return P;
    };
  }
  bool TempsGone() const {
    for (const std::wstring& T : Temps)
      if (GetFileAttributesW(T.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return true;
  }
};

std::string Join(const std::vector<std::string>& L) {
  std::string s;
  for (const std::string& x : L) s += x + "\n";
  return s;
}

}  // namespace

// The decision table: each code on each pair of pane kinds, with the user agreeing.
TEST(OperationDispatch, RouteTable) {
  struct Case {
    bool SrcFS, TgtFS;
    TOperationBetweenFrames Op;
    std::vector<std::string> Expect;
  };
  const Case Cases[] = {
      {true, true, opCopy, {"S copy to T bg parent"}},
      {true, true, opMoveRename, {"S move to T bg parent"}},
      {true, true, opLink, {"S link to T bg parent"}},
      {true, true, opArchive, {"S archive-sel to T.pidl bg parent"}},
      {true, true, opUnarchive, {"S unarchive-sel to T.pidl bg"}},
      {true, true, opRecycle, {}},
      {true, false, opCopy, {"ask 36", "S copy to T bg parent", "focus"}},
      // The move is passed on as a move in a series; the archive model makes a copy of it.
      {true, false, opMoveRename, {"ask 36", "S move to T fg serie parent", "focus"}},
      {true, false, opLink, {"beep", "focus"}},
      {true,
       false,
       opArchive,
       {"ask 36", "S archive-sel to TMP fg parent", "T archive[new.zip] to T.pidl fg", "focus"}},
      {true,
       false,
       opUnarchive,
       {"ask 36", "S unarchive-sel to TMP fg", "T archive[a.txt] to T.pidl fg", "T refresh", "focus"}},
      {false, true, opCopy, {"S copy to T bg", "focus"}},
      {false, true, opMoveRename, {"S copy to T fg", "S kill to S bg", "focus"}},
      {false, true, opLink, {"beep", "focus"}},
      {false,
       true,
       opArchive,
       {"ask 33", "S copy to TMP fg serie", "S archive[a.txt] to T.pidl fg", "T refresh", "focus"}},
      {false,
       true,
       opUnarchive,
       {"ask 33", "S copy to TMP fg serie", "T unarchive[a.txt] to T.pidl fg", "T refresh", "focus"}},
      {false,
       false,
       opCopy,
       {"ask 33", "S copy to TMP fg serie", "T archive[a.txt] to T.pidl fg", "T refresh", "focus"}},
      {false,
       false,
       opMoveRename,
       {"ask 33", "S copy to TMP fg serie", "T archive[a.txt] to T.pidl fg", "S kill to S fg", "T refresh", "focus"}},
      {false,
       false,
       opArchive,
       {"ask 33", "S copy to TMP fg serie", "S archive[a.txt] to TMP fg", "T archive[new.zip] to T.pidl fg",
        "T refresh", "focus"}},
      {false,
       false,
       opUnarchive,
       {"ask 33", "S copy to TMP fg serie", "T unarchive[a.txt] to TMP fg", "T archive[out.txt] to T.pidl fg",
        "T refresh", "focus"}},
      {false, false, opLink, {"beep", "focus"}},
  };
  for (const Case& C : Cases) {
    Harness H;
    H.Answer = C.SrcFS && !C.TgtFS ? IDYES : IDOK;
    FakePane Src("S", C.SrcFS, H.Log), Tgt("T", C.TgtFS, H.Log);
    QueryOperationBetweenFrames(Src, Tgt, C.Op, true, H.S);
    EXPECT_EQ(Join(H.Log), Join(C.Expect)) << "from FS " << C.SrcFS << " to FS " << C.TgtFS << " op " << C.Op;
    EXPECT_TRUE(H.TempsGone()) << "op " << C.Op;
  }
}

// The confirmations carry the target's path; declining stops every route before any pane
// operation, and Yes/No routes go on unless the answer is No.
TEST(OperationDispatch, ConfirmationsAndDeclines) {
  struct Case {
    bool SrcFS, TgtFS;
    TOperationBetweenFrames Op;
    const wchar_t* Constant;
    int Decline;
  };
  const Case Cases[] = {
      {true, false, opCopy, L"QZOpsMngrCopyFS2NonFS", IDNO},
      {true, false, opMoveRename, L"QZOpsMngrNoMove2NonFS", IDNO},
      {true, false, opArchive, L"QZOpsMngrArcFS2NonFS", IDNO},
      {true, false, opUnarchive, L"QZOpsMngrUnarcFS2NonFS", IDNO},
      {false, true, opArchive, L"QZOpsMngrArcNonFS2FS", IDCANCEL},
      {false, true, opUnarchive, L"QZOpsMngrUnarcNonFS2FS", IDCANCEL},
      {false, false, opCopy, L"QZOpsMngrCopyNonFS2NonFS", IDCANCEL},
      {false, false, opMoveRename, L"QZOpsMngrNoMove2NonFS", IDCANCEL},
      {false, false, opArchive, L"QZOpsMngrArcNonFS2NonFS", IDCANCEL},
      {false, false, opUnarchive, L"QZOpsMngrUnarcNonFS2NonFS", IDCANCEL},
  };
  for (const Case& C : Cases) {
    Harness H;
    H.Answer = C.Decline;
    FakePane Src("S", C.SrcFS, H.Log), Tgt("T", C.TgtFS, H.Log);
    Tgt.FS_Path = L"D:\\arch.zip\\in";
    QueryOperationBetweenFrames(Src, Tgt, C.Op, false, H.S);
    ASSERT_EQ(H.Asked.size(), 1u) << Narrow(C.Constant);
    EXPECT_EQ(H.Asked[0].first, GetLangConstantFmt(C.Constant, {std::wstring(L"D:\\arch.zip\\in")}));
    EXPECT_NE(H.Asked[0].first.find(L"D:\\arch.zip\\in"), std::wstring::npos) << Narrow(C.Constant);
    EXPECT_EQ(Join(H.Log), "ask " + std::to_string(H.Asked[0].second) + "\nfocus\n") << Narrow(C.Constant);
    EXPECT_TRUE(H.Temps.empty());
  }
  // A Yes/No question answered with anything but No goes on (a closed box counts as yes).
  Harness H;
  H.Answer = IDCANCEL;
  FakePane Src("S", true, H.Log), Tgt("T", false, H.Log);
  QueryOperationBetweenFrames(Src, Tgt, opCopy, false, H.S);
  EXPECT_EQ(H.Log.size(), 3u) << Join(H.Log);
}

// Every way a temporary-folder route can end removes the folder: an extraction that fails, an
// empty extraction, an extraction that throws, an archive step that fails, and the folder that
// cannot be made at all reports its own error.
TEST(OperationDispatch, TemporaryFolderAlwaysRemoved) {
  {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", true, H.Log);
    Src.ExtractResult = false;
    EXPECT_FALSE(DoOperationNonFS2FS(Src, Tgt, opArchive, H.S));
    EXPECT_EQ(H.Temps.size(), 1u);
    EXPECT_TRUE(H.TempsGone());
  }
  {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", false, H.Log);
    Src.Extracts.clear();
    EXPECT_FALSE(DoOperationNonFS2NonFS(Src, Tgt, opCopy, H.S));
    ASSERT_EQ(H.Asked.size(), 2u);
    EXPECT_EQ(H.Asked[1].first, GetLangConstant(L"QZOpsMngrErrUnArcFailed"));
    EXPECT_EQ(H.Asked[1].second, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(H.TempsGone());
  }
  {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", false, H.Log);
    Src.Throw = true;
    EXPECT_THROW(DoOperationNonFS2NonFS(Src, Tgt, opUnarchive, H.S), std::runtime_error);
    EXPECT_EQ(H.Temps.size(), 1u);
    EXPECT_TRUE(H.TempsGone());
  }
  {
    Harness H;
    FakePane Src("S", true, H.Log), Tgt("T", false, H.Log);
    Src.MakeArchive = false;  // the archive step "succeeded" but left nothing
    EXPECT_FALSE(DoOperationFS2NonFS(Src, Tgt, opArchive, false, H.S));
    ASSERT_EQ(H.Asked.size(), 2u);
    EXPECT_EQ(H.Asked[1].first, GetLangConstant(L"QZOpsMngrErrTmpArcFailed"));
    EXPECT_TRUE(H.TempsGone());
  }
  {
    Harness H;
    H.FailTemp = true;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", true, H.Log);
    EXPECT_FALSE(DoOperationNonFS2FS(Src, Tgt, opUnarchive, H.S));
    ASSERT_EQ(H.Asked.size(), 2u);
    EXPECT_EQ(H.Asked[1].first, GetLangConstant(L"QZOpsMngrErrTmpFolderFailed"));
    EXPECT_EQ(Join(H.Log), "ask 33\nask 16\n");
  }
}

// Hidden files extracted into the temporary folder go on only when the source pane shows them.
TEST(OperationDispatch, HiddenItemsFollowTheSourcePane) {
  for (bool Hidden : {false, true}) {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", false, H.Log);
    Src.Extracts = {L"a.txt", L"hid.txt"};
    Src.Hidden = Hidden;
    DoOperationNonFS2NonFS(Src, Tgt, opCopy, H.S);
    EXPECT_EQ(H.Log[2], Hidden ? "T archive[a.txt,hid.txt] to T.pidl fg" : "T archive[a.txt] to T.pidl fg");
  }
}

// The read-only and single-file checks of the archive routes refuse before anything is made.
TEST(OperationDispatch, ArchiveTargetChecks) {
  {
    Harness H;
    FakePane Src("S", true, H.Log), Tgt("T", false, H.Log);
    Tgt.CanDir = false;
    EXPECT_FALSE(DoOperationFS2NonFS(Src, Tgt, opArchive, false, H.S));
    ASSERT_EQ(H.Asked.size(), 1u);
    EXPECT_EQ(H.Asked[0].first, GetLangConstant(L"QZErrNonFSReadOnly"));
  }
  struct Case {
    bool Renamable, CanDir;
    unsigned Files;
    bool Refused;
  };
  for (const Case& C : {Case{true, false, 1, true}, Case{true, false, 0, false}, Case{false, false, 1, false},
                        Case{true, true, 1, false}}) {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", false, H.Log);
    Tgt.Renamable = C.Renamable;
    Tgt.CanDir = C.CanDir;
    Tgt.Files = C.Files;
    DoOperationNonFS2NonFS(Src, Tgt, opArchive, H.S);
    const bool Refused = H.Asked.size() == 2 && H.Asked[1].first == GetLangConstant(L"QZErrArcOnlyOneFile");
    EXPECT_EQ(Refused, C.Refused) << C.Renamable << C.CanDir << C.Files;
    EXPECT_EQ(H.Temps.empty(), C.Refused);
    EXPECT_TRUE(H.TempsGone());
  }
}

// A move out of an archive deletes only what really arrived: a transfer with items answered No
// or failed deletes the transferred ones only, and a pane that reports nothing deletes nothing.
TEST(OperationDispatch, MoveOutDeletesOnlyWhatArrived) {
  struct Case {
    bool TgtFS;
    bool Complete;
    std::vector<std::wstring> Transferred;
    std::string Kill;  // the deletion expected, or "" for none
  };
  const Case Cases[] = {
      {true, true, {}, "S kill to S bg"},
      {true, true, {L"a.txt"}, "S kill[a.txt] bg"},  // named: by name, whatever is selected now
      {true, false, {L"a.txt", L"sub\\c.txt"}, "S kill[a.txt,sub\\c.txt] bg"},
      {true, false, {}, ""},
      {false, true, {}, "S kill to S fg"},
      {false, false, {L"b.txt"}, "S kill[b.txt] fg"},
      {false, false, {}, ""},
  };
  for (const Case& C : Cases) {
    Harness H;
    H.Answer = IDOK;
    FakePane Src("S", false, H.Log), Tgt("T", C.TgtFS, H.Log);
    Src.Complete = C.Complete;
    Src.Transferred = C.Transferred;
    QueryOperationBetweenFrames(Src, Tgt, opMoveRename, false, H.S);
    std::string Kill;
    for (const std::string& L : H.Log)
      if (L.rfind("S kill", 0) == 0) Kill = L;
    EXPECT_EQ(Kill, C.Kill) << Join(H.Log);
    EXPECT_TRUE(H.TempsGone());
  }
  // A failed transfer deletes nothing but what it names as arrived whole: never the selection.
  {
    Harness H;
    FakePane Src("S", false, H.Log), Tgt("T", true, H.Log);
    Src.Result = false;
    QueryOperationBetweenFrames(Src, Tgt, opMoveRename, false, H.S);
    EXPECT_EQ(Join(H.Log), "S copy to T fg\nfocus\n");
  }
  Harness H;
  FakePane Src("S", false, H.Log), Tgt("T", true, H.Log);
  Src.Result = false;
  Src.Transferred = {L"a.txt"};
  QueryOperationBetweenFrames(Src, Tgt, opMoveRename, false, H.S);
  EXPECT_EQ(Join(H.Log), "S copy to T fg\nS kill[a.txt] bg\nfocus\n");
}

// A move into an archive that the user turned into a copy stays a copy: the source pane is asked
// for nothing after the transfer, and nothing of it is deleted.
TEST(OperationDispatch, MoveIntoArchiveStaysCopy) {
  Harness H;
  FakePane Src("S", true, H.Log), Tgt("T", false, H.Log);
  QueryOperationBetweenFrames(Src, Tgt, opMoveRename, false, H.S);
  ASSERT_EQ(H.Log.size(), 3u) << Join(H.Log);
  EXPECT_EQ(H.Log[1], "S move to T fg serie");
  for (const std::string& L : H.Log) EXPECT_EQ(L.find("kill"), std::string::npos);
}

// The Shift variants: an archive pane copying onto itself takes the non-FS to non-FS route.
TEST(OperationDispatch, SamePaneBothSides) {
  Harness H;
  H.Answer = IDOK;
  FakePane P("S", false, H.Log);
  QueryOperationBetweenFrames(P, P, opCopy, false, H.S);
  EXPECT_EQ(Join(H.Log), "ask 33\nS copy to TMP fg serie\nS archive[a.txt] to S.pidl fg\nS refresh\nfocus\n");
  EXPECT_TRUE(H.TempsGone());
}
