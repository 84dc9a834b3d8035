// Language data and the translation engine: the built-in constants, language files, escapes,
// and switching languages with forms (fake controllers) and worker threads reading texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKL_LanguageCodes.h"
#include "foundation/lang/DKLang.h"

namespace {

// Path of a language file under the shared test fixtures folder.
std::wstring LangFixture(const wchar_t* name) {
  return qztest::FixturePath(std::wstring(L"foundation\\lang\\") + name);
}

// Turns an expected failure into its message so that a test can compare the exact text. "(no
// error)" appears in the failure output when nothing was thrown. Exceptions of other types
// propagate.
std::wstring ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(no error)";
}

// Parses the text as a whole language file; false means not parameters only. The stream is not
// rewound after writing, and the parse still sees every line.
void ParseText(TDKLang_CompTranslations& t, const std::string& utf8) {
  TMemoryStream s;
  s.WriteBuffer(utf8.data(), static_cast<int64>(utf8.size()));
  t.Text_LoadFromStream(s, false);
}

TEST(LangData, BuiltInConstants) {
  TDKLang_Constants c;
  // The built-in catalogue is read from the DKLANG_CONSTS resource of the test executable itself,
  // which must contain exactly 530 names.
  ASSERT_TRUE(c.LoadFromResource(GetModuleHandleW(nullptr), L"DKLANG_CONSTS"));
  EXPECT_EQ(c.Count(), 530);
  EXPECT_TRUE(c.FAutoSaveLangSource);
  // Look-ups ignore case, as the three spellings show.
  EXPECT_EQ(c.GetValues(L"QZOK"), L"OK");
  EXPECT_EQ(c.GetValues(L"qzok"), L"OK");
  EXPECT_EQ(c.GetValues(L"QzOk"), L"OK");
  EXPECT_EQ(c.GetValues(L"QZListStats"), L"%s items (%s folders, %s files [%s])");
  EXPECT_EQ(c.GetValues(L"QZOpsMngrCopyFS2NonFS"), L"Copy the selected items in\r\n%s");
  // Texts of two lines keep both, including a trailing line break.
  const struct {
    const wchar_t* Name;
    const wchar_t* Text;
  } twoLines[] = {
      {L"QZListCannotBrowseCaption", L"Cannot navigate into %s\r\n"},
      {L"QZListErrUnArcFromNonFS",
       L"Unarchive is not supported from inside a non-shell file system.\r\n"
       L"Please use Copy first to repatriate the item into a regular folder."},
      {L"QZListErrDoArcFromNonFS",
       L"Archive creation is not supported from inside a non-Windows file system.\r\n"
       L"Please use Copy first to repatriate the item into a regular folder."},
      {L"QZListFTPSMissingSSLTLS", L"FTPS needs libeay32.dll and ssleay32.dll\r\nThose dll have not been found."},
  };
  // Each value is compared whole, so a lost trailing "\r\n" or a second line cut off fails here.
  for (const auto& t : twoLines) EXPECT_EQ(c.GetValues(t.Name), t.Text) << t.Name;
  // A missing name throws rather than returning an empty string, and the message quotes the name
  // as it was asked for.
  EXPECT_EQ(ErrorOf([&] { c.GetValues(L"QZNoSuchThing"); }), L"Constant \"QZNoSuchThing\" not found");
  // A resource that is not there returns false and leaves the loaded constants in place.
  EXPECT_FALSE(c.LoadFromResource(GetModuleHandleW(nullptr), L"NO_SUCH_RESOURCE"));
  EXPECT_EQ(c.Count(), 530);  // unchanged
}

TEST(LangData, ConstantsStreamVersions) {
  TDKLang_Constants c;
  c.Add(L"QZA", L"Alpha \x00E9", 0);
  c.Add(L"QZB", L"Line\r\nTwo", 0);
  TMemoryStream s;
  // The round trip in the current format keeps a non-ASCII character and an embedded line break.
  c.SaveToStream(s);
  s.SetPosition(0);
  TDKLang_Constants d;
  d.LoadFromStream(s);
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.GetValues(L"qzb"), L"Line\r\nTwo");
  EXPECT_EQ(d.GetValues(L"QZA"), L"Alpha \x00E9");

  // Version 1: no auto-save byte, UTF-8 names and values with byte lengths.
  const unsigned char v1[] = {1, 1, 0, 0, 0, 3, 0, 'Q', 'Z', 'X', 3, 0, 'a', 0xC3, 0xA9};
  // The following streams are loaded one after another into the same object. The version 0 load,
  // which ends with no constants, shows that each load replaces the previous contents.
  TMemoryStream s1;
  s1.WriteBuffer(v1, sizeof(v1));
  s1.SetPosition(0);
  d.LoadFromStream(s1);
  // After this load the auto-save flag reads as on, while the version 0 and version 2 loads leave
  // it off.
  EXPECT_TRUE(d.FAutoSaveLangSource);
  EXPECT_EQ(d.GetValues(L"QZX"), L"a\x00E9");
  // Version 0: the flag is off.
  const unsigned char v0[] = {0, 0, 0, 0, 0};
  TMemoryStream s0;
  s0.WriteBuffer(v0, sizeof(v0));
  s0.SetPosition(0);
  d.LoadFromStream(s0);
  EXPECT_FALSE(d.FAutoSaveLangSource);
  EXPECT_EQ(d.Count(), 0);
  // Version 2: UTF-8 name, UTF-16 value.
  const unsigned char v2[] = {2, 0, 1, 0, 0, 0, 2, 0, 'Q', 'Y', 2, 0, 'h', 0, 'i', 0};
  TMemoryStream s2;
  s2.WriteBuffer(v2, sizeof(v2));
  s2.SetPosition(0);
  d.LoadFromStream(s2);
  EXPECT_FALSE(d.FAutoSaveLangSource);
  EXPECT_EQ(d.GetValues(L"QY"), L"hi");
  // A newer version is refused.
  const unsigned char v4[] = {4, 1, 0, 0, 0, 0};
  TMemoryStream s4;
  s4.WriteBuffer(v4, sizeof(v4));
  s4.SetPosition(0);
  // According to the message, the highest accepted version is 3, and a higher one throws.
  EXPECT_EQ(ErrorOf([&] { d.LoadFromStream(s4); }), L"Stream version (4) is greater than the current one (3)");
}

TEST(LangData, ConstantNames) {
  TDKLang_Constants c;
  // Digits and underscores are accepted after the first character, while a leading digit or a
  // hyphen is rejected. The duplicate check ignores case, so "qz_1" collides with "QZ_1".
  c.Add(L"QZ_1", L"x", 0);
  EXPECT_EQ(ErrorOf([&] { c.Add(L"1QZ", L"x", 0); }), L"Invalid constant name (\"1QZ\")");
  EXPECT_EQ(ErrorOf([&] { c.Add(L"QZ-A", L"x", 0); }), L"Invalid constant name (\"QZ-A\")");
  EXPECT_EQ(ErrorOf([&] { c.Add(L"qz_1", L"y", 0); }), L"Duplicate constant name (\"qz_1\")");
}

TEST(LangData, Escapes) {
  // "\n" decodes to CR LF and "\\" to one backslash. A backslash with two digits becomes the
  // character with that code, so "\09" becomes a tab.
  std::wstring decoded = UnescapeLangText(L"A\\nB\\\\C\\09");
  EXPECT_EQ(decoded, L"A\r\nB\\C\t");
  // Encoding is not the exact inverse: the tab comes back as "\t", not "\09".
  EXPECT_EQ(EscapeLangText(decoded), L"A\\nB\\\\C\\t");
  // A backslash at the end, or one followed by something not recognised ("\x", or a single digit),
  // stays as written.
  EXPECT_EQ(UnescapeLangText(L"end\\"), L"end\\");
  EXPECT_EQ(UnescapeLangText(L"\\x\\1"), L"\\x\\1");
  // Each line break, whether LF, CR or the pair LF CR, becomes a single "\n". A control character
  // without a short name is written as two digits.
  EXPECT_EQ(EscapeLangText(std::wstring(L"a\nb\rc\n\rd\x01", 9)), L"a\\nb\\nc\\nd\\01");
}

TEST(LangData, ParsingRulesAndErrors) {
  TDKLang_CompTranslations t;
  // Lines before the first section are parameters, trimmed around name and value. Lines without
  // "=", with an empty name, or a bare "[" create nothing. In a form section, IDs may have leading
  // zeros and values are trimmed. A non-numeric ID or ID 0 is ignored.
  ParseText(t,
            "; comment\r\n"
            "  LANGID = 1036 \r\n"
            "Raw=a\\nb\r\n"
            "[\r\n"
            "noequals\r\n"
            "=nothing\r\n"
            "[Form1]\r\n"
            "00000002= Two \r\n"
            "1=One\r\n"
            "abc=ignored\r\n"
            "0=ignored\r\n"
            "[$constants]\r\n"
            "QZOK=Oui\\tNon\r\n"
            "[Form1]\r\n"
            "3=Three\r\n");
  EXPECT_EQ(t.Params().Values(L"LANGID"), L"1036");
  EXPECT_EQ(t.Params().Values(L"Raw"), L"a\\nb");  // parameters are kept raw
  // Both "[Form1]" blocks merge into one component, which is found without regard to case as
  // "FORM1".
  ASSERT_EQ(t.Count(), 1);
  const TDKLang_CompTranslation* f = t.FindComponentName(L"FORM1");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Count(), 3);
  // Items(0) is ID 1 although ID 2 came first in the text, so properties are kept in ID order.
  EXPECT_EQ(f->Items(0).iID, 1);
  EXPECT_EQ(f->FindPropByID(2)->wsValue, L"Two");
  EXPECT_EQ(f->FindPropByID(3)->wsValue, L"Three");
  EXPECT_EQ(t.Constants().GetValues(L"QZOK"), L"Oui\tNon");

  // Errors carry the line number counted from 0 and the cause.
  EXPECT_EQ(ErrorOf([&] { ParseText(t, "LANGID=1\r\n[$CONSTANTS]\r\nQZOK=a\r\nQZOK=b\r\n"); }),
            L"Loading translations failed.\r\nLine 3: Duplicate constant name (\"QZOK\")");
  EXPECT_EQ(t.Constants().Count(), 1);  // what came before the failing line
  EXPECT_EQ(ErrorOf([&] { ParseText(t, "[$CONSTANTS]\r\n9QZ=a\r\n"); }),
            L"Loading translations failed.\r\nLine 1: Invalid constant name (\"9QZ\")");
  EXPECT_EQ(ErrorOf([&] { ParseText(t, "[F]\r\n5=a\r\n\r\n00000005=b\r\n"); }),
            L"Loading translations failed.\r\nLine 3: Duplicate property value translation ID (5)");

  // A file that starts with a section has no parameters.
  ParseText(t, "[$CONSTANTS]\r\nQZOK=x\r\n");
  // Each load replaces the parameters, so the LANGID from the earlier parse is gone.
  EXPECT_EQ(t.Params().Values(L"LANGID"), L"");
  // Parameters only: the parse stops at the first section.
  TMemoryStream s;
  // With the second argument true, reading ends at the first section. The duplicate QZOK below is
  // never reached, and no error is thrown.
  std::string txt = "LANGID=1031\r\n[$CONSTANTS]\r\nQZOK=a\r\nQZOK=b\r\n";
  s.WriteBuffer(txt.data(), static_cast<int64>(txt.size()));
  t.Text_LoadFromStream(s, true);
  EXPECT_EQ(t.Params().Values(L"LANGID"), L"1031");
  EXPECT_EQ(t.Constants().Count(), 0);
}

TEST(LangData, NumericSuffixSectionFallback) {
  TDKLang_CompTranslations t;
  ParseText(t, "[frmTool]\r\n1=base\r\n[frmTool_2]\r\n1=second\r\n[frmOther]\r\n1=o\r\n");
  EXPECT_EQ(t.FindComponentName(L"frmTool_2")->FindPropByID(1)->wsValue, L"second");
  EXPECT_EQ(t.FindComponentName(L"frmTool_3")->FindPropByID(1)->wsValue, L"base");
  EXPECT_NE(t.FindComponentName(L"frmOther_"), nullptr);
  EXPECT_EQ(t.FindComponentName(L"frmOther_x1"), nullptr);
  EXPECT_EQ(t.FindComponentName(L"frmNone"), nullptr);
}

TEST(LangData, FilesRoundTripThroughTheCanonicalForm) {
  TDKLang_CompTranslations t;
  t.Text_LoadFromFile(LangFixture(L"French.lng"), false);
  // The fixture is not UTF-16. Saving with these flags writes UTF-16, so the reloaded object
  // reports a Unicode stream.
  EXPECT_FALSE(t.IsStreamUnicode());
  qztest::TempDir dir;
  std::wstring out = dir / L"roundtrip.lng";
  t.Text_SaveToFile(out, true, false);
  TDKLang_CompTranslations u;
  u.Text_LoadFromFile(out, false);
  EXPECT_TRUE(u.IsStreamUnicode());
  EXPECT_EQ(u.Params().Values(L"LANGID"), L"1036");
  EXPECT_EQ(u.FindComponentName(L"FormTest")->FindPropByID(2)->wsValue, L"Ligne 1\r\nLigne 2");
  EXPECT_EQ(u.Constants().GetValues(L"QZYes"), L"Oui");
  // The canonical text: BOM, UTF-16, IDs with eight digits.
  TFileStream f(out, fmOpenRead);
  std::string bytes(static_cast<size_t>(f.GetSize()), '\0');
  f.ReadBuffer(bytes.data(), static_cast<int64>(bytes.size()));
  std::wstring w = TEncoding::Unicode()->GetString(std::string_view(bytes).substr(2));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // In the canonical form the parameters come first, followed by a blank line, and property IDs
  // are written with eight digits.
  EXPECT_NE(w.find(L"LANGID=1036\r\nAuthor=Quazelbrook tests\r\n\r\n[FormTest]\r\n00000001=Bonjour\r\n"),
            std::wstring::npos)
      << testing::PrintToString(w);
  EXPECT_NE(w.find(L"\r\n[$CONSTANTS]\r\nQZOK=D'accord\r\n"), std::wstring::npos);
  DeleteFileW(out.c_str());
  // UTF-8 with a byte-order mark.
  t.Text_LoadFromFile(LangFixture(L"German.lng"), false);
  // The German fixture is UTF-8 with a byte-order mark, and the accented character survives
  // decoding.
  EXPECT_EQ(t.Constants().GetValues(L"QZNo"), L"Nein \x00E4");
  EXPECT_THROW(t.Text_LoadFromFile(LangFixture(L"Missing.lng"), false), Exception);
}

TEST(LangData, LanguageCodes) {
  EXPECT_EQ(GetLangNameByLCID(1033), L"English");
  EXPECT_EQ(GetLangNameByLCID(1036), L"French");
  // The culture code function gives the short form "af" for 1078, whose row holds "af-ZA".
  EXPECT_EQ(GetLangCultureCode(1078), L"af");
  EXPECT_EQ(GetLangCultureCode(1049), L"ru");
  // An LCID with no row gives its decimal number as text: 0xABCD is 43981.
  EXPECT_EQ(GetLangNameByLCID(0xABCD), L"43981");
  EXPECT_EQ(GetLangCultureCode(0xABCD), L"43981");
  EXPECT_EQ(std::wstring(FindLangRecByLCID(1033).cultureCode), L"en-US");
  // Rows as published, column by column (the languages menu shows langName).
  const TLangRec published[] = {
      {54, L"af", L"Afrikaans", L"Afrikaans", L"Afrikaans"},
      {1078, L"af-ZA", L"Afrikaans (South Africa)", L"Afrikaans", L"Afrikaans (Suid Afrika)"},
      {1033, L"en-US", L"English (United States)", L"English", L"English (United States)"},
      {1036, L"fr-FR", L"French (France)", L"French",
       L"fran\x00E7"
       L"ais (France)"},
      {1049, L"ru-RU", L"Russian (Russia)", L"Russian",
       L"\x0440\x0443\x0441\x0441\x043A\x0438\x0439 (\x0420\x043E\x0441\x0441\x0438\x044F)"},
      {2052, L"zh-CN", L"Chinese (People's Republic of China)", L"Chinese",
       L"\x4E2D\x6587(\x4E2D\x534E\x4EBA\x6C11\x5171\x548C\x56FD)"},
  };
  // Every column of each row must match exactly, including the native names in their own scripts.
  for (const TLangRec& want : published) {
    const TLangRec got = FindLangRecByLCID(want.lcid);
    EXPECT_EQ(got.lcid, want.lcid);
    EXPECT_EQ(std::wstring(got.cultureCode), want.cultureCode) << want.lcid;
    EXPECT_EQ(std::wstring(got.cultureName), want.cultureName) << want.lcid;
    EXPECT_EQ(std::wstring(got.langName), want.langName) << want.lcid;
    EXPECT_EQ(std::wstring(got.nativeLangName), want.nativeLangName) << want.lcid;
  }
  EXPECT_EQ(GetLangNameByLCID(2052), L"Chinese");
  // An unknown LCID yields a record with lcid 0 rather than an exception.
  EXPECT_EQ(FindLangRecByLCID(0xABCD).lcid, 0u);
  EXPECT_GT(LangCodesCount(), 200);
  // Rows must be in order of culture name, as compared by AnsiCompareText, from the first row to
  // the last.
  for (int i = 1; i < LangCodesCount(); ++i)
    EXPECT_LE(AnsiCompareText(LangCodesRow(i - 1).cultureName, LangCodesRow(i).cultureName), 0) << i;
}

// A form's translation controller reduced to what the engine sees.
class FakeController : public TDKLang_ControllerBase {
 public:
  // Registers in the constructor and unregisters in the destructor, so a controller takes part in
  // switches only while it is in scope.
  explicit FakeController(std::wstring section) : Section(std::move(section)) { RegisterLanguageController(this); }
  ~FakeController() override { UnregisterLanguageController(this); }
  std::wstring ActualSectionName() const override { return Section; }
  // Events records the two notifications as "<" and ">", so "<>" means that both ran, in that
  // order.
  void DoLanguageChanging() override { Events += L"<"; }
  // A null section means the language has nothing for this form. The caption then returns to its
  // built-in text, as it also does when property 1 is missing. Throw makes the update of this form
  // fail.
  void ApplyTranslation(const TDKLang_CompTranslation* s) override {
    if (Throw) throw Exception(L"apply failed");
    const TDKLang_PropValueTranslation* p = s ? s->FindPropByID(1) : nullptr;
    Caption = p ? p->wsValue : L"built-in";
  }
  void DoLanguageChanged() override { Events += L">"; }
  std::wstring Section;
  std::wstring Caption = L"built-in";
  std::wstring Events;
  bool Throw = false;
};

TEST(LangEngine, SwitchingLanguages) {
  // Resets the engine to the built-in language alone, so the counts below do not depend on earlier
  // tests.
  ReloadBuiltInConstants();
  EXPECT_EQ(GetLanguageCount(), 1);
  EXPECT_EQ(GetLangIDByIndex(0), GetDefaultLangID());
  EXPECT_THROW(GetLangIDByIndex(1), Exception);
  // The built-in language has no file behind it, so index 0 has no resource.
  EXPECT_EQ(GetLangResourceByIndex(0), nullptr);

  // The default LANGID is "registered" without an entry.
  EXPECT_TRUE(RegisterLangFile(LangFixture(L"English.lng")));
  EXPECT_EQ(GetLanguageCount(), 1);
  EXPECT_FALSE(RegisterLangFile(LangFixture(L"NotALanguage.lng")));
  EXPECT_FALSE(RegisterLangFile(LangFixture(L"Missing.lng")));

  // A folder scan registers the languages and skips what it cannot use.
  int n = ScanLanguageFiles(qztest::FixturePath(L"foundation\\lang"), L"*.lng", false);
  // Four files are counted but only three entries are added, which gives four languages with the
  // built-in one. Broken is registered even though switching to it fails further down.
  EXPECT_EQ(n, 4);  // French, German, Broken, English (the default: counted, not added)
  EXPECT_EQ(GetLanguageCount(), 4);
  EXPECT_EQ(IndexOfLanguage(1036) > 0, true);
  // An unregistered LANGID maps to index 0, the built-in language.
  EXPECT_EQ(IndexOfLanguage(9999), 0);
  EXPECT_EQ(GetLanguageNameByIndex(IndexOfLanguage(1031)), L"German");

  // The three forms stay registered for the rest of the test and receive every switch.
  FakeController form(L"FormTest");
  FakeController second(L"FormTest_Main_2");  // falls back through its underscores
  FakeController other(L"FormNowhere");

  // The switch applies French to every registered controller. The form whose section is in no file
  // keeps its built-in caption.
  SetCurrentLangID(1036);
  EXPECT_EQ(GetCurrentLangID(), 1036u);
  EXPECT_EQ(GetCurrentLanguageIndex(), IndexOfLanguage(1036));
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"D'accord");
  EXPECT_EQ(GetLangConstant(L"qzYES"), L"Oui");
  EXPECT_EQ(GetLangConstant(L"QZUnitKB"), L"Ko");
  // The arguments replace the "%s" markers in order.
  EXPECT_EQ(GetLangConstantFmt(L"QZListStats", {L"3", L"1", L"2", L"5 KB"}), L"3 items (1 folders, 2 files [5 KB])");
  EXPECT_EQ(form.Caption, L"Bonjour");
  EXPECT_EQ(second.Caption, L"Bonjour");
  EXPECT_EQ(other.Caption, L"built-in");
  // The form saw one changing and one changed notification.
  EXPECT_EQ(form.Events, L"<>");

  // The same language again applies nothing.
  SetCurrentLangID(1036);
  // Selecting the current language again sends no notifications.
  EXPECT_EQ(form.Events, L"<>");

  // German lacks QZYes: it shows its built-in text again.
  SetCurrentLangID(1031);
  // Constants missing from German fall back to the built-in value, not to the previous language's.
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"Gut");
  EXPECT_EQ(GetLangConstant(L"QZYes"), L"Yes");
  EXPECT_EQ(second.Caption, L"Guten Tag");  // "FormTest_Main_2" -> "FormTest_Main"
  EXPECT_EQ(form.Caption, L"built-in");     // no [FormTest] in German

  // A form created after the switch gets the language at once.
  FakeController late(L"FormTest_Main");
  // This call is how a form created after a switch gets the current language.
  ApplyLanguageToNewController(&late);
  EXPECT_EQ(late.Caption, L"Guten Tag");

  // A damaged file: the switch fails and the language stays.
  std::wstring err = ErrorOf([] { SetCurrentLangID(1040); });
  // The failure leaves the German language and its constants in place.
  EXPECT_EQ(err, L"Loading translations failed.\r\nLine 3: Duplicate constant name (\"QZOK\")");
  EXPECT_EQ(GetCurrentLangID(), 1031u);
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"Gut");

  // OnLanguageChanged fires even when applying failed.
  form.Throw = true;
  // The exception from ApplyTranslation reaches the caller of SetCurrentLangID, yet both
  // notifications still ran.
  form.Events.clear();
  EXPECT_THROW(SetCurrentLangID(1036), Exception);
  EXPECT_EQ(form.Events, L"<>");
  form.Throw = false;

  // An unregistered LANGID selects the built-in language.
  SetCurrentLangID(4242);
  // An unknown LANGID falls back to the default and resets every controller, the late one
  // included, to its built-in texts.
  EXPECT_EQ(GetCurrentLangID(), GetDefaultLangID());
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"OK");
  EXPECT_EQ(form.Caption, L"built-in");
  EXPECT_EQ(late.Caption, L"built-in");
  // A name that the built-in catalogue lacks throws EDKLangError.
  EXPECT_THROW(GetLangConstant(L"QZNotInTheCatalogue"), EDKLangError);

  // A language file that cannot be read (held open by another program) is skipped by the
  // scan; asked for by name it gives the file error.
  qztest::TempDir scratch;
  // With share mode 0 below, no other handle can read the file while h is open.
  std::wstring dir = scratch.Folder();
  std::wstring locked = dir + L"\\Dutch.lng";
  ASSERT_TRUE(CopyFileW(LangFixture(L"French.lng").c_str(), locked.c_str(), FALSE));
  HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int count = -1;
  // The scan skips the unreadable file without throwing and counts nothing. Registering the file
  // directly passes the file error on.
  EXPECT_NO_THROW(count = ScanLanguageFiles(dir, L"*.lng", false));
  EXPECT_EQ(count, 0);
  EXPECT_THROW(RegisterLangFile(locked), Exception);
  CloseHandle(h);
}

TEST(LangEngine, WorkersReadWhileTheLanguageChanges) {
  RegisterLangFile(LangFixture(L"French.lng"));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      // Each worker reads the constant in a loop until stopped. Any value other than the built-in
      // or the French text, such as an empty or partial string read during a switch, counts as
      // bad.
      while (!stop) {
        std::wstring s = GetLangConstant(L"QZOK");
        if (s != L"OK" && s != L"D'accord") ++bad;
        ++reads;
      }
    });
  // 200 switches, alternating between French (odd i) and the default language, while the four
  // workers read.
  for (int i = 0; i < 200; ++i) SetCurrentLangID(i % 2 ? 1036 : GetDefaultLangID());
  stop = true;
  for (auto& t : workers) t.join();
  EXPECT_EQ(bad, 0);
  // The read count shows that the workers really ran during the switches. The last line leaves the
  // engine in the default language for later tests.
  EXPECT_GT(reads, 0);
  SetCurrentLangID(GetDefaultLangID());
}

}  // namespace

namespace {

// Walks dir recursively, skipping "." and "..", and collects files whose extension is .cpp or .h.
void CollectSources(const std::wstring& dir, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    std::wstring p = dir + L"\\" + n;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CollectSources(p, out);
    } else {
      // Lower-casing lets ".CPP" and ".H" match too.
      std::wstring ext = AnsiLowerCase(ExtractFileExt(n));
      if (ext == L".cpp" || ext == L".h") out.push_back(p);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// Every name that program code asks for is in the built-in catalogue: a missing one would
// raise "Constant ... not found" in front of the user.
TEST(LangCatalogue, EveryNameAskedForIsInTheCatalogue) {
  // QZ_SOURCE_DIR must name the source tree. It is given as a Unix path and converted with
  // qztest::UnixToWinePath.
  const char* root = std::getenv("QZ_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::wstring src = qztest::UnixToWinePath(root);
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((src + L"\\*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    std::wstring n = fd.cFileName;
    // Program code only: tests ask for missing names on purpose, build trees hold copies.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || n == L"." || n == L".." || n[0] == L'.' || n == L"build" ||
        n == L"tests" || n == L"tools" || n == L"cmake")
      continue;
    // Only subfolders of the root are searched, so files lying directly in the root are not
    // checked.
    CollectSources(src + L"\\" + n, files);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  ASSERT_FALSE(files.empty());

  TDKLang_Constants catalogue;
  // The catalogue is the same built-in resource that the program loads.
  ASSERT_TRUE(catalogue.LoadFromResource(GetModuleHandleW(nullptr), L"DKLANG_CONSTS"));
  int calls = 0;
  std::vector<std::wstring> missing;
  for (const auto& f : files) {
    TStringList lines;
    try {
      // Files are read as UTF-8, and one that cannot be read is skipped rather than failing the
      // test.
      lines.LoadFromFile(f, TEncoding::UTF8());
    } catch (const Exception&) {
      continue;
    }
    std::wstring text = lines.Text();
    // Only calls written with a string literal are found, the name running from the opening quote
    // to the next quote; calls taking a variable are not checked. The first pattern does not also
    // match the Fmt calls, since the character after "Constant" differs.
    for (const wchar_t* fn : {L"GetLangConstant(L\"", L"GetLangConstantFmt(L\""}) {
      size_t p = 0;
      const size_t len = wcslen(fn);
      while ((p = text.find(fn, p)) != std::wstring::npos) {
        p += len;
        size_t e = text.find(L'"', p);
        // A quote that is never closed ends the search in this file.
        if (e == std::wstring::npos) break;
        std::wstring name = text.substr(p, e - p);
        ++calls;
        // Each name the catalogue lacks is reported together with the file it appeared in.
        if (!catalogue.FindConstName(name)) missing.push_back(name + L" in " + ExtractFileName(f));
      }
    }
  }
  // The counts are printed so that the log shows how much was actually checked.
  std::printf("%d source files, %d constant look-ups checked\n", static_cast<int>(files.size()), calls);
  EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}

}  // namespace
