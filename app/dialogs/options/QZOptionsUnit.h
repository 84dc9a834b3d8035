#pragma once
// "Quazelbrook Options": the settings pages one at a time beside a list of the pages. A page's
// controls are made and loaded from the settings the first time it shows; Apply copies the pages
// that were shown back into the settings, tells the main window and saves the settings file.
// A change of the interface font asks for a restart of the program.
//
//   TQZOptions D(nullptr);
//   D.CallBackApplySettings = ...;  D.ListDispLeft = ...;  (D.OptionRequestedPage = L"tiViewers";)
//   D.ShowModal();
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/options/QZOptionsPages.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;
class TListView;
class TPanel;
class TScrollBox;
class TControl;

class TQZOptions : public TForm {
 public:
  explicit TQZOptions(TComponent* AOwner);
  ~TQZOptions() override;
  std::wstring ClassName() const override { return L"TQZOptions"; }

  // Set by the creator before ShowModal.
  TNotifyEvent CallBackSwitchMenuToClassic, CallBackSwitchMenuToRibbon, CallBackApplySettings, CallBackRefreshLists;
  std::wstring OptionRequestedPage;
  std::vector<std::wstring> ListDispLeft, ListDispRight;
  std::wstring SelectedDisplayModeLeft, SelectedDisplayModeRight;
  std::vector<std::wstring> ListViewerModes;
  // The main window's action of a name (the boxes bound to actions); null: those boxes are off.
  std::function<TAction*(const std::wstring& Name)> FindAction;
  // Seams: the restart question (message-box result) and the restart itself.
  std::function<int(const std::wstring& Text, UINT Flags)> AskRestart;
  std::function<void()> Restart;
  // "Open maps settings...": the viewer's maps settings dialog, modal (default: the process's one).
  std::function<void()> ShowMapsSettings;

  TListBox* TreeView1;  // the pages
  TPanel* pnlHeader;
  TLabel* lblHeader;
  TPanel* TCOptions;  // the page area
  TPanel* pnlBtn;
  TButton *BtnApply, *BtnOK, *BtnCancel, *btnHelp;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  int ActivePage() const { return FActive; }
  // Shows page i (its controls made and loaded the first time).
  void SetActivePage(int i);
  TOptionsPageModel& Page(int i) { return *FPages[static_cast<size_t>(i)].Model; }
  // The control of a row of a page (made once the page was shown), or null.
  TControl* RowControl(int Page, const std::wstring& Name);
  TEditorsModel& Editors() { return FEditors; }
  TForcedModesModel& ForcedModes() { return FForced; }

  void BtnApplyClick();
  void BtnOKClick();
  void SimpleApplyEnable();
  std::wstring HelpAddress() const;
  bool TreeHidden() const { return FTreeHidden; }

 private:
  struct TPageUI {
    std::unique_ptr<TOptionsPageModel> Model;
    TScrollBox* Sheet = nullptr;
    std::vector<TControl*> Controls;  // one per row (null: none)
  };
  void FormShow();
  void FormClose();
  void BuildPage(int i);
  void BuildRow(int Page, size_t Row, int& Y);
  void BuildFileColors(TScrollBox* S, int& Y);
  void BuildEditors(TScrollBox* S, int& Y);
  void BuildForcedModes(TScrollBox* S, int& Y);
  void RefreshFileColors();
  void RefreshEditors();
  void RefreshForcedModes();
  void ShowPage(int i);  // the show handler: loads once
  void PushValues(int i);
  void PullValues(int i);
  void UpdateFontControls();
  void CheckShortNames();
  TOptionsContext Context() const;
  std::vector<TPageUI> FPages;
  int FActive = -1;
  bool FLoading = false;
  bool FTreeHidden = false;
  int FTreeWidth = 0;
  TEditorsModel FEditors;
  TForcedModesModel FForced;
  TListBox* FFileColorList = nullptr;
  TEdit* FFileColorMask = nullptr;
  TPanel* FFileColorBox = nullptr;
  TListView* LVFileEdit = nullptr;
  TEdit *edFileEditDefault = nullptr, *edFileEditExt = nullptr, *edFileEditApp = nullptr;
  TListBox* lvFileViewMode = nullptr;
  TEdit* edFileExtToForceViewMode = nullptr;
  TComboBox* cboViewModes = nullptr;
};

// The screen's icon font (what the program uses unless a custom font is set).
void ScreenIconFont(std::wstring& Name, int& Size);
