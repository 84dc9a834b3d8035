#pragma once
// The face a text grid is drawn in. A grid lays every character in a cell the width of "0", so it
// needs a fixed-pitch face; the face asked for may be missing (the system then gives a
// proportional one in its place, and narrow and wide letters overlap in their cells) or may not
// be fixed-pitch at all. FixedPitchFontName says what to ask for instead.
#include <string>

// Name itself when the system has that face (case aside) in a fixed pitch for Charset, else the
// first face of Consolas, Courier New, Lucida Console, Liberation Mono, DejaVu Sans Mono and
// Courier that the system has in a fixed pitch, else Name (nothing better to offer). The answers
// are kept per name and charset: fonts do not come and go while the program runs.
std::wstring FixedPitchFontName(const std::wstring& Name, int Charset = 1 /* DEFAULT_CHARSET */);

// True when the face the system gives for Name and Charset is that face and draws in a fixed pitch.
bool IsFixedPitchFace(const std::wstring& Name, int Charset = 1 /* DEFAULT_CHARSET */);
