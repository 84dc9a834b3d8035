/*
 * Declares just enough of libVLC's C interface to drive a player through a library loaded at run
 * time: opaque handles, the player states, the track and event records the library hands out, and
 * a pointer type for each function. The X-macro list pairs each member name with its pointer type
 * and its exported name. PasLibVlc.h expands it to declare one member per function, and
 * TLibVlc::Load expands it to bind each one with GetProcAddress. The records and enum values must
 * match the library's binary layout exactly, because the library writes them and the code here
 * reads them directly.
 */
#pragma once
// The part of libVLC's C interface (version 3 and the versions before it that keep the same
// calls) that the libVLC back-end uses, declared here as the library exports it: opaque handles,
// the few records the library hands out, and one pointer type per function. The library is
// loaded at run time, so nothing here is linked; the test library implements the same calls
// over these declarations.
#include <cstdint>

extern "C" {

// Opaque: the code only passes pointers to these and never dereferences them. Their size is
// unknown here, so they cannot be made or copied outside the library.
struct libvlc_instance_t;
// Made by media_new_path or media_new_location. Play releases its reference right after
// media_player_set_media, and the player keeps its own.
struct libvlc_media_t;
// Made per player control by media_player_new and freed by media_player_release in ReleasePlayer,
// after its callbacks are detached.
struct libvlc_media_player_t;
// Got from media_player_event_manager and used only to attach and detach the event callbacks.
struct libvlc_event_manager_t;

using libvlc_time_t = int64_t;

// Player states as libvlc_media_player_get_state answers.
enum libvlc_state_t {
  // Play waits while the state is NothingSpecial or Opening. GetState also answers NothingSpecial
  // when no player exists yet.
  libvlc_NothingSpecial = 0,
  // The values after the first count up implicitly, so their order must stay the library's;
  // inserting one would shift all that follow.
  libvlc_Opening,
  libvlc_Buffering,
  // The only state IsPlaying accepts, and the one Stop waits to leave.
  libvlc_Playing,
  libvlc_Paused,
  libvlc_Stopped,
  libvlc_Ended,
  // Play's wait also ends on Error, since any state other than the two opening ones ends it.
  libvlc_Error
};

// The kind of stream a libvlc_media_track_t describes, held in its i_type.
enum libvlc_track_type_t {
  // Explicit -1 for an unrecognised stream; audio starts counting again at 0.
  libvlc_track_unknown = -1,
  libvlc_track_audio = 0,
  libvlc_track_video = 1,
  libvlc_track_text = 2
};

// One elementary stream of a parsed medium; only the leading members are read here, the rest
// is the library's.
struct libvlc_media_track_t {
  // Codec identifiers as 32-bit codes, kept as the library fills them.
  uint32_t i_codec;
  uint32_t i_original_fourcc;
  // The library's id for this stream.
  int i_id;
  // Says which record p_details points to.
  libvlc_track_type_t i_type;
  int i_profile;
  int i_level;
  void* p_details;  // audio, video or subtitle record, by i_type
  // Ownership of the strings stays with the library. They are valid until media_tracks_release
  // frees the array they came with.
  unsigned int i_bitrate;
  char* psz_language;
  char* psz_description;
};

// The list of audio or subtitle tracks of a playing medium, first entry "Disable" (id -1).
struct libvlc_track_description_t {
  // A selectable id; -1 is the "Disable" entry at the head of the list.
  int i_id;
  // Text owned by the list; it is freed with the whole list by track_description_list_release.
  char* psz_name;
  // Null ends the list; the whole chain is freed by one call starting at its head.
  libvlc_track_description_t* p_next;
};

// Media player events, as attached and as delivered.
enum libvlc_event_e {
  // The numbers are fixed by the library and must not be renumbered. Of these, only the six in
  // kEvents of PasLibVlc.cpp are attached to a player.
  libvlc_MediaPlayerOpening = 0x102,
  libvlc_MediaPlayerBuffering = 0x103,
  libvlc_MediaPlayerPlaying = 0x104,
  libvlc_MediaPlayerPaused = 0x105,
  libvlc_MediaPlayerStopped = 0x106,
  // Delivered to the player's OnMediaPlayerEndReached handler.
  libvlc_MediaPlayerEndReached = 0x109,
  libvlc_MediaPlayerEncounteredError = 0x10A,
  // The most frequent event during playback; Callback posts one message per batch, so a burst of
  // these still costs a single message.
  libvlc_MediaPlayerTimeChanged = 0x10B,
  libvlc_MediaPlayerSeekableChanged = 0x10D,
  // Carries the new length in the union's media_player_length_changed member.
  libvlc_MediaPlayerLengthChanged = 0x111,
};

// The record handed to a callback. Which union member is valid depends on type, and Callback
// copies the whole record by value into the queue. That copy is why the union must be at least as
// large as the library's.
struct libvlc_event_t {
  // Held as int and compared with libvlc_event_e values in Deliver's switch.
  int type;
  // The object that raised the event, as the library sets it.
  void* p_obj;
  // Read by member name only, after type has chosen the member.
  union {
    struct {
      // The playback time read for TimeChanged and passed on as int64_t.
      libvlc_time_t new_time;
    } media_player_time_changed;
    struct {
      // Nonzero means the medium can be sought; Deliver turns it into a bool with != 0.
      int new_seekable;
    } media_player_seekable_changed;
    struct {
      // The medium's length, passed unchanged to OnMediaPlayerLengthChanged.
      libvlc_time_t new_length;
    } media_player_length_changed;
    // Keeps the union as large as the library's (its largest member is a few pointers).
    void* reserved[4];
  } u;
};

// The library calls it on its own threads. Data is the pointer given to event_attach, and the same
// pointer must be given to event_detach for the pair to match. Event is read only during the call.
typedef void (*libvlc_callback_t)(const libvlc_event_t* Event, void* Data);

}  // extern "C"

// The functions, one pointer type each; the list below names them once for the loader and the
// test library.
namespace libvlc_fn {
using new_t = libvlc_instance_t* (*)(int argc, const char* const* argv);
using release_t = void (*)(libvlc_instance_t*);
using get_version_t = const char* (*)();
using errmsg_t = const char* (*)();
using media_new_path_t = libvlc_media_t* (*)(libvlc_instance_t*, const char* Path);
using media_new_location_t = libvlc_media_t* (*)(libvlc_instance_t*, const char* Mrl);
using media_add_option_t = void (*)(libvlc_media_t*, const char* Option);
using media_parse_t = void (*)(libvlc_media_t*);
using media_tracks_get_t = unsigned (*)(libvlc_media_t*, libvlc_media_track_t*** Tracks);
using media_tracks_release_t = void (*)(libvlc_media_track_t** Tracks, unsigned Count);
using media_release_t = void (*)(libvlc_media_t*);
using media_player_new_t = libvlc_media_player_t* (*)(libvlc_instance_t*);
using media_player_release_t = void (*)(libvlc_media_player_t*);
using media_player_set_media_t = void (*)(libvlc_media_player_t*, libvlc_media_t*);
using media_player_play_t = int (*)(libvlc_media_player_t*);
using media_player_set_pause_t = void (*)(libvlc_media_player_t*, int DoPause);
using media_player_stop_t = void (*)(libvlc_media_player_t*);
using media_player_get_state_t = libvlc_state_t (*)(libvlc_media_player_t*);
using media_player_get_time_t = libvlc_time_t (*)(libvlc_media_player_t*);
using media_player_set_time_t = void (*)(libvlc_media_player_t*, libvlc_time_t);
using media_player_get_length_t = libvlc_time_t (*)(libvlc_media_player_t*);
using media_player_set_hwnd_t = void (*)(libvlc_media_player_t*, void* Window);
using media_player_get_rate_t = float (*)(libvlc_media_player_t*);
using media_player_set_rate_t = int (*)(libvlc_media_player_t*, float);
using media_player_event_manager_t = libvlc_event_manager_t* (*)(libvlc_media_player_t*);
using event_attach_t = int (*)(libvlc_event_manager_t*, int Type, libvlc_callback_t, void* Data);
using event_detach_t = void (*)(libvlc_event_manager_t*, int Type, libvlc_callback_t, void* Data);
using audio_get_volume_t = int (*)(libvlc_media_player_t*);
using audio_set_volume_t = int (*)(libvlc_media_player_t*, int);
using audio_get_track_count_t = int (*)(libvlc_media_player_t*);
using audio_get_track_description_t = libvlc_track_description_t* (*)(libvlc_media_player_t*);
using audio_get_track_t = int (*)(libvlc_media_player_t*);
using audio_set_track_t = int (*)(libvlc_media_player_t*, int);
using video_get_spu_t = int (*)(libvlc_media_player_t*);
using video_set_spu_t = int (*)(libvlc_media_player_t*, int);
using video_get_spu_count_t = int (*)(libvlc_media_player_t*);
using video_get_spu_description_t = libvlc_track_description_t* (*)(libvlc_media_player_t*);
using track_description_list_release_t = void (*)(libvlc_track_description_t*);
using video_get_size_t = int (*)(libvlc_media_player_t*, unsigned Num, unsigned* Width, unsigned* Height);
using video_set_mouse_input_t = void (*)(libvlc_media_player_t*, unsigned On);
using video_set_key_input_t = void (*)(libvlc_media_player_t*, unsigned On);
}  // namespace libvlc_fn

// X(member, exported name): every function the back-end takes from the library. A library that
// lacks any of them is refused as a whole.
#define QZ_LIBVLC_FUNCTIONS(X)                                                                                 \
  X(new_, new_t, "libvlc_new")                                                                                 \
  X(release, release_t, "libvlc_release")                                                                      \
  X(get_version, get_version_t, "libvlc_get_version")                                                          \
  X(errmsg, errmsg_t, "libvlc_errmsg")                                                                         \
  X(media_new_path, media_new_path_t, "libvlc_media_new_path")                                                 \
  X(media_new_location, media_new_location_t, "libvlc_media_new_location")                                     \
  X(media_add_option, media_add_option_t, "libvlc_media_add_option")                                           \
  X(media_parse, media_parse_t, "libvlc_media_parse")                                                          \
  X(media_tracks_get, media_tracks_get_t, "libvlc_media_tracks_get")                                           \
  X(media_tracks_release, media_tracks_release_t, "libvlc_media_tracks_release")                               \
  X(media_release, media_release_t, "libvlc_media_release")                                                    \
  X(media_player_new, media_player_new_t, "libvlc_media_player_new")                                           \
  X(media_player_release, media_player_release_t, "libvlc_media_player_release")                               \
  X(media_player_set_media, media_player_set_media_t, "libvlc_media_player_set_media")                         \
  X(media_player_play, media_player_play_t, "libvlc_media_player_play")                                        \
  X(media_player_set_pause, media_player_set_pause_t, "libvlc_media_player_set_pause")                         \
  X(media_player_stop, media_player_stop_t, "libvlc_media_player_stop")                                        \
  X(media_player_get_state, media_player_get_state_t, "libvlc_media_player_get_state")                         \
  X(media_player_get_time, media_player_get_time_t, "libvlc_media_player_get_time")                            \
  X(media_player_set_time, media_player_set_time_t, "libvlc_media_player_set_time")                            \
  X(media_player_get_length, media_player_get_length_t, "libvlc_media_player_get_length")                      \
  X(media_player_set_hwnd, media_player_set_hwnd_t, "libvlc_media_player_set_hwnd")                            \
  X(media_player_get_rate, media_player_get_rate_t, "libvlc_media_player_get_rate")                            \
  X(media_player_set_rate, media_player_set_rate_t, "libvlc_media_player_set_rate")                            \
  X(media_player_event_manager, media_player_event_manager_t, "libvlc_media_player_event_manager")             \
  X(event_attach, event_attach_t, "libvlc_event_attach")                                                       \
  X(event_detach, event_detach_t, "libvlc_event_detach")                                                       \
  X(audio_get_volume, audio_get_volume_t, "libvlc_audio_get_volume")                                           \
  X(audio_set_volume, audio_set_volume_t, "libvlc_audio_set_volume")                                           \
  X(audio_get_track_count, audio_get_track_count_t, "libvlc_audio_get_track_count")                            \
  X(audio_get_track_description, audio_get_track_description_t, "libvlc_audio_get_track_description")          \
  X(audio_get_track, audio_get_track_t, "libvlc_audio_get_track")                                              \
  X(audio_set_track, audio_set_track_t, "libvlc_audio_set_track")                                              \
  X(video_get_spu, video_get_spu_t, "libvlc_video_get_spu")                                                    \
  X(video_set_spu, video_set_spu_t, "libvlc_video_set_spu")                                                    \
  X(video_get_spu_count, video_get_spu_count_t, "libvlc_video_get_spu_count")                                  \
  X(video_get_spu_description, video_get_spu_description_t, "libvlc_video_get_spu_description")                \
  X(track_description_list_release, track_description_list_release_t, "libvlc_track_description_list_release") \
  X(video_get_size, video_get_size_t, "libvlc_video_get_size")                                                 \
  X(video_set_mouse_input, video_set_mouse_input_t, "libvlc_video_set_mouse_input")                            \
  X(video_set_key_input, video_set_key_input_t, "libvlc_video_set_key_input")
