// The note-on velocity for a level: linear in decibels from -40 dBFS (1) to 0 dBFS (127).
#pragma once

namespace mivo {

int velocityFromRms(double rms);

}  // namespace mivo
