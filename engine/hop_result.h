// What the pitch detector reports for each hop.
#pragma once

namespace mivo {

struct HopResult {
  bool hasPitch = false;
  double frequencyHz = 0;  // 0 without pitch
  double confidence = 0;   // above 1 - the dip threshold (0.85 for the detector) exactly when hasPitch
  double rms = 0;          // level of the analysed window, full scale 1.0
};

}  // namespace mivo
