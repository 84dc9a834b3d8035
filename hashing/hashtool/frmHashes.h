#pragma once
// TformHashes, the hash tool's window ("Quazelbrook Hashes"): a settings page (the files and
// folders to hash, the 29 algorithms under their family labels, the options) and a results page
// (one row per file with a child row per digest, a column per ticked algorithm), switched without
// a visible tab strip. "Compute hashes" saves the [HashTool] settings, lists folders on the main
// thread (cancellable, the message loop kept running), and hands the files to THashThread; at
// the end the digests can be copied, exported as a CSV/TSV table or written as checksum files.
// "Verify checksum file" reads a checksum file (ours or one md5sum, sha*sum or rhash wrote),
// hashes the files it names with its algorithm and marks each good, bad, missing or unreadable.
//
// "Cancel and back to settings" and closing stop the worker and wait for it before the items it
// writes to are freed.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hashing/hashtool/trdHashThread.h"
#include "hashing/digests/uHashAlgorithms.h"
#include "hashing/digests/uHashFiles.h"
#include "hashing/hashtool/uVirusTotal.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TGroupBox;
class TImageList;
class TLabel;
class TListView;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TProgressBar;
class TVirtualStringTree;
class TfrmPopupChooseHash;
class TfrmVirusTotalKey;
class TGroupBox;
class TSplitter;

// Posted to the form to free a finished worker.
constexpr UINT WM_QZHASH_FREETHREAD = 1524;

// A free name for Name in Folder when Folder + Name exists ("ABCD (1).sfv"); empty when none.
std::wstring MakeUniqueFileName(const std::wstring& Folder, const std::wstring& Name);

// Writes one checksum file per algorithm name: Base + "." + extension. For an existing target
// Ask answers IDYES (overwrite), IDNO (a unique name next to it) or IDCANCEL (stop at once).
// Returns false when cancelled; raises when a file cannot be written.
bool WriteChecksumFiles(const THashList& List, const std::wstring& Base, const std::vector<std::wstring>& Names,
                        const std::function<int(const std::wstring& Target)>& Ask);

class TformHashes : public TForm {
 public:
  explicit TformHashes(TComponent* AOwner);
  ~TformHashes() override;
  std::wstring ClassName() const override { return L"TformHashes"; }

  void AddFile(const std::wstring& Path);
  void AddFolder(const std::wstring& Path);
  // The command-line input: a file, a folder, or the list file "QZHash.lst" (read, then deleted).
  void LoadInput(const std::wstring& Path);
  void ComputeHashes();
  // Reads the checksum file and starts a run over the files it names. False (with a message)
  // when the file holds no entries or its algorithm is unknown.
  bool VerifyChecksumFile(const std::wstring& FileName);
  // The check column's text of a row in a verification run ("OK", "FAILED", ...); empty otherwise.
  std::wstring CheckText(int Index) const;
  bool Running() const { return HashThread && !HashThread->Finished(); }
  // Waits for the worker's end (pumping synchronized calls) and the end-of-run handling.
  void WaitForRun();

  void btnComputeHashesClick();
  void btnCancelBackClick();
  void btnSaveCSVClick();
  void btnSaveFilesClick();
  void btnRemoveItemsClick();
  void chkVirusTotalClick();
  // Sorts HashList by a grid column (as the header click does after a run).
  void SortResults(int Column, bool Descending);

  // Settings page
  TPanel* tsSettings;
  TListView* lvInput;
  TButton *btnAddFile, *btnAddFolder, *btnRemoveItems, *btnVerifyFile, *btnComputeHashes, *btnCancel, *btnHelp;
  TGroupBox* gbAlgorithms;
  TLabel* lblSelectAlgorithms;
  std::array<TCheckBox*, HashAlgorithmCount> chkAlgorithms{};  // by table index
  TCheckBox *chkRecursiveInFolders, *chkVirusTotal;
  // Results page
  TPanel* tsResults;
  TVirtualStringTree* VTV;
  TPanel *pnlFolderListingProgress, *pnlResultButtons;
  TLabel* lblFolderListing;
  TButton *btnCancelBack, *btnSaveCSV, *btnSaveFiles, *btnVTChangeAPIKey, *btnHelp2;
  TProgressBar* pbComputing = nullptr;
  TPopupMenu* popupCopyToClipboard;
  TfrmPopupChooseHash* frmChooseHash;

  // VirusTotal: the panels beside the grid after a run with "Check with VirusTotal".
  TPanel* pnlVirusTotal;
  TSplitter* splVirusTotal;
  TGroupBox* gbVTSummary;  // "VirusTotal Report Summary"
  TLabel *lblVTNumberOfFilesSubmitted, *lblVTNumberOfReports, *lblVTNbrPositives, *lblVTUnknownFiles;
  TGroupBox* gbVTReport;  // "VirusTotal Report for "
  TLabel *lblVTReportSelectOneFile, *lblVTReportFileName, *lblVTReportScanResult, *lblVTReportLink;
  TButton* btnSubmitToVT;
  TImageList* imglVirusTotal;
  TfrmVirusTotalKey* frmVirusTotalKey;
  bool bVirusTotalFetched = false;
  TVTCounters VTCounters;
  void btnVTChangeAPIKeyClick();
  void btnSubmitToVTClick();
  void ShowVTReportForSelection();
  // Message boxes and the key dialog go through these (tests answer them).
  std::function<void(const std::wstring& Text, UINT Flags)> OnMessage;
  std::function<int(TfrmVirusTotalKey& Dialog)> OnShowKeyDialog;
  // Opens a report link (default: the browser).
  std::function<void(const std::wstring& Url)> OnOpenLink;

  std::unique_ptr<THashThread> HashThread;
  THashList HashList;
  bool Cancel = false;
  std::wstring VTAPIKey;
  // The save dialogs are asked through these (tests answer them); empty: the common dialogs.
  std::function<bool(std::wstring& FileName, int& FilterIndex)> OnAskSaveTable;
  std::function<bool(std::wstring& FileName)> OnAskSaveFiles;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  void BuildSettingsPage();
  void BuildResultsPage();
  void LoadHashToolSettings();
  void SaveHashToolSettings();
  void AddInputRow(const std::wstring& Path);
  void ScaleForFontSize(int OldSize, int NewSize);
  void AddFixedColumns();
  void ShowPage(bool Results);
  void ClearResults();
  void StartRun(const std::vector<std::wstring>& Files);
  void HashThreadTerminated();
  void BuildVirusTotalPanel();
  void VirusTotalLookup();
  void ShowVTSummary();
  void ResetVTLabels();
  void VTUploadProgress(std::uint32_t Done, std::uint32_t TotalToDo);
  void SetVTLink(const std::wstring& Url);
  void Message(const std::wstring& Text, UINT Flags);
  void FolderListingProgress(const std::wstring& Folder, bool& Abort);
  void BuildCopyMenu();
  void CopyMenuPopup();
  // The list index of the one file selected (a child row counts as its file); -1 for none or
  // several.
  int SelectedFile();
  void UpdateComputeEnabled();
  void ChooseHashConfirmed();
  std::wstring CellText(const THashInput& Item, int Column) const;
  int CompareHashItems(const THashInput& A, const THashInput& B, int Column) const;

  std::unique_ptr<TImageList> FSysImages;
  std::vector<std::wstring> FRunColumns;   // algorithm columns of the current run
  std::vector<std::wstring> FExpected;     // verification run: the digest each file should have
  std::pair<int, int> FColumnScale{1, 1};  // grid columns made later scale by this ratio
  bool FRunTerminated = true;
  unsigned long LastTickProgress = 0;
  int SortedColumn = -1;
  bool SortDescending = false;
  int FGridSortColumn = -1;
  bool FGridSortDescending = false;
};
