#pragma once
// The "Filter Settings" dialog: one modal dialog, owned by the main window for the whole program,
// in which the user sets a panel's list filter or the rule for selecting or deselecting items by
// pattern: a name mask list ("*", "?" and "[...]" sets, separated by ";"), three optional date
// ranges (modification, creation, last access; each a date picker plus a time picker for each
// bound) and required attribute bits. The owner fills the controls from the focused panel's
// current rule (SetFilterAttributes), shows the dialog and, on OK, reads them back with
// ReadFilterAttributes into the TFilterAttributes it hands to the panel.
//
// OK refuses a name mask that does not parse (the list models match with the same mask class,
// so what the dialog accepts is what filters).
#include <array>
#include <string>

#include "models/list/uFilterAttributes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TLabel;
class TPanel;
class TDKLanguageController;

enum TFilterUsage { fuFilterList, fuSelect, fuDeselect };
enum TFilterMode { fmNone, fmFileName, fmModDate, fmCreatDate, fmLastAccDate, fmAttributes };

class TfrmFilterSettings : public TForm {
 public:
  explicit TfrmFilterSettings(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmFilterSettings"; }

  TCheckBox *chkFileName, *chkModDate, *chkCreatDate, *chkLastAccDate, *chkAttrs;
  TComboBox* edFilterName;
  TLabel* lblHint;
  TPanel *GridModDate, *GridCreatDate, *GridAccDate, *GridAttrib;
  TDateTimePicker *DTPModDateFrom, *DTPModTimeFrom, *DTPModDateTo, *DTPModTimeTo;
  TDateTimePicker *DTPCreatDateFrom, *DTPCreatTimeFrom, *DTPCreatDateTo, *DTPCreatTimeTo;
  TDateTimePicker *DTPLastAccDateFrom, *DTPLastAccTimeFrom, *DTPLastAccDateTo, *DTPLastAccTimeTo;
  TCheckBox *chkReadOnly, *chkArchive, *chkHidden, *chkCompressed, *chkSystem;
  TButton *btnOK, *btnCancel, *btnClear, *btnHelp;
  TDKLanguageController* DKLanguageController1;

  TFilterMode FilterMode = fmNone;
  TFilterUsage FilterUsage = fuFilterList;

  const TFilterAttributes& FilterAttributes() const { return FFilterAttributes; }
  // Stores the rule and shows its mask, date bounds and attribute boxes (not the rule boxes).
  void SetFilterAttributes(const TFilterAttributes& Value);
  // The rule as the controls show it (what the owner takes on OK): the trimmed mask (also put
  // into the mask history), each bound the date picker's day with the time picker's time of day
  // in local time, as UTC; the attribute bits of the checked boxes; the five rule boxes.
  TFilterAttributes ReadFilterAttributes();

  void chkFileNameClick();
  void chkGridClick(TCheckBox* Box, TPanel* Grid);
  void btnClearClick();
  void btnOKClick();

 private:
  // Each bound of the three ranges: its date picker, its time picker and its field.
  struct TDateBound {
    TDateTimePicker *Date, *TimeOfDay;
    FILETIME TFilterAttributes::*Time;
  };
  std::array<TDateBound, 6> DateBounds() const;
  void FormShow();
  void LanguageChanged();
  TFilterAttributes FFilterAttributes;
};

// Date of the date picker plus time of day of the time picker (local TDateTime).
TDateTime CombineDateAndTime(TDateTime DatePart, TDateTime TimePart);
