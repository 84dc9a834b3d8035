// The libVLC back-end; see clsMMWrappers.h.
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "viewer/media/PasLibVlc.h"
#include "viewer/media/clsMMWrappers.h"
#include "viewer/metadata/ExifTool.h"

namespace {

// libVLC's track names are UTF-8; they are kept byte for byte (one character per byte) and
// decoded when shown, the bytes themselves when they are no UTF-8.
std::wstring KeepBytes(const char* S) {
  // Each byte becomes one wchar_t from 0 to 255 through unsigned char, so a byte such as 0xC3 is
  // kept as U+00C3 rather than as a sign-extended negative value. A null S, like an empty one,
  // gives an empty string.
  std::wstring R;
  for (const char* P = S; P && *P; ++P) R += static_cast<wchar_t>(static_cast<unsigned char>(*P));
  return R;
}

// Reverses KeepBytes: the low byte of each character gives back the original byte sequence, which
// is then tried as UTF-8.
std::wstring ShownName(const std::wstring& Kept) {
  std::string Bytes;
  for (wchar_t C : Kept) Bytes += static_cast<char>(C & 0xFF);
  std::wstring Decoded;
  // When decoding fails or yields nothing, the kept form is shown as it stands, so a lone byte
  // 0xE9 that is no valid UTF-8 shows as the character U+00E9.
  return TryUTF8ToString(Bytes, Decoded) && !Decoded.empty() ? Decoded : Kept;
}

// The first Count entries of a list from libVLC, after Skip entries.
void TakeTracks(libvlc_track_description_t* List, int Skip, int Count, std::vector<TTrackDescription>& Into) {
  // Into is emptied first, so a shorter list from libVLC leaves no entries from the previous
  // medium. Example: the list (-1 "Disable", 1 "Track 1", 2 "Track 2") with Skip 1 and Count 2
  // gives the two entries with IDs 1 and 2.
  Into.clear();
  // The loop ends at Count entries or at the end of the list, whichever comes first, so a list
  // shorter than Count gives fewer entries.
  for (libvlc_track_description_t* D = List; D && static_cast<int>(Into.size()) < Count; D = D->p_next) {
    if (Skip > 0) {
      --Skip;
      continue;
    }
    Into.push_back(TTrackDescription{D->i_id, KeepBytes(D->psz_name)});
  }
}

bool IsAddress(const std::wstring& Path) { return Path.find(L"://") != std::wstring::npos; }

}  // namespace

// A count of -1 means the tracks have not been read yet; TimeChanged reads them on the first time
// change after opening.
TVLCMMWrapper::TVLCMMWrapper() : TBaseMMWrapper(mmselVLC) { FAudioCount = FSubtitleCount = -1; }

// FAlive is cleared first, so event code holding its own copy of the flag sees that the wrapper is
// gone. Full screen is left and playback stopped before the player is freed.
TVLCMMWrapper::~TVLCMMWrapper() {
  *FAlive = false;
  AbandonFullScreen();
  Close();
  delete FVLCPlayer;
  FVLCPlayer = nullptr;
}

// Clears the pointer when the player component is freed by someone else, so later calls find null
// rather than a freed object.
void TVLCMMWrapper::ControlFreed(TComponent* Control) {
  if (Control == FVLCPlayer) FVLCPlayer = nullptr;
  TBaseMMWrapper::ControlFreed(Control);
}

// Returns false with FOpenFailure set when no libVLC loads, or with FLastError set when playback
// cannot start or an exception is thrown.
bool TVLCMMWrapper::OpenMedia(const std::wstring& Path, TWinControl* DestControl) {
  TBaseMMWrapper::OpenMedia(Path, DestControl);
  FOpenFailure.clear();
  TPasLibVlc Loader;
  // The copy in Resources\VLC beside the executable is tried first and LoadDefault second. First
  // keeps the first error, because LoadError reports only the latest attempt.
  if (!Loader.LoadFrom(ExtractFilePath(Application.ExeName()) + L"Resources\\VLC")) {
    const std::wstring First = Loader.LoadError();
    if (!Loader.LoadDefault()) {
      // No libVLC: false without a message of its own; why, for the one who asks.
      FOpenFailure = First + L"; " + Loader.LoadError();
      return false;
    }
  }
  const std::shared_ptr<TLibVlc> Library = Loader.Library();
  FCurrentMediaPath = Path;
  try {
    // Every per-medium fact is reset here, so nothing of the previous medium remains. Setting the
    // counts back to -1 makes TimeChanged read the track lists again.
    FAlreadyOpen = false;
    FAudioCount = FSubtitleCount = -1;
    FAudioDescription.clear();
    FSubtitleDescription.clear();
    FHasVideo = FCanSeek = false;
    FMediaDurationMSec = FMediaVolume10 = 0;
    // The previous player is freed, and a new one is made with the library just loaded.
    delete FVLCPlayer;
    FVLCPlayer = new TPasLibVlcPlayer(FDestControl, Library);
    Watch(FVLCPlayer);
    FVLCPlayer->SetParent(FDestControl);
    FVLCPlayer->SetAlign(alClient);
    FVLCPlayer->SpuShow = false;
    FVLCPlayer->OsdShow = false;
    FVLCPlayer->OnMediaPlayerSeekableChanged = [this](bool Value) {
      FCanSeek = Value;
      UpdateFacts();
    };
    // Each Playing event refreshes the facts. OnMediaOpen fires only on the first one after
    // OpenMedia; a resume after a pause does not fire it again.
    FVLCPlayer->OnMediaPlayerPlaying = [this] {
      UpdateFacts();
      if (!FAlreadyOpen) {
        FAlreadyOpen = true;  // before the handler, which may open the next medium
        if (OnMediaOpen) OnMediaOpen(this);
      }
    };
    FVLCPlayer->OnMediaPlayerEndReached = [this] {
      if (OnMediaEnded) OnMediaEnded(this);
    };
    FVLCPlayer->OnMediaPlayerEncounteredError = [this] {
      // The player may already be cleared by ControlFreed when this event arrives.
      if (FVLCPlayer) FLastError = FVLCPlayer->ErrorText();
      if (OnMediaError) OnMediaError(this);
    };
    FVLCPlayer->OnMediaPlayerLengthChanged = [this](int64_t) { UpdateFacts(); };
    FVLCPlayer->OnMediaPlayerTimeChanged = [this](int64_t) { TimeChanged(); };
    FVLCPlayer->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { FullScreenMouseMove(S, Sh, X, Y); };
    FVLCPlayer->SnapshotFormat = "png";
    FVLCPlayer->OnClick = [this](TObject*) {
      if (OnClick) OnClick(this);
    };
    // Needs FVLCPlayer for its library, and must run before Play so the start option below is in
    // place.
    DetectMediaType();
    // Audio-only media get the goom visualisation unless the library version begins with "1.":
    // version "3.0.18" gets it, "1.1.11" does not.
    if (FDetectedMediaType == dmtAudio && Library->Version().compare(0, 2, "1.") != 0)
      FVLCPlayer->StartOptions.push_back("--audio-visual=goom");
    FVLCPlayer->Play(FCurrentMediaPath, {}, 1000);
    // Failure is judged by the player's load error text after Play, not by a result of Play.
    if (!FVLCPlayer->LoadErrorText().empty()) {
      FLastError = GetLangConstant(L"QZViewMMVLCError") + L"\r\n" + FVLCPlayer->LoadErrorText();
      return false;
    }
    return true;
  } catch (const std::exception& E) {
    FLastError = MMExceptionText(E);
    return false;
  }
}

// Parses the medium in a separate libVLC instance, released at the end, so the player's own
// instance is untouched.
void TVLCMMWrapper::DetectMediaType() {
  FDetectedMediaType = dmtUnknown;
  const std::shared_ptr<TLibVlc>& L = FVLCPlayer->Library();
  if (libvlc_instance_t* Instance = L->new_(0, nullptr)) {
    const std::string Path = UTF8Encode(FCurrentMediaPath);
    libvlc_media_t* Media = IsAddress(FCurrentMediaPath) ? L->media_new_location(Instance, Path.c_str())
                                                         : L->media_new_path(Instance, Path.c_str());
    if (Media) {
      L->media_add_option(Media, "--sout=\"#description\"");
      L->media_parse(Media);
      libvlc_media_track_t** Tracks = nullptr;
      const unsigned N = L->media_tracks_get(Media, &Tracks);
      for (unsigned I = 0; I < N && Tracks; ++I) {
        // Video outranks audio in either order of tracks: the guard keeps an earlier video result,
        // and a later video track overrides audio.
        if (Tracks[I]->i_type == libvlc_track_audio && FDetectedMediaType != dmtVideo) FDetectedMediaType = dmtAudio;
        if (Tracks[I]->i_type == libvlc_track_video) FDetectedMediaType = dmtVideo;
      }
      if (Tracks) L->media_tracks_release(Tracks, N);
      L->media_release(Media);
    }
    L->release(Instance);
  }
  // ExifTool is consulted only when libVLC reported no audio or video track.
  if (FDetectedMediaType != dmtUnknown) return;
  // What ExifTool said of this very file, when it holds it.
  TExifToolStayOpen& Et = GetExifToolStayOpen();
  // The ExifTool tags are used only when its current file is this path, compared without regard to
  // case; otherwise they would describe another file.
  if (!AnsiSameText(Et.CurrentFilename(), FCurrentMediaPath)) return;
  if (const auto* A = Et.Tags(CatAudio); A && A->size() > 1) FDetectedMediaType = dmtAudio;
  // Checked after audio, so video wins when both groups hold more than one tag.
  if (const auto* V = Et.Tags(CatVideo); V && V->size() > 1) FDetectedMediaType = dmtVideo;
}

void TVLCMMWrapper::UpdateFacts() {
  if (!FVLCPlayer) return;
  FMediaDurationMSec = FVLCPlayer->GetVideoLenInMs();
  FHasVideo = FVLCPlayer->GetVideoWidth() != 0;
  // Kept in tenths with integer division: a volume of 75 gives 7.
  FMediaVolume10 = FVLCPlayer->GetAudioVolume() / 10;
}

// Reads the track lists once per medium, on the time-change event. Once a count leaves -1, later
// calls skip the reading.
void TVLCMMWrapper::TimeChanged() {
  if (!FVLCPlayer) return;
  FHasVideo = FVLCPlayer->GetVideoWidth() != 0;
  const std::shared_ptr<TLibVlc>& L = FVLCPlayer->Library();
  libvlc_media_player_t* P = FVLCPlayer->MediaPlayer();
  if (!P) return;
  // A local copy of the flag stays valid even if OnMediaMultiAudio destroys this wrapper; *Alive
  // is then false, and no member is touched afterwards.
  const std::shared_ptr<bool> Alive = FAlive;
  if (FAudioCount == -1) {
    const int N = L->audio_get_track_count(P);
    // libVLC's count includes its "no track" entry: N of 3 gives FAudioCount 2 and two
    // descriptions. N of 0 gives -1 again, so the next time change asks once more.
    FAudioCount = N - 1;
    if (N - 1 > 0) {
      libvlc_track_description_t* List = L->audio_get_track_description(P);
      TakeTracks(List, 1, N - 1, FAudioDescription);  // without libVLC's "no track" entry
      if (List) L->track_description_list_release(List);
      if (OnMediaMultiAudio) OnMediaMultiAudio(this);
      if (!*Alive || !FVLCPlayer) return;
    }
  }
  if (FSubtitleCount == -1) {
    const int M = L->video_get_spu_count(P);
    // Kept as libVLC gives it, including the off entry; a count of 0 is stored as 0 and is not
    // read again.
    FSubtitleCount = M;
    if (M > 0) {
      libvlc_track_description_t* List = L->video_get_spu_description(P);
      TakeTracks(List, 0, M, FSubtitleDescription);  // the "off" entry stays: subtitles can be switched off
      if (List) L->track_description_list_release(List);
      if (OnMediaSubsFound) OnMediaSubsFound(this);
    }
  }
}

void TVLCMMWrapper::Play() {
  if (!FVLCPlayer) return;
  // From pause, Resume continues at the current position; from any other state, the path is played
  // again from the start.
  if (PlayState() == mmsPaused)
    FVLCPlayer->Resume();
  else
    FVLCPlayer->Play(FCurrentMediaPath, {}, 1000);
}

void TVLCMMWrapper::Pause() {
  if (FVLCPlayer) FVLCPlayer->Pause();
}

// Assumes FVLCPlayer is set; Stop and Close check it before calling.
void TVLCMMWrapper::WaitWhilePlaying() {
  // The stop request and the wait after it share one bound, so a player stuck in "playing"
  // holds the window for about two seconds, not for ever.
  FVLCPlayer->Stop(kStopWaitMs);
}

void TVLCMMWrapper::Stop() {
  if (FVLCPlayer) WaitWhilePlaying();
}

// Close only stops playback: the player object stays until the next OpenMedia or the destructor.
void TVLCMMWrapper::Close() {
  if (FVLCPlayer) WaitWhilePlaying();
}

TMMState TVLCMMWrapper::PlayState() {
  if (!FVLCPlayer) return mmsUninitialized;
  switch (FVLCPlayer->GetState()) {
    case libvlc_Playing: return mmsPlaying;
    case libvlc_Paused: return mmsPaused;
    case libvlc_Stopped:
    case libvlc_Ended: return mmsStopped;
    // Any libVLC state other than these four, such as opening or buffering, reports
    // mmsUninitialized.
    default: return mmsUninitialized;
  }
}

int64_t TVLCMMWrapper::MediaPositionMSec() { return FVLCPlayer ? FVLCPlayer->GetVideoPosInMs() : 0; }

void TVLCMMWrapper::SetMediaPositionMSec(int64_t Value) {
  if (FVLCPlayer) FVLCPlayer->SetVideoPosInMs(Value);
}

void TVLCMMWrapper::SetMediaVolume10(int64_t Value) {
  // Tenths back to libVLC's scale: 7 gives 70.
  if (FVLCPlayer) FVLCPlayer->SetAudioVolume(static_cast<int>(Value * 10));
}

HWND TVLCMMWrapper::VideoHandle() {
  // HandleAllocated keeps this query from creating a window handle; null is returned until one
  // exists.
  return FVLCPlayer && FVLCPlayer->HandleAllocated() ? FVLCPlayer->Handle() : nullptr;
}

int TVLCMMWrapper::AudioCurrent() {
  // Returns libVLC's track ID, not an index into FAudioDescription; -1 when there is no media
  // player.
  return FVLCPlayer && FVLCPlayer->MediaPlayer() ? FVLCPlayer->Library()->audio_get_track(FVLCPlayer->MediaPlayer())
                                                 : -1;
}

void TVLCMMWrapper::SetAudioCurrent(int Value) {
  if (FVLCPlayer && FVLCPlayer->MediaPlayer()) FVLCPlayer->Library()->audio_set_track(FVLCPlayer->MediaPlayer(), Value);
}

int TVLCMMWrapper::SubtitleCurrent() {
  return FVLCPlayer && FVLCPlayer->MediaPlayer() ? FVLCPlayer->Library()->video_get_spu(FVLCPlayer->MediaPlayer()) : -1;
}

void TVLCMMWrapper::SetSubtitleCurrent(int Value) {
  if (FVLCPlayer && FVLCPlayer->MediaPlayer()) FVLCPlayer->Library()->video_set_spu(FVLCPlayer->MediaPlayer(), Value);
}

double TVLCMMWrapper::SpeedRate() {
  if (!FVLCPlayer || !FVLCPlayer->MediaPlayer()) return 1;
  const float R = FVLCPlayer->Library()->media_player_get_rate(FVLCPlayer->MediaPlayer());
  // A rate of 0 or less is reported as normal speed 1.
  return R > 0 ? R : 1;
}

void TVLCMMWrapper::SetSpeedRate(double Value) {
  if (FVLCPlayer && FVLCPlayer->MediaPlayer())
    FVLCPlayer->Library()->media_player_set_rate(FVLCPlayer->MediaPlayer(), static_cast<float>(Value));
}

std::wstring TVLCMMWrapper::AudioDescription(int I) {
  return I >= 0 && I < static_cast<int>(FAudioDescription.size())
             ? ShownName(FAudioDescription[static_cast<size_t>(I)].Name)
             : std::wstring();
}
int TVLCMMWrapper::AudioID(int I) {
  return I >= 0 && I < static_cast<int>(FAudioDescription.size()) ? FAudioDescription[static_cast<size_t>(I)].ID : 0;
}
std::wstring TVLCMMWrapper::SubtitleDescription(int I) {
  return I >= 0 && I < static_cast<int>(FSubtitleDescription.size())
             ? ShownName(FSubtitleDescription[static_cast<size_t>(I)].Name)
             : std::wstring();
}
int TVLCMMWrapper::SubtitleID(int I) {
  return I >= 0 && I < static_cast<int>(FSubtitleDescription.size()) ? FSubtitleDescription[static_cast<size_t>(I)].ID
                                                                     : 0;
}

void TVLCMMWrapper::VisualisationShowHide(bool bShow) {
  // Only media without video show or hide the player surface, where it holds the visualisation;
  // video stays visible.
  if (FVLCPlayer && !FHasVideo) FVLCPlayer->SetVisible(bShow);
}
