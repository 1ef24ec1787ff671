#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// MIDI note number of a name such as "C4" (60), "F#5" or "Bb3"; -1, with a log line, for a name
// that is not a note.
[[nodiscard]] int noteNumber(std::string_view name);
// Equal temperament with A4 (69) at 440 Hz.
[[nodiscard]] double noteHz(double midi);

// Notes of a chord symbol with its root in `octave`: "G", "Em", "D7", "Cmaj7", "Am7", "Bdim",
// "Dsus4". Empty, with a log line, when the symbol is not understood.
[[nodiscard]] std::vector<int> chordNotes(std::string_view symbol, int octave);

struct Note {
  double beat;   // start, in beats from the start of the song
  double beats;  // how long the key is held
  int midi;
  float velocity = 0.8f;
};

// Melody in steps: one token per step, separated by spaces. A note name sounds, "-" holds the
// previous note one step longer, "." rests, "|" is a bar line for the reader and takes no time.
[[nodiscard]] std::vector<Note> melody(std::string_view steps, double stepBeats, double startBeat = 0.0,
                                       float velocity = 0.8f);
// Drum steps, one character a step: 'X' accent, 'x' hit, 'o' ghost, '.' rest; spaces and '|'
// take no time. Every hit carries `midi`, which drum instruments ignore or use as a pitch.
[[nodiscard]] std::vector<Note> rhythm(std::string_view steps, double stepBeats, double startBeat = 0.0, int midi = 60);
// The same notes later in the song and/or transposed.
[[nodiscard]] std::vector<Note> shifted(std::vector<Note> notes, double beats, int semitones = 0);

// What an instrument is asked to play. `seed` differs per note so noisy voices vary a little.
struct Voice {
  double hz;
  double seconds;  // how long the key is held; the instrument adds its own release tail
  float velocity;
  std::uint32_t seed;
};
// An instrument is a small recipe: one note in, one mono buffer out (including its tail).
using Instrument = std::function<PcmBuffer(const Voice&)>;

struct PartMix {
  float gain = 1.0f;
  float pan = 0.0f;       // -1 left … +1 right
  float echoSend = 0.0f;  // share sent to the song's echo
};

// A looping piece of music: notes are rendered as they are added; tails that run past the end
// come round to the start, so the finished track loops without a seam.
class Song {
 public:
  Song(double bpm, int beatsPerBar, int bars);

  [[nodiscard]] double beatSeconds() const { return 60.0 / m_bpm; }
  [[nodiscard]] double barBeats() const { return m_beatsPerBar; }
  [[nodiscard]] double lengthSeconds() const;

  void setEcho(double delayBeats, float feedback, double dampingHz = 3500.0);
  void play(const Instrument& instrument, const std::vector<Note>& notes, PartMix mix = {});
  // Echo, soft limiting and level: the stereo track, ready to loop.
  [[nodiscard]] PcmBuffer finish(float targetPeak) const;

 private:
  double m_bpm;
  int m_beatsPerBar;
  int m_bars;
  double m_echoBeats = 0.75;
  float m_echoFeedback = 0.35f;
  double m_echoDamping = 3500.0;
  PcmBuffer m_dry;
  PcmBuffer m_echoBus;
  std::uint32_t m_notesPlayed = 0;
};

}  // namespace eng::synth
