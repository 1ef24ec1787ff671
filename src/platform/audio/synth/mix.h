#pragma once

#include <cstddef>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// What happens to source frames that run past the end of the destination.
enum class Edge {
  Clip,  // dropped
  Wrap,  // added to the start again: a looping clip keeps its tails
};

// Adds src into dst from frame `atFrame` on. A mono source placed into a stereo destination is
// panned with equal power (pan -1 left … +1 right); a stereo source into mono is summed.
void mixInto(PcmBuffer& dst, const PcmBuffer& src, std::size_t atFrame, float gain = 1.0f, float pan = 0.0f,
             Edge edge = Edge::Clip);
void mixAt(PcmBuffer& dst, const PcmBuffer& src, double atSeconds, float gain = 1.0f, float pan = 0.0f,
           Edge edge = Edge::Clip);

void applyGain(PcmBuffer& buffer, float gain);
// Scales the buffer so that its peak is `targetPeak`; a silent buffer stays silent.
void normalize(PcmBuffer& buffer, float targetPeak);
// Leaves samples below `knee` alone and bends louder ones smoothly towards `ceiling`, which they
// never reach, so a dense mix cannot clip.
void softLimit(PcmBuffer& buffer, float knee, float ceiling);
// Linear fades at the ends; one-shot clips use them so the first and last samples are quiet.
void fadeIn(PcmBuffer& buffer, double seconds);
void fadeOut(PcmBuffer& buffer, double seconds);

}  // namespace eng::synth
