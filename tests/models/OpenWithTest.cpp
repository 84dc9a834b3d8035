// The open-with handlers and menus. With a fake enumerator: the cache (nil for no handler,
// sorting, image names, one load per extension), invalidation with its events and images, the
// menu layout (default first, "_16"/"_32" images, the Choose entry) and clicks (Abort, the Open
// With dialog, an index past the end). For real: associations written into this prefix's
// registry, read into a menu, a click that starts the program with the file (a small program
// records its command line), and a registry change that invalidates the extension.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>

#include "common/TempDir.h"
#include "common/Wait.h"
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXItem.h"

namespace {

// Pumps synchronized calls and messages until Done holds (generous bound).
template <class F>
bool PumpUntil(F Done) {
  // Each round runs queued TThread::Synchronize calls, drains the thread's message queue, then
  // waits up to 20 ms for new input so the loop does not spin.
  return qztest::WaitUntil(Done, [] {
    TThread::CheckSynchronize(0);
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  });
}

// A handler that records the files it is invoked on.
class FakeHandler final : public IAssocHandler {
 public:
  // Log is not owned; Invoke appends the handler's name to it when non-null.
  FakeHandler(std::wstring Name, std::vector<std::wstring>* Log) : FName(std::move(Name)), FLog(Log) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Only IUnknown and IAssocHandler are answered, each with an AddRef as COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAssocHandler)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRef; }
  // The count starts at 1 for the creator and the object deletes itself when it reaches zero.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG R = --FRef;
    if (!R) delete this;
    return R;
  }
  // GetName and GetUIName both return a fresh copy of the same name made by SHStrDupW, which the
  // caller frees with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* p) override { return SHStrDupW(FName.c_str(), p); }
  HRESULT STDMETHODCALLTYPE GetUIName(LPWSTR* p) override { return SHStrDupW(FName.c_str(), p); }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR*, int*) override { return E_NOTIMPL; }
  // Every fake handler reports itself as recommended.
  HRESULT STDMETHODCALLTYPE IsRecommended() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MakeDefault(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(IDataObject*) override {
    if (FLog) FLog->push_back(FName);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInvoker(IDataObject*, IAssocHandlerInvoker**) override { return E_NOTIMPL; }

 private:
  ULONG FRef = 1;
  std::wstring FName;
  std::vector<std::wstring>* FLog;
};

// Blank square bitmap used as a handler's 16 or 32 pixel image.
std::unique_ptr<TBitmap> Square(int Size) { return std::make_unique<TBitmap>(Size, Size); }

class OpenWith : public testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // Freeing before Instance gives each test a fresh manager with an empty cache.
    TAssocHandlerManager::FreeInstance();
    M = &TAssocHandlerManager::Instance();
    // Counts each call; returns nullptr for an unknown extension or one with no names, and
    // otherwise one handler per listed name.
    M->Enumerator = [this](const std::wstring& Ext) -> THandlerListPtr {
      ++Enumerated;
      auto It = Fake.find(Ext);
      if (It == Fake.end() || It->second.empty()) return nullptr;
      auto L = std::make_unique<THandlerList>();
      for (const std::wstring& N : It->second) {
        auto R = std::make_unique<TAssocHandler>();
        R->sName = N;
        R->sPath = L"C:\\Programs\\" + N + L".exe";
        R->Handler.reset(new FakeHandler(N, &Invoked));
        R->Bitmap16 = Square(16);
        R->Bitmap32 = Square(32);
        // Image names use the position before sorting: for ".qz" listed as {Zeta, alpha, Beta},
        // Beta gets ".qz_2_16" and ".qz_2_32" though it sorts second.
        const std::wstring Base = Ext + L"_" + IntToStr(static_cast<int64>(L->size()));
        R->sImage16NameInColl = Base + L"_16";
        R->sImage32NameInColl = Base + L"_32";
        L->push_back(std::move(R));
      }
      // stable_sort keeps handlers that compare equal, such as duplicate names, in enumeration
      // order.
      std::stable_sort(L->begin(), L->end(),
                       [](const auto& A, const auto& B) { return CompareAssocHandlerNames(A.get(), B.get()); });
      return L;
    };
    // Records the path instead of opening the system dialog.
    M->OpenWithDialog = [this](const std::wstring& Path, HWND) { Dialogs.push_back(Path); };
    Coll = std::make_unique<TImageCollection>(nullptr);
    Img16 = std::make_unique<TVirtualImageList>(nullptr);
    Img16->SetSize(16, 16);
    // Both lists share one collection; each resolves only names of images in its own size.
    Img16->ImageCollection = Coll.get();
    Img32 = std::make_unique<TVirtualImageList>(nullptr);
    Img32->SetSize(32, 32);
    Img32->ImageCollection = Coll.get();
  }
  // Frees the singleton so neither its cache nor the lambdas capturing this fixture outlive the
  // test.
  void TearDown() override { TAssocHandlerManager::FreeInstance(); }

  // Captions of a built item tree, separators as "-", the default item marked "*".
  static std::vector<std::wstring> Layout(TTBCustomItem* Root) {
    std::vector<std::wstring> R;
    for (int i = 0; i < Root->Count(); ++i) {
      TTBCustomItem* I = Root->Items(i);
      auto* H = dynamic_cast<TAssocHandlerItem*>(I);
      // Separators become "-", and a handler item marked DefaultItem gets "*" before its caption.
      R.push_back(I->IsSeparator() ? L"-" : (H && H->DefaultItem ? L"*" : std::wstring()) + I->Caption());
    }
    return R;
  }

  TAssocHandlerManager* M = nullptr;
  std::map<std::wstring, std::vector<std::wstring>> Fake;
  int Enumerated = 0;
  std::vector<std::wstring> Invoked, Dialogs;
  std::unique_ptr<TImageCollection> Coll;
  std::unique_ptr<TVirtualImageList> Img16, Img32;
};

TEST_F(OpenWith, NoHandlerCachesNilAndTheMenuOffersOnlyChoose) {
  bool Called = false;
  // A non-null starting value, so the checks below prove the callback ran and passed nullptr.
  THandlerList* Got = reinterpret_cast<THandlerList*>(1);
  M->LoadHandlersAsync(
      L".none",
      [&](TObject*, const std::wstring&, THandlerList* L) {
        Called = true;
        Got = L;
      },
      Coll.get(), true);
  // The last argument true made the call wait, so the callback has already run.
  EXPECT_TRUE(Called);
  EXPECT_EQ(Got, nullptr);
  EXPECT_TRUE(M->IsCached(L".none"));
  EXPECT_EQ(M->GetCachedHandlers(L".none"), nullptr);

  TAssocHandlerSpTBXHelper Helper(nullptr);
  TTBRootItem Root(nullptr);
  Helper.BuildItems(&Root, L".none", true, true, Img16.get());
  EXPECT_EQ(Layout(&Root), (std::vector<std::wstring>{L"Open with\u2026", L"-", L"Choose\u2026"}));
  // The Choose entry is tagged -1, unlike handler items, whose tag is their index in the cached
  // list.
  EXPECT_EQ(Root.Items(2)->Tag, -1);
  // With the fourth argument false, the separator and Choose entry are left out.
  Helper.BuildItems(&Root, L".none", true, false, Img16.get());
  EXPECT_EQ(Layout(&Root), (std::vector<std::wstring>{L"Open with\u2026"}));
  // Nothing without an image collection, or without a ready event unless waiting.
  M->LoadHandlersAsync(L".other", nullptr, nullptr, true);
  M->LoadHandlersAsync(L".other", nullptr, Coll.get(), false);
  EXPECT_FALSE(M->IsCached(L".other"));
  EXPECT_EQ(Enumerated, 1);
}

TEST_F(OpenWith, CacheIsSortedNamesItsImagesAndLoadsOncePerExtension) {
  Fake[L".qz"] = {L"Zeta", L"alpha", L"Beta"};
  int Ready = 0;
  auto OnReady = [&](TObject*, const std::wstring& Ext, THandlerList* L) {
    EXPECT_EQ(Ext, L".qz");
    EXPECT_NE(L, nullptr);
    ++Ready;
  };
  M->LoadHandlersAsync(L".qz", OnReady, Coll.get(), false);
  // A second request while the first is loading gets its own callback, but the enumerator still
  // runs once.
  M->LoadHandlersAsync(L".qz", OnReady, Coll.get(), false);  // joins the first load
  ASSERT_TRUE(PumpUntil([&] { return Ready == 2; }));
  EXPECT_EQ(Enumerated, 1);
  // Lookup ignores case: ".QZ" finds the ".qz" entry.
  THandlerList* L = M->GetCachedHandlers(L".QZ");
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(L->size(), 3u);
  EXPECT_EQ((*L)[0]->sName + (*L)[1]->sName + (*L)[2]->sName, L"alphaBetaZeta");
  // Three handlers with two sizes each make 6 images.
  EXPECT_EQ(Coll->Count(), 6);
  EXPECT_GE(Coll->IndexOf(L".qz_2_32"), 0);
  EXPECT_GE(Img32->GetIndexByName(L".qz_0_32"), 0);
  EXPECT_EQ(Img32->GetIndexByName(L".qz_0_16"), -1);  // another size
  // Cached: answered at once, without a load.
  M->LoadHandlersAsync(L".qz", OnReady, Coll.get(), false);
  EXPECT_EQ(Ready, 3);
  EXPECT_EQ(Enumerated, 1);

  std::vector<std::pair<std::wstring, bool>> Events;
  M->OnCacheClearForExt = [&](TObject*, const std::wstring& E, bool Done) { Events.push_back({E, Done}); };
  // The event fires before and after clearing (false, then true), and the extension's images leave
  // the collection and the lists.
  M->InvalidateCacheFor(L".qz");
  EXPECT_EQ(Events, (std::vector<std::pair<std::wstring, bool>>{{L".qz", false}, {L".qz", true}}));
  EXPECT_FALSE(M->IsCached(L".qz"));
  EXPECT_EQ(Coll->Count(), 0);
  EXPECT_EQ(Img32->GetIndexByName(L".qz_0_32"), -1);
}

TEST_F(OpenWith, MenuPutsTheDefaultFirstAndPicksImagesByListHeight) {
  Fake[L".qz"] = {L"Viewer", L"Editor", L"Player"};
  M->LoadHandlersAsync(L".qz", nullptr, Coll.get(), true);
  TAssocHandlerSpTBXHelper Helper(nullptr);
  Helper.DefaultAppName = [](const std::wstring&) { return std::wstring(L"Player"); };
  TTBRootItem Root(nullptr);
  Helper.BuildItems(&Root, L".qz", true, true, Img16.get());
  // Player, the default, goes first with its own separator; the others follow in sorted order,
  // then a separator and Choose.
  EXPECT_EQ(Layout(&Root), (std::vector<std::wstring>{L"Open with\u2026", L"*Player", L"-", L"Editor", L"Viewer", L"-",
                                                      L"Choose\u2026"}));
  auto* Player = dynamic_cast<TAssocHandlerItem*>(Root.Items(1));
  ASSERT_NE(Player, nullptr);
  EXPECT_EQ(Player->Tag, 1);  // its index in the cached list
  EXPECT_EQ(Player->Hint(), L"C:\\Programs\\Player.exe");
  EXPECT_EQ(Player->ImageName, L".qz_2_16");  // the third handler enumerated
  EXPECT_EQ(Player->ImageIndex(), Img16->GetIndexByName(L".qz_2_16"));
  // The Choose entry carries the "QZ_More_16" name even before any More image is given.
  EXPECT_EQ(dynamic_cast<TAssocHandlerItem*>(Root.Items(6))->ImageName, L"QZ_More_16");

  auto More16 = Square(16), More32 = Square(32);
  Helper.MoreLabelImage16 = More16.get();
  Helper.MoreLabelImage32 = More32.get();
  // With the third argument false the default is not moved up, so all handlers stay in sorted
  // order, and Img32 switches the image names to "_32".
  Helper.BuildItems(&Root, L".qz", false, true, Img32.get());
  EXPECT_EQ(Layout(&Root),
            (std::vector<std::wstring>{L"Open with\u2026", L"Editor", L"Player", L"Viewer", L"-", L"Choose\u2026"}));
  EXPECT_EQ(dynamic_cast<TAssocHandlerItem*>(Root.Items(2))->ImageName, L".qz_2_32");
  auto* More = dynamic_cast<TAssocHandlerItem*>(Root.Items(5));
  EXPECT_EQ(More->ImageName, L"QZ_More_32");
  // With MoreLabelImage32 set, "QZ_More_32" resolves to an index in Img32.
  EXPECT_GE(More->ImageIndex(), 0);

  // Two handlers with the default program's name: each goes to the top with its own separator;
  // the one processed last ends first.
  Fake[L".two"] = {L"Same", L"Other", L"Same"};
  M->LoadHandlersAsync(L".two", nullptr, Coll.get(), true);
  Helper.DefaultAppName = [](const std::wstring&) { return std::wstring(L"Same"); };
  Helper.BuildItems(&Root, L".two", true, false, Img16.get());
  EXPECT_EQ(Layout(&Root), (std::vector<std::wstring>{L"Open with\u2026", L"*Same", L"-", L"*Same", L"-", L"Other"}));
  // The sorted list is Other, Same, Same at indexes 0 to 2: index 2 ends on top and index 1 right
  // below it.
  EXPECT_EQ(Root.Items(1)->Tag, 2);
  EXPECT_EQ(Root.Items(3)->Tag, 1);
}

TEST_F(OpenWith, PopupSubmenuAndToolbarTakeTheItemsAndTheirImages) {
  Fake[L".qz"] = {L"Editor"};
  M->LoadHandlersAsync(L".qz", nullptr, Coll.get(), true);
  TAssocHandlerSpTBXHelper Helper(nullptr);
  Helper.DefaultAppName = [](const std::wstring&) { return std::wstring(); };
  Helper.PopulatePopupMenu(nullptr, L".qz", Img16.get(), true, true);  // nothing to fill
  Helper.PopulateSubMenuItem(nullptr, L".qz", Img16.get(), true, true);
  Helper.PopulateToolbar(nullptr, L".qz", Img16.get(), true, true);
  TSpTBXPopupMenu Popup(nullptr);
  Helper.PopulatePopupMenu(&Popup, L".qz", Img16.get(), true, true);
  EXPECT_EQ(Popup.Images(), Img16.get());
  EXPECT_EQ(Layout(Popup.Items()), (std::vector<std::wstring>{L"Open with\u2026", L"Editor", L"-", L"Choose\u2026"}));
  TSpTBXSubmenuItem Sub(nullptr);
  // The fourth argument false leaves out the separator and Choose entry here too.
  Helper.PopulateSubMenuItem(&Sub, L".qz", Img32.get(), false, true);
  EXPECT_EQ(Sub.SubMenuImages, Img32.get());
  EXPECT_EQ(Layout(&Sub), (std::vector<std::wstring>{L"Open with\u2026", L"Editor"}));
  EXPECT_EQ(dynamic_cast<TAssocHandlerItem*>(Sub.Items(1))->ImageName, L".qz_0_32");
  EXPECT_EQ(Sub.Items(1)->ImageIndex(), Img32->GetIndexByName(L".qz_0_32"));
}

TEST_F(OpenWith, ClicksAskTheOwnerAndDoNothingWhileAbortStaysSet) {
  qztest::TempDir Dir;
  const std::wstring File = Dir / L"note.qz";
  // An empty file, so the path exists when a handler or the dialog gets it.
  CloseHandle(CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Fake[L".qz"] = {L"Alpha", L"Beta"};
  M->LoadHandlersAsync(L".qz", nullptr, Coll.get(), true);
  bool Allow = false;
  std::vector<TObject*> Asked;
  // The callback fills Path on every click but clears Abort only while Allow is true; otherwise
  // Abort stays set and the click does nothing more.
  TAssocHandlerSpTBXHelper Helper([&](TObject* S, std::wstring& Path, bool& Abort) {
    Asked.push_back(S);
    Path = File;
    if (Allow) Abort = false;
  });
  Helper.DefaultAppName = [](const std::wstring&) { return std::wstring(); };
  TTBRootItem Root(nullptr);
  Helper.BuildItems(&Root, L".qz", true, true, Img16.get());
  // With no default the layout is "Open with…", Alpha, Beta, "-", "Choose…", so Beta is item 2 and
  // Choose item 4.
  TTBCustomItem* Beta = Root.Items(2);
  TTBCustomItem* Choose = Root.Items(4);
  ASSERT_EQ(Beta->Caption(), L"Beta");
  Beta->Click();
  Choose->Click();
  EXPECT_EQ(Asked.size(), 2u);
  // The sender passed to the owner is the clicked item itself.
  EXPECT_EQ(Asked[0], Beta);
  EXPECT_TRUE(Invoked.empty());
  EXPECT_TRUE(Dialogs.empty());

  Allow = true;
  Beta->Click();
  EXPECT_EQ(Invoked, (std::vector<std::wstring>{L"Beta"}));
  Choose->Click();
  // Choose opens the Open With dialog on the path the owner supplied.
  EXPECT_EQ(Dialogs, (std::vector<std::wstring>{File}));

  // Out of range or empty: nothing.
  M->InvokeHandlerByIndex(L".qz", 2, File);
  M->InvokeHandlerByIndex(L".qz", -1, File);
  M->InvokeHandlerByIndex(L".qz", 0, L"  ");
  EXPECT_EQ(Invoked.size(), 1u);
}

TEST(OpenWithCommand, TemplatesTakeTheFile) {
  struct Case {
    const wchar_t *Template, *File, *Expected;
  } Cases[] = {
      {L"\"C:\\a b\\p.exe\" \"%1\"", L"C:\\d e\\f.txt", L"\"C:\\a b\\p.exe\" \"C:\\d e\\f.txt\""},
      {L"p.exe %1", L"C:\\d e\\f.txt", L"p.exe \"C:\\d e\\f.txt\""},
      {L"p.exe %L /x", L"C:\\f.txt", L"p.exe C:\\f.txt /x"},
      {L"p.exe", L"C:\\d e\\f.txt", L"p.exe \"C:\\d e\\f.txt\""},
      {L"p.exe 100%", L"C:\\f.txt", L"p.exe 100% \"C:\\f.txt\""},
  };
  // As the cases show, an unquoted %1 is replaced by the quoted file, a template without a
  // placeholder gets the quoted file appended, and a "%" not followed by a placeholder stays
  // literal, as in "100%".
  for (const Case& C : Cases) EXPECT_EQ(BuildAssocCommandLine(C.Template, C.File), C.Expected) << C.Expected;
}

// Associations of a unique extension in this prefix's registry, removed at the end.
class OpenWithRegistry : public testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    TAssocHandlerManager::FreeInstance();
    // The process id makes the extension and ProgIDs unique, so concurrent runs do not share
    // registry keys.
    const std::wstring Id = IntToStr(static_cast<int64>(GetCurrentProcessId()));
    Ext = L".qzow" + Id;
    ProgA = L"QZOW" + Id + L".Default";
    ProgB = L"QZOW" + Id + L".Other";
    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    // Expected next to the test executable; copied under two names so the handlers get different
    // program names.
    const std::wstring Recorder = ExtractFilePath(Self) + L"qz_cmdline_recorder.exe";
    ExeA = Dir / L"zed_viewer.exe";
    ExeB = Dir / L"abc_editor.exe";
    ASSERT_TRUE(CopyFileW(Recorder.c_str(), ExeA.c_str(), FALSE)) << "no recorder";
    ASSERT_TRUE(CopyFileW(Recorder.c_str(), ExeB.c_str(), FALSE));
    // The extension's default value makes ProgA its associated program; ProgB is offered through
    // OpenWithProgids, and both commands pass the file as %1, ProgB after "/flag".
    SetString(HKEY_CLASSES_ROOT, Ext, std::wstring(), ProgA);
    SetString(HKEY_CLASSES_ROOT, Ext + L"\\OpenWithProgids", ProgB, std::wstring());
    SetString(HKEY_CLASSES_ROOT, ProgA + L"\\shell\\open\\command", std::wstring(), L"\"" + ExeA + L"\" \"%1\"");
    SetString(HKEY_CLASSES_ROOT, ProgB + L"\\shell\\open\\command", std::wstring(), L"\"" + ExeB + L"\" /flag \"%1\"");
    // Creates the extension's per-user FileExts key, which TearDown removes along with the class
    // keys.
    SetString(HKEY_CURRENT_USER, UserKey(), L"Seen", L"1");
  }
  void TearDown() override {
    TAssocHandlerManager::FreeInstance();
    for (const std::wstring& K : {Ext, ProgA, ProgB}) RegDeleteTreeW(HKEY_CLASSES_ROOT, K.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, UserKey().c_str());
  }
  std::wstring UserKey() const { return L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + Ext; }
  static void SetString(HKEY Root, const std::wstring& Key, const std::wstring& Name, const std::wstring& Value) {
    HKEY K = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &K, nullptr), ERROR_SUCCESS);
    // An empty Name writes the key's default value; the byte size includes the terminating null.
    RegSetValueExW(K, Name.empty() ? nullptr : Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                   static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(K);
  }
  qztest::TempDir Dir;
  std::wstring Ext, ProgA, ProgB, ExeA, ExeB;
};

TEST_F(OpenWithRegistry, MenuFromTheRegistryStartsTheProgramAndFollowsChanges) {
  TAssocHandlerManager& Mgr = TAssocHandlerManager::Instance();
  TImageCollection Coll(nullptr);
  TVirtualImageList Img(nullptr);
  Img.SetSize(16, 16);
  Img.ImageCollection = &Coll;
  Mgr.LoadHandlersAsync(Ext, nullptr, &Coll, true);
  THandlerList* L = Mgr.GetCachedHandlers(Ext);
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(L->size(), 2u);
  EXPECT_EQ((*L)[0]->sPath, ExeB);  // sorted by name: abc_editor before zed_viewer
  EXPECT_EQ((*L)[1]->sPath, ExeA);
  EXPECT_EQ((*L)[0]->sName, L"abc_editor");    // the system's name of a program without a description
  EXPECT_GE(Coll.IndexOf(Ext + L"_0_16"), 0);  // each has its program's icon

  const std::wstring Doc = Dir / L"my doc" + Ext;
  CloseHandle(CreateFileW(Doc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  TAssocHandlerSpTBXHelper Helper([&](TObject*, std::wstring& Path, bool& Abort) {
    Path = Doc;
    Abort = false;
  });
  TTBRootItem Root(nullptr);
  Helper.BuildItems(&Root, Ext, true, true, &Img);
  std::vector<std::wstring> Captions;
  for (int i = 0; i < Root.Count(); ++i)
    Captions.push_back(Root.Items(i)->IsSeparator() ? L"-" : Root.Items(i)->Caption());
  // The associated program (the extension's own ProgID) comes first.
  EXPECT_EQ(Captions,
            (std::vector<std::wstring>{L"Open with\u2026", L"zed_viewer", L"-", L"abc_editor", L"-", L"Choose\u2026"}));

  const std::wstring Record = Dir / L"cmdline.txt";
  // The recorder writes its command line to the file named by QZ_RECORD_TO; set before the click
  // so the started program can inherit it, cleared once the file shows.
  SetEnvironmentVariableW(L"QZ_RECORD_TO", Record.c_str());
  // Item 3 is abc_editor, the ProgB command with "/flag".
  Root.Items(3)->Click();
  // The program starts on its own, so messages are pumped until its record file appears.
  ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW(Record.c_str()) != INVALID_FILE_ATTRIBUTES; }));
  SetEnvironmentVariableW(L"QZ_RECORD_TO", nullptr);
  // Shared for delete too: the recorder renames its file into place, and the handle of that
  // rename (delete access) can still be open when the name shows.
  HANDLE H = CreateFileW(Record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << GetLastError();
  wchar_t Buf[1024] = {};
  DWORD Got = 0;
  // Reads at most one wchar_t less than the buffer, so the zeroed last character ends the string.
  ReadFile(H, Buf, sizeof(Buf) - sizeof(wchar_t), &Got, nullptr);
  CloseHandle(H);
  EXPECT_EQ(std::wstring(Buf), L"\"" + ExeB + L"\" /flag \"" + Doc + L"\"");

  // A change of the extension's user choices drops it from the cache with its images.
  std::wstring Invalidated;
  Mgr.OnExtInvalidated = [&](TObject*, const std::wstring& E) { Invalidated = E; };
  // A write under the extension's user key is the change; the pump below waits for
  // OnExtInvalidated.
  SetString(HKEY_CURRENT_USER, UserKey() + L"\\OpenWithList", L"a", L"abc_editor.exe");
  ASSERT_TRUE(PumpUntil([&] { return !Invalidated.empty(); }));
  // Compared ignoring case, since the reported extension's case may differ.
  EXPECT_TRUE(SameText(Invalidated, Ext));
  EXPECT_FALSE(Mgr.IsCached(Ext));
  EXPECT_EQ(Coll.IndexOf(Ext + L"_0_16"), -1);
}

}  // namespace
