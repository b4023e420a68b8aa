// What a note tracker sends, in the order a port would get it: notes, and with pitch bend on, the
// bend range and the bends. Channels are the caller's: it puts its channel into every message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <span>

namespace mivo {

enum class MessageKind { On, Off, Control, Bend };

struct TrackerMessage {
  MessageKind kind;
  int number;  // the note, or the controller; 0 for a bend
  int value;   // the velocity of a note-on, the controller's value, or the 14-bit bend; 0 for a
               // note-off

  friend bool operator==(const TrackerMessage&, const TrackerMessage&) = default;
};

// The messages of one hop (or of one end or start of a stream), kept without allocation.
class TrackerMessages {
 public:
  // The most that one call of the tracker adds, which is a hop's: the six controllers of a bend
  // range whose setting changed, then a note-off, the bend centred, a note-on and its bend. (A range
  // turned off adds one centred bend instead of the six, and no bend follows it; an end of the notes
  // adds a note-off and the bend centred; a start of the stream, the six controllers.)
  static constexpr std::size_t kBendRangeControllers = 6;
  static constexpr std::size_t kCapacity = kBendRangeControllers + 4;

  // A message past the capacity would be a fault of the tracker: dropped, it could be a note-off,
  // and a note would sound for ever. The program ends instead.
  void add(const TrackerMessage& message) {
    if (count_ == kCapacity) std::abort();
    list_[count_++] = message;
  }
  std::span<const TrackerMessage> view() const { return {list_.data(), count_}; }

 private:
  std::array<TrackerMessage, kCapacity> list_{};
  std::size_t count_ = 0;
};

}  // namespace mivo
