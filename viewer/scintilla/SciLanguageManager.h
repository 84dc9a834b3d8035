#pragma once
// The editor's language manager: holds what the highlighter files describe (TSciLanguageList),
// reads further files into it and applies it to a TScintillaBase: the "default" section's look
// of the editor, and a language's lexer, keyword lists and styles when it is selected.
//
// Lexer properties live in the lexer object, which a new lexer replaces: every property the files
// gave is therefore set again after each lexer change, so none is lost by selecting a language.
#include <string>
#include <vector>

#include "viewer/scintilla/SciLexer.h"
#include "viewer/scintilla/SciPropertyLoader.h"

// The shared highlighter file, read each time the styles are (re)loaded.
inline constexpr wchar_t SciSharedHighlighterFile[] = L"_QZSciHighlighter.ini";
// A language's own file: its name without "/" and ".ini"; empty for a name that is no plain file
// name (a path, a drive, characters a file name cannot hold).
std::wstring SciLanguageFileName(const std::string& Language);

class TSciLanguageManager {
 public:
  explicit TSciLanguageManager(TScintillaBase* Editor) : FEditor(Editor) {}

  TSciLanguageList& Languages() { return FLanguages; }
  const std::string& SelectedLanguage() const { return FSelected; }

  // Reads one highlighter file and applies it (the default look, the lexer properties, the
  // selected language again). EHighlighterFileError, naming the file, when it is no highlighter
  // file; entries that fail are in LastErrors.
  void LoadFile(const std::wstring& FileName);
  // Reads the shared file and then every other "*.ini" of the folder. A file that fails is skipped
  // and its message added to Messages; the others load. False when any was skipped.
  bool LoadFolder(const std::wstring& Folder, std::vector<std::wstring>& Messages);

  // Selects a language by name: a name the list does not hold is taken as a lexer name itself
  // ("null" is Lexilla's plain-text lexer; "container" means no lexer).
  void SelectLanguage(const std::string& Name);
  // Applies the "default" section to the editor.
  void ApplyDefaults();
  // Takes everything another manager holds (languages, lexer properties, the selected language)
  // and gives this one's editor the same look: a second view of the document Source's editor
  // shows. The lexer, its keywords and properties belong to that shared document, so they are
  // left as Source's editor set them (a lexer made anew here would drop its settings).
  void AssignLook(const TSciLanguageManager& Source);

  // Seen by every entry the reader does not handle itself (see TSciPropertyLoader).
  TSciPropertyLoader::TLoadItemEvent OnLoadItem;
  std::vector<std::string> LastErrors;  // conversion errors of the last file read
  std::vector<std::string> LastOthers;  // its entries without a meaning here

 private:
  void ApplyStyle(int Number, const TSciStyleDef& Style);
  // The default style over every style, then the selected language's own styles.
  void ApplyLanguageStyles(const TSciLanguage* Language);
  void ApplyLexerProperties();
  TScintillaBase* FEditor;
  TSciLanguageList FLanguages;
  std::map<std::string, std::string> FProperties;  // of every file read
  std::string FSelected;
};

// The editor control of the source view and its minimap: the binding with a language manager.
class TScintilla : public TScintillaBase {
 public:
  explicit TScintilla(TComponent* AOwner) : TScintillaBase(AOwner), FLanguageManager(this) {}
  std::wstring ClassName() const override { return L"TScintilla"; }
  TSciLanguageManager& LanguageManager() { return FLanguageManager; }

 private:
  TSciLanguageManager FLanguageManager;
};
