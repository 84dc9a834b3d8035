// The highlighter files' reader: one table of small files, each with what it must give, and the
// files shipped in the run tree's "Lexers" folder, which must load without a single complaint.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/TestPaths.h"
#include "viewer/scintilla/SciLanguageManager.h"
#include "viewer/scintilla/SciPropertyLoader.h"

namespace {

struct Loaded {
  TSciLanguageList List;
  TSciPropertyLoader Loader{List};
};

struct Case {
  const char* What;
  std::string File;
  std::function<void(const Loaded& L)> Check;
};

const TSciLanguage& Lang(const Loaded& L, const char* Name) {
  const TSciLanguage* P = L.List.Find(Name);
  if (!P) throw std::runtime_error(std::string("no language ") + Name);
  return *P;
}

}  // namespace

TEST(SciPropertyLoader, TableOfFiles) {
  const Case cases[] = {
      {"a language style is red bold text", "[Pascal]\nlexer=pascal\nstyle.5=fore:#FF0000,bold\n",
       [](const Loaded& L) {
         const TSciLanguage& P = Lang(L, "Pascal");
         EXPECT_EQ(P.Lexer, "pascal");
         ASSERT_TRUE(P.Styles.count(5));
         EXPECT_EQ(*P.Styles.at(5).Fore, 0x0000FF);  // red in the low byte
         EXPECT_TRUE(*P.Styles.at(5).Bold);
       }},
      {"both extension forms", "[extension]\nRuby=*.rb;*.rbw\n.rb=Ruby\n",
       [](const Loaded& L) {
         EXPECT_EQ(L.List.LanguagesForFile(L"C:\\x\\TOOL.RB"), std::vector<std::string>{"Ruby"});
         EXPECT_EQ(L.List.MasksOf("Ruby"), "*.rb;*.rbw;.rb");
         EXPECT_EQ(L.List.LanguagesForFile(L"C:\\x\\.rb"), std::vector<std::string>{"Ruby"});
         EXPECT_TRUE(L.List.LanguagesForFile(L"C:\\x\\a.txt").empty());
       }},
      {"Booleans: yes is true, on is false", "[default]\nLineNumbers=yes\nGutter=on\nCodeFolding=1\n",
       [](const Loaded& L) {
         EXPECT_TRUE(*L.List.Defaults.LineNumbers);
         EXPECT_FALSE(*L.List.Defaults.Gutter);
         EXPECT_TRUE(*L.List.Defaults.CodeFolding);
       }},
      {"alphas above 256 become 256; a bad integer gives the default",
       "[default]\nCaretAlpha=300\nSelectAlpha=$40\nCaretWidth=wide\n",
       [](const Loaded& L) {
         EXPECT_EQ(*L.List.Defaults.CaretAlpha, 256);
         EXPECT_EQ(*L.List.Defaults.SelectAlpha, 64);
         EXPECT_EQ(*L.List.Defaults.CaretWidth, 0);
       }},
      {"an entry continued over three lines", "[C]\nkeywords.0=int \\\n   char\\\n\tlong\nstyle.1=bold\n",
       [](const Loaded& L) {
         EXPECT_EQ(Lang(L, "C").Keywords.at(0).Words, "int char long");
         EXPECT_TRUE(Lang(L, "C").Styles.count(1));  // the line after the joined ones is read on its own
       }},
      {"a titled keyword list", "[Pascal]\nkeywords.1=name:Types\\|Names::integer string\n",
       [](const Loaded& L) {
         EXPECT_EQ(Lang(L, "Pascal").Keywords.at(1).Title, "Types,Names");
         EXPECT_EQ(Lang(L, "Pascal").Keywords.at(1).Words, "integer string");
       }},
      {"an unreadable colour fails its entry only", "[C]\nstyle.1=bold\nstyle.2=fore:#GGGGGG\nstyle.3=italics\n",
       [](const Loaded& L) {
         EXPECT_EQ(L.Loader.Errors, std::vector<std::string>{"Conversion error on line 2. Ignoring."});
         EXPECT_TRUE(Lang(L, "C").Styles.count(1));
         EXPECT_FALSE(Lang(L, "C").Styles.count(2));
         EXPECT_TRUE(Lang(L, "C").Styles.count(3));
       }},
      {"spaces around = make another key; style5 is no style", "[default]\nLineNumbers = yes\n[C]\nstyle5=bold\n",
       [](const Loaded& L) {
         EXPECT_FALSE(L.List.Defaults.LineNumbers.has_value());
         EXPECT_EQ(L.Loader.Others, (std::vector<std::string>{"LineNumbers = yes", "style5=bold"}));
       }},
      {"colour notations",
       "[default]\nCaretFore=$00FF0000\nCaretBack=clRed\nEdgeColor=255\nSelectBackColor=clHighlight\n"
       "MarkerForeColor=\n",
       [](const Loaded& L) {
         EXPECT_EQ(*L.List.Defaults.CaretFore, 0xFF0000);
         EXPECT_EQ(*L.List.Defaults.CaretBack, 0x0000FF);
         EXPECT_EQ(*L.List.Defaults.EdgeColor, 255);
         EXPECT_EQ(*L.List.Defaults.SelectBackColor, SciClHighlight);
         EXPECT_EQ(*L.List.Defaults.MarkerForeColor, 0xFF0000);  // empty: the entry's default, blue
       }},
      {"style items: case letters, names, flags; a language style drops the default font and size",
       "[default]\nstyle=font:Consolas,size:10\n[X]\nstyle.1=case:U,name:A\\|B,notbold,font:consolas,size:10\n"
       "style.2=case:u,font:Arial,size:12,eolfilled,nothotspot\n",
       [](const Loaded& L) {
         const TSciStyleDef& s1 = Lang(L, "X").Styles.at(1);
         EXPECT_EQ(*s1.Case, 0);
         EXPECT_EQ(*s1.Name, "A,B");
         EXPECT_FALSE(*s1.Bold);
         EXPECT_FALSE(s1.Font.has_value());
         EXPECT_FALSE(s1.Size.has_value());
         const TSciStyleDef& s2 = Lang(L, "X").Styles.at(2);
         EXPECT_EQ(*s2.Case, 1);
         EXPECT_EQ(*s2.Font, "Arial");
         EXPECT_EQ(*s2.Size, 12);
         EXPECT_TRUE(*s2.EolFilled);
         EXPECT_FALSE(*s2.Hotspot);
         EXPECT_EQ(Lang(L, "X").Lexer, "X");  // no lexer entry: the language's own name
       }},
      {"sections, comments, lines without = and lines beginning with =",
       "# a comment\n[Go]tail\nlexer=cpp\n=ignored\nbare\n[LexerProperties]\nfold.compact=0\n",
       [](const Loaded& L) {
         EXPECT_EQ(Lang(L, "Gotail").Lexer, "cpp");
         EXPECT_EQ(L.Loader.Others, std::vector<std::string>{"bare="});
         EXPECT_EQ(L.List.LexerProperties.at("fold.compact"), "0");
       }},
      {"markers", "[default]\nMarkerFoldOpen=markertype:sciMBoxMinus,fore:#FFFFFF,back:,Alpha:999\n",
       [](const Loaded& L) {
         const TSciMarkerDef& m = L.List.Defaults.Markers.at("MarkerFoldOpen");
         EXPECT_EQ(m.MarkerType, 14);
         EXPECT_EQ(m.Fore, 0xFFFFFF);
         EXPECT_EQ(m.Back, 0xFFFFFF);  // empty: white
         EXPECT_EQ(m.Alpha, 256);
       }},
      {"style and keyword numbers beyond Scintilla's tables fail their entries",
       "[C]\nstyle.300=bold\nkeywords.9=x\nstyle.99999999999999=bold\nstyle.4=bold\n",
       [](const Loaded& L) {
         EXPECT_EQ(L.Loader.Errors.size(), 3u);
         EXPECT_EQ(Lang(L, "C").Styles.size(), 1u);
         EXPECT_TRUE(Lang(L, "C").Keywords.empty());
       }},
      {"comment texts with escapes", "[C]\nCommentBlock=//\\t\nCommentStreamStart=/*\\n\n",
       [](const Loaded& L) {
         EXPECT_EQ(Lang(L, "C").Texts.at("CommentBlock"), "//\t");
         EXPECT_EQ(Lang(L, "C").Texts.at("CommentStreamStart"), "/*\n");
       }},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[C]\nstyle.1=font:Caf\xC3\xA9\n",
       [](const Loaded& L) { EXPECT_EQ(*Lang(L, "C").Styles.at(1).Font, "Caf\xC3\xA9"); }},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE[\0C\0]\0\n\0l\0e\0x\0e\0r\0=\0c\0p\0p\0", 28),
       [](const Loaded& L) { EXPECT_EQ(Lang(L, "C").Lexer, "cpp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Loaded L;
    try {
      L.Loader.Load(c.File, L"case.ini");
      c.Check(L);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
}

// Files that are no highlighter files are refused whole, with a message naming them, and change
// nothing of what was loaded before.
TEST(SciPropertyLoader, BrokenFilesAreRefusedNamingThem) {
  const std::pair<const char*, std::string> broken[] = {
      {"binary", std::string("[C]\nlexer=cpp\n\0\x01\x02", 15)},
      {"bad UTF-8", "\xEF\xBB\xBF[C]\nlexer=\xC3\x28\n"},
      {"odd UTF-16", std::string("\xFF\xFE[\0C", 5)},
      {"oversized", std::string(TSciPropertyLoader::MaxFileSize + 1, '#')},
  };
  for (const auto& [what, bytes] : broken) {
    SCOPED_TRACE(what);
    TSciLanguageList list;
    TSciPropertyLoader loader(list);
    loader.Load("[Go]\nlexer=cpp\n", L"good.ini");
    try {
      loader.Load(bytes, L"broken.ini");
      ADD_FAILURE() << "accepted";
    } catch (const EHighlighterFileError& E) {
      EXPECT_NE(E.Message().find(L"\"broken.ini\""), std::wstring::npos) << E.what();
    }
    ASSERT_EQ(list.Languages.size(), 1u);
    EXPECT_EQ(list.Languages[0].Name, "Go");
  }
}

// Files at the size limit shaped to make a reader that goes back over what it read quadratic
// (continuation lines, masks and languages that are all distinct, escaped bars): each loads
// whole. Read in linear time they take a fraction of a second; a quadratic reader took minutes,
// so the generous bound below only tells a hang from a read.
TEST(SciPropertyLoader, LargestFilesOfHostileShapesLoadWhole) {
  const size_t Limit = TSciPropertyLoader::MaxFileSize;
  auto Fill = [&](std::string Head, const std::function<std::string(size_t)>& Piece, const std::string& Tail) {
    for (size_t i = 0;; ++i) {
      std::string P = Piece(i);
      if (Head.size() + P.size() + Tail.size() > Limit) break;
      Head += P;
    }
    return Head + Tail;
  };
  struct Shape {
    const char* What;
    std::string File;
    std::function<void(const Loaded& L)> Check;
  } shapes[] = {
      {"continuation lines",
       Fill(
           "[L]\nkeywords.0=w \\\n", [](size_t) { return std::string("w \\\n"); }, "end\n"),
       [](const Loaded& L) {
         const std::string& W = Lang(L, "L").Keywords.at(0).Words;
         EXPECT_EQ(W.substr(0, 6), "w w w ");
         EXPECT_EQ(W.substr(W.size() - 6), " w end");
       }},
      {"distinct masks, language first",
       Fill(
           "[extension]\nL=", [](size_t i) { return "*.e" + std::to_string(i) + ";"; }, "\n"),
       [](const Loaded& L) { EXPECT_GT(L.List.Extensions.at(0).Masks.size(), 90000u); }},
      {"distinct masks, mask first",
       Fill(
           "[extension]\n", [](size_t i) { return ".e" + std::to_string(i) + "=L\n"; }, ""),
       [](const Loaded& L) {
         ASSERT_EQ(L.List.Extensions.size(), 1u);
         EXPECT_GT(L.List.Extensions[0].Masks.size(), 50000u);
       }},
      {"distinct languages",
       Fill(
           "", [](size_t i) { return "[L" + std::to_string(i) + "]\nlexer=cpp\n"; }, ""),
       [](const Loaded& L) { EXPECT_GT(L.List.Languages.size(), 50000u); }},
      {"escaped bars",
       Fill(
           "[L]\nkeywords.1=name:", [](size_t) { return std::string("\\|"); }, "::w\n"),
       [](const Loaded& L) { EXPECT_EQ(Lang(L, "L").Keywords.at(1).Title, std::string((Limit - 24) / 2, ',')); }},
  };
  for (const Shape& S : shapes) {
    SCOPED_TRACE(S.What);
    ASSERT_LE(S.File.size(), Limit);
    Loaded L;
    const ULONGLONG T0 = GetTickCount64();
    L.Loader.Load(S.File, L"hostile.ini");
    // A read that grows faster than the file shows as the test program's time-out; the figure is
    // printed for the log only.
    std::printf("%s: %llu ms\n", S.What, static_cast<unsigned long long>(GetTickCount64() - T0));
    EXPECT_TRUE(L.Loader.Errors.empty());
    S.Check(L);
  }
}

// Every shipped file loads without errors or unknown entries, every language of the extension
// map has its own file, and every such file defines its language with a lexer.
TEST(SciPropertyLoader, ShippedFilesLoadCleanly) {
  std::wstring dir = qztest::ExeFolder() + L"Lexers\\";
  TSciLanguageList list;
  TSciPropertyLoader loader(list);
  loader.LoadFromFile(dir + SciSharedHighlighterFile);
  EXPECT_TRUE(loader.Errors.empty());
  EXPECT_TRUE(loader.Others.empty());
  ASSERT_EQ(list.Extensions.size(), 21u);
  for (const TSciLanguageList::TExtension& E : list.Extensions) {
    SCOPED_TRACE(E.Language);
    loader.LoadFromFile(dir + SciLanguageFileName(E.Language));
    EXPECT_TRUE(loader.Errors.empty());
    EXPECT_TRUE(loader.Others.empty()) << (loader.Others.empty() ? "" : loader.Others[0]);
    const TSciLanguage* L = list.Find(E.Language);
    ASSERT_NE(L, nullptr);
    EXPECT_FALSE(L->Lexer.empty());
    EXPECT_FALSE(L->Styles.empty());
  }
}

// A language's own file is named after it; a name that is a path (a highlighter file can give
// any section name) names no file, so nothing outside the Lexers folder is ever read.
TEST(SciPropertyLoader, LanguageFileNamesStayInTheLexersFolder) {
  const struct {
    const char* Language;
    const wchar_t* File;
  } cases[] = {
      {"C++", L"C++.ini"},
      {"HTML/XML", L"HTMLXML.ini"},
      {"../../x", L"....x.ini"},
      {"..\\..\\secret", L""},
      {"C:\\secret", L""},
      {"x\\y", L""},
      {"a:b", L""},
      {"..", L""},
      {"", L""},
      {"tab\tname", L""},
      {"what?", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(SciLanguageFileName(c.Language), c.File) << c.Language;
}
