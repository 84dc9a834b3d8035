/*
 * Keeps named lists of lower-case file masks in a single manager instance, plus a global,
 * newest-first history of masks the user typed, and feeds both to mask combo boxes.
 * InitMaskComboBox reads the history and the categories from the settings file, remembers the file
 * name in MaskHistoryIniFile, hooks the combo's events and fills it. RecordMaskInHistory writes
 * the history back to that same file whenever it changes. Categories are stored in one section as
 * Count, Name_i and Extensions_i keys, next to the history's UserFilterString key, so saving the
 * categories must carry that key over. In the combo a category reads "[Name] masks", and selecting
 * one swaps it for the bare masks.
 */
#include "foundation/ui/uFileCategoryManager.h"

#include <windows.h>
#include <shlwapi.h>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

std::unique_ptr<TStringList> UserMaskHistory;
std::wstring MaskHistoryIniFile;

namespace {

struct TDefaultCategory {
  const wchar_t* Name;
  const wchar_t* Masks;
};
// Written on the first load of a file that holds no categories. The order matters, because
// FindCategoryForFile takes the first match, which is why "All" comes last.
const TDefaultCategory DefaultCategories[] = {
    {L"Images", L"*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw"},
    {L"Videos", L"*.mp4;*.mkv;*.avi;*.mov;*.flv;*.wmv;*.mpeg;*.mpg;*.m4v;*.ts;*.webm"},
    {L"Music / Audio", L"*.mp3;*.wav;*.flac;*.aac;*.ogg;*.wma;*.m4a;*.aiff"},
    {L"Documents", L"*.doc;*.docx;*.dot;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf;*.txt;*.rtf;*.odt;*.ods;*.odp"},
    {L"Archives / Compressed", L"*.zip;*.rar;*.7z;*.tar;*.gz;*.bz2;*.iso;*.dmg"},
    {L"Databases", L"*.mdb;*.accdb;*.sqlite;*.db;*.db3;*.sql;*.fdb;*.ldf;*.ibd"},
    {L"3D & CAD", L"*.3ds;*.obj;*.stl;*.fbx;*.dae;*.max;*.blend;*.dxf;*.dwg;*.iges;*.step;*.stp"},
    {L"Code / Scripts",
     L"*.pas;*.cpp;*.c;*.h;*.cs;*.js;*.ts;*.java;*.py;*.rb;*.php;*.html;*.css;*.json;*.xml;*.bat;*.sh;*.ps1"},
    {L"Fonts", L"*.ttf;*.otf;*.woff;*.woff2;*.fon"},
    {L"System / Configuration", L"*.ini;*.cfg;*.conf;*.log;*.dat;*.bak;*.tmp;*.reg"},
    {L"All", L"*.*"},
};

std::unique_ptr<TStringList> NewHistory() {
  auto L = std::make_unique<TStringList>();
  // The whole history is stored as one string, with entries separated by '%' and quoted with '"'.
  L->Delimiter = L'%';
  L->QuoteChar = L'"';
  return L;
}

void CutHistory() {
  // Drops entries from the end, the oldest ones, until at most MaxMaskHistory remain. Does nothing
  // when no list exists.
  while (UserMaskHistory && UserMaskHistory->Count() > MaxMaskHistory)
    UserMaskHistory->Delete(UserMaskHistory->Count() - 1);
}

std::wstring CategoryLine(const TFileCategory& C) { return L"[" + C.Name() + L"] " + C.MasksText(); }

}  // namespace

void TFileCategory::AddMask(const std::wstring& AMask) { FMasks.push_back(AnsiLowerCase(Trim(AMask))); }

std::wstring TFileCategory::MasksText() const {
  std::wstring R;
  for (size_t i = 0; i < FMasks.size(); ++i) {
    if (i) R += L';';
    R += FMasks[i];
  }
  return R;
}

bool TFileCategory::MatchesFile(const std::wstring& AFileName) const {
  // A category without masks matches nothing; the shell never sees an empty spec.
  if (FMasks.empty()) return false;
  // PathMatchSpecW takes ";"-separated lists and ignores case.
  return PathMatchSpecW(AFileName.c_str(), MasksText().c_str()) != FALSE;
}

TFileCategoryManager& TFileCategoryManager::Instance() {
  static TFileCategoryManager M;
  return M;
}

TFileCategory* TFileCategoryManager::AddCategory(const std::wstring& AName) {
  FileCategories.push_back(std::make_unique<TFileCategory>(AName));
  return FileCategories.back().get();
}

TFileCategory* TFileCategoryManager::AddDefaultCategory(const std::wstring& AName, const std::wstring& AMasks) {
  TFileCategory* C = AddCategory(AName);
  // Blank pieces, such as the one after a trailing ";", are skipped.
  for (const auto& P : SplitString(AMasks, L";"))
    if (!Trim(P).empty()) C->AddMask(P);
  return C;
}

TFileCategory* TFileCategoryManager::GetCategory(int Index) const {
  if (Index < 0 || Index >= Count()) throw EArgumentException(L"Argument out of range");
  return FileCategories[static_cast<size_t>(Index)].get();
}

TFileCategory* TFileCategoryManager::FindCategoryForFile(const std::wstring& AFileName) const {
  for (const auto& C : FileCategories)
    if (C->MatchesFile(AFileName)) return C.get();
  return nullptr;
}

void TFileCategoryManager::LoadFromIni(TCustomIniFile* AIniFile) {
  if (!AIniFile) return;
  FileCategories.clear();
  int N = AIniFile->ReadInteger(MaskCategoriesSection, L"Count", 0);
  // Any stored nonzero Count replaces the defaults, even when the names read back empty. Only a
  // missing or zero Count brings in the defaults.
  if (N != 0) {
    for (int i = 0; i < N; ++i) {
      TFileCategory* C = AddCategory(AIniFile->ReadString(MaskCategoriesSection, L"Name_" + std::to_wstring(i), L""));
      for (const auto& P :
           SplitString(AIniFile->ReadString(MaskCategoriesSection, L"Extensions_" + std::to_wstring(i), L""), L";"))
        if (!Trim(P).empty()) C->AddMask(P);
    }
    return;
  }
  for (const auto& D : DefaultCategories) AddDefaultCategory(D.Name, D.Masks);
  // The defaults are written at once, so the next load finds them as stored categories.
  SaveToIni(AIniFile);
}

void TFileCategoryManager::SaveToIni(TCustomIniFile* AIniFile) const {
  if (!AIniFile) return;
  // The history key lives in the same section, so it is read before the section is erased and
  // written back afterwards.
  std::wstring History = AIniFile->ReadString(MaskCategoriesSection, L"UserFilterString", L"");
  AIniFile->EraseSection(MaskCategoriesSection);
  AIniFile->WriteInteger(MaskCategoriesSection, L"Count", Count());
  for (int i = 0; i < Count(); ++i) {
    AIniFile->WriteString(MaskCategoriesSection, L"Name_" + std::to_wstring(i), FileCategories[i]->Name());
    AIniFile->WriteString(MaskCategoriesSection, L"Extensions_" + std::to_wstring(i), FileCategories[i]->MasksText());
  }
  AIniFile->WriteString(MaskCategoriesSection, L"UserFilterString", History);
  AIniFile->UpdateFile();
}

std::wstring TFileCategoryManager::BuildFilterString() const {
  std::wstring R;
  for (const auto& C : FileCategories) R += C->Name() + L"|" + C->MasksText() + L"|";
  while (!R.empty() && R.back() == L'|') R.pop_back();
  return R;
}

void RecordMaskInHistory(const std::wstring& NewMask) {
  std::wstring M = Trim(NewMask);
  if (M.empty()) return;
  // This comparison keeps letter case, while category masks are stored in lower case. So the exact
  // text "*.ttf;*.otf;*.woff;*.woff2;*.fon" is skipped, but the same text in capitals still enters
  // the history.
  for (const auto& C : TFileCategoryManager::Instance().FileCategories)
    if (C->MasksText() == M) return;  // a category's own masks, same letter case
  if (!UserMaskHistory) UserMaskHistory = NewHistory();
  // Walks backwards so deletions do not shift entries still to be checked. Entries equal to the
  // new mask ignoring case go first: holding "*.txt", "*.log", a new "*.LOG" leaves "*.LOG",
  // "*.txt".
  for (int i = UserMaskHistory->Count() - 1; i >= 0; --i)
    if (AnsiSameText(UserMaskHistory->Get(i), M)) UserMaskHistory->Delete(i);
  UserMaskHistory->Insert(0, M);
  CutHistory();
  // Saved only when a file was named and already exists; otherwise the history lives in memory
  // alone.
  if (!MaskHistoryIniFile.empty() && FileExists(MaskHistoryIniFile)) {
    try {
      TMemIniFile Ini(MaskHistoryIniFile);
      Ini.WriteString(MaskCategoriesSection, L"UserFilterString", UserMaskHistory->DelimitedText());
      Ini.UpdateFile();
    } catch (...) {
      // The history is a convenience: a locked settings file costs only its update.
    }
  }
}

std::vector<std::wstring> MaskComboLines() {
  std::vector<std::wstring> Lines;
  for (const auto& C : TFileCategoryManager::Instance().FileCategories) Lines.push_back(CategoryLine(*C));
  if (UserMaskHistory)
    for (int i = 0; i < UserMaskHistory->Count(); ++i) Lines.push_back(UserMaskHistory->Get(i));
  return Lines;
}

void InitMaskComboBox(TComboBox* Combo, const std::wstring& IniFileName, bool Reload) {
  MaskHistoryIniFile = Trim(IniFileName);
  // Reads only on the first call or on Reload, and only from an existing file. Otherwise the
  // history in memory and the categories stay as they are.
  if ((Reload || !UserMaskHistory) && FileExists(MaskHistoryIniFile)) {
    if (!UserMaskHistory) UserMaskHistory = NewHistory();
    UserMaskHistory->Clear();
    TMemIniFile Ini(MaskHistoryIniFile);
    UserMaskHistory->SetDelimitedText(Ini.ReadString(MaskCategoriesSection, L"UserFilterString", L""));
    if (UserMaskHistory->Count() == 0 && Ini.ValueExists(L"Files", L"FilterString")) {
      // Older settings kept the typed masks under "Files".
      std::wstring Old = Ini.ReadString(L"Files", L"FilterString", L"");
      UserMaskHistory->SetDelimitedText(Old);
      Ini.WriteString(MaskCategoriesSection, L"UserFilterString", Old);
      Ini.DeleteKey(L"Files", L"FilterString");
      try {
        Ini.UpdateFile();
      } catch (...) {
        // the masks are in use; a file that cannot be written keeps the old key, moved again next time
      }
    }
    // The categories come from the same file. When none are stored there, the defaults are written
    // into it by this call.
    TFileCategoryManager::Instance().LoadFromIni(&Ini);
  }
  CutHistory();
  if (Combo) {
    // Every drop-down refills the list, which brings back any category line that a selection
    // replaced with its masks.
    Combo->OnSelect = [Combo](TObject*) { MaskComboSelect(Combo); };
    Combo->OnDropDown = [Combo](TObject*) { RefreshMaskComboBox(Combo, L""); };
  }
  RefreshMaskComboBox(Combo, L"");
}

void RefreshMaskComboBox(TComboBox* Combo, const std::wstring& NewMask) {
  RecordMaskInHistory(NewMask);
  if (!Combo) return;
  // The typed text is put back if refilling the items changed it.
  std::wstring Keep = Combo->Text();
  Combo->Items().BeginUpdate();
  Combo->Items().Clear();
  for (const auto& L : MaskComboLines()) Combo->Items().Add(L);
  Combo->Items().EndUpdate();
  if (Combo->Text() != Keep) Combo->SetText(Keep);
}

bool ResolveMaskComboEntry(TComboBox* /*Combo*/, const std::wstring& Text, std::wstring& Masks) {
  for (const auto& C : TFileCategoryManager::Instance().FileCategories) {
    // Compared ignoring case against the whole "[Name] masks" line, so a line that was edited at
    // all is taken as plain masks.
    if (AnsiSameText(CategoryLine(*C), Text)) {
      Masks = C->MasksText();
      return true;
    }
  }
  Masks = Text;
  return false;
}

void MaskComboSelect(TComboBox* Combo) {
  int I = Combo->ItemIndex();
  if (I < 0) return;
  std::wstring Line = Combo->Items().Get(I);
  // Only lines starting with "[" can be category lines; any other chosen line stays as it is.
  if (!StartsStr(L"[", Line)) return;
  std::wstring Masks;
  if (!ResolveMaskComboEntry(Combo, Line, Masks)) return;
  // The category line gives way to its masks; the next drop-down brings the line back.
  Combo->Items().Delete(I);
  Combo->Items().Insert(I, Masks);
  Combo->SetItemIndex(I);
}

void ResetFileCategories() {
  TFileCategoryManager::Instance().Clear();
  UserMaskHistory.reset();
  MaskHistoryIniFile.clear();
}
