// Forms re-texted through their translation controllers: capture, apply, restore, second
// instances, stored entry trees and components that go away.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// A small form: a button, a label without letters, a combo box with lines, and its controller.
struct SmallForm {
  explicit SmallForm(const std::wstring& name) {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName(name);
    Form->SetCaption(L"Small form");
    Ctl = new TDKLanguageController(Form.get());
    Button = new TButton(Form.get());
    Button->SetName(L"Button1");
    Button->SetParent(Form.get());
    Button->SetCaption(L"Hello");
    Label = new TLabel(Form.get());
    Label->SetName(L"Label1");
    Label->SetParent(Form.get());
    Label->SetCaption(L"12:34");
    Combo = new TComboBox(Form.get());
    Combo->SetName(L"Combo1");
    Combo->SetParent(Form.get());
    Combo->Items().Add(L"one");
    Combo->Items().Add(L"two");
    Ctl->OnLanguageChanged = [this](TObject*) { ++Changed; };
  }
  std::unique_ptr<TForm> Form;
  TDKLanguageController* Ctl;
  TButton* Button;
  TLabel* Label;
  TComboBox* Combo;
  int Changed = 0;
};

// The stored entry tree of the small form, as the form's builder makes it once.
std::string StoredTree() {
  SmallForm f(L"FormTest");
  f.Ctl->IgnoreList.Add(L"*.Hint");
  TMemoryStream s;
  f.Ctl->SaveLangData(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

void Load(SmallForm& f, const std::string& tree) {
  TMemoryStream s;
  s.WriteBuffer(tree.data(), static_cast<int64>(tree.size()));
  s.SetPosition(0);
  f.Ctl->LoadLangData(s);
  f.Ctl->Loaded();
}

TEST(FormTranslation, FormsFollowTheLanguage) {
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ASSERT_EQ(ScanLanguageFiles(qztest::FixturePath(L"foundation\\lang"), L"French.lng", false), 1);
  const std::string tree = StoredTree();

  // The tree names the form's translatable texts; the label without letters has no entry.
  SmallForm probe(L"FormTest");
  Load(probe, tree);
  TDKLang_CompEntry& root = probe.Ctl->RootCompEntry();
  ASSERT_NE(root.FindOwnedEntry(L"Button1"), nullptr);
  ASSERT_NE(root.FindOwnedEntry(L"Button1")->FindPropEntry(L"Caption"), nullptr);
  TDKLang_CompEntry* label = root.FindOwnedEntry(L"Label1");
  EXPECT_TRUE(label == nullptr || label->FindPropEntry(L"Caption") == nullptr);
  EXPECT_EQ(root.FindOwnedEntry(L"Button1")->FindPropEntry(L"Hint"), nullptr);  // ignored by mask
  ASSERT_NE(root.FindPropEntry(L"Caption"), nullptr);
  EXPECT_EQ(root.FindOwnedEntry(L"Combo1")->FindPropEntry(L"Items")->wsDefLangValue, L"one\r\ntwo\r\n");
  probe.Form.reset();

  // Fix the IDs the French file uses: Button1.Caption = 1, Combo1.Items = 2.
  SmallForm f(L"FormTest");
  f.Ctl->DefineEntry(L"Button1", L"Caption", 1);
  f.Ctl->DefineEntry(L"Combo1", L"Items", 2);
  f.Ctl->DefineEntry(L"", L"Caption", 3);
  f.Ctl->DefineEntry(L"Ghost", L"Caption", 4);  // a component the form no longer has
  EXPECT_NO_THROW(f.Ctl->Loaded());
  EXPECT_EQ(f.Ctl->RootCompEntry().FindOwnedEntry(L"Ghost"), nullptr);
  EXPECT_EQ(f.Button->Caption(), L"Hello");

  SetCurrentLangID(1036);
  EXPECT_EQ(f.Button->Caption(), L"Bonjour");
  ASSERT_EQ(f.Combo->Items().Count(), 2);  // the list replaced as a whole
  EXPECT_EQ(f.Combo->Items().Get(0), L"Ligne 1");
  EXPECT_EQ(f.Combo->Items().Get(1), L"Ligne 2");
  EXPECT_EQ(f.Form->Caption(), L"Small form");  // no translation for ID 3
  EXPECT_EQ(f.Label->Caption(), L"12:34");
  EXPECT_EQ(f.Form->Name(), L"FormTest");
  EXPECT_EQ(f.Changed, 1);

  // A second instance created after the switch uses the section of its form.
  SmallForm g(L"FormTest_2");
  g.Ctl->DefineEntry(L"Button1", L"Caption", 1);
  g.Ctl->Loaded();
  EXPECT_EQ(g.Button->Caption(), L"Bonjour");

  // Code changes a text; the built-in language brings back what the form was created with.
  f.Button->SetCaption(L"Changed by code");
  SetCurrentLangID(0);
  EXPECT_EQ(f.Button->Caption(), L"Hello");
  EXPECT_EQ(f.Combo->Items().Get(0), L"one");
  EXPECT_EQ(g.Button->Caption(), L"Hello");
  EXPECT_EQ(f.Changed, 2);

  // A component that goes away leaves the tree; switching goes on without it.
  delete f.Button;
  f.Button = nullptr;
  EXPECT_EQ(f.Ctl->RootCompEntry().FindOwnedEntry(L"Button1"), nullptr);
  EXPECT_NO_THROW(SetCurrentLangID(1036));
  EXPECT_EQ(f.Combo->Items().Get(0), L"Ligne 1");

  // A destroyed form is no longer re-texted.
  g.Form.reset();
  EXPECT_NO_THROW(SetCurrentLangID(0));
}

TEST(FormTranslation, NewFormKeepsItsTextsWhenTheFileNoLongerParses) {
  // The language is chosen from a copy of the French file, which is then damaged on disk.
  qztest::TempDir scratch;
  const std::wstring dir = scratch.Folder();
  const std::wstring copy = dir + L"\\French.lng";
  ASSERT_TRUE(CopyFileW(qztest::FixturePath(L"foundation\\lang\\French.lng").c_str(), copy.c_str(), FALSE));
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ASSERT_EQ(ScanLanguageFiles(dir, L"French.lng", false), 1);
  SetCurrentLangID(1036);
  TakeLastLanguageError();
  ASSERT_TRUE(CopyFileW(qztest::FixturePath(L"foundation\\lang\\Broken.lng").c_str(), copy.c_str(), FALSE));

  // A form created now keeps its built-in texts; the failure is handed out once.
  SmallForm f(L"FormTest");
  f.Ctl->DefineEntry(L"Button1", L"Caption", 1);
  EXPECT_NO_THROW(f.Ctl->Loaded());
  EXPECT_EQ(f.Button->Caption(), L"Hello");
  EXPECT_EQ(f.Combo->Items().Get(0), L"one");
  EXPECT_NE(TakeLastLanguageError(), L"");
  EXPECT_EQ(TakeLastLanguageError(), L"");

  // The file mended, the next new form is translated again.
  ASSERT_TRUE(CopyFileW(qztest::FixturePath(L"foundation\\lang\\French.lng").c_str(), copy.c_str(), FALSE));
  SmallForm g(L"FormTest_2");
  g.Ctl->DefineEntry(L"Button1", L"Caption", 1);
  g.Ctl->Loaded();
  EXPECT_EQ(g.Button->Caption(), L"Bonjour");
  EXPECT_EQ(TakeLastLanguageError(), L"");

  SetCurrentLangID(0);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(FormTranslation, StoredTreeRoundTrips) {
  SmallForm f(L"FormX");
  f.Ctl->DefineEntry(L"Button1", L"Caption", 7);
  f.Ctl->DefineEntry(L"Combo1", L"Items", 9);
  TMemoryStream s;
  f.Ctl->RootCompEntry().SaveToDFMResource(s);
  s.SetPosition(0);
  TDKLang_CompEntry copy(nullptr);
  copy.LoadFromDFMResource(s);
  EXPECT_EQ(copy.Name(), L"FormX");
  ASSERT_NE(copy.FindOwnedEntry(L"combo1"), nullptr);
  EXPECT_EQ(copy.FindOwnedEntry(L"Combo1")->FindPropEntry(L"items")->iID, 9);
  EXPECT_EQ(copy.MaxID(), 9);
}

}  // namespace

namespace {

TEST(FormPlacement, StoredAt96Dpi) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(120, 80, 640, 480);
  form->Show();
  TMemIniFile ini;
  SettingsPixelsPerInch = 144;
  SaveFormPlacement(L"Diff", form->Handle(), &ini);
  EXPECT_FALSE(ini.ReadBool(L"Diff", L"WinMaximized", true));
  EXPECT_EQ(ini.ReadInteger(L"Diff", L"WinLeft", 0), 80);
  EXPECT_EQ(ini.ReadInteger(L"Diff", L"WinWidth", 0), 427);
  int left, top, height, width;
  bool maximized;
  LoadFormPlacement(L"Diff", left, top, &ini, maximized, height, width);
  EXPECT_EQ(left, 120);
  EXPECT_EQ(top, 80);
  EXPECT_EQ(width, 641);  // 427 at 96 DPI is 640.5 here
  EXPECT_EQ(height, 480);
  EXPECT_FALSE(maximized);
  SettingsPixelsPerInch = 0;
}

}  // namespace
