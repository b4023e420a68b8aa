// What a note tracker sent, as text the tests can compare: each kind in its own words.
#pragma once

#include <string>

#include "engine/tracker_message.h"

namespace mivo::testing {

// "on69/64 off69 cc6=2 bend8192", in the order sent.
inline std::string trackerText(const TrackerMessages& messages) {
  std::string out;
  for (const TrackerMessage& m : messages.view()) {
    if (!out.empty()) out += ' ';
    switch (m.kind) {
      case MessageKind::On:
        out += "on" + std::to_string(m.number) + "/" + std::to_string(m.value);
        break;
      case MessageKind::Off:
        out += "off" + std::to_string(m.number);
        break;
      case MessageKind::Control:
        out += "cc" + std::to_string(m.number) + "=" + std::to_string(m.value);
        break;
      case MessageKind::Bend:
        out += "bend" + std::to_string(m.value);
        break;
    }
  }
  return out;
}

}  // namespace mivo::testing
