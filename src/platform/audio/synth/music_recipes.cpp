// The three music tracks. Each is written as a chord chart, a melody in steps and a handful of
// accompaniment patterns laid over the chart; they loop, the last bar leading back to the first.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/synth/instruments.h"
#include "platform/audio/synth/recipes.h"
#include "platform/audio/synth/sequencer.h"

namespace eng::synth::recipe {

namespace {

struct ChordSpan {
  double beat;
  double beats;
  std::vector<int> notes;  // root position, root in octave 0 (so a pattern picks its own octave)
};

// One chord symbol per bar, bars separated by spaces; "C:D" splits a bar evenly.
std::vector<ChordSpan> chart(std::string_view bars, double barBeats, double startBeat = 0.0) {
  std::vector<ChordSpan> spans;
  double bar = startBeat;
  std::size_t i = 0;
  while (i < bars.size()) {
    const std::size_t end = std::min(bars.find(' ', i), bars.size());
    const std::string_view token = bars.substr(i, end - i);
    i = end + 1;
    if (token.empty() || token == "|") {
      continue;
    }
    std::vector<std::string_view> parts;
    for (std::size_t j = 0; j <= token.size();) {
      const std::size_t colon = std::min(token.find(':', j), token.size());
      parts.push_back(token.substr(j, colon - j));
      j = colon + 1;
    }
    const double each = barBeats / static_cast<double>(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      spans.push_back({bar + each * static_cast<double>(k), each, chordNotes(parts[k], 0)});
    }
    bar += barBeats;
  }
  return spans;
}

// Lays a pattern over every chord of a chart, restarting it at each chord. Tokens: a number
// picks a chord tone counted upwards from the root in `octave` (0 root, 1 third, 2 fifth, 3 the
// root an octave up … for a triad), "c" sounds the whole chord, "-" holds, "." rests.
std::vector<Note> overChords(const std::vector<ChordSpan>& chords, std::string_view pattern, double stepBeats,
                             int octave, float velocity) {
  std::vector<std::string_view> steps;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t end = std::min(pattern.find(' ', i), pattern.size());
    if (end > i) {
      steps.push_back(pattern.substr(i, end - i));
    }
    i = end + 1;
  }
  std::vector<Note> notes;
  for (const ChordSpan& chord : chords) {
    if (chord.notes.empty()) {
      continue;
    }
    const auto count = static_cast<int>(chord.notes.size());
    std::size_t sounding = notes.size();  // notes of the last step, which "-" lengthens
    for (int s = 0; s * stepBeats < chord.beats - 1e-9; ++s) {
      const std::string_view step = steps[static_cast<std::size_t>(s) % steps.size()];
      const double beat = chord.beat + s * stepBeats;
      if (step == "-") {
        for (std::size_t n = sounding; n < notes.size(); ++n) {
          notes[n].beats += stepBeats;
        }
        continue;
      }
      sounding = notes.size();
      if (step == ".") {
        continue;
      }
      if (step == "c") {
        for (int midi : chord.notes) {
          notes.push_back({beat, stepBeats, midi + 12 * octave, velocity});
        }
        continue;
      }
      const int index = step[0] - '0';
      const int midi = chord.notes[static_cast<std::size_t>(index % count)] + 12 * (octave + index / count);
      notes.push_back({beat, stepBeats, midi, velocity});
    }
  }
  return notes;
}

std::vector<Note> join(std::initializer_list<std::vector<Note>> parts) {
  std::vector<Note> all;
  for (const auto& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

// The same drum bar over a range of bars.
std::vector<Note> everyBar(std::string_view steps, double stepBeats, double barBeats, int fromBar, int toBar) {
  std::vector<Note> all;
  for (int bar = fromBar; bar < toBar; ++bar) {
    const auto hits = rhythm(steps, stepBeats, bar * barBeats);
    all.insert(all.end(), hits.begin(), hits.end());
  }
  return all;
}

}  // namespace

PcmBuffer bgmLevel() {
  // G major, 112 BPM, 4/4, 32 bars: a sunny walk through the countryside. Nylon guitar picking,
  // a wooden flute on the tune, upright bass, shaker and rim clicks; a glockenspiel joins the
  // flute on the second time through the tune.
  constexpr double kBar = 4.0;
  Song song(112.0, 4, 32);
  song.setEcho(0.75, 0.3f);

  const std::string_view tuneA =
      "G4 - B4 - D5 - - B4 | E5 - D5 - B4 - G4 - | C5 - E5 - G5 - E5 C5 | D5 - - - A4 - - . | "
      "G4 - B4 - D5 - G5 - | F#5 - E5 - D5 - B4 - | C5 - E5 - D5 - F#5 - | G5 - - - - - . .";
  const std::string_view tuneB =
      "E5 - E5 F#5 G5 - E5 - | F#5 - F#5 G5 A5 - F#5 - | D5 - F#5 - B5 - A5 - | G5 - F#5 - E5 - - . | "
      "C5 - E5 - A5 - G5 - | F#5 - E5 - D5 - C5 - | B4 - D5 - G5 - - - | - - . . D5 . B4 .";
  const std::string_view bridge =
      "B4 - - - E5 - - - | G5 - - - E5 - - - | D5 - - - B4 - G4 - | A4 - - - - - . . | "
      "E5 - G5 - C6 - B5 - | A5 - F#5 - D5 - E5 F#5 | G5 - D5 - B4 - D5 - | A4 - C5 - D5 - - -";

  const auto chords = chart(
      "G Em C D G Em C:D G | C D Bm Em Am D7 G G | G Em C D G Em C:D G | "
      "Em C G D C D G D7",
      kBar);
  const auto tune =
      join({melody(tuneA, 0.5, 0), melody(tuneB, 0.5, 32), melody(tuneA, 0.5, 64), melody(bridge, 0.5, 96)});
  song.play(flute(), tune, {0.55f, 0.1f, 0.3f});
  song.play(glockenspiel(), shifted(melody(tuneA, 0.5, 64), 0, 12), {0.16f, -0.3f, 0.3f});
  song.play(nylonGuitar(), overChords(chords, "3 4 5 6 5 4 5 4", 0.5, 3, 0.6f), {0.45f, -0.35f, 0.1f});
  song.play(uprightBass(), overChords(chords, "0 - 2 -", 1.0, 2, 0.9f), {0.7f, 0.0f});
  song.play(shaker(), everyBar("x o x o x o x o", 0.5, kBar, 0, 32), {0.25f, 0.4f});
  song.play(rimClick(), everyBar(". . x . . . x .", 0.5, kBar, 0, 24), {0.25f, -0.1f});
  song.play(kickDrum(120.0), everyBar("X . . . x . . .", 0.5, kBar, 0, 32), {0.45f, 0.0f});
  return song.finish(0.8f);
}

PcmBuffer bgmBonus() {
  // F major, 140 BPM, 4/4, 40 bars: a bouncy arcade romp for the fruit frenzy. Pulse-wave lead,
  // sixteenth-note chip arpeggios, an octave-jumping synth bass and crushed-noise drums; an
  // eight-bar breakdown with a softer echoing lead sits in the middle.
  constexpr double kBar = 4.0;
  Song song(140.0, 4, 40);
  song.setEcho(0.75, 0.35f);

  const std::string_view tuneA =
      "F5 . A5 . C6 - A5 . | G5 . E5 . C5 - E5 G5 | F5 . D5 . A4 - D5 F5 | D5 - C5 - Bb4 - . . | "
      "A4 C5 F5 . A5 . G5 F5 | E5 . G5 . C6 . Bb5 A5 | G5 . F5 . E5 . G5 . | F5 - - . C5 . . .";
  const std::string_view tuneB =
      "D5 . F5 . Bb5 - A5 . | G5 . E5 . C5 - . . | C5 . E5 . A5 - G5 . | F5 . D5 . A4 - . . | "
      "Bb4 . D5 . G5 - F5 . | E5 . G5 . Bb5 - A5 G5 | A5 - F5 - C5 - F5 - | E5 . G5 . Bb5 . G5 .";
  const std::string_view breakdown =
      "D5 - - - F5 - - - | F5 - - - D5 - - - | C5 - - - F5 - - - | E5 - - - G5 - - - | "
      "A5 - - - F5 - - - | D5 - - - F5 - - - | E5 - G5 - C6 - Bb5 - | G5 - E5 - C5 - . .";

  const std::string_view partA = "F C Dm Bb F C Bb:C F";
  const std::string_view partB = "Bb C Am Dm Gm C F C7";
  const auto chords = chart(std::string(partA) + " " + std::string(partB) + " Dm Bb F C Dm Bb C C7 " +
                                std::string(partA) + " " + std::string(partB),
                            kBar);
  const auto lead =
      join({melody(tuneA, 0.5, 0), melody(tuneB, 0.5, 32), melody(tuneA, 0.5, 96), melody(tuneB, 0.5, 128)});
  const Adsr snappy{0.002, 0.08, 0.55f, 0.04};
  song.play(pulse(0.25, snappy), lead, {0.5f, 0.0f, 0.2f});
  song.play(pulse(0.5, snappy), shifted(melody(tuneA, 0.5, 96), 0, -12), {0.2f, 0.3f});
  song.play(pulse(0.5, Adsr{0.02, 0.1, 0.7f, 0.1}), melody(breakdown, 0.5, 64), {0.45f, 0.0f, 0.6f});
  song.play(pulse(0.125, Adsr{0.001, 0.05, 0.3f, 0.02}), overChords(chords, "3 4 5 6", 0.25, 4, 0.6f),
            {0.22f, -0.4f, 0.15f});
  song.play(synthBass(), overChords(chords, "0 3 0 3 0 3 2 3", 0.5, 2, 0.85f), {0.55f, 0.0f});
  auto drums = [&](std::string_view kick, std::string_view snare, int from, int to) {
    song.play(kickDrum(170.0), everyBar(kick, 0.5, kBar, from, to), {0.55f, 0.0f});
    song.play(chipNoise(0.18), everyBar(snare, 0.5, kBar, from, to), {0.35f, 0.1f});
  };
  drums("X . . x X . . .", ". . X . . . X .", 0, 16);
  drums("X . . . . . . .", ". . . . . . o .", 16, 24);
  drums("X . . x X . . .", ". . X . . . X .", 24, 40);
  song.play(chipNoise(0.04), everyBar("x o x o x o x o", 0.5, kBar, 0, 40), {0.18f, -0.2f});
  return song.finish(0.8f);
}

PcmBuffer bgmSpecial() {
  // B-flat major, 138 BPM, 3/4, 48 bars: a fairground waltz for the shooting gallery. Marimba
  // on the tune over an oom-pah-pah of tuba and accordion, with tambourine and woodblock; the
  // second time round a glockenspiel doubles the tune and the accordion
  // takes over the middle section.
  constexpr double kBar = 3.0;
  Song song(138.0, 3, 48);
  song.setEcho(1.0, 0.25f);

  const std::string_view tuneA =
      "D5 - F5 - Bb5 - | A5 - - - F5 - | Eb5 - G5 - A5 - | Bb5 - - - . . | "
      "F5 - G5 - F5 D5 | Eb5 - G5 - Bb5 - | A5 - G5 - F5 A5 | Bb5 - - - . .";
  const std::string_view tuneB =
      "G5 - Bb5 - G5 - | F5 - D5 - Bb4 - | C5 - F5 - A5 - | Bb5 - F5 - D5 - | "
      "G5 - Bb5 - D6 - | C6 - G5 - Eb5 - | F5 - A5 - C6 - | Eb6 - C6 - A5 -";
  const std::string_view tuneC =
      "Bb4 - D5 - G5 - | F#5 - A5 - C6 - | Bb5 - - - G5 - | G5 - Bb5 - Eb6 - | "
      "Eb6 - C6 - G5 - | F5 - D5 - F5 - | A5 - C6 - A5 - | F5 - - - Eb5 C5";
  const std::string_view partA = "Bb F F7 Bb Bb Eb F Bb";
  const std::string_view partB = "Eb Bb F Bb Gm Cm F F7";
  const std::string_view partC = "Gm D7 Gm Eb Cm Bb F F7";
  std::string bars;
  for (int round = 0; round < 2; ++round) {
    bars += std::string(partA) + " " + std::string(partB) + " " + std::string(partC) + " ";
  }
  const auto chords = chart(bars, kBar);

  const double round2 = 24 * kBar;
  const auto tuneRound = [&](double at) {
    return join({melody(tuneA, 0.5, at), melody(tuneB, 0.5, at + 8 * kBar), melody(tuneC, 0.5, at + 16 * kBar)});
  };
  song.play(marimba(), tuneRound(0), {0.6f, 0.15f, 0.25f});
  song.play(marimba(), join({melody(tuneA, 0.5, round2), melody(tuneC, 0.5, round2 + 16 * kBar)}),
            {0.6f, 0.15f, 0.25f});
  song.play(marimba(), melody(tuneB, 0.5, round2 + 8 * kBar), {0.3f, 0.15f, 0.25f});
  song.play(accordion(), melody(tuneB, 0.5, round2 + 8 * kBar, 0.7f), {0.35f, -0.15f, 0.2f});
  song.play(glockenspiel(), shifted(join({melody(tuneA, 0.5, round2), melody(tuneC, 0.5, round2 + 16 * kBar)}), 0, 12),
            {0.14f, 0.4f, 0.3f});

  song.play(tuba(), overChords(chords, "0 . .", 1.0, 2, 0.9f), {0.6f, 0.0f});
  song.play(accordion(), overChords(chords, ". . c . c .", 0.5, 4, 0.5f), {0.18f, -0.35f});
  song.play(kickDrum(110.0), everyBar("x . .", 1.0, kBar, 0, 48), {0.35f, 0.0f});
  song.play(tambourine(), everyBar(". . x . x .", 0.5, kBar, 0, 48), {0.2f, 0.35f});
  song.play(woodBlock(), join({everyBar("x . . . x x", 0.5, kBar, 16, 24), everyBar("x . . . x x", 0.5, kBar, 40, 48)}),
            {0.18f, -0.45f});
  return song.finish(0.8f);
}

}  // namespace eng::synth::recipe
