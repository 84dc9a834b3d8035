#pragma once
// Standard controls over the system's classes: TLabel, TButton, TEdit, TMemo, TComboBox,
// TCheckBox (three states), TRadioButton, TListBox and TGroupBox. Items and Lines are TStrings,
// so lists are filled as in the runtime layer (Add, Text, Assign).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The items of a list box or combo box: kept here and mirrored into the window while it exists.
class TListControlStrings : public TStrings {
 public:
  struct Messages {
    UINT Insert, Delete, Reset, SetData;
  };
  TListControlStrings(TControl& Owner, Messages M) : FOwner(Owner), FMsg(M) {}
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::wstring Get(int Index) const override;
  void Put(int Index, const std::wstring& S) override;
  void* GetItemObject(int Index) const override;
  void PutObject(int Index, void* AObject) override;
  void Insert(int Index, const std::wstring& S) override;
  void InsertObject(int Index, const std::wstring& S, void* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::wstring& S) override;
  int AddObject(const std::wstring& S, void* AObject) override;
  void EndUpdate() override;
  bool Sorted = false;
  // Fills the window from the items (after the window is made, or a batch update).
  void Sync();
  std::function<void()> OnChange;

 private:
  struct Item {
    std::wstring S;
    void* Obj = nullptr;
  };
  void Check(int Index) const;
  int SortedIndex(const std::wstring& S) const;
  void Changed();
  HWND Wnd() const { return FOwner.HandleValue(); }
  TControl& FOwner;
  Messages FMsg;
  std::vector<Item> FItems;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TLabel"; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  bool Transparent = true;
  // Gets the focus when the label's accelerator key is pressed.
  TWinControl* FocusControl = nullptr;
  // Resizes the label to its text (AutoSize).
  void AdjustBounds();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void TextChanged() override { AdjustBounds(); }
  void FontChanged() override;
  HBRUSH CNCtlColor(HDC DC) override;
  void CNCommand(WORD Code) override;
  bool ClicksOnMouseUp() const override { return false; }

 private:
  bool FAutoSize = true;
  bool FWordWrap = false;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FShowAccelChar = true;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TButton"; }
  // Return clicks the default button of the form (unless another button has the focus).
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  // Escape clicks the cancel button.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // Given to the form as its ModalResult when clicked.
  int ModalResult = 0;
  void Click() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CNCommand(WORD Code) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
};

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TCustomEdit"; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::wstring SelText() const;
  void SetSelText(const std::wstring& Value);
  void SelectAll();
  void Clear() { SetText(L""); }
  bool Modified() const;
  void SetModified(bool Value);
  TNotifyEvent OnChange;

  void GetStringProps(TStringProps& Props) override;

 protected:
  void InitWnd() override;
  void CNCommand(WORD Code) override;
  bool ClicksOnMouseUp() const override { return true; }
  bool FReadOnly = false;
  int FMaxLength = 0;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TEdit"; }
  // The grey text shown while the edit is empty.
  const std::wstring& TextHint() const { return FTextHint; }
  void SetTextHint(const std::wstring& Value);
  wchar_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(wchar_t Value);
  bool NumbersOnly() const { return FNumbersOnly; }
  void SetNumbersOnly(bool Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSelect = true;

  void GetStringProps(TStringProps& Props) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;

 private:
  std::wstring FTextHint;
  wchar_t FPasswordChar = 0;
  bool FNumbersOnly = false;
  TEditCharCase FCharCase = ecNormal;
  TAlignment FAlignment = taLeftJustify;
};

class TMemo;

// The lines of a memo: its text split at line breaks (a final line break ends the last line).
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TMemo& Memo) : FMemo(Memo) {}
  int Count() const override;
  std::wstring Get(int Index) const override;
  void Put(int Index, const std::wstring& S) override;
  void* GetItemObject(int) const override { return nullptr; }
  void PutObject(int, void*) override {}
  void Insert(int Index, const std::wstring& S) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::wstring& S) override;

 private:
  std::vector<std::wstring> Split() const;
  void Join(const std::vector<std::wstring>& L);
  TMemo& FMemo;
};

class TMemo : public TCustomEdit {
 public:
  explicit TMemo(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TMemo"; }
  TStrings& Lines() { return FLines; }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool WantTabs = false;
  bool WantReturns = true;
  // Appends text at the end without re-sending the whole text (logs).
  void AppendText(const std::wstring& S);

  void GetStringProps(TStringProps& Props) override;

 public:
  bool WantsKey(WORD Key) override;

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  TMemoStrings FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
};

using TDrawItemEvent = std::function<void(TWinControl* Control, int Index, RECT Rect, UINT State)>;

// What the combo box and the list box share: the items, mirrored into the window with each
// control's own messages (CB_* or LB_*), the chosen item kept while there is no window, the line
// height of the owner-drawn style and its one drawing routine, and the "Items" text property.
class TCustomListControl : public TWinControl {
 public:
  TStrings& Items() { return FItems; }
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int Value) = 0;
  bool Sorted() const { return FItems.Sorted; }
  void SetSorted(bool Value);
  // The height of the lines of the owner-drawn style.
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  // Canvas valid inside OnDrawItem.
  TCanvas& Canvas() { return FCanvas; }
  TDrawItemEvent OnDrawItem;

  void GetStringProps(TStringProps& Props) override;

 protected:
  TCustomListControl(TComponent* AOwner, TListControlStrings::Messages M);
  void DestroyWnd() override;
  bool CNDrawItem(DRAWITEMSTRUCT* DIS) override;
  bool CNMeasureItem(MEASUREITEMSTRUCT* MIS) override;
  // The owner-drawn style is on: ItemHeight reaches the window.
  virtual bool OwnerDrawn() const = 0;
  // Gives the window a new ItemHeight (it exists and is owner-drawn).
  virtual void ItemHeightChanged() = 0;
  TListControlStrings FItems;
  int FItemIndex = -1;
  int FItemHeight = 16;
  TCanvas FCanvas;
};

// csOwnerDrawFixed: a drop-down list whose lines (all ItemHeight high) OnDrawItem paints.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed };

class TComboBox : public TCustomListControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TComboBox"; }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  std::wstring Text() const override;
  void SetText(const std::wstring& Value) override;
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  const std::wstring& TextHint() const { return FTextHint; }
  void SetTextHint(const std::wstring& Value);
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  void Clear();
  // ItemHeight is also the height of an owner-drawn combo box's selection field, and OnDrawItem
  // draws that field too (Index -1 when nothing is chosen).

  TNotifyEvent OnChange;  // the text changed (typing or choosing)
  TNotifyEvent OnSelect;  // an item was chosen
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  void GetStringProps(TStringProps& Props) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void CNCommand(WORD Code) override;
  void ApplyWindowBounds(int L, int T, int W, int H) override;
  bool OwnerDrawn() const override { return FStyle == csOwnerDrawFixed; }
  void ItemHeightChanged() override;

 public:
  bool WantsKey(WORD Key) override;

 private:
  // No edit part: only an item's text can show.
  bool IsListStyle() const { return FStyle == csDropDownList || FStyle == csOwnerDrawFixed; }
  // Both heights: the lines' and the selection field's.
  void SendItemHeight();
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  std::wstring FTextHint;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TCheckBox"; }
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  // Changing the state (by the user or by code) runs OnClick.
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  void ActionChanged(TBasicAction* Sender) override;
  // Unchecked -> grayed (when allowed) -> checked -> unchecked.
  void Toggle();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void CNCommand(WORD Code) override;
  bool ClicksOnMouseUp() const override { return false; }

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TRadioButton"; }
  bool Checked() const { return FChecked; }
  // Checking one unchecks the other radio buttons of the same parent; OnClick runs when it
  // becomes checked.
  void SetChecked(bool Value);
  void ActionChanged(TBasicAction* Sender) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void CNCommand(WORD Code) override;
  bool ClicksOnMouseUp() const override { return false; }

 private:
  bool FChecked = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };

class TListBox : public TCustomListControl {
 public:
  explicit TListBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TListBox"; }
  int Count() const { return FItems.Count(); }
  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  int TopIndex() const;
  void SetTopIndex(int Value);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  void Clear() { FItems.Clear(); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void DestroyWnd() override;
  void CNCommand(WORD Code) override;
  bool ClicksOnMouseUp() const override { return false; }
  bool OwnerDrawn() const override { return FStyle == lbOwnerDrawFixed; }
  void ItemHeightChanged() override;

 private:
  std::vector<int> FSelection;
  bool FMultiSelect = false;
  TListBoxStyle FStyle = lbStandard;
};

class TGroupBox : public TCustomControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TGroupBox"; }
  RECT AlignRect() override;

 protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }
};
