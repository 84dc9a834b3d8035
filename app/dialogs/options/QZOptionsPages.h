#pragma once
// The settings pages of the options dialog as data: each page is a table of rows, one per control,
// with the control's name and caption, its kind, and how it loads from and applies to the settings
// globals. The dialog builds its controls from the tables and keeps a page model per page; the
// models load, hold and apply the values without any window, so every page can be checked key by
// key. What acts at once (the language, the theme, the boxes bound to the main window's actions,
// the list editors below) is marked so and left out of Apply.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAction;

enum TOptionKind {
  okCheck,     // a check box (Int 0 or 1)
  okChoice,    // a drop-down list, or radio buttons with Radio (Int: the entry, -1 none)
  okNumber,    // a spin box, or a slider with Slider (Int)
  okColor,     // a colour box (Int: a TColor)
  okText,      // an edit box (Text)
  okPath,      // an edit box with a "..." file picker (Text)
  okFont,      // a font list (Text)
  okLanguage,  // the language list (Int: the LANGID): acts at once
  okTheme,     // the skin list (Text): acts at once
  okAction,    // a box bound to a main-window action: acts at once
  okButton,    // a push button (the maps settings)
};

struct TOptionValue {
  int Int = 0;
  std::wstring Text;
  bool operator==(const TOptionValue& O) const { return Int == O.Int && Text == O.Text; }
};

// What the creator of the dialog hands to the pages.
struct TOptionsContext {
  int PixelsPerInch = 96;
  std::vector<std::wstring> ListDispLeft, ListDispRight;  // the six view styles' names
  std::wstring SelectedDisplayModeLeft, SelectedDisplayModeRight;
  std::vector<std::wstring> ListViewerModes;  // the viewer modes 0 to 9
  std::wstring ActiveSkinName;                // the skin in use when Apply runs
  bool Wow64 = false;                         // the 64-bit context-menu box shows
  // The main window's action of a name (null when the window has none).
  std::function<TAction*(const std::wstring& Name)> FindAction;
  // Colours: the skin manager tells every window that the skin's use changed.
  std::function<void()> BroadcastSkinChange;
};

struct TOptionRow {
  std::wstring Control, Caption;
  TOptionKind Kind = okCheck;
  std::vector<std::wstring> Choices;  // okChoice (fixed entries)
  // okChoice entries that come from the creator (the view styles, the viewer modes).
  std::function<std::vector<std::wstring>(const TOptionsContext&)> ChoicesOf;
  bool Radio = false;
  bool Slider = false;
  int Min = 0, Max = 0;
  std::wstring Action;  // okAction
  std::function<bool(const TOptionsContext&)> VisibleIf;
  std::function<TOptionValue(const TOptionsContext&)> Load;
  // Null: the row is not written by Apply (it acts at once, or the frame applies it).
  std::function<void(const TOptionValue&, const TOptionsContext&)> Apply;
  std::vector<std::wstring> Choices_(const TOptionsContext& C) const { return ChoicesOf ? ChoicesOf(C) : Choices; }
};

struct TOptionsPageDef {
  std::wstring TabItem;     // "tiDisplay" ... "tiViewers": what OptionRequestedPage names
  std::wstring Sheet;       // "tsDisplay" ...
  std::wstring Caption;     // the tree's and header's text
  std::wstring HelpAnchor;  // "#general" ...
  std::vector<TOptionRow> Rows;
};

// The eight pages in their order (General, File exploration, Colors, Files and Folders color,
// File edition, Thumbnails, Diff, Viewers).
const std::vector<TOptionsPageDef>& OptionsPages();
int OptionsPageIndex(const std::wstring& TabItem);

class TOptionsPageModel {
 public:
  explicit TOptionsPageModel(const TOptionsPageDef& Def) : FDef(Def), Values(Def.Rows.size()) {}
  const TOptionsPageDef& Def() const { return FDef; }
  bool Visited = false;
  // Every row from the settings globals.
  void Load(const TOptionsContext& C);
  // Every row that applies, back to the globals.
  void Apply(const TOptionsContext& C) const;
  int IndexOf(const std::wstring& Control) const;
  TOptionValue& Value(const std::wstring& Control);

 private:
  const TOptionsPageDef& FDef;

 public:
  std::vector<TOptionValue> Values;  // one per row
};

// ---- The custom font (General page) --------------------------------------------------------

// Whether the font chosen asks for a restart: the use of the system's font changed and, beside
// it, the name (without case) or the size differs from the stored font.
bool FontNeedsRestart(bool UseCustom, const std::wstring& Name, int Size);
// Stores the font choice: the custom font, or the screen's icon font when the box is unticked.
void ApplyFontChoice(bool UseCustom, const std::wstring& Name, int Size, const std::wstring& IconFontName,
                     int IconFontSize);

// ---- The list editors ----------------------------------------------------------------------

// The editors of the File edition page: the default editor and the rows "masks" -> "command".
struct TEditorsModel {
  std::wstring DefaultEditor;
  std::vector<std::pair<std::wstring, std::wstring>> Rows;
  void Load();
  // Rebuilds the shared editor list: entry 0 keeps its mask with the trimmed default editor, then
  // the rows in order, trimmed.
  void Apply() const;
  // "Add": the message constant of the refusal ("QZCommFieldEmpty", "QZPrefsAppNotExists"), or
  // empty when the row was added. FileExists is the seam of the program check.
  std::wstring Add(const std::wstring& Masks, const std::wstring& Command,
                   const std::function<bool(const std::wstring&)>& FileExists);
  // Moves the row one place; false (a beep) at the first or last row.
  bool Move(int Row, int Delta);
  // The row now at the place of the deleted one (-1 when none is left).
  int Delete(int Row);
};

// The forced viewer modes of the Viewers page ("masks|mode").
struct TForcedModesModel {
  std::vector<std::pair<std::wstring, int>> Rows;
  // The shared list sorted, one row per entry holding "|" (mode 0 when not a number).
  void Load();
  // Replaces the shared list (emptied when no row is left).
  void Apply() const;
  bool Add(const std::wstring& Masks, int Mode);
};

// The file colours: edited in place (Cancel keeps the edits). Add appends when the trimmed masks
// are not empty.
bool AddFileColor(const std::wstring& Masks, int Color);
void DeleteFileColor(int Index);
