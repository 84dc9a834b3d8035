// The hash tool's window in a test host: input from a folder and a list file, a run through the
// worker with the digests shown per column and per child row, sorting, "Cancel and back" during a
// run, verification of checksum files (ours and those md5sum, sha*sum and rhash wrote), the
// collision answers when checksum files are saved, and the [HashTool] settings.
// QZ_HASH_SCREENSHOT_SETTINGS=<png> and QZ_HASH_SCREENSHOT=<png> save pictures of the two pages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>

#include "common/HttpsPeer.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "hashing/hashtool/frmHashes.h"
#include "hashing/hashtool/frmVirusTotalKey.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

std::wstring MD5(const std::string& S) { return HashOfBuffer(*FindHashAlgorithm("MD5"), S.data(), S.size()); }

void Tick(TformHashes& F, std::initializer_list<const char*> Names) {
  for (TCheckBox* C : F.chkAlgorithms) C->SetChecked(false);
  for (const char* N : Names) F.chkAlgorithms[static_cast<std::size_t>(FindHashAlgorithm(N)->Index)]->SetChecked(true);
}

struct Host {
  qztest::TempDir Dir;
  std::unique_ptr<TformHashes> Form;
  Host() {
    SettingsFileName = Dir / L"Quazelbrook.ini";
    Form = std::make_unique<TformHashes>(nullptr);
  }
  std::wstring Text(unsigned Row, int Column) {
    return Form->VTV->Text(Form->VTV->GetNodeByIndex(Form->VTV->RootNode(), Row), Column);
  }
};

}  // namespace

TEST(HashWindow, ListFileFolderAndDigestsPerColumn) {
  Host H;
  CreateDirectoryW((H.Dir / L"folder").c_str(), nullptr);
  CreateDirectoryW((H.Dir / L"folder\\sub").c_str(), nullptr);
  qztest::WriteAll(H.Dir / L"folder\\b.txt", "bee");
  qztest::WriteAll(H.Dir / L"folder\\a.txt", "a");
  qztest::WriteAll(H.Dir / L"folder\\sub\\deep.txt", "not listed without Recursive");
  qztest::WriteAll(H.Dir / L"single.bin", "");
  // The list file as the main window writes it: UTF-16 LE with a mark, one path per line.
  std::wstring List = L"\xFEFF" + (H.Dir / L"single.bin") + L"\r\n" + (H.Dir / L"nothing-here.txt") + L"\r\n" +
                      (H.Dir / L"folder") + L"\r\n";
  qztest::WriteAll(H.Dir / L"QZHash.lst", std::string(reinterpret_cast<const char*>(List.data()), List.size() * 2));
  qztest::WriteAll(H.Dir / L"qzhash.lst.txt", "x");
  H.Form->LoadInput(H.Dir / L"QZHash.lst");
  EXPECT_FALSE(FileExists(H.Dir / L"QZHash.lst"));
  ASSERT_EQ(H.Form->lvInput->ItemsCount(), 2);
  EXPECT_TRUE(H.Form->btnComputeHashes->Enabled());
  // Sorting the input list by name.
  H.Form->lvInput->OnColumnClick(H.Form->lvInput, 0);
  EXPECT_EQ(H.Form->lvInput->GetItem(0).Caption, L"folder");
  H.Form->lvInput->OnColumnClick(H.Form->lvInput, 0);
  EXPECT_EQ(H.Form->lvInput->GetItem(0).Caption, L"single.bin");
  // Only the exact name is a list: another name is hashed as a file and kept.
  H.Form->LoadInput(H.Dir / L"qzhash.lst.txt");
  EXPECT_EQ(H.Form->lvInput->ItemsCount(), 3);
  EXPECT_TRUE(FileExists(H.Dir / L"qzhash.lst.txt"));
  // A list whose lines name nothing adds nothing and is deleted all the same.
  Host Empty;
  std::wstring Nothing = L"\xFEFF" + (Empty.Dir / L"gone.txt") + L"\r\n";
  qztest::WriteAll(Empty.Dir / L"QZHash.lst",
                   std::string(reinterpret_cast<const char*>(Nothing.data()), Nothing.size() * 2));
  Empty.Form->LoadInput(Empty.Dir / L"QZHash.lst");
  EXPECT_EQ(Empty.Form->lvInput->ItemsCount(), 0);
  EXPECT_FALSE(Empty.Form->btnComputeHashes->Enabled());
  EXPECT_FALSE(FileExists(Empty.Dir / L"QZHash.lst"));

  Tick(*H.Form, {"MD5", "Panama", "SHA1", "CRC16"});
  qzui_test::ShowAndWait(*H.Form);
  if (const char* Png = std::getenv("QZ_HASH_SCREENSHOT_SETTINGS"))
    qzui_test::SaveScreenshot(H.Form->Handle(), UTF8ToString(Png));
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  ASSERT_EQ(H.Form->HashList.size(), 4u);
  ASSERT_EQ(H.Form->VTV->RootNodeCount(), 4u);
  // Columns in table order, child rows in result order (Panama before SHA-1).
  EXPECT_EQ(H.Form->VTV->Header().Columns(3)->Text(), L"CRC (16)");
  EXPECT_EQ(H.Form->VTV->Header().Columns(4)->Text(), L"MD5 (128)");
  EXPECT_EQ(H.Form->VTV->Header().Columns(5)->Text(), L"SHA-1 (160)");
  EXPECT_EQ(H.Form->VTV->Header().Columns(6)->Text(), L"Panama (256)");
  EXPECT_EQ(H.Text(0, 0), L"single.bin");
  EXPECT_EQ(H.Text(0, 3), L"1D0F");
  EXPECT_EQ(H.Text(0, 4), L"D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(H.Text(1, 0), L"a.txt");
  EXPECT_EQ(H.Text(1, 1), H.Dir / L"folder\\");
  EXPECT_EQ(H.Text(1, 4), MD5("a"));
  EXPECT_EQ(H.Text(1, 5), HashOfBuffer(*FindHashAlgorithm("SHA1"), "a", 1));
  EXPECT_EQ(H.Text(1, 6), HashOfBuffer(*FindHashAlgorithm("Panama"), "a", 1));
  EXPECT_EQ(H.Text(2, 0), L"b.txt");
  PVirtualNode Row = H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), 1);
  ASSERT_EQ(H.Form->VTV->ChildCount(Row), 4u);
  H.Form->VTV->SetExpanded(Row, true);
  PVirtualNode Child = H.Form->VTV->GetNodeByIndex(Row, 2);
  EXPECT_EQ(H.Form->VTV->Text(Child, 0), L"Panama (256)");
  EXPECT_EQ(H.Form->VTV->Text(Child, 1), H.Text(1, 6));

  // Sorting by the MD5 column orders the rows by the digests shown there; children follow.
  H.Form->SortResults(4, false);
  for (unsigned I = 1; I < 4; ++I) EXPECT_LT(CompareStr(H.Text(I - 1, 4), H.Text(I, 4)), 0);
  for (unsigned I = 0; I < 4; ++I)
    EXPECT_EQ(H.Form->VTV->ChildCount(H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), I)), 4u);
  if (const char* Png = std::getenv("QZ_HASH_SCREENSHOT")) {
    H.Form->VTV->SetExpanded(H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), 1), true);
    qzui_test::Pump();
    qzui_test::SaveScreenshot(H.Form->Handle(), UTF8ToString(Png));
  }

  // With "Recursive" the sub-folder's file is hashed too.
  H.Form->btnCancelBackClick();
  H.Form->chkRecursiveInFolders->SetChecked(true);
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  EXPECT_EQ(H.Form->HashList.size(), 5u);

  // The run wrote the settings.
  TMemIniFile Ini(SettingsFileName);
  EXPECT_TRUE(Ini.ReadBool(L"HashTool", L"Panama", false));
  EXPECT_FALSE(Ini.ReadBool(L"HashTool", L"SHA512", true));
  EXPECT_FALSE(Ini.ValueExists(L"HashTool", L"VirusTotalAPIKey"));
}

TEST(HashWindow, CancelAndBackStopsTheWorkerFirst) {
  Host H;
  std::string Big(48u << 20, 'q');
  qztest::WriteAll(H.Dir / L"big1.bin", Big);
  qztest::WriteAll(H.Dir / L"big2.bin", Big);
  H.Form->AddFile(H.Dir / L"big1.bin");
  H.Form->AddFile(H.Dir / L"big2.bin");
  for (TCheckBox* C : H.Form->chkAlgorithms) C->SetChecked(true);
  H.Form->btnComputeHashesClick();
  H.Form->btnCancelBackClick();
  EXPECT_FALSE(H.Form->Running());
  EXPECT_TRUE(H.Form->HashList.empty());
  EXPECT_EQ(H.Form->VTV->RootNodeCount(), 0u);
  EXPECT_TRUE(H.Form->tsSettings->Visible());
  // A new run after that works normally.
  Tick(*H.Form, {"MD5"});
  H.Form->lvInput->ClearItems();
  qztest::WriteAll(H.Dir / L"small.txt", "abc");
  H.Form->AddFile(H.Dir / L"small.txt");
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  ASSERT_EQ(H.Form->HashList.size(), 1u);
  EXPECT_EQ(H.Text(0, 3), L"900150983CD24FB0D6963F7D28E17F72");
  // Closing and destroying the window during a run stops the worker first.
  H.Form->lvInput->ClearItems();
  H.Form->AddFile(H.Dir / L"big1.bin");
  H.Form->AddFile(H.Dir / L"big2.bin");
  for (TCheckBox* C : H.Form->chkAlgorithms) C->SetChecked(true);
  H.Form->btnComputeHashesClick();
  H.Form->Close();
  H.Form.reset();
}

TEST(HashWindow, VerifiesChecksumFilesOfOursAndOfOtherTools) {
  Host H;
  const wchar_t* Files[] = {L"photo.jpg",
                            L"other.txt",
                            L"good_bad_missing.md5",
                            L"photo.md5",
                            L"photo.sfv",
                            L"photo.sha",
                            L"photo.sha-2256",
                            L"written_by_md5sum.md5",
                            L"written_by_rhash.sfv",
                            L"written_by_sha1sum.sha1",
                            L"written_by_sha256sum.sha256"};
  for (const wchar_t* F : Files)
    qztest::WriteAll(H.Dir / F, qztest::ReadAll(qztest::FixturePath(std::wstring(L"hashing\\checksums\\") + F)));
  // A recursive run's files, named by their paths below the checksum file.
  for (const wchar_t* D : {L"tree", L"tree\\sub", L"tree\\sub\\inner"}) CreateDirectoryW((H.Dir / D).c_str(), nullptr);
  for (const wchar_t* F : {L"tree.md5", L"top.txt", L"sub\\deep.txt", L"sub\\inner\\more.txt"})
    qztest::WriteAll(H.Dir / (std::wstring(L"tree\\") + F),
                     qztest::ReadAll(qztest::FixturePath(std::wstring(L"hashing\\checksums\\tree\\") + F)));
  struct TCase {
    const wchar_t* File;
    std::vector<std::wstring> Checks;
    const wchar_t* Column;
  } Cases[] = {
      {L"good_bad_missing.md5", {L"OK", L"FAILED", L"MISSING"}, L"MD5 (128)"},
      {L"photo.md5", {L"OK"}, L"MD5 (128)"},
      {L"photo.sfv", {L"OK"}, L"CRC (32)"},
      {L"photo.sha", {L"OK"}, L"SHA-1 (160)"},
      {L"photo.sha-2256", {L"OK"}, L"SHA-2 (256)"},
      {L"written_by_md5sum.md5", {L"OK", L"OK"}, L"MD5 (128)"},
      {L"written_by_rhash.sfv", {L"OK", L"OK"}, L"CRC (32)"},
      {L"written_by_sha1sum.sha1", {L"OK"}, L"SHA-1 (160)"},
      {L"written_by_sha256sum.sha256", {L"OK", L"OK"}, L"SHA-2 (256)"},
      {L"tree\\tree.md5", {L"OK", L"OK", L"OK"}, L"MD5 (128)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.File));
    ASSERT_TRUE(H.Form->VerifyChecksumFile(H.Dir / C.File));
    H.Form->WaitForRun();
    ASSERT_EQ(H.Form->HashList.size(), C.Checks.size());
    EXPECT_EQ(H.Form->VTV->Header().Columns(3)->Text(), C.Column);
    for (std::size_t I = 0; I < C.Checks.size(); ++I) {
      EXPECT_EQ(H.Form->CheckText(static_cast<int>(I)), C.Checks[I]) << I;
      EXPECT_EQ(H.Text(static_cast<unsigned>(I), 4), C.Checks[I]);
    }
  }
}

TEST(HashWindow, SavingChecksumFilesAsksAboutExistingOnes) {
  qztest::TempDir Dir;
  THashList List;
  List.push_back(std::make_unique<THashInput>());
  List[0]->FileToHash = L"C:\\x\\photo.jpg";
  List[0]->Hashes = {{L"CRC (32)", L"0000ABCD"}, {L"MD5 (128)", L"00112233445566778899AABBCCDDEEFF"}};
  const std::wstring Base = Dir / L"sums";
  qztest::WriteAll(Base + L".md5", "old");
  std::vector<std::wstring> Asked;
  auto Answer = [&](int A) {
    return [&, A](const std::wstring& Target) {
      Asked.push_back(ExtractFileName(Target));
      return A;
    };
  };
  // No: a unique name beside the old file, which stays untouched.
  EXPECT_TRUE(WriteChecksumFiles(List, Base, {L"MD5 (128)", L"CRC (32)"}, Answer(IDNO)));
  EXPECT_EQ(Asked, std::vector<std::wstring>{L"sums.md5"});
  EXPECT_EQ(qztest::ReadAll(Base + L".md5"), "old");
  EXPECT_EQ(qztest::ReadAll(Dir / L"sums (1).md5"), "00112233445566778899AABBCCDDEEFF *photo.jpg\r\n");
  EXPECT_EQ(qztest::ReadAll(Base + L".sfv"), "; Generated by Quazelbrook\r\n\r\nphoto.jpg 0000ABCD\r\n");
  // Cancel: nothing more is written or asked.
  Asked.clear();
  EXPECT_FALSE(WriteChecksumFiles(List, Base, {L"CRC (32)", L"MD5 (128)"}, Answer(IDCANCEL)));
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_EQ(qztest::ReadAll(Base + L".md5"), "old");
  // Yes: overwritten.
  EXPECT_TRUE(WriteChecksumFiles(List, Base, {L"MD5 (128)"}, Answer(IDYES)));
  EXPECT_EQ(qztest::ReadAll(Base + L".md5"), "00112233445566778899AABBCCDDEEFF *photo.jpg\r\n");
  // A typed name with an extension keeps it: sums.txt gives sums.txt.md5.
  EXPECT_TRUE(WriteChecksumFiles(List, Dir / L"sums.txt", {L"MD5 (128)"}, Answer(IDYES)));
  EXPECT_TRUE(FileExists(Dir / L"sums.txt.md5"));
}

TEST(HashWindow, VirusTotalLocksMD5AndSHA1AndSettingsAreRead) {
  Host H;
  {
    TMemIniFile Ini(SettingsFileName);
    Ini.WriteBool(L"HashTool", L"CRC16", false);
    Ini.WriteBool(L"HashTool", L"Tiger", true);
    Ini.WriteBool(L"HashTool", L"RecursiveInFolders", true);
    Ini.UpdateFile();
  }
  H.Form = std::make_unique<TformHashes>(nullptr);
  TCheckBox* Crc16 = H.Form->chkAlgorithms[0];
  TCheckBox* Tiger = H.Form->chkAlgorithms[static_cast<std::size_t>(FindHashAlgorithm("Tiger")->Index)];
  TCheckBox* Md5 = H.Form->chkAlgorithms[static_cast<std::size_t>(FindHashAlgorithm("MD5")->Index)];
  TCheckBox* Sha1 = H.Form->chkAlgorithms[static_cast<std::size_t>(FindHashAlgorithm("SHA1")->Index)];
  EXPECT_FALSE(Crc16->Checked());
  EXPECT_TRUE(Tiger->Checked());
  EXPECT_TRUE(Md5->Checked());  // default
  EXPECT_TRUE(H.Form->chkRecursiveInFolders->Checked());
  Md5->SetChecked(false);
  H.Form->chkVirusTotal->SetChecked(true);
  H.Form->chkVirusTotalClick();
  EXPECT_TRUE(Md5->Checked());
  EXPECT_FALSE(Md5->Enabled());
  EXPECT_FALSE(Sha1->Enabled());
  H.Form->chkVirusTotal->SetChecked(false);
  H.Form->chkVirusTotalClick();
  EXPECT_TRUE(Md5->Enabled());
  EXPECT_TRUE(Md5->Checked());
}

// After a run: the copy menu has one entry per algorithm and copies the selected file's digest;
// "Save to CSV" writes the table of the run in the grid's order.
TEST(HashWindow, CopyMenuAndTableExport) {
  Host H;
  qztest::WriteAll(H.Dir / L"b.txt", "b");
  qztest::WriteAll(H.Dir / L"a,1.txt", "a");
  H.Form->AddFile(H.Dir / L"b.txt");
  H.Form->AddFile(H.Dir / L"a,1.txt");
  Tick(*H.Form, {"MD5", "CRC32"});
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  ASSERT_EQ(H.Form->HashList.size(), 2u);

  TMenuItem* Items = H.Form->popupCopyToClipboard->Items();
  ASSERT_EQ(Items->Count(), 2);
  EXPECT_EQ(Items->Items(0)->Caption(), L"Copy CRC (32) value");
  EXPECT_EQ(Items->Items(1)->Caption(), L"Copy MD5 (128) value");
  PVirtualNode Second = H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), 1);
  H.Form->VTV->SetSelected(Second, true);
  H.Form->popupCopyToClipboard->OnPopup(nullptr);
  Items->Items(1)->Click();
  EXPECT_EQ(qzui_test::ClipboardText(), MD5("a"));

  H.Form->SortResults(0, false);  // a,1.txt first
  std::wstring Target = H.Dir / L"table.csv";
  H.Form->OnAskSaveTable = [&](std::wstring& FileName, int& FilterIndex) {
    FileName = Target;
    FilterIndex = 1;
    return true;
  };
  H.Form->btnSaveCSVClick();
  const std::string Folder = UTF8Encode(H.Dir.Path());
  EXPECT_EQ(qztest::ReadAll(Target), "FileName,Folder,CRC (32),MD5 (128)\r\n\"a,1.txt\"," + Folder + "," +
                                         UTF8Encode(H.Text(0, 3)) + "," + UTF8Encode(MD5("a")) + "\r\nb.txt," + Folder +
                                         "," + UTF8Encode(H.Text(1, 3)) + "," + UTF8Encode(MD5("b")) + "\r\n");
}

// The layout is made for a 9-point font: a 12-point interface font scales it by 12/9.
TEST(HashWindow, ScalesWithTheInterfaceFontSize) {
  if (Screen.PixelsPerInch() != 96) GTEST_SKIP() << "the font scaling applies at 96 dpi";
  Host H;
  {
    TMemIniFile Ini(SettingsFileName);
    Ini.WriteBool(L"General", L"GUIFontUseSystem", false);
    Ini.WriteString(L"General", L"GUIFont", L"Tahoma");
    Ini.WriteInteger(L"General", L"GUIFontSize", 12);
    Ini.UpdateFile();
  }
  H.Form = std::make_unique<TformHashes>(nullptr);
  EXPECT_EQ(H.Form->Font().Size(), 12);
  EXPECT_EQ(H.Form->btnComputeHashes->Height(), MulDiv(26, 12, 9));
  EXPECT_GT(H.Form->ClientWidth(), 980);  // (at most the screen)
  EXPECT_EQ(H.Form->VTV->Header().Columns(0)->Width(), MulDiv(200, 12, 9));
  EXPECT_LE(H.Form->gbAlgorithms->Parent()->Width(), H.Form->ClientWidth() / 2);
  GUIFontSize = 0;
  GUIFontName.clear();
}

// "Check with VirusTotal" against the loopback service: the look-up at the end of the run fills
// the column (every file with the same digest gets the report), the summary and the per-file
// panel; an unknown file can be uploaded; the key button validates and stores the key; 204 and a
// missing key leave the files at "No response" with a message.
TEST(HashWindow, VirusTotalLookUpPanelsUploadAndKey) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running());
  const std::wstring SavedApi = VirusTotalApiBase();
  VirusTotalApiBase() = Peer.Url(L"");
  const std::wstring Key(64, L'c');
  Host H;
  qztest::WriteAll(H.Dir / L"a.txt", "a");
  qztest::WriteAll(H.Dir / L"same-as-a.txt", "a");
  qztest::WriteAll(H.Dir / L"c.txt", "c");
  for (const wchar_t* N : {L"a.txt", L"same-as-a.txt", L"c.txt"}) H.Form->AddFile(H.Dir / N);
  Tick(*H.Form, {"SHA256"});
  H.Form->chkVirusTotal->SetChecked(true);
  H.Form->chkVirusTotalClick();
  std::vector<std::wstring> Messages, Opened;
  H.Form->OnMessage = [&](const std::wstring& T, UINT) { Messages.push_back(T); };
  H.Form->OnOpenLink = [&](const std::wstring& U) { Opened.push_back(U); };
  // No key yet: the key dialog comes first; typed in capitals, the key is kept as typed.
  H.Form->OnShowKeyDialog = [&](TfrmVirusTotalKey& D) {
    // This build has no shared key: the dialog does not offer one, and says a key is needed.
    EXPECT_TRUE(VirusTotalBuiltInKey().empty());
    EXPECT_EQ(D.btnUseQZKey->Caption(), L"Cancel");
    EXPECT_TRUE(D.btnUseQZKey->Enabled());
    EXPECT_EQ(D.lblNote->Caption().find(L"interal"), std::wstring::npos);
    EXPECT_NE(D.lblNote->Caption().find(L"key of your own is needed"), std::wstring::npos);
    D.edUserKey->SetText(L"not a key");
    EXPECT_FALSE(D.btnDone->Enabled());
    D.edUserKey->SetText(std::wstring(64, L'C'));
    EXPECT_TRUE(D.btnDone->Enabled());
    return static_cast<int>(mrOk);
  };
  Peer.Route("GET /vtapi/v2/file/report", 200,
             "[{\"response_code\": 1, \"resource\": \"" + UTF8Encode(MD5("a")) +
                 "\", \"total\": 60, \"positives\": 3, \"permalink\": \"https://vt/a\"},"
                 "{\"response_code\": 0, \"resource\": \"" +
                 UTF8Encode(MD5("c")) + "\"}]",
             "application/json");
  qzui_test::ShowAndWait(*H.Form);
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  EXPECT_EQ(H.Form->VTAPIKey, std::wstring(64, L'C'));
  EXPECT_TRUE(H.Form->btnVTChangeAPIKey->Visible());
  EXPECT_TRUE(Messages.empty()) << UTF8Encode(Messages.empty() ? L"" : Messages[0]);
  EXPECT_EQ(H.Text(0, 2), L"3/60");
  EXPECT_EQ(H.Text(1, 2), L"3/60");
  EXPECT_EQ(H.Text(2, 2), L"Unknown");
  EXPECT_EQ(H.Form->HashList[0]->VTColIcon, vtiFewPositives);
  EXPECT_EQ(H.Form->lblVTNumberOfFilesSubmitted->Caption(), L"Number of files submitted: 3");
  EXPECT_EQ(H.Form->lblVTNumberOfReports->Caption(), L"Number of files returned: 2");
  EXPECT_EQ(H.Form->lblVTNbrPositives->Caption(), L"Number of positives: 3/60");
  EXPECT_EQ(H.Form->lblVTUnknownFiles->Caption(), L"Number of unknown files: 1");
  EXPECT_NE(Peer.Requests().find("apikey=" + std::string(64, 'C') + "&resource="), std::string::npos);
  // The first row is selected: its report and link.
  EXPECT_EQ(H.Form->lblVTReportFileName->Caption(), L"Filename: " + (H.Dir / L"a.txt"));
  EXPECT_EQ(H.Form->lblVTReportScanResult->Caption(), L"Number of positives: 3/60");
  H.Form->lblVTReportLink->Click();
  EXPECT_EQ(Opened, std::vector<std::wstring>{L"https://vt/a"});
  // Two files selected: pick one.
  H.Form->VTV->SetSelected(H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), 1), true);
  H.Form->ShowVTReportForSelection();
  EXPECT_EQ(H.Form->lblVTReportSelectOneFile->Caption(), L"Select 1 item to see the report.");
  // The unknown file: the upload button, then "Busy..." once queued.
  H.Form->VTV->ClearSelection();
  H.Form->VTV->SetSelected(H.Form->VTV->GetNodeByIndex(H.Form->VTV->RootNode(), 2), true);
  H.Form->ShowVTReportForSelection();
  EXPECT_EQ(H.Form->lblVTReportScanResult->Caption(), L"The file is not present in VirusTotal's database");
  ASSERT_TRUE(H.Form->btnSubmitToVT->Visible());
  Peer.Route("POST /vtapi/v2/file/scan", 200, "{\"response_code\": 1, \"permalink\": \"https://vt/c\"}",
             "application/json");
  H.Form->btnSubmitToVTClick();
  EXPECT_EQ(H.Form->HashList[2]->VTResponseCode, -2);
  EXPECT_EQ(H.Text(2, 2), L"Busy...");
  EXPECT_EQ(H.Form->lblVTReportScanResult->Caption(),
            L"Report not available yet. The file is being analyzed by VirusTotal");

  // The key button: "Use QZ's internal key" (or closing) forgets the own key.
  H.Form->OnShowKeyDialog = [](TfrmVirusTotalKey& D) {
    EXPECT_EQ(D.edUserKey->Text(), std::wstring(64, L'C'));
    return static_cast<int>(mrIgnore);
  };
  H.Form->btnVTChangeAPIKey->Click();
  EXPECT_EQ(H.Form->VTAPIKey, L"");
  // A run without a key sends nothing and says so.
  const size_t Asked = Peer.Requests().size();
  H.Form->btnCancelBackClick();
  H.Form->OnShowKeyDialog = [](TfrmVirusTotalKey&) { return static_cast<int>(mrCancel); };
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  EXPECT_EQ(Peer.Requests().size(), Asked);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"No VirusTotal API key"), std::wstring::npos);
  EXPECT_EQ(H.Text(0, 2), L"No response");
  // Rate limit: the Part's message; the files keep "No response" and their digests.
  Messages.clear();
  H.Form->VTAPIKey = Key;
  Peer.Route("GET /vtapi/v2/file/report", 204, "", "text/plain");
  H.Form->btnCancelBackClick();
  H.Form->btnComputeHashesClick();
  H.Form->WaitForRun();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"rate limit"), std::wstring::npos);
  EXPECT_EQ(H.Text(1, 2), L"No response");
  EXPECT_EQ(H.Text(1, 3), MD5("a"));
  H.Form->Hide();
  VirusTotalApiBase() = SavedApi;
}
