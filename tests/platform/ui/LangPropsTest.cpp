// The registry of translatable properties: reading and writing captions, hints and list texts by
// name path, and the list of subjects the form translation controller walks.
#include <map>

#include "UiTestBase.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/LangProps.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

// The fixture builds a form named Form1 whose components are owned in different ways, so that name
// paths can be tried against each kind of owner. It holds a panel with a button, a combo box with
// two items, a status bar with two panels, an action, a popup menu item and one unnamed label.
class LangPropsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    F = MakeForm(400, 300, L"Original caption");
    F->SetName(L"Form1");
    F->SetHint(L"Form hint");
    Panel = new TPanel(F.get());
    Panel->SetName(L"Panel1");
    Panel->SetParent(F.get());
    Panel->SetCaption(L"Panel text");
    // Owned by the panel: reached as Panel1.Button1.
    Button = new TButton(Panel);
    Button->SetName(L"Button1");
    Button->SetParent(Panel);
    Button->SetCaption(L"&OK");
    Button->SetHint(L"Accept|Accept the changes");
    Combo = new TComboBox(F.get());
    Combo->SetName(L"cbMode");
    Combo->SetParent(F.get());
    Combo->Items().Add(L"Copy");
    Combo->Items().Add(L"Move");
    // Selects the second line, "Move"; the first test checks that this selection survives
    // translating the whole list.
    Combo->SetItemIndex(1);
    Status = new TStatusBar(F.get());
    Status->SetName(L"StatusBar1");
    Status->SetParent(F.get());
    Status->AddPanel(100, L"Ready");
    Status->AddPanel(100, L"0 items");
    auto* AL = new TActionList(F.get());
    AL->SetName(L"ActionList1");
    Act = AL->AddAction(L"Refresh");
    Act->SetName(L"actRefresh");
    Menu = new TPopupMenu(F.get());
    Menu->SetName(L"pmList");
    // The item is handed to the form with ChangeOwner, so the tests reach it as miOpen rather than
    // through its menu.
    Item = Menu->Items()->AddItem(L"&Open");
    Item->ChangeOwner(F.get());
    Item->SetName(L"miOpen");
    // This label is owned by the form but given no name, so no name path can reach it; the
    // enumeration test checks that its caption never appears.
    auto* Unnamed = new TLabel(F.get());
    Unnamed->SetParent(F.get());
    Unnamed->SetCaption(L"not reachable");
  }
  void TearDown() override {
    // The form is destroyed before the base fixture's own teardown runs.
    F.reset();
    UiTest::TearDown();
  }
  // The raw pointers below point at components that the form, or the panel, was given as owner.
  std::unique_ptr<TForm> F;
  TPanel* Panel = nullptr;
  TButton* Button = nullptr;
  TComboBox* Combo = nullptr;
  TStatusBar* Status = nullptr;
  TAction* Act = nullptr;
  TPopupMenu* Menu = nullptr;
  TMenuItem* Item = nullptr;
};

// Each case reads the original text, writes a translation and reads it back. A leading form name
// is optional, and ".Caption" addresses the form itself. List texts are lines ending in CRLF, the
// last one included, and status bar panels are picked by index.
TEST_F(LangPropsTest, ReadsAndWritesByNamePath) {
  struct Case {
    const wchar_t* Path;
    const wchar_t* Before;
    const wchar_t* After;
  } Cases[] = {
      {L"Form1.Panel1.Button1.Caption", L"&OK", L"&Accepter"},
      {L"Panel1.Button1.Hint", L"Accept|Accept the changes", L"Accepter|Accepter les changements"},
      {L".Caption", L"Original caption", L"Titre"},
      {L"Form1.Hint", L"Form hint", L"Astuce"},
      {L"Panel1.Caption", L"Panel text", L"Texte"},
      {L"cbMode.Items", L"Copy\r\nMove\r\n", L"Copier\r\nD\u00e9placer\r\n"},
      {L"StatusBar1.Panels[1].Text", L"0 items", L"0 \u00e9l\u00e9ments"},
      {L"actRefresh.Caption", L"Refresh", L"Actualiser"},
      {L"miOpen.Caption", L"&Open", L"&Ouvrir"},
  };
  for (const Case& C : Cases) {
    // SCOPED_TRACE wants a narrow string; these paths are plain ASCII, so narrowing each wchar_t
    // to char keeps them readable.
    SCOPED_TRACE(testing::Message() << std::string(C.Path, C.Path + wcslen(C.Path)));
    std::wstring V;
    ASSERT_TRUE(ReadStringProp(F.get(), C.Path, V));
    EXPECT_EQ(V, C.Before);
    ASSERT_TRUE(WriteStringProp(F.get(), C.Path, C.After));
    ASSERT_TRUE(ReadStringProp(F.get(), C.Path, V));
    EXPECT_EQ(V, C.After);
  }
  // The objects and their windows took the texts.
  EXPECT_EQ(Button->Caption(), L"&Accepter");
  // Reading the window text checks that each write reached the real window, not only the object.
  wchar_t Buf[64] = L"";
  GetWindowTextW(Button->Handle(), Buf, 64);
  EXPECT_STREQ(Buf, L"&Accepter");
  GetWindowTextW(F->Handle(), Buf, 64);
  EXPECT_STREQ(Buf, L"Titre");
  // A list keeps its selected line when translated as a whole.
  EXPECT_EQ(Combo->ItemIndex(), 1);
  EXPECT_EQ(Combo->Text(), L"D\u00e9placer");
  EXPECT_EQ(Status->PanelTextShown(1), L"0 \u00e9l\u00e9ments");
  // Linked clients follow a translated action.
  EXPECT_EQ(Act->Caption(), L"Actualiser");
}

TEST_F(LangPropsTest, UnknownPathsAndTheNamePropertyAreNotTouched) {
  std::wstring V;
  // Each path must fail both ways. The cases are: no such component, no such property, and a
  // button that the form does not own directly. They also cover an empty path, the excluded Name
  // property, panel index 7 of two, and a component with no property named.
  for (const wchar_t* P : {L"Panel1.Button2.Caption", L"Panel1.Button1.Nothing", L"Button1.Caption", L"",
                           L"Panel1.Button1.Name", L"StatusBar1.Panels[7].Text", L"Form1"}) {
    EXPECT_FALSE(ReadStringProp(F.get(), P, V)) << std::string(P, P + wcslen(P));
    EXPECT_FALSE(WriteStringProp(F.get(), P, L"x")) << std::string(P, P + wcslen(P));
  }
  EXPECT_EQ(Button->Name(), L"Button1");
  EXPECT_EQ(FindComponentByNamePath(F.get(), L"Panel1.Button1"), Button);
  // Lookup ignores case and follows ownership, so a bare "Button1" is not found from the form.
  EXPECT_EQ(FindComponentByNamePath(F.get(), L"panel1.BUTTON1"), Button) << "names ignore case";
  EXPECT_EQ(FindComponentByNamePath(F.get(), L"Button1"), nullptr);
  EXPECT_EQ(ComponentNamePath(F.get(), Button), L"Panel1.Button1");
}

TEST_F(LangPropsTest, EnumeratesSubjectsOfNamedComponents) {
  std::map<std::wstring, std::wstring> Seen;
  std::map<std::wstring, bool> Lists, Fonts;
  // Records every subject's value together with its IsList and InFont flags, keyed by name path.
  EnumStringProps(F.get(), [&](const std::wstring& Subject, TComponent*, TStringProp& P) {
    Seen[Subject] = P.Get();
    Lists[Subject] = P.IsList;
    Fonts[Subject] = P.InFont;
  });
  EXPECT_EQ(Seen[L".Caption"], L"Original caption");
  EXPECT_EQ(Seen[L"Panel1.Button1.Caption"], L"&OK");
  EXPECT_EQ(Seen[L"cbMode.Items"], L"Copy\r\nMove\r\n");
  EXPECT_TRUE(Lists[L"cbMode.Items"]);
  EXPECT_EQ(Seen[L"StatusBar1.Panels[0].Text"], L"Ready");
  // Actions made by AddAction belong to the form, as in the designer, not to their list.
  EXPECT_EQ(Seen.count(L"actRefresh.Caption"), 1u);
  EXPECT_EQ(Seen.count(L"ActionList1.actRefresh.Caption"), 0u);
  EXPECT_EQ(Seen.count(L"pmList.Caption"), 0u) << "menus have no caption";
  EXPECT_EQ(Seen[L"miOpen.Caption"], L"&Open");
  // Font properties are listed under the owning control's path and flagged InFont.
  EXPECT_TRUE(Fonts[L"Panel1.Font.Name"]);
  auto EndsWith = [](const std::wstring& S, const std::wstring& T) {
    return S.size() >= T.size() && S.compare(S.size() - T.size(), T.size(), T) == 0;
  };
  // Checks every listed subject: none carries the unnamed label's text, and the only ".Name"
  // subjects are font names.
  for (auto& [Subject, Value] : Seen) {
    EXPECT_NE(Value, L"not reachable") << "unnamed components are not listed";
    EXPECT_TRUE(!EndsWith(Subject, L".Name") || EndsWith(Subject, L"Font.Name")) << "a component's Name is no text";
  }
}
