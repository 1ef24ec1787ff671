/*
 * Turns short text patterns into timed notes and renders those notes into a stereo loop. Note
 * lists are measured in beats from the start of the song, and become seconds only inside Song,
 * which knows the tempo. Each played note is rendered at once and mixed into a dry buffer and, if
 * its part asks for echo, into a second bus. The echo itself is computed at the end on copies of
 * both buffers, so its settings apply to the whole song and more notes can still be added after a
 * track has been produced.
 */
#include "platform/audio/synth/sequencer.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "platform/core/log.h"

#include "platform/audio/synth/echo.h"
#include "platform/audio/synth/mix.h"
#include "platform/audio/synth/process.h"

namespace eng::synth {

namespace {

// Semitones of a letter and its accidentals above the C of the letter's octave (so "Cb" is -1:
// the octave number belongs to the letter); `rest` receives what follows them.
constexpr int kNoPitch = -100;

int letterSemitones(std::string_view text, std::string_view& rest) {
  static constexpr int kLetters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  // `rest` is left untouched on this path, so callers start with an empty view and test for
  // kNoPitch.
  if (text.empty() || text[0] < 'A' || text[0] > 'G') {
    return kNoPitch;
  }
  // Accidentals add up: "Bb" gives 11 - 1 = 10 and "F##" gives 5 + 2 = 7.
  int pc = kLetters[text[0] - 'A'];
  std::size_t i = 1;
  for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i) {
    pc += text[i] == '#' ? 1 : -1;
  }
  rest = text.substr(i);
  return pc;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') {
      ++j;
    }
    if (j > i) {
      out.push_back(text.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

}  // namespace

int noteNumber(std::string_view name) {
  std::string_view rest;
  const int pc = letterSemitones(name, rest);
  int octave = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
  // The whole remainder must be the octave number, so "C4x" is refused as well as a bare "C".
  if (pc == kNoPitch || rest.empty() || ec != std::errc{} || end != rest.data() + rest.size()) {
    eng::log::warn("# synth: \"{}\" is not a note name (expected e.g. C4, F#5, Bb3)", name);
    return -1;
  }
  // "Bb3" gives 12 * 4 + 10 = 58.
  return 12 * (octave + 1) + pc;
}

// Twelve semitones double the frequency, so 81 gives 880 Hz.
double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

std::vector<int> chordNotes(std::string_view symbol, int octave) {
  struct Quality {
    std::string_view suffix;
    std::vector<int> intervals;
  };
  static const Quality kQualities[] = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},   {"7", {0, 4, 7, 10}}, {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"dim", {0, 3, 6}}, {"sus4", {0, 5, 7}},  {"6", {0, 4, 7, 9}},
  };
  std::string_view rest;
  const int pc = letterSemitones(symbol, rest);
  for (const Quality& q : kQualities) {
    // The suffix must match in full, so the table's order is free and "maj7" is never taken for
    // "m".
    if (pc != kNoPitch && rest == q.suffix) {
      std::vector<int> notes;
      for (int interval : q.intervals) {
        // "Em" in octave 3 has its root at 48 + 4 = 52 and yields 52, 55, 59.
        notes.push_back(12 * (octave + 1) + pc + interval);
      }
      return notes;
    }
  }
  eng::log::warn("# synth: \"{}\" is not a chord symbol (expected e.g. G, Em, D7, Cmaj7)", symbol);
  return {};
}

std::vector<Note> melody(std::string_view steps, double stepBeats, double startBeat, float velocity) {
  std::vector<Note> notes;
  double beat = startBeat;
  bool holding = false;
  for (std::string_view token : tokens(steps)) {
    if (token == "|") {
      continue;
    }
    if (token == "-") {
      // A hold after a rest, a bad name or at the very start only passes time; the flag also keeps
      // back() off an empty list.
      if (holding) {
        notes.back().beats += stepBeats;
      }
    } else if (token == ".") {
      holding = false;
    } else {
      // An unreadable name becomes a rest of one step, so the notes after it stay in time. With
      // half-beat steps, "C4 - . E4" gives C4 at 0 lasting 1 beat and E4 at 1.5.
      const int midi = noteNumber(token);
      holding = midi >= 0;
      if (holding) {
        notes.push_back({beat, stepBeats, midi, velocity});
      }
    }
    beat += stepBeats;
  }
  return notes;
}

std::vector<Note> rhythm(std::string_view steps, double stepBeats, double startBeat, int midi) {
  std::vector<Note> notes;
  double beat = startBeat;
  for (char c : steps) {
    if (c == ' ' || c == '|') {
      continue;
    }
    const float velocity = c == 'X' ? 1.0f : c == 'x' ? 0.75f : c == 'o' ? 0.4f : 0.0f;
    if (velocity > 0.0f) {
      notes.push_back({beat, stepBeats, midi, velocity});
    } else if (c != '.') {
      eng::log::warn("# synth: drum step '{}' is not one of X x o .", c);
    }
    // Unknown characters use up a step too, which keeps the rest of the pattern aligned.
    beat += stepBeats;
  }
  return notes;
}

// The list is taken by value, so the caller's pattern can be reused for further repeats.
std::vector<Note> shifted(std::vector<Note> notes, double beats, int semitones) {
  for (Note& n : notes) {
    n.beat += beats;
    n.midi += semitones;
  }
  return notes;
}

Song::Song(double bpm, int beatsPerBar, int bars) : m_bpm(bpm), m_beatsPerBar(beatsPerBar), m_bars(bars) {
  // The length depends on tempo, beats and bars, so the buffers are made after those members are
  // set. At 120 bpm, 8 bars of 4 beats take 32 * 0.5 = 16 seconds.
  m_dry = PcmBuffer::stereo(lengthSeconds());
  m_echoBus = PcmBuffer::stereo(lengthSeconds());
}

double Song::lengthSeconds() const { return m_bars * m_beatsPerBar * beatSeconds(); }

void Song::setEcho(double delayBeats, float feedback, double dampingHz) {
  m_echoBeats = delayBeats;
  m_echoFeedback = feedback;
  m_echoDamping = dampingHz;
}

void Song::play(const Instrument& instrument, const std::vector<Note>& notes, PartMix mix) {
  for (const Note& note : notes) {
    // The counter is raised before use, so the first seed is not zero, and the odd multiplier
    // keeps seeds distinct until the counter wraps. Repeating the same calls in the same order
    // repeats the same seeds.
    const Voice voice{noteHz(note.midi), note.beats * beatSeconds(), note.velocity, ++m_notesPlayed * 2654435761u};
    const PcmBuffer sound = instrument(voice);
    const double at = note.beat * beatSeconds();
    mixAt(m_dry, sound, at, mix.gain, mix.pan, Edge::Wrap);
    if (mix.echoSend > 0.0f) {
      // The send follows the part's gain: gain 0.5 with a send of 0.4 reaches the bus at 0.2.
      mixAt(m_echoBus, sound, at, mix.gain * mix.echoSend, mix.pan, Edge::Wrap);
    }
  }
}

PcmBuffer Song::finish(float targetPeak) const {
  PcmBuffer out = m_dry;
  PcmBuffer echoes = m_echoBus;
  // Repeats only: the send's dry part is already in the mix.
  struct EchoOnly {
    Echo echo;
    float process(float x) { return echo.process(x) - x; }
  };
  // The delay is stored in beats and converted here, so 0.75 beats at 120 bpm becomes 0.375
  // seconds.
  processLooped(echoes, EchoOnly{Echo(m_echoBeats * beatSeconds(), m_echoFeedback, 1.0f, m_echoDamping)});
  mixInto(out, echoes, 0);
  // Levelling first gives the limiter the same peak to work from however many parts were mixed;
  // limiting can change that peak, so the target level is set last.
  normalize(out, 1.0f);
  softLimit(out, 0.6f, 1.0f);
  normalize(out, targetPeak);
  return out;
}

}  // namespace eng::synth
