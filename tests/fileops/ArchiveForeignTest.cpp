// Archives written by other programs, read through the archive list model (the rows a user
// selects and copies out) and the archive location (a whole archive extracted, as the extract
// dialog does): what is not written whole is named at the end, links arrive with their data,
// encrypted entries are asked for and otherwise skipped by name, forms the signature rules do
// not know still open, and the rows of a file and a folder of one name both go out.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/QuietProgress.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/archive/frmLVNonFSModel.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/ModelFakes.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring Folder(const char* Env) {
  const char* dir = std::getenv(Env);
  return dir ? qztest::UnixToWinePath(dir) + L"\\" : std::wstring();
}
std::wstring Foreign() { return Folder("QZ_FILEOPS_FOREIGN"); }
std::wstring Damaged() { return Folder("QZ_FILEOPS_DAMAGED"); }
std::string Narrow(const std::wstring& S) { return testing::PrintToString(S); }

// Whether File holds the bytes of the fixture script's data.bin (7,011 bytes).
testing::AssertionResult HoldsDataBin(const std::wstring& File) {
  std::string want;
  for (int i = 0; i < 7011; ++i) want += static_cast<char>((i * 13 + i / 97) & 255);
  const std::string got = qztest::ReadAll(File);
  if (got == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Narrow(File) << " holds " << got.size() << " other bytes";
}

// The names in Dir, sorted.
std::vector<std::wstring> Names(const std::wstring& Dir) {
  std::vector<std::wstring> r;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((L"\\\\?\\" + Dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do {
    const std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") r.push_back(n);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(r.begin(), r.end());
  return r;
}

// Records what the run says, and answers the password question with Password (none: Cancel).
class TRecordingProgress : public qztest::TQuietProgress {
 public:
  std::vector<std::wstring> Said;
  std::wstring Password;
  int PasswordsAsked = 0;
  TFileOpAnswer DisplayMessage(TBtnTypes B, TDlgType T, const std::wstring& Text, const std::wstring& F,
                               const std::wstring& L) override {
    Said.push_back(Text);
    return TQuietProgress::DisplayMessage(B, T, Text, F, L);
  }
  TDlgMessModalResult AskForPassword(const std::wstring&, std::wstring& Pw) override {
    ++PasswordsAsked;
    Pw = Password;
    return Password.empty() ? dmmrCancel : dmmrOK;
  }
  std::wstring All() const {
    std::wstring r;
    for (const auto& s : Said) r += s + L"\n";
    return r;
  }
};

class ForeignArchiveTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseRunTreeSevenZip();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    InitPIDLGlobals();
  }
  void SetUp() override {
    ASSERT_FALSE(Foreign().empty() || Damaged().empty()) << "fixtures not set (run through ctest)";
    Model = std::make_unique<TNonFSFolderListImpl>();
    Model->InitFS(&View, nullptr);
    TNonWinFSIniRecord R;
    ASSERT_TRUE(ParseNonWinFSLine(L"7z;zip;tar;gz;xz;zst;txz;tzst;rar;=192,QUAZELBROOK.QZX", R));
    NonWinFSHandlers = {R};
    Model->ShowMessage = [this](const std::wstring& T, UINT) {
      Messages.push_back(T);
      return IDOK;
    };
    Model->ShowErrorDlg = [this](const std::wstring& C, const std::wstring& I) { Messages.push_back(I + L": " + C); };
    Model->Beep = [] {};
    Model->INeedToQuit = [](TObject*) {};
    Progress = std::make_shared<TRecordingProgress>();
    NonFSProgressFactory = [P = Progress] { return std::shared_ptr<IFileOpProgress>(P, P.get()); };
  }
  void TearDown() override {
    Model.reset();
    NonFSProgressFactory = nullptr;
  }
  bool Open(const std::wstring& Archive) {
    TPIDL P(PathToPIDL(nullptr, Archive));
    return P.get() && Model->DoYouHandleThisNonFSAndKeepHandler(P.get(), true) && Model->SetPath(P.get(), nullptr, 0);
  }
  // Every row of the folder shown selected and copied out (silently) into Dst: the outcome.
  bool CopyOutEveryRow(const std::wstring& Dst) {
    for (int i = 0; i < Model->Count(); ++i)
      if (!Model->Items(i)->IsUpDir) Model->Items(i)->Selected = true;
    return Model->ExtractFilesSelected(Dst, true, false, false, false);
  }
  // The whole archive extracted by its location, as the extract dialog's run does: the error
  // text ("" for success).
  static std::wstring ExtractWhole(const std::wstring& Archive, const std::wstring& Dst, TNonFSRun& Run) {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(Archive);
    try {
      loc.DoGetFiles(Run, nullptr, L"", Dst, L"");
    } catch (const Exception& e) {
      return e.Message();
    }
    return L"";
  }

  qztest::FakeView View;
  std::unique_ptr<TNonFSFolderListImpl> Model;
  std::shared_ptr<TRecordingProgress> Progress;
  std::vector<std::wstring> Messages;
  qztest::TempDir Dir;
};

// A file "a" and entries below "a": its two rows copied out write what extracting the whole
// archive writes (a\b.txt), and the file that cannot stand beside that folder is named.
TEST_F(ForeignArchiveTest, FileAndFolderOfOneNameGoOutAsTheWholeArchiveDoes) {
  ASSERT_TRUE(Open(Damaged() + L"clash.zip"));
  const std::wstring Rows = Dir / L"rows", Whole = Dir / L"whole";
  EXPECT_FALSE(CopyOutEveryRow(Rows));
  TNonFSRun run(nullptr);
  const std::wstring error = ExtractWhole(Damaged() + L"clash.zip", Whole, run);
  for (const std::wstring& Dst : {Rows, Whole}) {
    SCOPED_TRACE(Narrow(Dst));
    EXPECT_EQ(qztest::ReadAll(Dst + L"\\a\\b.txt"), "under a\n");
    EXPECT_EQ(qztest::ReadAll(Dst + L"\\z.txt"), "the entry after the damage\n");
  }
  EXPECT_NE(Progress->All().find(GetLangConstant(L"QZArcErrFailedEntries") + L"\r\na: "), std::wstring::npos)
      << Narrow(Progress->All());
  EXPECT_NE(error.find(GetLangConstant(L"QZArcErrFailedEntries") + L"\r\na: "), std::wstring::npos);
}

// "dir./x.txt" keeps its folder's name (the plain path form would drop the dot, make "dir" and
// then fail), and nothing else is made.
TEST_F(ForeignArchiveTest, FolderNameEndingInADotIsKept) {
  ASSERT_TRUE(Open(Foreign() + L"dotdir.zip"));
  const std::wstring Dst = Dir / L"out";
  EXPECT_TRUE(CopyOutEveryRow(Dst)) << Narrow(Progress->All());
  EXPECT_EQ(Names(Dst), (std::vector<std::wstring>{L"dir.", L"ok.txt"}));
  EXPECT_EQ(qztest::ReadAll(L"\\\\?\\" + Dst + L"\\dir.\\x.txt"), "under a dotted folder\n");
}

// A tar's hard link arrives with its target's bytes (also when copied out alone); a symbolic
// link is a link, or a file holding its target's name that the end names.
TEST_F(ForeignArchiveTest, LinksInATarArriveWithTheirData) {
  ASSERT_TRUE(Open(Foreign() + L"links.tar"));
  const std::wstring All = Dir / L"all";
  const bool ok = CopyOutEveryRow(All);
  EXPECT_TRUE(HoldsDataBin(All + L"\\data.bin"));
  EXPECT_TRUE(HoldsDataBin(All + L"\\link.bin"));
  EXPECT_EQ(qztest::ReadAll(All + L"\\z.txt"), "the plain entry\n");
  const DWORD sym = GetFileAttributesW((All + L"\\sym.txt").c_str());
  ASSERT_NE(sym, INVALID_FILE_ATTRIBUTES);
  if (sym & FILE_ATTRIBUTE_REPARSE_POINT) {
    EXPECT_TRUE(ok) << Narrow(Progress->All());
    EXPECT_EQ(qztest::ReadAll(All + L"\\sym.txt"), "the plain entry\n");
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(Progress->All().find(GetLangConstant(L"QZArcWarnLinksAsFiles") + L"\r\nsym.txt -> z.txt"),
              std::wstring::npos)
        << Narrow(Progress->All());
  }
  // The hard link alone: its target is not selected, its bytes come all the same.
  for (int i = 0; i < Model->Count(); ++i) Model->Items(i)->Selected = false;
  ASSERT_TRUE(Model->SetFocusedByCaption(L"link.bin"));
  const std::wstring Alone = Dir / L"alone";
  EXPECT_TRUE(Model->ExtractFilesSelected(Alone, true, false, false, false));
  EXPECT_EQ(Names(Alone), std::vector<std::wstring>{L"link.bin"});
  EXPECT_TRUE(HoldsDataBin(Alone + L"\\link.bin"));
}

// An encrypted entry between plain ones: the password is asked once; without one the entry is
// skipped and named and the others are extracted; with it, it is extracted too.
TEST_F(ForeignArchiveTest, EncryptedEntryAsksThenIsSkippedByName) {
  ASSERT_TRUE(Open(Foreign() + L"encrypted.zip"));
  const std::wstring Without = Dir / L"without";
  EXPECT_FALSE(CopyOutEveryRow(Without));
  EXPECT_EQ(Progress->PasswordsAsked, 1);
  EXPECT_EQ(Names(Without), (std::vector<std::wstring>{L"a.txt", L"z.txt"}));
  EXPECT_NE(Progress->All().find(L"\r\nsecret.txt: "), std::wstring::npos) << Narrow(Progress->All());

  Progress->Password = L"pass";
  Progress->Said.clear();
  const std::wstring With = Dir / L"with";
  EXPECT_TRUE(CopyOutEveryRow(With)) << Narrow(Progress->All());
  EXPECT_EQ(Progress->PasswordsAsked, 2);
  EXPECT_EQ(qztest::ReadAll(With + L"\\secret.txt"), "the secret\n");
  EXPECT_EQ(qztest::ReadAll(With + L"\\z.txt"), "the plain entry\n");
}

// The library's verdict on a damaged header list, which the model shows when the archive opens,
// is said at the end of a copy and of a whole extraction too.
TEST_F(ForeignArchiveTest, DamagedHeadersAreSaidByBothRoutes) {
  ASSERT_TRUE(Open(Foreign() + L"badheader.tar"));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].find(GetLangConstant(L"QZArcWarnDamaged")), 0u);
  const std::wstring Rows = Dir / L"rows", Whole = Dir / L"whole";
  EXPECT_FALSE(CopyOutEveryRow(Rows));
  EXPECT_NE(Progress->All().find(GetLangConstant(L"QZArcWarnDamaged")), std::wstring::npos);
  TNonFSRun run(nullptr);
  EXPECT_EQ(ExtractWhole(Foreign() + L"badheader.tar", Whole, run).find(GetLangConstant(L"QZArcWarnDamaged")), 0u);
  EXPECT_TRUE(run.LastOperOnError);
  EXPECT_EQ(qztest::ReadAll(Whole + L"\\good.txt"), std::string(100, 'x'));
}

// Entries with an empty name are named when the archive opens and when it is extracted whole.
TEST_F(ForeignArchiveTest, NamelessEntriesAreNamed) {
  struct TCase {
    std::wstring Archive, Named, Kept;
  } cases[] = {{Foreign() + L"firstempty.tar", L"entry #0", L"named.txt"},
               {Damaged() + L"emptyname.zip", L"entry #1", L"ok.txt"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Archive));
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(c.Archive);
    EXPECT_EQ(loc.OpenWarning(), GetLangConstant(L"QZArcWarnNameless") + L"\r\n" + c.Named);
    TNonFSRun run(nullptr);
    const std::wstring dst = Dir / ExtractFileName(c.Archive);
    const std::wstring error = ExtractWhole(c.Archive, dst, run);
    EXPECT_NE(error.find(c.Named + L": " + GetLangConstant(L"QZArcErrNoName")), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(Names(dst), std::vector<std::wstring>{c.Kept});
  }
}

// Forms the signature rules do not know are opened by the library's handlers; compressed tars
// under their short names show the tar's entries; a RAR archive is said to be unsupported.
TEST_F(ForeignArchiveTest, FormsTheRulesDoNotKnowAndShortTarNames) {
  struct TCase {
    const wchar_t* File;
    TArchiveType Type;
    std::wstring Entry;
  } cases[] = {
      {L"lead.zip", atZip, L"z.txt"}, {L"ustar0.tar", atTar, L"u.txt"}, {L"firstempty.tar", atTar, L"named.txt"},
      {L"skip.zst", atZStd, L"skip"}, {L"padded.xz", atXz, L"padded"},  {L"t.txz", atXz, L"z.txt"},
      {L"t.tzst", atZStd, L"z.txt"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.File));
    TArcSevenZipNonWinFS loc;
    EXPECT_EQ(loc.CheckArchiveType(Foreign() + c.File), c.Type);
    ASSERT_NO_THROW(loc.OpenNonWinFS(Foreign() + c.File));
    std::vector<std::wstring> paths;
    for (PArcQZItem r : loc.FullList()) paths.push_back(r->FullPath);
    EXPECT_NE(std::find(paths.begin(), paths.end(), c.Entry), paths.end()) << Narrow(paths.empty() ? L"" : paths[0]);
  }
  // The panel opens them too, and says why it cannot open the RAR archive.
  ASSERT_TRUE(Open(Foreign() + L"lead.zip"));
  EXPECT_GE(Model->FindLVIndexByCaption(L"z.txt"), 0);
  Messages.clear();
  EXPECT_FALSE(Open(Foreign() + L"sig.rar"));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(GetLangConstant(L"QZArcErrRarUnsupported")), std::wstring::npos) << Narrow(Messages[0]);
  TArcSevenZipNonWinFS rar;
  try {
    rar.OpenNonWinFS(Foreign() + L"sig.rar");
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().find(GetLangConstant(L"QZArcErrRarUnsupported")), 0u) << Narrow(e.Message());
  }
}

}  // namespace
