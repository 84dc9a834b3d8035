#pragma once
// The search sheet of a panel: on request (TFrame2::SearchShow) a panel hides its tree, drive
// bar and breadcrumb bar, shows this sheet above its list, and lists the search-results model.
// The sheet holds the criteria controls (a lite layout with one mask, or three roll panels:
// name and location, date and time, size and attributes), the Search/Abort, Exit, Load and Save
// buttons, and drives the find engine through the panel's controller with progress, abort and
// the end shown in the panel's status bar. Its controls are copied to and from a
// TSearchSheetState (frmLVSearchCriteria.h), which maps them to the engine and to the saved
// searches.
//
// The worker thread's folder changes are only stored here; the 100 ms progress timer shows the
// last one on the main thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "panel/search/frmLVSearchCriteria.h"
#include "platform/ui/ExtCtrls.h"

class TFrame2;
class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TLabel;
class TRadioButton;
class TRollPanel;
class TSpinEdit;

class TSearchSheet : public TPanel {
 public:
  explicit TSearchSheet(TFrame2* AFrame);
  std::wstring ClassName() const override { return L"TSearchSheet"; }

  TPanel* pnlSearchButtons;
  TButton *btnSearch, *btnExit, *btnLoadSearch, *btnSaveSearch;
  TPaintBox* pbSearchProgress;  // the 18 frames of the progress animation
  TPanel* pnlSearchLite;
  TComboBox* cboFileMasksLite;
  TButton* btnAdvSearch;
  TLabel *lblNameMaskLite, *lblScopeLite;
  TRollPanel *rpSearchNameLocation, *rpSearchDateTime, *rpSearchSizeAttr;
  TComboBox* cboFileMasks;
  TEdit* edFolderList;
  TButton* edFolderListButton;
  TCheckBox *chkIgnoreReparsePoints, *chkLookIntoSupportedArchives;
  TComboBox* cboFileContent;
  TCheckBox *chkCaseSensitive, *chkWholeWordOnly, *chkDenyContent, *chkHexadecimal;
  TComboBox* cboSearchDepthOptions;
  TSpinEdit* seSearchDepthCustom;
  TRadioButton *rbDontRememberDate, *rbWithinLastWeek, *rbPastMonth, *rbWithinPastYear, *rbSpecifyDate;
  TCheckBox *ChkModDate, *ChkLastAccDate, *ChkCreatDate;
  TDateTimePicker *DTPModDateFrom, *DTPModTimeFrom, *DTPModDateTo, *DTPModTimeTo;
  TDateTimePicker *DTPLastAccDateFrom, *DTPLastAccTimeFrom, *DTPLastAccDateTo, *DTPLastAccTimeTo;
  TDateTimePicker *DTPCreatDateFrom, *DTPCreatTimeFrom, *DTPCreatDateTo, *DTPCreatTimeTo;
  TRadioButton *rbSizeDontCare, *rbSizeBetween;
  TEdit *seSizeNum1, *seSizeNum2;
  TComboBox *cbSizeUnit1, *cbSizeUnit2;
  TCheckBox* chkAttr[sabCount];  // chkArchive ... chkReparsePoint, in TSearchAttrBox order
  TButton* sbResetDefaultAttrs;
  TTimer* Timer2;

  bool LiteShowing() const;
  // The controls as values, and back.
  TSearchSheetState ReadState() const;
  void ShowState(const TSearchSheetState& S);
  // Enabling rules of the date and size radios, the date rows and the depth combo.
  void SearchRbOrChkParamClick();
  // Expanding one roll panel collapses the other two.
  void SearchPanelHeaderClick(TRollPanel* Panel);
  void Relayout();
  // A change of the text scale: the criteria's heights and widths follow it (New / Old).
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  int ProgressFrame() const { return FProgressFrame; }
  void SearchProgressTick();

  // Seams for tests: the file dialogs of Load and Save (default TOpenDialog/TSaveDialog) and the
  // folder picker with its Add/Replace question (default BrowseForFolder and a task dialog;
  // the question answers 100 add, 101 replace, 102 cancel).
  std::function<bool(bool Save, std::wstring& FileName)> SearchFileDialog;
  std::function<bool(std::wstring& Folder)> FolderPicker;
  std::function<int(const std::wstring& Folder)> FolderUseQuestion;

  void btnLoadSearchClick();
  void btnSaveSearchClick();
  void edFolderListSubEditButton0Click();
  void SaveSearchToFile(const std::wstring& FileName);
  void LoadSearchFromFile(const std::wstring& FileName);

  // Worker side of the folder change.
  std::atomic<bool> IgnoreReparse{true};
  std::mutex FolderLock;
  std::wstring CurrentFolder;

 private:
  bool ChooseSearchFile(bool Save, std::wstring& FileName);
  TFrame2* FFrame;
  int FProgressFrame = 0;
  bool FBuilt = false;
};
