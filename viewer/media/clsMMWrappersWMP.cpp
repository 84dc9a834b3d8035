// The Windows Media Player back-end and the preferences it swaps; see clsMMWrappers.h.
#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Menus.h"
#include "viewer/media/WMPLib.h"
#include "viewer/media/clsMMWrappers.h"

namespace {

// Value, its type, and what it holds while the control is made.
struct TPreference {
  // Text is written for REG_SZ entries and Number for REG_DWORD entries.
  const wchar_t* Name;
  DWORD Type;
  const wchar_t* Text;
  DWORD Number;
};
// The constructor saves the current values of these entries and writes the values listed here; the
// destructor writes back what was saved.
const TPreference kPreferences[] = {{L"CurrentDisplayView", REG_SZ, L"VizView", 0},
                                    {L"CurrentEffectType", REG_SZ, L"Alchemy", 0},
                                    {L"CurrentEffectPreset", REG_DWORD, nullptr, 0},
                                    {L"ShowEffects", REG_DWORD, nullptr, 1}};

bool SameKindOfValue(DWORD Want, DWORD Have) {
  // A REG_EXPAND_SZ value is accepted where a string is wanted; any other kind must match exactly.
  return Want == REG_SZ ? (Have == REG_SZ || Have == REG_EXPAND_SZ) : Have == Want;
}

// A temporary BSTR for a call.
struct TBStr {
  BSTR S;
  // Owns the BSTR and frees it when it goes out of scope; copying is deleted, so no BSTR is freed
  // twice.
  explicit TBStr(const std::wstring& Text) : S(SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()))) {}
  ~TBStr() { SysFreeString(S); }
  TBStr(const TBStr&) = delete;
  TBStr& operator=(const TBStr&) = delete;
};

// The player's controls object, and its audio-language form; both raise when missing.
void GetControls(IWMPPlayer4* P, TComPtr<IWMPControls>& C) { OleCheck(P->get_controls(&C), L"controls"); }
// A failure in either step raises through OleCheck with its label, so callers without their own
// catch pass the exception on.
void GetControls3(IWMPPlayer4* P, TComPtr<IWMPControls3>& C3) {
  TComPtr<IWMPControls> C;
  GetControls(P, C);
  OleCheck(C->QueryInterface(IID_QZ_IWMPControls3, reinterpret_cast<void**>(&C3)), L"audio languages");
}

}  // namespace

// Only 2 maps to paused; 1 and 7 to 10 map to stopped, and 3 to 6 and 11 to playing. Any other
// value, 0 included, gives mmsUninitialized.
TMMState WMPPlayStateToMMState(long State) {
  switch (State) {
    case 1:
    case 7:
    case 8:
    case 9:
    case 10: return mmsStopped;
    case 2: return mmsPaused;
    case 3:
    case 4:
    case 5:
    case 6:
    case 11: return mmsPlaying;
    default: return mmsUninitialized;
  }
}

std::wstring WMPUiModeForVersion(const std::wstring& VersionInfo) {
  // Only a version beginning "12" gets the full interface: "12.0.19041" gives "full", "11.0.6001"
  // gives "none".
  return VersionInfo.compare(0, 2, L"12") == 0 ? L"full" : L"none";
}

// --- the preferences ---

TWMPPreferencesSwap::TWMPPreferencesSwap() {
  // Opens the 64-bit registry view. If the key cannot be opened, FKey stays null, nothing is
  // swapped, and the destructor does nothing.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\MediaPlayer\\Preferences", 0,
                    KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &FKey) != ERROR_SUCCESS) {
    FKey = nullptr;
    return;
  }
  for (const TPreference& P : kPreferences) {
    DWORD Type = 0, Size = 0;
    // This first query, with no buffer, learns only the type and size. A missing value is skipped
    // and never written.
    if (RegQueryValueExW(FKey, P.Name, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) continue;
    // A value of another kind, or a DWORD of the wrong size, is left as it is.
    if (!SameKindOfValue(P.Type, Type) || (P.Type == REG_DWORD && Size != sizeof(DWORD))) continue;
    TSaved S{P.Name, Type, std::vector<BYTE>(Size)};
    if (RegQueryValueExW(FKey, P.Name, nullptr, &Type, S.Data.data(), &Size) != ERROR_SUCCESS) continue;
    // The second read may return fewer bytes than the first reported; the buffer is trimmed to
    // what came.
    S.Data.resize(Size);
    // Saved before it is overwritten, so each value the destructor writes back is one that was
    // changed here.
    FSaved.push_back(std::move(S));
    if (P.Type == REG_SZ) {
      const std::wstring V = P.Text;
      // The size counts the terminating null: "VizView" has 7 characters, so 16 bytes are written.
      RegSetValueExW(FKey, P.Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(V.c_str()),
                     static_cast<DWORD>((V.size() + 1) * sizeof(wchar_t)));
    } else {
      RegSetValueExW(FKey, P.Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&P.Number), sizeof(DWORD));
    }
  }
}

TWMPPreferencesSwap::~TWMPPreferencesSwap() {
  // Without an opened key, nothing was saved and there is nothing to close.
  if (!FKey) return;
  // Byte for byte, with the type each value had.
  for (const TSaved& S : FSaved)
    RegSetValueExW(FKey, S.Name, 0, S.Type, S.Data.data(), static_cast<DWORD>(S.Data.size()));
  RegCloseKey(FKey);
}

// --- TWMP9MMWrapper ---

TWMP9MMWrapper::TWMP9MMWrapper() : TBaseMMWrapper(mmselWMP9) {}

// The flag tells event code holding a copy that the wrapper is gone. The handlers are cleared so
// control events after destruction cannot reach this object.
TWMP9MMWrapper::~TWMP9MMWrapper() {
  *FAlive = false;
  AbandonFullScreen();
  if (FWMP9) {
    // The control belongs to the destination control and stays with it, closed and hidden.
    if (FWMP9->Player()) FWMP9->Player()->close();
    FWMP9->OnOpenStateChange = nullptr;
    FWMP9->OnPlayStateChange = nullptr;
    FWMP9->OnError = nullptr;
    FWMP9->OnPlayerClick = FWMP9->OnPlayerMouseMove = FWMP9->OnPlayerMouseUp = nullptr;
    FWMP9->SetVisible(false);
  }
}

// Clears the pointer when the control is freed with its owner, so later calls see null.
void TWMP9MMWrapper::ControlFreed(TComponent* Control) {
  if (Control == FWMP9) FWMP9 = nullptr;
  TBaseMMWrapper::ControlFreed(Control);
}

// Returns false with FLastError set on any exception, including failures of the play call at the
// end.
bool TWMP9MMWrapper::OpenMedia(const std::wstring& Path, TWinControl* DestControl) {
  TBaseMMWrapper::OpenMedia(Path, DestControl);
  FCurrentMediaPath = Path;
  try {
    {
      // The visualisation is taken from the preferences when the control is made; they go back
      // as they were whatever happens below.
      TWMPPreferencesSwap Preferences;
      // The existing control is reused only when it belongs to the current destination control.
      if (!FWMP9 || FWMP9->Owner() != FDestControl) {
        // One control per destination control: a back-end object made again (the factory frees
        // it whenever another kind plays) takes the one its predecessor left there.
        FWMP9 = nullptr;
        // Takes the first Windows Media Player control among the destination control's components.
        for (int I = 0; I < FDestControl->ComponentCount() && !FWMP9; ++I)
          FWMP9 = dynamic_cast<TWindowsMediaPlayer*>(FDestControl->Components(I));
        if (!FWMP9) {
          FWMP9 = new TWindowsMediaPlayer(FDestControl);
          FWMP9->SetParent(FDestControl);
          FWMP9->SetAlign(alClient);
        }
        Watch(FWMP9);
        // The control is made while the preferences hold the swapped values, so it starts with
        // that visualisation.
        FWMP9->CreateControl();
      }
      IWMPPlayer4* P = FWMP9->Player();
      // Thrown as an Exception and caught below, where it becomes FLastError.
      if (!P) throw Exception(L"Windows Media Player: the control is not available");
      TComPtr<IWMPSettings> Settings;
      OleCheck(P->get_settings(&Settings), L"settings");
      OleCheck(Settings->put_autoStart(VARIANT_FALSE), L"autoStart");
      OleCheck(P->put_stretchToFit(VARIANT_TRUE), L"stretchToFit");
      OleCheck(P->put_enableContextMenu(VARIANT_FALSE), L"enableContextMenu");
      FWMP9->OnPlayerMouseUp = [this](short Button, short, long X, long Y) {
        // Button value 2 opens the popup menu, only when there is one and the destination control
        // has a window. The point is converted from the destination control's client coordinates
        // to screen coordinates.
        if (Button == 2 && FPopupMenu && FDestControl && FDestControl->HandleAllocated()) {
          POINT Pt{X, Y};
          ClientToScreen(FDestControl->Handle(), &Pt);
          FPopupMenu->Popup(Pt.x, Pt.y);
        }
      };
      FWMP9->OnPlayerMouseMove = [this](short, short, long X, long Y) {
        // The event gives only coordinates, so the shift state is read from the keyboard.
        FullScreenMouseMove(FWMP9, KeyboardStateToShiftState(), X, Y);
      };
      FWMP9->OnStatusChange = nullptr;
      // A call of the control failing inside its event is a playback error, never an
      // exception thrown back into the control.
      FWMP9->OnOpenStateChange = [this](long S) {
        try {
          WMPOpenStateChange(S);
        } catch (const std::exception& E) {
          FLastError = MMExceptionText(E);
          if (OnMediaError) OnMediaError(this);
        }
      };
      FWMP9->OnPlayStateChange = [this](long S) { WMPPlayStateChange(S); };
      FWMP9->OnError = [this] { WMPError(); };
      OleCheck(Settings->put_enableErrorDialogs(VARIANT_FALSE), L"enableErrorDialogs");
      OleCheck(Settings->put_autoStart(VARIANT_FALSE), L"autoStart");
      // Made visible before the URL is set.
      FWMP9->SetVisible(true);
      BSTR Version = nullptr;
      OleCheck(P->get_versionInfo(&Version), L"versionInfo");
      TBStr Mode(WMPUiModeForVersion(TakeBStr(Version)));
      OleCheck(P->put_uiMode(Mode.S), L"uiMode");
      TBStr Url(FCurrentMediaPath);
      // Setting the URL loads the medium; with autoStart off, nothing plays until Play below.
      OleCheck(P->put_URL(Url.S), L"URL");
      FWMP9->OnPlayerClick = [this](short, short, long, long) {
        if (OnClick) OnClick(this);
      };
    }
    // Runs after the block has ended and the preferences are written back; an exception from Play
    // still reaches the catch below.
    Play();
    return true;
  } catch (const std::exception& E) {
    FLastError = MMExceptionText(E);
    return false;
  }
}

// Only open states 13 and 15 read the medium's facts. Any other state resets them, so a medium
// still opening reports no video, no seeking and no length.
void TWMP9MMWrapper::WMPOpenStateChange(long State) {
  IWMPPlayer4* P = FWMP9 ? FWMP9->Player() : nullptr;
  if (!P) return;
  if (State != 13 && State != 15) {
    FHasVideo = FCanSeek = false;
    FMediaDurationMSec = FMediaVolume10 = 0;
    return;
  }
  // A local copy of the flag survives if a handler called below destroys this wrapper.
  const std::shared_ptr<bool> Alive = FAlive;
  TComPtr<IWMPMedia> Media;
  OleCheck(P->get_currentMedia(&Media), L"currentMedia");
  if (Media) {
    BSTR Type = nullptr;
    TBStr Item(L"MediaType");
    OleCheck(Media->getItemInfo(Item.S, &Type), L"MediaType");
    const std::wstring T = LowerCase(TakeBStr(Type));
    // A photo counts as video, so it is handled like a picture and not like audio.
    FHasVideo = T == L"video" || T == L"photo";
    double Seconds = 0;
    OleCheck(Media->get_duration(&Seconds), L"duration");
    // Seconds to whole milliseconds, truncated: 12.3456 gives 12345.
    FMediaDurationMSec = static_cast<int64_t>(Seconds * 1000);
  }
  // With video, the player's interface mode is set to "none"; audio keeps the mode chosen in
  // OpenMedia.
  if (FHasVideo) {
    TBStr None(L"none");
    OleCheck(P->put_uiMode(None.S), L"uiMode");
  }
  TComPtr<IWMPControls> Controls;
  OleCheck(P->get_controls(&Controls), L"controls");
  VARIANT_BOOL Available = VARIANT_FALSE;
  TBStr Position(L"currentPosition");
  OleCheck(Controls->get_isAvailable(Position.S, &Available), L"isAvailable");
  FCanSeek = Available != VARIANT_FALSE;
  TComPtr<IWMPSettings> Settings;
  OleCheck(P->get_settings(&Settings), L"settings");
  long Volume = 0;
  OleCheck(Settings->get_volume(&Volume), L"volume");
  // Kept in tenths: a volume of 85 gives 8.
  FMediaVolume10 = Volume / 10;
  if (OnMediaOpen) OnMediaOpen(this);
  if (!*Alive) return;
  // Audio languages and captions are optional: any failure in these two blocks is swallowed and
  // not reported as a playback error.
  try {
    TComPtr<IWMPControls3> C3;
    long N = 0;
    if (SUCCEEDED(Controls->QueryInterface(IID_QZ_IWMPControls3, reinterpret_cast<void**>(&C3))) &&
        SUCCEEDED(C3->get_audioLanguageCount(&N)) && N > 0) {
      // Set only when at least one language exists; otherwise FAudioCount keeps its value.
      FAudioCount = static_cast<int>(N);
      if (OnMediaMultiAudio) OnMediaMultiAudio(this);
      if (!*Alive) return;
    }
  } catch (...) {
  }
  try {
    FSubtitleDescription.clear();
    TComPtr<IWMPClosedCaption> Cc;
    TComPtr<IWMPClosedCaption2> Cc2;
    if (SUCCEEDED(P->get_closedCaption(&Cc)) && Cc &&
        SUCCEEDED(Cc->QueryInterface(IID_QZ_IWMPClosedCaption2, reinterpret_cast<void**>(&Cc2)))) {
      long N = 0;
      Cc2->get_SAMILangCount(&N);
      // A negative count is stored as 0. IDs are the positions 0 to N-1, and the names are the
      // SAMI language names.
      FSubtitleCount = static_cast<int>(std::max(N, 0L));
      for (long I = 0; I < N; ++I) {
        BSTR Name = nullptr;
        Cc2->getSAMILangName(I, &Name);
        FSubtitleDescription.push_back(TTrackDescription{static_cast<int>(I), TakeBStr(Name)});
      }
      if (N > 0 && OnMediaSubsFound) OnMediaSubsFound(this);
    }
  } catch (...) {
  }
}

void TWMP9MMWrapper::WMPPlayStateChange(long State) {
  // Only state 8 raises OnMediaEnded; all other play states are ignored here.
  if (State == 8 && OnMediaEnded) OnMediaEnded(this);
}

// Takes the description of the last item in the error queue. If the queue is empty or unreadable,
// FLastError keeps its value, and OnMediaError is raised either way.
void TWMP9MMWrapper::WMPError() {
  IWMPPlayer4* P = FWMP9 ? FWMP9->Player() : nullptr;
  TComPtr<IWMPError> Queue;
  long N = 0;
  if (P && SUCCEEDED(P->get_Error(&Queue)) && Queue && SUCCEEDED(Queue->get_errorCount(&N)) && N > 0) {
    TComPtr<IWMPErrorItem> Item;
    BSTR Text = nullptr;
    if (SUCCEEDED(Queue->get_Item(N - 1, &Item)) && Item && SUCCEEDED(Item->get_errorDescription(&Text)))
      FLastError = TakeBStr(Text);
  }
  if (OnMediaError) OnMediaError(this);
}

// GetControls and OleCheck raise on failure, so callers outside OpenMedia receive the exception.
void TWMP9MMWrapper::Play() {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  OleCheck(C->play(), L"play");
}

void TWMP9MMWrapper::Pause() {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  OleCheck(C->pause(), L"pause");
}

void TWMP9MMWrapper::Stop() {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  OleCheck(C->stop(), L"stop");
}

void TWMP9MMWrapper::Close() {
  if (!FWMP9 || !FWMP9->Player()) return;
  // The URL is emptied first, then the player is closed.
  const TBStr Empty{std::wstring()};
  OleCheck(FWMP9->Player()->put_URL(Empty.S), L"URL");
  OleCheck(FWMP9->Player()->close(), L"close");
}

TMMState TWMP9MMWrapper::PlayState() {
  if (!FWMP9 || !FWMP9->Player()) return mmsUninitialized;
  WMPPlayState S = wmppsUndefined;
  OleCheck(FWMP9->Player()->get_playState(&S), L"playState");
  return WMPPlayStateToMMState(S);
}

int64_t TWMP9MMWrapper::MediaPositionMSec() {
  if (!FWMP9 || !FWMP9->Player()) return 0;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  double Seconds = 0;
  OleCheck(C->get_currentPosition(&Seconds), L"currentPosition");
  // Seconds to milliseconds, truncated: 3.9995 gives 3999.
  return static_cast<int64_t>(Seconds * 1000);
}

void TWMP9MMWrapper::SetMediaPositionMSec(int64_t Value) {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  OleCheck(C->put_currentPosition(static_cast<double>(Value) / 1000), L"currentPosition");
}

void TWMP9MMWrapper::SetMediaVolume10(int64_t Value) {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPSettings> S;
  OleCheck(FWMP9->Player()->get_settings(&S), L"settings");
  OleCheck(S->put_volume(static_cast<long>(Value * 10)), L"volume");
}

int TWMP9MMWrapper::AudioCurrent() {
  if (!FWMP9 || !FWMP9->Player()) return -1;
  TComPtr<IWMPControls3> C3;
  GetControls3(FWMP9->Player(), C3);
  long I = -1;
  // Returns the index the player reports, unchanged.
  OleCheck(C3->get_currentAudioLanguageIndex(&I), L"currentAudioLanguageIndex");
  return static_cast<int>(I);
}

void TWMP9MMWrapper::SetAudioCurrent(int Value) {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPControls3> C3;
  GetControls3(FWMP9->Player(), C3);
  OleCheck(C3->put_currentAudioLanguageIndex(Value), L"currentAudioLanguageIndex");
}

std::wstring TWMP9MMWrapper::AudioDescription(int I) {
  if (!FWMP9 || !FWMP9->Player()) return {};
  TComPtr<IWMPControls3> C3;
  GetControls3(FWMP9->Player(), C3);
  long N = 0;
  OleCheck(C3->get_audioLanguageCount(&N), L"audioLanguageCount");
  if (I < 0 || I > N - 1) return {};
  BSTR D = nullptr;
  OleCheck(C3->getAudioLanguageDescription(I + 1, &D), L"getAudioLanguageDescription");
  std::wstring Result = TakeBStr(D);
  long Id = 0;
  if (Result.empty() && SUCCEEDED(C3->getAudioLanguageID(I + 1, &Id)) && Id > 0) {
    BSTR Name = nullptr;
    OleCheck(C3->getLanguageName(Id, &Name), L"getLanguageName");
    Result = TakeBStr(Name);
  }
  return Result;
}

// Returns I + 1 in range and 0 otherwise: with 3 languages, I = 2 gives 3 and I = 3 gives 0.
// Failures return 0 instead of raising.
int TWMP9MMWrapper::AudioID(int I) {
  if (!FWMP9 || !FWMP9->Player() || I < 0) return 0;
  TComPtr<IWMPControls> C;
  GetControls(FWMP9->Player(), C);
  TComPtr<IWMPControls3> C3;
  long N = 0;
  if (FAILED(C->QueryInterface(IID_QZ_IWMPControls3, reinterpret_cast<void**>(&C3))) ||
      FAILED(C3->get_audioLanguageCount(&N)))
    return 0;
  return I <= N - 1 ? I + 1 : 0;
}

double TWMP9MMWrapper::SpeedRate() {
  if (!FWMP9 || !FWMP9->Player()) return 1;
  TComPtr<IWMPSettings> S;
  double R = 1;
  // Any failure while reading reports normal speed 1.
  if (FAILED(FWMP9->Player()->get_settings(&S)) || !S || FAILED(S->get_rate(&R))) return 1;
  return R;
}

void TWMP9MMWrapper::SetSpeedRate(double Value) {
  if (!FWMP9 || !FWMP9->Player()) return;
  TComPtr<IWMPSettings> S;
  if (FAILED(FWMP9->Player()->get_settings(&S)) || !S) return;
  VARIANT_BOOL Available = VARIANT_FALSE;
  TBStr Rate(L"Rate");
  // The rate is set only when the settings report "Rate" as available. After a successful change,
  // pending messages are processed before returning.
  if (FAILED(S->get_isAvailable(Rate.S, &Available)) || Available == VARIANT_FALSE) return;
  if (SUCCEEDED(S->put_rate(Value))) Application.ProcessMessages();
}

// Matches the current SAMI language name against the names read at open, and returns the ID of the
// last match. Returns -1 when nothing matches or the caption interface is missing.
int TWMP9MMWrapper::SubtitleCurrent() {
  if (!FWMP9 || !FWMP9->Player()) return -1;
  TComPtr<IWMPClosedCaption> Cc;
  TComPtr<IWMPClosedCaption2> Cc2;
  if (FAILED(FWMP9->Player()->get_closedCaption(&Cc)) || !Cc ||
      FAILED(Cc->QueryInterface(IID_QZ_IWMPClosedCaption2, reinterpret_cast<void**>(&Cc2))))
    return -1;
  BSTR Lang = nullptr;
  OleCheck(Cc2->get_SAMILang(&Lang), L"SAMILang");
  const std::wstring Current = TakeBStr(Lang);
  int Result = -1;
  for (const auto& S : FSubtitleDescription)
    if (S.Name == Current) Result = S.ID;
  return Result;
}

void TWMP9MMWrapper::SetSubtitleCurrent(int Value) {
  // Value is a position in FSubtitleDescription; out-of-range values are ignored without raising.
  if (!FWMP9 || !FWMP9->Player() || Value < 0 || Value >= FSubtitleCount ||
      Value >= static_cast<int>(FSubtitleDescription.size()))
    return;
  TComPtr<IWMPClosedCaption> Cc;
  OleCheck(FWMP9->Player()->get_closedCaption(&Cc), L"closedCaption");
  TBStr Lang(FSubtitleDescription[static_cast<size_t>(Value)].Name);
  OleCheck(Cc->put_SAMILang(Lang.S), L"SAMILang");
}

std::wstring TWMP9MMWrapper::SubtitleDescription(int I) {
  // Names are returned as the player gave them; an index out of range gives an empty string.
  return I >= 0 && I < FSubtitleCount && I < static_cast<int>(FSubtitleDescription.size())
             ? FSubtitleDescription[static_cast<size_t>(I)].Name
             : std::wstring();
}

int TWMP9MMWrapper::SubtitleID(int I) {
  // Out of range gives -1 here, where the VLC back-end gives 0.
  return I >= 0 && I < FSubtitleCount && I < static_cast<int>(FSubtitleDescription.size())
             ? FSubtitleDescription[static_cast<size_t>(I)].ID
             : -1;
}

void TWMP9MMWrapper::VisualisationShowHide(bool bShow) {
  // Only media without video show or hide the control, which then holds the visualisation.
  if (FWMP9 && !FHasVideo) FWMP9->SetVisible(bShow);
}
