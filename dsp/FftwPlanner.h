// The one lock around FFTW's planner, for every block that makes or frees a plan.
#pragma once

#include <mutex>

namespace varnox::dsp {

// FFTW's planner is not thread-safe, and a chain may be made on one thread while another
// frees one: plans are made and freed under this lock, never on the audio thread
// (fftwf_execute itself needs no lock).
std::mutex& FftwPlannerLock();

}  // namespace varnox::dsp
